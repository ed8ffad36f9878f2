// The voice kernel for AVX2: four doubles or eight floats per vector. Compiled with -mavx2 and
// called only where the processor has it.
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
    typedef double DoubleVector __attribute__((vector_size(32)));
    // Eight doubles need two of these 32-byte vectors, v[0] for lanes 0 to 3 and v[1] for lanes 4
    // to 7, while eight floats fit in one; that width of eight also selects the transposing path
    // in sumSlots.
    typedef float FloatVector __attribute__((vector_size(32)));

#include "SimdPack.h"

    inline Pack<FloatVector> narrow(const Pack<DoubleVector>& d) noexcept
    {
        // The cast leaves the upper four floats undefined; the insert then fills them with lanes 4
        // to 7.
        return { { _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(d.v[0])), _mm256_cvtpd_ps(d.v[1]), 1) } };
    }

    inline Pack<DoubleVector> widen(const Pack<FloatVector>& f) noexcept
    {
        const auto v = __m256(f.v[0]);
        return { { DoubleVector(_mm256_cvtps_pd(_mm256_castps256_ps128(v))), DoubleVector(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))) } };
    }

    inline MaskOf<FloatVector> truncateToInts(const Pack<DoubleVector>& d) noexcept
    {
        // The cvtt form truncates whatever the current rounding mode.
        const __m256i ints = _mm256_insertf128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(d.v[0])), _mm256_cvttpd_epi32(d.v[1]), 1);
        return { { Pack<FloatVector>::MaskVector(ints) } };
    }

    inline Pack<FloatVector> gather(const float* base, const MaskOf<FloatVector>& index) noexcept
    {
        // The scale of 4 is the size of a float in bytes, so indices count samples. Every lane is
        // read, so all eight indices must lie within the array.
        return { { FloatVector(_mm256_i32gather_ps(base, __m256i(index.v[0]), 4)) } };
    }

    inline unsigned signBits(const MaskOf<FloatVector>& mask) noexcept
    {
        return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(__m256i(mask.v[0]))));
    }

    inline unsigned signBits(const MaskOf<DoubleVector>& mask) noexcept
    {
        // The upper half's bits move up by four to keep bit i for lane i: lanes 1 and 6 set give 2
        // | 4 << 4 = 66. filterCoefficients combines these bits with those of a float mask, so
        // both must number lanes alike.
        return unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(__m256i(mask.v[0]))))
               | unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(__m256i(mask.v[1])))) << 4;
    }

    inline bool anyLane(const MaskOf<DoubleVector>& mask) noexcept
    {
        return _mm256_movemask_pd(_mm256_castsi256_pd(__m256i(mask.v[0] | mask.v[1]))) != 0;
    }

    inline Pack<DoubleVector> lesserOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept
    {
        // The operand order matters: the instruction returns its second operand when either is
        // NaN, so voiceStep turns a NaN step into maxStep.
        return { { DoubleVector(_mm256_min_pd(__m256d(a.v[0]), __m256d(b.v[0]))),
                   DoubleVector(_mm256_min_pd(__m256d(a.v[1]), __m256d(b.v[1]))) } };
    }

    inline Pack<DoubleVector> greaterOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept
    {
        return { { DoubleVector(_mm256_max_pd(__m256d(a.v[0]), __m256d(b.v[0]))),
                   DoubleVector(_mm256_max_pd(__m256d(a.v[1]), __m256d(b.v[1]))) } };
    }

    inline Pack<DoubleVector> floorOf(const Pack<DoubleVector>& d) noexcept
    {
        return { { DoubleVector(_mm256_floor_pd(__m256d(d.v[0]))), DoubleVector(_mm256_floor_pd(__m256d(d.v[1]))) } };
    }

    constexpr const char* kernelName = "AVX2";

#include "KernelBody.h"
} // namespace

// The table has internal linkage and static storage, so the reference stays valid while the
// program runs.
const Kernel& avx2Kernel() noexcept { return kernel; }

} // namespace quillwave::kernels
