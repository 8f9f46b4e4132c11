#pragma once
// The log that parameter blocks write to while words are loaded into them. Silent until a host
// installs a sink; the library itself never prints.

#include <functional>
#include <string_view>

namespace vtb {

using BlockLogSink = std::function<void(std::string_view line)>;

// Installs the sink for every block of the process (an empty function silences the log again).
void setBlockLogSink(BlockLogSink sink);
// Passes one line to the sink, if there is one.
void writeBlockLog(std::string_view line);

} // namespace vtb
