#pragma once

// The kernels of each instruction set, for the dispatcher alone.
#include "VoiceKernel.h"

namespace quillwave::kernels
{

const Kernel& sse2Kernel() noexcept;
const Kernel& avx2Kernel() noexcept;
const Kernel& avx512Kernel() noexcept;

} // namespace quillwave::kernels
