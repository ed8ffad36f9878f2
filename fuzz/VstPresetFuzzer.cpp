// A .vstpreset file from a user's preset folder, read as the plug-in reads one: any bytes are read
// or refused with a one-line reason, and never crash or read beyond the file. A file that is read
// holds a component state, and it and the other chunks are bytes of the file; the processor's
// block found in that state lies within it; the preset written again reads back the same; and the
// file is refused as another plug-in's preset.
#include "ComponentState.h"
#include "FuzzSupport.h"
#include "ModuleIdentity.h"
#include "VstPresetFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using quillwave::fuzzing::check;
namespace presets = quillwave::presets;

template <typename Bytes>
bool isPartOf(const Bytes& chunk, const std::uint8_t* file, std::size_t size)
{
    return chunk.empty() || memmem(file, size, chunk.data(), chunk.size()) != nullptr;
}

bool same(const presets::VstPreset& a, const presets::VstPreset& b)
{
    return a.classId == b.classId && a.componentState == b.componentState && a.controllerState == b.controllerState
           && a.metaInfo == b.metaInfo;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string ours = quillwave::identity::vst3ComponentClassId;
    const auto reading = presets::readVstPreset(data, size, ours);
    if (! reading.preset)
    {
        check(! reading.problem.empty(), "a file was refused without a reason");
        check(reading.problem.find('\n') == std::string::npos, "a reason runs over more than one line");
        return 0;
    }
    check(reading.problem.empty(), "a file was read with a problem");

    const auto& preset = *reading.preset;
    check(size <= presets::maxPresetFileSize, "a file larger than a preset was read");
    check(preset.classId == ours, "another plug-in's preset was read");
    check(! preset.componentState.empty(), "a preset without a component state was read");
    check(isPartOf(preset.componentState, data, size), "the component state is not bytes of the file");
    check(isPartOf(preset.controllerState, data, size), "the controller state is not bytes of the file");
    check(isPartOf(preset.metaInfo, data, size), "the meta information is not bytes of the file");

    const auto& state = preset.componentState;
    check(presets::ComponentState::blockSizeIn(state.data(), state.size()) <= state.size(), "the block is longer than the state");

    const auto written = presets::writeVstPreset(preset);
    const auto again = presets::readVstPreset(written.data(), written.size(), ours);
    check(again.preset.has_value() && same(*again.preset, preset), "a preset written again reads back otherwise");

    std::string another = ours;
    another[0] = another[0] == '0' ? '1' : '0';
    check(! presets::readVstPreset(data, size, another).preset, "a preset was read as another plug-in's");
    return 0;
}
