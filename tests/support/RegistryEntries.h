#pragma once
// Registry entries made by a test outside a registry, alive as long as the test fixture.

#include "bank/RegistryEntry.h"

#include <memory>
#include <string>
#include <vector>

namespace vtb::test {

class RegistryEntries {
  protected:
    // A new entry whose name and display name are `displayName`.
    RegistryEntry& entry(const std::string& displayName) {
        entries_.push_back(std::make_unique<RegistryEntry>());
        entries_.back()->name = displayName;
        entries_.back()->displayName = displayName;
        return *entries_.back();
    }

  private:
    std::vector<std::unique_ptr<RegistryEntry>> entries_;
};

} // namespace vtb::test
