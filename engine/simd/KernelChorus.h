// The chorus: the voices' sums into the delay line, and each frame's output from its two taps.
// Part of the kernel body (KernelBody.h), which includes it inside each kernel source's
// anonymous namespace; after KernelMaths.h.

// ---- The chorus ----------------------------------------------------------------------------------
// Eight frames at a time: each frame's two taps, read from the line at its own write position,
// mixed with its dry sum. The sums of a batch of frames are written first; a batch is never so
// long that one of its reads could reach a sample written later in the batch.

using Ints = MaskOf<FloatVector>; // 32-bit integer lanes

alignas(64) constexpr int laneIndex[numLanes] = { 0, 1, 2, 3, 4, 5, 6, 7 };

// The line's value samplesBack samples before each lane's write position (positions in
// [0, length), samplesBack in [1, longestTap]), between its two nearest samples.
__attribute__((always_inline)) inline Floats readTap(const ChorusLine& line, const Ints& position, const Doubles& samplesBack) noexcept
{
    const Doubles whole = floorOf(samplesBack);
    const Floats fraction = narrow(samplesBack - whole);
    const Ints back = truncateToInts(whole);
    const Ints length = Ints::splat(line.length);

    Ints a = position - select(back < Ints::splat(line.longestTap), back, Ints::splat(line.longestTap));
    a = select(a < Ints::splat(0), a + length, a); // wraps once at most

    // Mostly the eight frames read eight consecutive samples (and the eight before each): then
    // two loads take them all.
    Floats atA, atB;
    if (const int first = a.v[0][0]; first >= 1 && signBits(a == Ints::splat(first) + Ints::load(laneIndex)) == allLanes)
    {
        atA = Floats::load(line.samples + first);
        atB = Floats::load(line.samples + first - 1);
    }
    else
    {
        const Ints b = select(a == Ints::splat(0), length, a) - Ints::splat(1); // one sample older than a
        atA = gather(line.samples, a);
        atB = gather(line.samples, b);
    }

    return (atB - atA) * fraction + atA;
}

void renderChorus(ChorusLine& line, const float* sums, const FrameControls& controls, const float* depth, const float* level, int numFrames,
                  float* left, float* right) noexcept
{
    const Doubles sampleRate = Doubles::splat(line.sampleRate);

    for (int start = 0; start < numFrames;)
    {
        const int count = numFrames - start < line.aheadLimit ? numFrames - start : line.aheadLimit;

        // The delay-line write, wrapping once at most.
        const int firstPart = line.length - line.writePos < count ? line.length - line.writePos : count;
        __builtin_memcpy(line.samples + line.writePos, sums + start, sizeof(float) * std::size_t(firstPart));
        __builtin_memcpy(line.samples, sums + start + firstPart, sizeof(float) * std::size_t(count - firstPart));

        for (int f = 0; f < count; f += numLanes)
        {
            const int at = start + f;

            // Each lane's frame within the batch (the last pack's spare lanes repeat its last
            // frame), and the position its sum was written to.
            Ints offset = Ints::splat(f) + Ints::load(laneIndex);
            offset = select(offset < Ints::splat(count), offset, Ints::splat(count - 1));
            Ints position = Ints::splat(line.writePos) + offset;
            position = select(position < Ints::splat(line.length), position, position - Ints::splat(line.length));

            const Floats sum = Floats::load(sums + at);
            const Floats frameDepth = Floats::load(depth + at);
            const Doubles c = widen(frameDepth);

            Doubles delayLeft = ((c * design::leftTapSweep) * Doubles::load(controls.lfoSine + at) + design::leftTapCentre) * sampleRate;
            delayLeft = greaterOf(delayLeft, Doubles::splat(design::shortestTap));
            Doubles delayRight =
                (Doubles::load(controls.rightTapSine + at) * (c * design::rightTapSweep) + design::rightTapCentre) * sampleRate;
            delayRight = greaterOf(delayRight, Doubles::splat(design::shortestTap));

            const Floats wet = frameDepth * design::chorusWetPerDepth;
            const Floats frameLevel = Floats::load(level + at);
            const Floats leftMix = ((readTap(line, position, delayLeft) - sum) * wet + sum) * frameLevel;
            const Floats rightMix = ((readTap(line, position, delayRight) - sum) * wet + sum) * frameLevel;

            if (count - f >= numLanes)
            {
                leftMix.store(left + at);
                rightMix.store(right + at);
            }
            else // the outputs end within this pack
            {
                alignas(64) float leftOut[numLanes], rightOut[numLanes];
                leftMix.store(leftOut);
                rightMix.store(rightOut);
                __builtin_memcpy(left + at, leftOut, sizeof(float) * std::size_t(count - f));
                __builtin_memcpy(right + at, rightOut, sizeof(float) * std::size_t(count - f));
            }
        }

        line.writePos += count;
        if (line.writePos >= line.length)
            line.writePos -= line.length;
        start += count;
    }
}
