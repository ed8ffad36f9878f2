#pragma once

#include "Vst3Host.h"

#include <string>

// The bundle the tests load: the built module, or the one QUILLWAVE_VST3_BUNDLE names.
std::string moduleUnderTestPath();

// That module, loaded once for all the tests of the binary.
const vst3host::Module& moduleUnderTest();
