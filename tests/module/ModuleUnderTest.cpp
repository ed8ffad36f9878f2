#include "ModuleUnderTest.h"

const vst3host::Module& moduleUnderTest()
{
    static const vst3host::Module loaded { QUILLWAVE_VST3_BUNDLE };
    return loaded;
}
