// The LV2 plug-in's entry point: JUCE's LV2 plug-in, whose own entry point is renamed when it is
// compiled (cmake/LinuxFormats.cmake), with its state restore guarded (Lv2StateGuard.h). The
// instances are JUCE's own, so that JUCE's editor still finds its instance through the host.
#include "Lv2StateGuard.h"

#include <cstring>
#include <map>
#include <mutex>

extern "C" const LV2_Descriptor* juceLv2Descriptor(std::uint32_t index);

namespace
{
using quillwave::lv2::StateKeys;

const LV2_Descriptor& juceDescriptor()
{
    static const auto* const descriptor = juceLv2Descriptor(0);
    return *descriptor;
}

const LV2_State_Interface& juceState()
{
    return *static_cast<const LV2_State_Interface*>(juceDescriptor().extension_data(LV2_STATE__interface));
}

// Each instance's keys, mapped by its host; hosts make and restore instances on any thread.
std::mutex instancesLock;
std::map<LV2_Handle, StateKeys> instances;

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    auto* instance = juceDescriptor().instantiate(&juceDescriptor(), sampleRate, bundlePath, features);

    // JUCE makes no instance without the host's URID map.
    for (auto* feature = features; instance != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp((*feature)->URI, LV2_URID__map) == 0)
        {
            const std::lock_guard<std::mutex> lock(instancesLock);
            instances[instance] = quillwave::lv2::mapStateKeys(*static_cast<const LV2_URID_Map*>((*feature)->data));
        }

    return instance;
}

void cleanup(LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> lock(instancesLock);
        instances.erase(instance);
    }
    juceDescriptor().cleanup(instance);
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, std::uint32_t flags,
                         const LV2_Feature* const* features)
{
    StateKeys keys;
    {
        const std::lock_guard<std::mutex> lock(instancesLock);
        const auto found = instances.find(instance);
        if (found == instances.end())
            return LV2_STATE_ERR_UNKNOWN;
        keys = found->second;
    }

    return quillwave::lv2::restoreGuarded(keys, juceState().restore, instance, retrieve, state, flags, features);
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface guarded { juceState().save, restore };
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &guarded : juceDescriptor().extension_data(uri);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { juceDescriptor().URI,
                                             instantiate,
                                             juceDescriptor().connect_port,
                                             juceDescriptor().activate,
                                             juceDescriptor().run,
                                             juceDescriptor().deactivate,
                                             cleanup,
                                             extensionData };
    return &descriptor;
}
