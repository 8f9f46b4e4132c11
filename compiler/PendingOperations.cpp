#include "compiler/PendingOperations.h"

namespace vtb {

bool importLegacyInstrument(const std::string& legacyPath, std::string& message) {
    message = "'" + legacyPath + "' - Legacy instruments (.sbi/.sai) cannot be imported yet";
    return false;
}

} // namespace vtb
