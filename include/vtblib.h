/* vtblib: the soundbank compiler library.
 *
 * One compilation runs at a time per process, on the thread that calls veltoCompile. The four status
 * and abort functions may be called from any other thread at any time, also while veltoCompile is
 * starting or finishing. */
#ifndef VTBLIB_H
#define VTBLIB_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define VTBLIB_API __declspec(dllexport)
#else
#define VTBLIB_API __attribute__((visibility("default")))
#endif

/* Compiles the bank definition file at `path` (NUL-terminated UTF-8). True when the soundbank was
 * generated; the reasons of a failure are in the log and reports written next to the bank file. */
VTBLIB_API bool veltoCompile(const char* path);

/* Fraction 0..1 of the current stage's band, or -1.0 when no compilation runs. */
VTBLIB_API double veltoGetProgress(void);

/* Current stage 0..10, or -1 when no compilation runs. */
VTBLIB_API int veltoGetStage(void);

/* 10 while a compilation runs, else -1. */
VTBLIB_API int veltoGetFinalStageNb(void);

/* Asks the running compilation to stop at its next item; nothing happens when none runs. */
VTBLIB_API void veltoAbortCompilation(void);

#ifdef __cplusplus
}
#endif

#endif
