/*
 * Builds the context's MIDI mapping table from its bank map, the settings' target, and whether
 * key32 is nonzero.
 */
#include "compiler/StageOperations.h"

#include "compiler/CompileSettings.h"
#include "compiler/image/MidiMappingTable.h"

namespace vtb {

MidiMappingTable PipelineContext::mappingTable() const {
    return MidiMappingTable(bankMap, settings.targetId, settings.key32 != 0);
}

} // namespace vtb
