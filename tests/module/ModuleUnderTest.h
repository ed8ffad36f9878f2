#pragma once

#include "Vst3Host.h"

// The built module, loaded once for all the tests of the binary.
const vst3host::Module& moduleUnderTest();
