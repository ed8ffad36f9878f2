// The voice kernel for AVX-512: eight doubles per vector, floats in 256-bit vectors. Compiled
// with -mavx512f -mavx512dq -mavx512vl and called only where the processor has them.
#include "Kernels.h"

#include <immintrin.h>

#include <cmath>
#include <type_traits>
#include <utility>

namespace quillwave::kernels
{
namespace
{
    // Plain vector types: the intrinsics' own carry attributes that templates drop.
    typedef double DoubleVector __attribute__((vector_size(64)));
    typedef float FloatVector __attribute__((vector_size(32)));

#include "SimdPack.h"

    inline Pack<FloatVector> narrow(const Pack<DoubleVector>& d) noexcept { return { { __builtin_convertvector(d.v[0], FloatVector) } }; }

    inline Pack<DoubleVector> widen(const Pack<FloatVector>& f) noexcept { return { { __builtin_convertvector(f.v[0], DoubleVector) } }; }

    inline MaskOf<FloatVector> truncateToInts(const Pack<DoubleVector>& d) noexcept
    {
        return { { __builtin_convertvector(d.v[0], Pack<FloatVector>::MaskVector) } }; // C's conversion truncates
    }

    inline Pack<FloatVector> gather(const float* base, const MaskOf<FloatVector>& index) noexcept
    {
        return { { FloatVector(_mm256_i32gather_ps(base, __m256i(index.v[0]), 4)) } };
    }

    inline unsigned signBits(const MaskOf<FloatVector>& mask) noexcept
    {
        return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(mask.v[0]))));
    }

    inline unsigned signBits(const MaskOf<DoubleVector>& mask) noexcept { return unsigned(_mm512_movepi64_mask(__m512i(mask.v[0]))); }

    inline bool anyLane(const MaskOf<DoubleVector>& mask) noexcept
    {
        const auto lanes = __m512i(mask.v[0]);
        return _mm512_test_epi64_mask(lanes, lanes) != 0;
    }

    inline Pack<DoubleVector> lesserOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept
    {
        // Masked with every lane set: GCC 12 warns of the unmasked form's undefined pass-through.
        return { { DoubleVector(_mm512_maskz_min_pd(__mmask8(0xFF), __m512d(a.v[0]), __m512d(b.v[0]))) } };
    }

    inline Pack<DoubleVector> greaterOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept
    {
        return { { DoubleVector(_mm512_maskz_max_pd(__mmask8(0xFF), __m512d(a.v[0]), __m512d(b.v[0]))) } };
    }

    inline Pack<DoubleVector> floorOf(const Pack<DoubleVector>& d) noexcept
    {
        return { { DoubleVector(_mm512_maskz_roundscale_pd(__mmask8(0xFF), __m512d(d.v[0]), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)) } };
    }

    constexpr const char* kernelName = "AVX-512";

#include "KernelBody.h"
} // namespace

const Kernel& avx512Kernel() noexcept { return kernel; }

} // namespace quillwave::kernels
