#pragma once
// The stage operations of instrument loading, bound to the loading session of one compilation: the
// target of the instrument compiler and document (stage 0), the loading of every registered instrument
// and the load-error log (stage 3), the reports of the record it fills, and the instrument compiler
// behind the instrument part (stage 8).

#include "compiler/StageOperations.h"
#include "compiler/loading/LoadingSession.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class DefinitionCompiler;

class LoadingStages {
  public:
    [[nodiscard]] LoadingSession& session() { return session_; }

    void configure(std::string_view targetKeyword);
    [[nodiscard]] StageResult loadInstruments(PipelineContext& context, std::uint32_t firstInstrumentAddress);
    static void writeLoadErrors(const PipelineContext& context, const std::string& logPath);
    // The instrument, sample and size reports of the record; the paths of those that could not be written.
    [[nodiscard]] std::vector<std::string> writeReports(const PipelineContext& context) const;
    [[nodiscard]] std::optional<int> compiledSize(int program, int variation) const;
    // The image's instrument compiler: loads the entry's instrument again, applies its tuning record and
    // compiles it at the definition's address.
    [[nodiscard]] std::unique_ptr<DefinitionCompiler> definitionCompiler(const PipelineContext& context);

  private:
    LoadingSession session_;
};

} // namespace vtb
