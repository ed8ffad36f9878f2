#pragma once

// The kernels of each instruction set, for the dispatcher alone.
#include "VoiceKernel.h"

namespace quillwave::kernels
{

#if defined(__aarch64__)
const Kernel& neonKernel() noexcept;
#else
const Kernel& sse2Kernel() noexcept;
const Kernel& avx2Kernel() noexcept;
const Kernel& avx512Kernel() noexcept;
#endif

} // namespace quillwave::kernels
