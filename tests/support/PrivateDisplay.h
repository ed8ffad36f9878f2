#pragma once

// For test programs whose windows need an X display: a private Xvfb for the whole run, started
// by a gtest environment, never on :0 and never the developer's display (VirtualDisplay.h). It
// ends with the process, after JUCE has let go of it (gtest keeps its environments). Where no
// Xvfb can be started, every test of the program is skipped, saying why.
#include "ToolError.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillwave::testing
{

struct PrivateDisplay : ::testing::Environment
{
    std::unique_ptr<render::VirtualDisplay> display;

    void SetUp() override
    {
        try
        {
            display = render::VirtualDisplay::start();
        }
        catch (const render::ToolError& error)
        {
            // The marker is what ctest reads as a skip; gtest prints no other for a skipped environment.
            GTEST_SKIP() << "[  SKIPPED ] these tests show windows on a private X display, and none could be started: " << error.what();
        }
        render::tolerateXErrors();
    }
};

} // namespace quillwave::testing
