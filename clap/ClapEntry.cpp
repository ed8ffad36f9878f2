// The module's one exported symbol, clap_entry, and the factory behind it, which offers one
// plug-in: Quillwave.
#include "ClapPlugin.h"
#include "ModuleIdentity.h"

#include "clap/entry.h"
#include "clap/plugin-factory.h"
#include "clap/plugin-features.h"

#include <cstring>

namespace quillwave::clap
{
namespace
{
    // The closing nullptr ends the list, as the host is given no count; a new feature goes before
    // it.
    const char* features[] = { CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

    // Each instance keeps a pointer to this descriptor, so it must outlive them all.
    const clap_plugin_descriptor_t descriptor {
        CLAP_VERSION_INIT,
        identity::clapId,
        identity::productName,
        identity::vendorName,
        "", // url
        "", // manual_url
        "", // support_url
        identity::versionString,
        "An eight-voice synthesizer with a stereo chorus",
        features,
    };

    const clap_plugin_factory_t factory {
        [](const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
        [](const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
        [](const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
        {
            // An unknown ID or an incompatible host gets nullptr before anything is built, so
            // there is nothing to undo.
            if (host == nullptr || pluginId == nullptr || std::strcmp(pluginId, descriptor.id) != 0
                || ! clap_version_is_compatible(host->clap_version))
                return nullptr;
            // The host owns the instance from here on, until its call to plugin.destroy deletes
            // it.
            return (new ClapPlugin(descriptor, *host))->clapPlugin();
        },
    };
} // namespace
} // namespace quillwave::clap

// Loading sets nothing up, so init only refuses a null path and deinit has no work.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [](const char* path) { return path != nullptr; },
    [] {},
    [](const char* factoryId) -> const void*
    { return factoryId != nullptr && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &quillwave::clap::factory : nullptr; },
};
