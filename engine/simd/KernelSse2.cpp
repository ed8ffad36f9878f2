// The voice kernel for every x86-64 processor: SSE2, two doubles or four floats per vector.
#include "Kernels.h"

#include <emmintrin.h>

#include <type_traits>
#include <utility>

namespace quillwave::kernels
{
namespace
{
    // Plain vector types: the intrinsics' own carry attributes that templates drop.
    typedef double DoubleVector __attribute__((vector_size(16)));
    typedef float FloatVector __attribute__((vector_size(16)));

#include "SimdPack.h"

    inline Pack<FloatVector> narrow(const Pack<DoubleVector>& d) noexcept
    {
        return { { _mm_movelh_ps(_mm_cvtpd_ps(d.v[0]), _mm_cvtpd_ps(d.v[1])), _mm_movelh_ps(_mm_cvtpd_ps(d.v[2]), _mm_cvtpd_ps(d.v[3])) } };
    }

    inline unsigned signBits(const MaskOf<FloatVector>& mask) noexcept
    {
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(__m128i(mask.v[0]))))
               | unsigned(_mm_movemask_ps(_mm_castsi128_ps(__m128i(mask.v[1])))) << 4;
    }

    inline bool anyLane(const MaskOf<DoubleVector>& mask) noexcept
    {
        const auto lanes = (mask.v[0] | mask.v[1]) | (mask.v[2] | mask.v[3]);
        return _mm_movemask_pd(_mm_castsi128_pd(__m128i(lanes))) != 0;
    }

    constexpr const char* kernelName = "SSE2";

#include "KernelBody.h"
} // namespace

const Kernel& sse2Kernel() noexcept { return kernel; }

} // namespace quillwave::kernels
