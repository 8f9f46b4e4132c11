#pragma once
// The program assignment report "_Midi.txt" and its tab-separated form "_Midi.tsv": which instrument
// answers each MIDI program and bank variation, and the drumsets laid out key by key.

#include <optional>
#include <string>
#include <vector>

namespace vtb {

class BankMap;

// The text of `path` + ".txt"; `bankPath` is the bank file named in its first line.
[[nodiscard]] std::string composeProgramReport(const BankMap& bankMap, const std::string& bankPath);
// The text of `path` + ".tsv"; nothing when no instrument or drumset is assigned.
[[nodiscard]] std::optional<std::string> composeProgramTable(const BankMap& bankMap,
                                                             const std::string& bankPath);

// Replaces `path` + ".txt" and, when anything is assigned, `path` + ".tsv". The paths of the files that
// could not be written.
[[nodiscard]] std::vector<std::string> writeProgramReport(const BankMap& bankMap, const std::string& path,
                                                          const std::string& bankPath);

} // namespace vtb
