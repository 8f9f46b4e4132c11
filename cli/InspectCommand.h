#pragma once
// `vtbc inspect [--json] BANK.bin`: prints the account of a compiled image (and of the sample map beside
// it), as text or as JSON.

namespace vtb {

// `arguments` are those after "inspect". Exit status: 0 the image reads as a whole, 1 it is damaged (what
// could be read is printed first), 2 bad usage or a file that cannot be read.
[[nodiscard]] int runInspectCommand(int argumentCount, char** arguments);

} // namespace vtb
