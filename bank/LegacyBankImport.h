#pragma once
// Turns a read bank list into documents: the bank document in memory, a drumset document for every
// drumset block, and both written beside the list under new names only (an existing file is never
// replaced).

#include "bank/LegacyBankList.h"

#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class Drumset;
class SoundBank;

// Fills a bank document that holds its default content. Entry paths stay as the list wrote them
// (relative to the list's directory, or "."); display attributes are read from files that exist in
// `listDirectory`.
void fillBankDocument(SoundBank& bank, const LegacyBankList& list, std::string_view listDirectory);

// Fills a drumset document that holds its default content with the drum instruments of a block.
void fillDrumsetDocument(Drumset& document, const LegacyDrumset& drumset, std::string_view listDirectory);

// Reads the list at `listPath` into `bank` (reset beforehand) and writes "<list>.vtb" and the drumsets'
// "<name>.vtd" beside it. False when the file is not a bank list or cannot be read. `messages`
// receives the reader's messages and the files that were not written.
[[nodiscard]] bool importLegacyBankList(SoundBank& bank, const std::string& listPath,
                                        std::vector<std::string>& messages);

} // namespace vtb
