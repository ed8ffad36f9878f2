// The kernels' mathematics against the library's, on every instruction set this processor runs:
// the LFO's sines within an ulp, and the knobs' coefficients to the bit.
#include "Coefficients.h"
#include "EngineTestSupport.h"
#include "SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace quillwave
{
using namespace quillwave::testing;

TEST(KernelSines, EachInstructionSetIsWithinAnUlpOfTheLibrarySine)
{
    // The LFO's angles cover [0, 2 pi). Where a sine is near zero, what the sound can tell is
    // the absolute error, so each value is measured in ulps of itself or of 1, whichever is more.
    const auto ulpsApart = [](double actual, double expected)
    {
        const double ulp = std::max(std::nextafter(std::abs(expected), 2.0) - std::abs(expected), 2.220446049250313e-16 / 2);
        return std::abs(actual - expected) / ulp;
    };

    constexpr int count = 64;
    for (const auto set : supportedSets())
    {
        SCOPED_TRACE(nameOf(set));
        double worstSine = 0.0, worstRightTap = 0.0;

        for (int start = 0; start < 200000; start += count)
        {
            alignas(64) double angle[count];
            for (int i = 0; i < count; ++i)
                angle[i] = double(start + i) / 200000.0 * 6.283185307179586;
            if (start == 0)
            {
                angle[1] = std::nextafter(3.141592653589793, 4.0); // near the zeros
                angle[2] = 3.141592653589793 / 2.0;
            }

            kernels::FrameControls controls;
            kernels::kernelFor(set).lfoSines(angle, count, controls);

            for (int i = 0; i < count; ++i)
            {
                worstSine = std::max({ worstSine, ulpsApart(controls.lfoSine[i], std::sin(angle[i])),
                                       ulpsApart(controls.lfoCosine[i], std::cos(angle[i])) });
                worstRightTap = std::max(worstRightTap, ulpsApart(controls.rightTapSine[i], std::sin(angle[i] + 2.15)));
            }
        }

        EXPECT_LE(worstSine, 1.0);
        // By angle addition: as close to sin(angle + 2.15) as the rounded sum the library is given.
        EXPECT_LE(worstRightTap, 8.0);
        std::printf("[ %-7s ] worst error: LFO sine and cosine %.2f ulp, right tap's sine %.2f ulp\n", nameOf(set), worstSine,
                    worstRightTap);
    }
}

TEST(KernelCoefficients, EachInstructionSetGivesTheLibrarysCoefficientsToTheBit)
{
    // Knob values on a fine grid from 0 to 1 (both ends included), and random ones between: the
    // kernels' polynomials must leave every rounding to float where the library's lies, or
    // hand the frame to the library.
#if defined(QUILLWAVE_SANITIZED)
    constexpr int gridSteps = 1 << 14;
#else
    constexpr int gridSteps = 1 << 18;
#endif
    constexpr int count = 64;
    std::vector<float> knobs;
    for (int i = 0; i <= gridSteps; ++i)
        knobs.push_back(float(i) / float(gridSteps));
    std::mt19937 random(17);
    std::uniform_real_distribution<float> anyKnob(0.0f, 1.0f);
    while (knobs.size() % count != 0 || knobs.size() < 2 * std::size_t(gridSteps))
        knobs.push_back(anyKnob(random));

    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
        for (const auto set : supportedSets())
        {
            SCOPED_TRACE(std::string(nameOf(set)) + " at " + std::to_string(rate) + " Hz");
            const auto& kernel = kernels::kernelFor(set);
            std::int64_t differing = 0;

            for (std::size_t start = 0; start < knobs.size(); start += count)
            {
                const float* knob = knobs.data() + start;
                alignas(64) float g[count], denominator1[count], denominator2[count], attack[count], release[count];
                kernel.filterCoefficients(knob, count, rate, g, denominator1, denominator2);
                kernel.attackCoefficients(knob, count, rate, attack);
                kernel.releaseCoefficients(knob, count, rate, release);

                for (int i = 0; i < count; ++i)
                {
                    const float expectedG = coefficients::filterCoefficient(coefficients::filterCutoff(knob[i], rate), rate);
                    differing += sameBits(g[i], expectedG) ? 0 : 1;
                    differing += sameBits(denominator1[i], (expectedG + design::firstSectionDamping) * expectedG + 1.0f) ? 0 : 1;
                    differing += sameBits(denominator2[i], (expectedG + design::secondSectionDamping) * expectedG + 1.0f) ? 0 : 1;
                    differing += sameBits(attack[i], coefficients::attackCoefficient(knob[i], rate)) ? 0 : 1;
                    differing += sameBits(release[i], coefficients::releaseCoefficient(knob[i], rate)) ? 0 : 1;
                }
            }

            EXPECT_EQ(differing, 0) << "of " << 5 * knobs.size() << " coefficients";
        }
}

} // namespace quillwave
