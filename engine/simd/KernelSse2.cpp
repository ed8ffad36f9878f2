// The voice kernel for every x86-64 processor: SSE2, two doubles or four floats per vector.
#include "Kernels.h"

#include <emmintrin.h>

#include <cmath>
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

    // Each conversion leaves its two floats in the low half of a register, so joining the low
    // halves of two results keeps the lanes in order 0 to 7.
    inline Pack<FloatVector> narrow(const Pack<DoubleVector>& d) noexcept
    {
        return { { _mm_movelh_ps(_mm_cvtpd_ps(d.v[0]), _mm_cvtpd_ps(d.v[1])), _mm_movelh_ps(_mm_cvtpd_ps(d.v[2]), _mm_cvtpd_ps(d.v[3])) } };
    }

    inline Pack<DoubleVector> widen(const Pack<FloatVector>& f) noexcept
    {
        const auto low = __m128(f.v[0]), high = __m128(f.v[1]);
        // The conversion reads only the two low floats, so the upper two are first moved down for
        // the second vector of each half.
        return { { DoubleVector(_mm_cvtps_pd(low)), DoubleVector(_mm_cvtps_pd(_mm_movehl_ps(low, low))), DoubleVector(_mm_cvtps_pd(high)),
                   DoubleVector(_mm_cvtps_pd(_mm_movehl_ps(high, high))) } };
    }

    // Truncates toward zero, so -1.7 gives -1. A lane that is NaN or does not fit a signed 32-bit
    // integer comes out as the minimum integer.
    inline MaskOf<FloatVector> truncateToInts(const Pack<DoubleVector>& d) noexcept
    {
        using Ints = Pack<FloatVector>::MaskVector;
        return { { Ints(_mm_unpacklo_epi64(_mm_cvttpd_epi32(__m128d(d.v[0])), _mm_cvttpd_epi32(__m128d(d.v[1])))),
                   Ints(_mm_unpacklo_epi64(_mm_cvttpd_epi32(__m128d(d.v[2])), _mm_cvttpd_epi32(__m128d(d.v[3])))) } };
    }

    // No gather instruction here: eight loads.
    inline Pack<FloatVector> gather(const float* base, const MaskOf<FloatVector>& index) noexcept
    {
        return gatherByLoads<FloatVector>(base, index);
    }

    inline unsigned signBits(const MaskOf<FloatVector>& mask) noexcept
    {
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(__m128i(mask.v[0]))))
               | unsigned(_mm_movemask_ps(_mm_castsi128_ps(__m128i(mask.v[1])))) << 4;
    }

    // Bit i of the result is lane i: lane 5 is the upper lane of v[2], so its bit 1 is shifted
    // left by 4 and becomes bit 5.
    inline unsigned signBits(const MaskOf<DoubleVector>& mask) noexcept
    {
        unsigned bits = 0;
        for (int k = 0; k < 4; ++k)
            bits |= unsigned(_mm_movemask_pd(_mm_castsi128_pd(__m128i(mask.v[k])))) << (2 * k);
        return bits;
    }

    // Comparison masks are all ones or all zeros in each lane, so the sign bit alone tells whether
    // a lane is set, and one test covers the four vectors once they are or-ed together.
    inline bool anyLane(const MaskOf<DoubleVector>& mask) noexcept
    {
        const auto lanes = (mask.v[0] | mask.v[1]) | (mask.v[2] | mask.v[3]);
        return _mm_movemask_pd(_mm_castsi128_pd(__m128i(lanes))) != 0;
    }

    // The order of the arguments matters: where either lane is NaN, or both are zeros, the result
    // is b. So voiceStep, which passes its limit as b, gets the limit for a NaN step.
    inline Pack<DoubleVector> lesserOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept
    {
        Pack<DoubleVector> r;
        for (int k = 0; k < Pack<DoubleVector>::count; ++k)
            r.v[k] = DoubleVector(_mm_min_pd(__m128d(a.v[k]), __m128d(b.v[k])));
        return r;
    }

    // As in lesserOf, b is the result for NaN lanes and for two zeros.
    inline Pack<DoubleVector> greaterOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept
    {
        Pack<DoubleVector> r;
        for (int k = 0; k < Pack<DoubleVector>::count; ++k)
            r.v[k] = DoubleVector(_mm_max_pd(__m128d(a.v[k]), __m128d(b.v[k])));
        return r;
    }

    // No rounding instruction here: the nearest integer (as 1.5 2^52 added and taken away
    // rounds), less one where that is above d.
    inline Pack<DoubleVector> floorOf(const Pack<DoubleVector>& d) noexcept
    {
        const __m128d magic = _mm_set1_pd(roundingMagic), one = _mm_set1_pd(1.0);
        Pack<DoubleVector> r;
        for (int k = 0; k < Pack<DoubleVector>::count; ++k)
        {
            // Holds for magnitudes up to 2^51 in the default rounding mode, and needs the sum and
            // difference evaluated as written: simplified algebraically, they would cancel and
            // leave d unrounded.
            const __m128d nearest = _mm_sub_pd(_mm_add_pd(__m128d(d.v[k]), magic), magic);
            // The mask and-ed with 1.0 gives 1.0 or +0. For 2.7, nearest is 3, above d, so the
            // result is 2; for 2.2 nearest is 2 and stays.
            r.v[k] = DoubleVector(_mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, __m128d(d.v[k])), one)));
        }
        return r;
    }

    constexpr const char* kernelName = "SSE2";

#include "KernelBody.h"
} // namespace

// The kernel itself has internal linkage, so other sources reach it through this function.
const Kernel& sse2Kernel() noexcept { return kernel; }

} // namespace quillwave::kernels
