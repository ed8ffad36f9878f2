// The state text an LV2 host hands back, through the plug-in's guarded restore into a stand-in
// for JUCE's LV2 client (which the sanitizer build does not compile): nothing crashes, leaks or
// hangs, and nothing asks for more memory than the text can fill; afterwards every knob is
// unchanged or a grid value in 0..1; and the text the plug-in then stores passes the guard and
// restores to the same knobs and the same text.
#include "FuzzSupport.h"
#include "Lv2StateGuard.h"
#include "SavedState.h"
#include "ZuvavidizoPlugin.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
using quillwave::fuzzing::check;
using quillwave::fuzzing::onTheGrid;

using quillwave::parameterTable;

// The host: its URID map, and the one value it holds for the plug-in.
std::map<std::string, LV2_URID> urids;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) { return urids.emplace(uri, LV2_URID(urids.size() + 1)).first->second; }

LV2_URID_Map hostMap { nullptr, mapUri };

const quillwave::lv2::StateKeys& keys()
{
    static const auto mapped = quillwave::lv2::mapStateKeys(hostMap);
    return mapped;
}

struct HostValue
{
    const void* data;
    std::size_t size;
};

const void* retrieve(LV2_State_Handle state, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
{
    if (key != keys().stateText)
        return nullptr;

    const auto& value = *static_cast<const HostValue*>(state);
    *size = value.size;
    *type = keys().stringType;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return value.data;
}

// JUCE 7.0.5's LV2 client, from the point where it has the host's text (its program presets
// aside): LV2PluginInstance::retrieve in juce_LV2_Client.cpp.
LV2_State_Status restoreAsJuceDoes(LV2_Handle instance, LV2_State_Retrieve_Function retrieveFn, LV2_State_Handle handle, std::uint32_t,
                                   const LV2_Feature* const*)
{
    std::size_t size = 0;
    std::uint32_t type = 0, dataFlags = 0;
    const auto* data = retrieveFn(handle, keys().stateText, &size, &type, &dataFlags);

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != keys().stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    juce::String text(static_cast<const char*>(data), size);
    juce::MemoryBlock block;
    block.fromBase64Encoding(text);
    static_cast<juce::AudioProcessor*>(instance)->setStateInformation(block.getData(), (int) block.getSize());
    return LV2_STATE_SUCCESS;
}

// And as it stores the state: the text with its zero byte.
juce::String storeAsJuceDoes(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block.toBase64Encoding();
}

LV2_State_Status restore(quillwave::ZuvavidizoPlugin& plugin, const void* data, std::size_t size)
{
    HostValue value { data, size };
    return quillwave::lv2::restoreGuarded(keys(), restoreAsJuceDoes, &plugin, retrieve, &value, 0, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quillwave::fuzzing::startJuce();

    quillwave::ZuvavidizoPlugin plugin;
    float before[parameterTable.size()];

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        plugin.parameterState.getParameter(parameterTable[k].id)->setValueNotifyingHost(0.1f + 0.13f * float(k));
        before[k] = plugin.rawParameterValues[k]->load();
    }

    restore(plugin, data, size);

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
    {
        const float value = plugin.rawParameterValues[k]->load();
        check(value == before[k] || onTheGrid(value), "a parameter left the grid");
    }

    const auto stored = storeAsJuceDoes(plugin);
    check(quillwave::isDecodableStateText(stored), "the guard refuses the text the plug-in stores");

    quillwave::ZuvavidizoPlugin restored;
    check(restore(restored, stored.toRawUTF8(), stored.getNumBytesAsUTF8() + 1) == LV2_STATE_SUCCESS, "the stored text did not restore");

    for (std::size_t k = 0; k < parameterTable.size(); ++k)
        check(restored.rawParameterValues[k]->load() == plugin.rawParameterValues[k]->load(), "a stored value did not restore");

    check(storeAsJuceDoes(restored) == stored, "store, restore, store changed the text");
    return 0;
}
