#include "Lv2StateGuard.h"

#include "ModuleIdentity.h"
#include "SavedState.h"

#include <lv2/atom/atom.h>

namespace quillwave::lv2
{

StateKeys mapStateKeys(const LV2_URID_Map& map)
{
    // The key JUCE's LV2 client stores the text under.
    const auto stateText = juce::String(identity::lv2Uri) + ":StateString";
    return { map.map(map.handle, stateText.toRawUTF8()), map.map(map.handle, LV2_ATOM__String) };
}

LV2_State_Status restoreGuarded(const StateKeys& keys, RestoreFunction restore, LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                LV2_State_Handle state, std::uint32_t flags, const LV2_Feature* const* features)
{
    std::size_t size = 0;
    std::uint32_t type = 0, valueFlags = 0;
    const auto* data = retrieve(state, keys.stateText, &size, &type, &valueFlags);

    // Read as JUCE reads it: up to its size or its first zero byte.
    if (data != nullptr && type == keys.stringType && ! isDecodableStateText(juce::String(static_cast<const char*>(data), size)))
        return LV2_STATE_ERR_UNKNOWN;

    return restore(instance, retrieve, state, flags, features);
}

} // namespace quillwave::lv2
