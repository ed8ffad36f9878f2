// Which instruction set the renderer dispatches to, and what QUILLWAVE_INSTRUCTION_SET may ask.
#include "simd/VoiceKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace quillwave
{

// Each row hands chooseInstructionSet a request and the processor's best set, then checks the set
// it returns and the text of its complaint. A request can lower the dispatch but not raise it:
// avx2 on an avx512 processor gives avx2, while avx512 on an avx2 processor stays at avx2 and is
// complained about.
TEST(InstructionSetChoice, TheEnvironmentCapsTheDispatchToASetTheProcessorHas)
{
    using kernels::InstructionSet;
    const struct
    {
        // Null stands for an unset variable, which gives the best set without a complaint. Names
        // are matched by case, so AVX2 is refused.
        const char* request;
        // The best set is passed in instead of detected, so one machine can check the rows for
        // lesser processors too.
        InstructionSet best, expected;
        const char* complaint; // a part of the line, or null for none
    } cases[] = {
#if defined(__aarch64__)
        { nullptr, InstructionSet::neon, InstructionSet::neon, nullptr },
        { "neon", InstructionSet::neon, InstructionSet::neon, nullptr },
        { "avx2", InstructionSet::neon, InstructionSet::neon, "QUILLWAVE_INSTRUCTION_SET=avx2 is not neon; rendering with neon" },
        { "sse2", InstructionSet::neon, InstructionSet::neon, "is not neon; rendering with neon" },
#else
        { nullptr, InstructionSet::avx512, InstructionSet::avx512, nullptr },
        { "sse2", InstructionSet::avx512, InstructionSet::sse2, nullptr },
        { "avx2", InstructionSet::avx512, InstructionSet::avx2, nullptr },
        { "avx512", InstructionSet::avx512, InstructionSet::avx512, nullptr },
        { "avx2", InstructionSet::avx2, InstructionSet::avx2, nullptr },
        { "avx512", InstructionSet::avx2, InstructionSet::avx2,
          "QUILLWAVE_INSTRUCTION_SET=avx512: this processor lacks it; rendering with avx2" },
        { "avx2", InstructionSet::sse2, InstructionSet::sse2, "lacks it; rendering with sse2" },
        { "AVX2", InstructionSet::avx512, InstructionSet::avx512,
          "QUILLWAVE_INSTRUCTION_SET=AVX2 is not sse2, avx2 or avx512; rendering with avx512" },
        { "", InstructionSet::avx2, InstructionSet::avx2, "is not sse2, avx2 or avx512" },
        { "neon", InstructionSet::avx512, InstructionSet::avx512, "is not sse2, avx2 or avx512; rendering with avx512" },
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request == nullptr ? "(unset)" : c.request);
        const auto choice = kernels::chooseInstructionSet(c.request, c.best);
        EXPECT_EQ(choice.set, c.expected);
        // A null here demands an empty complaint, so a request that was honoured must stay quiet.
        if (c.complaint == nullptr)
            EXPECT_TRUE(choice.complaint.empty()) << choice.complaint;
        else
            EXPECT_NE(choice.complaint.find(c.complaint), std::string::npos) << choice.complaint;
    }
}

} // namespace quillwave
