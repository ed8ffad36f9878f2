/*
 * Scans the table for a name and hands back a copy of its preset, or nothing.
 */
#include "FactoryPresets.h"

namespace quillwave::presets
{

std::optional<FactoryPreset> findFactoryPreset(std::string_view name)
{
    for (const auto& preset : factoryPresets)
        if (detail::sameIgnoringCase(preset.name, name))
            return preset;
    return std::nullopt;
}

} // namespace quillwave::presets
