// The voice renderer, written once over eight-lane packs and compiled once per instruction set,
// in three parts: the mathematics (KernelMaths.h), the voices (KernelVoices.h) and the chorus
// (KernelChorus.h). Included by each kernel source inside its own anonymous namespace, after SimdPack.h and after
// that source has defined, for its native vectors:
//   Pack<FloatVector> narrow(const Pack<DoubleVector>&)  - each lane rounded to float
//   Pack<DoubleVector> widen(const Pack<FloatVector>&)   - each lane exactly as a double
//   unsigned signBits(const MaskOf<FloatVector>&)          - bit i set where lane i is set
//   unsigned signBits(const MaskOf<DoubleVector>&)         - the same for doubles
//   bool anyLane(const MaskOf<DoubleVector>&)               - some lane is set
//   Pack<DoubleVector> lesserOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) - a where a < b, else b
//   Pack<DoubleVector> greaterOf(const Pack<DoubleVector>& a, const Pack<DoubleVector>& b) - a where a > b, else b
//   Pack<DoubleVector> floorOf(const Pack<DoubleVector>&)  - each lane's floor, for lanes in [0, 2^51)
//   MaskOf<FloatVector> truncateToInts(const Pack<DoubleVector>&) - each lane truncated to a 32-bit integer
//   Pack<FloatVector> gather(const float*, const MaskOf<FloatVector>&) - base[index] in each lane
//
// Every step computes, lane by lane, the same IEEE operations in the same order as the scalar
// renderer it replaces; only the sines differ (see sinAndCos), by an ulp or so.

using Doubles = Pack<DoubleVector>;
using Floats = Pack<FloatVector>;

// In this order: the voices and the chorus use the mathematics.
#include "KernelMaths.h"

#include "KernelVoices.h"

#include "KernelChorus.h"

constexpr Kernel kernel { kernelName,           &lfoSines,     &filterCoefficients, &attackCoefficients,
                          &releaseCoefficients, &renderVoices, &renderChorus };
