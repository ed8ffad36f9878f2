// The project's CLAP host (tools/claphost/), checked first on plug-ins no one here wrote: every CLAP plug-in that
// Debian's zam-plugins installs loads, activates and runs a block through it.
#include "ClapHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{
std::vector<std::string> foreignModules()
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(QUILLWAVE_FOREIGN_CLAP_DIR))
        if (entry.path().extension() == ".clap")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}
} // namespace

TEST(ForeignClapPlugins, EachLoadsActivatesAndRunsABlock)
{
    const auto paths = foreignModules();
    ASSERT_GE(paths.size(), 17u) << "zam-plugins' CLAP modules in " << QUILLWAVE_FOREIGN_CLAP_DIR;

    for (const auto& path : paths)
    {
        SCOPED_TRACE(path);
        const claphost::Module module(path);
        const auto descriptors = module.descriptors();
        ASSERT_FALSE(descriptors.empty());

        for (const auto* descriptor : descriptors)
        {
            ASSERT_NE(descriptor, nullptr);
            SCOPED_TRACE(descriptor->id);
            claphost::Instance instance(module, descriptor->id);
            ASSERT_TRUE(instance.activate(48000.0, 512));

            std::vector<float> left, right;
            const claphost::InputEvents none;
            EXPECT_NE(instance.process(512, none, left, right), CLAP_PROCESS_ERROR);
            EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return std::isfinite(s); }));
        }
    }
}
