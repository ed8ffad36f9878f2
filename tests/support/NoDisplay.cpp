// Linked into test programs that show nothing yet load the plug-in, whose JUCE opens an X display
// as soon as it is loaded: they run off every display, the developer's and :0 included.
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

namespace
{
struct NoDisplay : ::testing::Environment
{
    void SetUp() override { quillwave::render::useNoDisplay(); }
};

const auto* const noDisplay = ::testing::AddGlobalTestEnvironment(new NoDisplay);
} // namespace
