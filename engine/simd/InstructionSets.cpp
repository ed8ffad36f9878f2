// Chooses the widest kernel the processor runs. On x86-64 the module itself is built for plain
// x86-64 (SSE2); only the kernel sources are compiled for wider instruction sets, and their code
// runs only where the processor and the operating system support it. On AArch64, NEON is the
// baseline: every such processor has it.
#include "Kernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillwave::kernels
{

bool isSupported(InstructionSet set) noexcept
{
#if defined(__aarch64__)
    return set == InstructionSet::neon;
#else
    __builtin_cpu_init(); // in case this runs before the runtime's own initialisers

    switch (set)
    {
        case InstructionSet::sse2:
            return true;

        case InstructionSet::avx2:
            return __builtin_cpu_supports("avx2");

        case InstructionSet::avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");

        case InstructionSet::neon:
            break;
    }

    return false;
#endif
}

InstructionSet bestInstructionSet() noexcept
{
    static const InstructionSet best = []() noexcept
    {
        auto widest = baselineInstructionSet;
        for (const auto set : instructionSets)
            if (isSupported(set))
                widest = set;
        return widest;
    }();
    return best;
}

namespace
{
    constexpr const char* variableName = "QUILLWAVE_INSTRUCTION_SET";

    // Every set by the name the variable takes.
    constexpr struct
    {
        InstructionSet set;
        const char* name;
    } setNames[] = {
        { InstructionSet::sse2, "sse2" },
        { InstructionSet::avx2, "avx2" },
        { InstructionSet::avx512, "avx512" },
        { InstructionSet::neon, "neon" },
    };

    const char* nameOf(InstructionSet set) noexcept
    {
        for (const auto& entry : setNames)
            if (entry.set == set)
                return entry.name;
        return "?";
    }

    // Where the set stands among this family's sets; none when it is not one of them.
    int rankOf(InstructionSet set) noexcept
    {
        for (std::size_t k = 0; k < instructionSets.size(); ++k)
            if (instructionSets[k] == set)
                return int(k);
        return -1;
    }

    // "sse2, avx2 or avx512": the names this family's sets go by.
    std::string familyNames()
    {
        std::string names;
        for (std::size_t k = 0; k < instructionSets.size(); ++k)
        {
            if (k > 0)
                names += k + 1 == instructionSets.size() ? " or " : ", ";
            names += nameOf(instructionSets[k]);
        }
        return names;
    }
} // namespace

DispatchChoice chooseInstructionSet(const char* requested, InstructionSet best)
{
    if (requested == nullptr)
        return { best, {} };

    for (const auto set : instructionSets)
        if (std::strcmp(requested, nameOf(set)) == 0)
        {
            if (rankOf(set) <= rankOf(best))
                return { set, {} };
            return { best, std::string(variableName) + "=" + requested + ": this processor lacks it; rendering with " + nameOf(best) };
        }

    return { best, std::string(variableName) + "=" + requested + " is not " + familyNames() + "; rendering with " + nameOf(best) };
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
#if defined(__aarch64__)
    static_cast<void>(set); // the one kernel of the family
    return neonKernel();
#else
    switch (set)
    {
        case InstructionSet::avx512:
            return avx512Kernel();
        case InstructionSet::avx2:
            return avx2Kernel();
        case InstructionSet::sse2:
        case InstructionSet::neon:
            break;
    }

    return sse2Kernel();
#endif
}

} // namespace quillwave::kernels
