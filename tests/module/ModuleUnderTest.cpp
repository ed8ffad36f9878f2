#include "ModuleUnderTest.h"

#include <cstdlib>

std::string moduleUnderTestPath()
{
    // QUILLWAVE_VST3_BUNDLE in the environment points the tests at another copy of the module,
    // such as the one in a download.
    const char* const chosen = std::getenv("QUILLWAVE_VST3_BUNDLE");
    return chosen != nullptr ? chosen : QUILLWAVE_VST3_BUNDLE;
}

const vst3host::Module& moduleUnderTest()
{
    static const vst3host::Module loaded { moduleUnderTestPath() };
    return loaded;
}
