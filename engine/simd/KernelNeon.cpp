// The voice kernel for AArch64: NEON, two doubles or four floats per vector, which every AArch64
// processor has. Built with contraction off, as the others: no fused multiply-add where the
// scalar design has a product and a sum.
#include "Kernels.h"

#include <arm_neon.h>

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

    inline FloatVector narrowPair(DoubleVector low, DoubleVector high) noexcept
    {
        return FloatVector(vcvt_high_f32_f64(vcvt_f32_f64(float64x2_t(low)), float64x2_t(high)));
    }

    inline Pack<FloatVector> narrow(const Pack<DoubleVector>& d) noexcept
    {
        return { { narrowPair(d.v[0], d.v[1]), narrowPair(d.v[2], d.v[3]) } };
    }

    inline Pack<DoubleVector> widen(const Pack<FloatVector>& f) noexcept
    {
        const auto low = float32x4_t(f.v[0]), high = float32x4_t(f.v[1]);
        return { { DoubleVector(vcvt_f64_f32(vget_low_f32(low))), DoubleVector(vcvt_high_f64_f32(low)),
                   DoubleVector(vcvt_f64_f32(vget_low_f32(high))), DoubleVector(vcvt_high_f64_f32(high)) } };
    }

    // Toward zero, as C's conversion and SSE2's cvttpd: the lanes the kernels truncate fit 32 bits.
    inline Pack<FloatVector>::MaskVector truncatePair(DoubleVector low, DoubleVector high) noexcept
    {
        return Pack<FloatVector>::MaskVector(vmovn_high_s64(vmovn_s64(vcvtq_s64_f64(float64x2_t(low))), vcvtq_s64_f64(float64x2_t(high))));
    }

    inline MaskOf<FloatVector> truncateToInts(const Pack<DoubleVector>& d) noexcept
    {
        return { { truncatePair(d.v[0], d.v[1]), truncatePair(d.v[2], d.v[3]) } };
    }

    // No gather instruction here: eight loads.
    inline Pack<FloatVector> gather(const float* base, const MaskOf<FloatVector>& index) noexcept
    {
        return gatherByLoads<FloatVector>(base, index);
    }

    // Each lane's top bit, weighted by its place and summed across the vector.
    inline unsigned signBits(const MaskOf<FloatVector>& mask) noexcept
    {
        const uint32x4_t weights = { 1, 2, 4, 8 };
        unsigned bits = 0;
        for (int k = 0; k < MaskOf<FloatVector>::count; ++k)
            bits |= vaddvq_u32(vmulq_u32(vshrq_n_u32(vreinterpretq_u32_s32(int32x4_t(mask.v[k])), 31), weights)) << (4 * k);
        return bits;
    }

    inline unsigned signBits(const MaskOf<DoubleVector>& mask) noexcept
    {
        unsigned bits = 0;
        for (int k = 0; k < MaskOf<DoubleVector>::count; ++k)
        {
            const uint64x2_t top = vshrq_n_u64(vreinterpretq_u64_s64(int64x2_t(mask.v[k])), 63);
            bits |= unsigned(vgetq_lane_u64(top, 0) | vgetq_lane_u64(top, 1) << 1) << (2 * k);
        }
        return bits;
    }

    inline bool anyLane(const MaskOf<DoubleVector>& mask) noexcept
    {
        const auto lanes = (mask.v[0] | mask.v[1]) | (mask.v[2] | mask.v[3]);
        return vmaxvq_u32(vreinterpretq_u32_s64(int64x2_t(lanes))) != 0;
    }

    // As SSE2's minpd and maxpd: a where the comparison holds, else b (NEON's own fmin and fmax
    // treat NaNs and signed zeros otherwise).
    inline Pack<DoubleVector> lesserOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept { return select(a < b, a, b); }

    inline Pack<DoubleVector> greaterOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) noexcept { return select(a > b, a, b); }

    inline Pack<DoubleVector> floorOf(const Pack<DoubleVector>& d) noexcept
    {
        Pack<DoubleVector> r;
        for (int k = 0; k < Pack<DoubleVector>::count; ++k)
            r.v[k] = DoubleVector(vrndmq_f64(float64x2_t(d.v[k])));
        return r;
    }

    constexpr const char* kernelName = "NEON";

#include "KernelBody.h"
} // namespace

const Kernel& neonKernel() noexcept { return kernel; }

} // namespace quillwave::kernels
