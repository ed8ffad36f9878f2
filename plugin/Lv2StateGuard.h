#pragma once

// The LV2 plug-in's state restore, guarded. JUCE's LV2 client keeps the processor's saved state
// in the host's state as text (SavedState.h) and decodes that text before the processor's own
// checks see it; the guard refuses text that JUCE's decoder would mishandle.
#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace quillwave::lv2
{

// The host's numbers for what the guard looks up: the plug-in's state text and its type.
struct StateKeys
{
    LV2_URID stateText = 0;
    LV2_URID stringType = 0;
};

StateKeys mapStateKeys(const LV2_URID_Map& map);

using RestoreFunction = LV2_State_Status (*)(LV2_Handle, LV2_State_Retrieve_Function, LV2_State_Handle, std::uint32_t,
                                             const LV2_Feature* const*);

// Restores the instance through JUCE's `restore`, unless the host holds state text for the
// plug-in that the guard refuses: then the instance is left as it is.
LV2_State_Status restoreGuarded(const StateKeys& keys, RestoreFunction restore, LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                LV2_State_Handle state, std::uint32_t flags, const LV2_Feature* const* features);

} // namespace quillwave::lv2
