// Chooses the widest kernel the processor runs. The module itself is built for plain x86-64
// (SSE2); only the kernel sources are compiled for wider instruction sets, and their code runs
// only where the processor and the operating system support it.
#include "Kernels.h"

namespace quillwave::kernels
{

bool isSupported(InstructionSet set) noexcept
{
    __builtin_cpu_init(); // in case this runs before the runtime's own initialisers

    switch (set)
    {
        case InstructionSet::sse2:
            return true;

        case InstructionSet::avx2:
            return __builtin_cpu_supports("avx2");

        case InstructionSet::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    }

    return false;
}

InstructionSet bestInstructionSet() noexcept
{
    static const InstructionSet best = isSupported(InstructionSet::avx512) ? InstructionSet::avx512
                                       : isSupported(InstructionSet::avx2) ? InstructionSet::avx2
                                                                           : InstructionSet::sse2;
    return best;
}

const Kernel& kernelFor(InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx512:
            return avx512Kernel();
        case InstructionSet::avx2:
            return avx2Kernel();
        case InstructionSet::sse2:
            break;
    }

    return sse2Kernel();
}

} // namespace quillwave::kernels
