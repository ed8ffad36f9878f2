#pragma once

// The reference model of the sound: the engine's first renderer, scalar and frame by frame.
// Test and benchmark code only; it does not ship in the module.
#include "SynthEngine.h"

namespace quillwave::reference
{

// Renders one frame of the engine with the reference renderer. An engine rendered this way
// must be rendered only this way (the shipped renderer's caches are not kept up to date).
StereoFrame renderFrame(SynthEngine& engine) noexcept;

} // namespace quillwave::reference
