#pragma once
// The library functions the window calls, as a table so that the window can be driven without the
// real library. The program fills it with vtblib's exported functions (LibraryEntryPoints.h).

namespace vtb::frontend {

struct CompilerEntryPoints {
    bool (*compile)(const char* path) = nullptr;
    double (*getProgress)() = nullptr;
    int (*getStage)() = nullptr;
    int (*getFinalStageNb)() = nullptr;
    void (*abortCompilation)() = nullptr;
};

} // namespace vtb::frontend
