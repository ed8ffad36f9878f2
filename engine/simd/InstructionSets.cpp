// Chooses the widest kernel the processor runs. The module itself is built for plain x86-64
// (SSE2); only the kernel sources are compiled for wider instruction sets, and their code runs
// only where the processor and the operating system support it.
#include "Kernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace
{
    constexpr const char* variableName = "QUILLWAVE_INSTRUCTION_SET";

    // The sets by the names the variable takes, narrowest first: each includes the ones before it.
    constexpr struct
    {
        InstructionSet set;
        const char* name;
    } setNames[] = { { InstructionSet::sse2, "sse2" }, { InstructionSet::avx2, "avx2" }, { InstructionSet::avx512, "avx512" } };

    const char* nameOf(InstructionSet set) noexcept
    {
        for (const auto& entry : setNames)
            if (entry.set == set)
                return entry.name;
        return "?";
    }
} // namespace

DispatchChoice chooseInstructionSet(const char* requested, InstructionSet best)
{
    if (requested == nullptr)
        return { best, {} };

    for (const auto& entry : setNames)
        if (std::strcmp(requested, entry.name) == 0)
        {
            if (entry.set <= best)
                return { entry.set, {} };
            return { best, std::string(variableName) + "=" + requested + ": this processor lacks it; rendering with " + nameOf(best) };
        }

    return { best, std::string(variableName) + "=" + requested + " is not sse2, avx2 or avx512; rendering with " + nameOf(best) };
}

InstructionSet dispatchedInstructionSet() noexcept
{
    static const InstructionSet dispatched = []() noexcept
    {
        try
        {
            const auto choice = chooseInstructionSet(std::getenv(variableName), bestInstructionSet());
            if (! choice.complaint.empty())
                std::fprintf(stderr, "Quillwave: %s\n", choice.complaint.c_str());
            return choice.set;
        }
        catch (...) // no memory for the line: the best set, as without the variable
        {
            return bestInstructionSet();
        }
    }();
    return dispatched;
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
