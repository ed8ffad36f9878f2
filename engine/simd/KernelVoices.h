// The eight voices, a chunk of frames at a time: residuals and envelopes, oscillators, filters
// and the sum.
// Part of the kernel body (KernelBody.h), which includes it inside each kernel source's
// anonymous namespace; after KernelMaths.h.

// ---- Voices --------------------------------------------------------------------------------------
// A chunk renders frame by frame in four steps: the residuals of re-used slots fade and the
// envelopes move (and released voices that have died away are freed), the oscillators sound and
// their phases move on, the filters shape each voice into its output, and the slots are summed.
// The filters' long chain of dependencies carries from frame to frame, while a frame's
// oscillators depend on no other frame's filters: so the oscillators run a few frames ahead of
// the filters, and the processor overlaps the two.

struct LowPassState
{
    Floats state1;
    Floats state2;
};

// The voices' state while a chunk renders: loaded from the lanes at its start, stored back at
// its end.
struct Slots
{
    explicit Slots(const VoiceLanes& lanes) noexcept
        : phase(Doubles::load(lanes.phase)), envelope(Floats::load(lanes.envelope)), residual(Floats::load(lanes.stealResidual)),
          output(Floats::load(lanes.lastOutput)), section1 { Floats::load(lanes.filter1State1), Floats::load(lanes.filter1State2) },
          section2 { Floats::load(lanes.filter2State1), Floats::load(lanes.filter2State2) }, increment(Doubles::load(lanes.increment)),
          velocityGain(Floats::load(lanes.velocityGain))
    {
        unsigned heldBits = 0;
        for (int i = 0; i < numLanes; ++i)
        {
            active |= lanes.note[i] >= 0 ? 1u << i : 0u;
            heldBits |= (lanes.keyDown[i] || lanes.sustained[i]) ? 1u << i : 0u;
        }
        held = maskFromBits<FloatVector>(heldBits);
        activeFloats = maskFromBits<FloatVector>(active);
        activeDoubles = maskFromBits<DoubleVector>(active);
    }

    void store(VoiceLanes& lanes) const noexcept
    {
        phase.store(lanes.phase);
        envelope.store(lanes.envelope);
        residual.store(lanes.stealResidual);
        output.store(lanes.lastOutput);
        section1.state1.store(lanes.filter1State1);
        section1.state2.store(lanes.filter1State2);
        section2.state1.store(lanes.filter2State1);
        section2.state2.store(lanes.filter2State2);
        for (int i = 0; i < numLanes; ++i)
            if ((active >> i & 1u) == 0)
                lanes.note[i] = -1; // died away, or free already
    }

    Doubles phase;
    Floats envelope;
    Floats residual;
    Floats output;
    LowPassState section1;
    LowPassState section2;
    unsigned active = 0; // bit i: slot i renders
    MaskOf<FloatVector> activeFloats;
    MaskOf<DoubleVector> activeDoubles;
    MaskOf<FloatVector> held; // keys held or sustained: these follow the attack curve
    Doubles increment;
    Floats velocityGain;
};

// ---- Step 1: residuals and envelopes

// A re-used slot's old sound fades out, in every slot, free or not.
__attribute__((always_inline)) inline void fadeResiduals(Slots& slots, const Floats& fade, float* residuals) noexcept
{
    slots.residual.store(residuals);
    slots.residual = slots.residual * fade;
}

// Held voices rise toward 1, released ones fall; a released voice that falls below the silent
// level is freed, and renders nothing more from this frame on.
__attribute__((always_inline)) inline void advanceEnvelopes(Slots& slots, float attackCoeff, float releaseCoeff) noexcept
{
    const Floats rising = (1.0f - slots.envelope) * Floats::splat(attackCoeff) + slots.envelope;
    const Floats falling = Floats::splat(releaseCoeff) * slots.envelope;
    const Floats next = select(slots.held, rising, falling);
    const auto freed = slots.activeFloats & ~slots.held & (next < Floats::splat(design::silentEnvelope));
    slots.envelope = select(slots.activeFloats, next, slots.envelope);

    if (const unsigned freedBits = signBits(freed); freedBits != 0)
    {
        slots.active &= ~freedBits;
        slots.activeFloats = maskFromBits<FloatVector>(slots.active);
        slots.activeDoubles = maskFromBits<DoubleVector>(slots.active);
    }
}

// ---- Step 2: oscillators

// Each slot's phase step: its detune spread and the common vibrato, both scaled by Detune,
// never more than the longest step.
__attribute__((always_inline)) inline Doubles voiceStep(const Doubles& increment, double lfoSine, double detune) noexcept
{
    alignas(64) static constexpr double spread[numLanes] = {
        (0 - design::centreSlot) * design::detuneSpread, (1 - design::centreSlot) * design::detuneSpread,
        (2 - design::centreSlot) * design::detuneSpread, (3 - design::centreSlot) * design::detuneSpread,
        (4 - design::centreSlot) * design::detuneSpread, (5 - design::centreSlot) * design::detuneSpread,
        (6 - design::centreSlot) * design::detuneSpread, (7 - design::centreSlot) * design::detuneSpread,
    };
    const Doubles step =
        ((Doubles::load(spread) + Doubles::splat(lfoSine * design::vibratoDepth)) * Doubles::splat(detune) + 1.0) * increment;
    return lesserOf(step, Doubles::splat(design::maxStep));
}

// Where a phase t in [0, 1) lies within one step dt of a unit step at t = 0.
struct NearStep
{
    MaskOf<DoubleVector> start; // t < dt
    MaskOf<DoubleVector> end;   // t > 1 - dt
};

__attribute__((always_inline)) inline NearStep nearStep(const Doubles& t, const Doubles& dt) noexcept
{
    return { (t < dt), (t > 1.0 - dt) };
}

// Two-sample polynomial correction of a unit step at t = 0, for phase t in [0, 1); zero
// wherever t is not near the step.
__attribute__((always_inline)) inline Doubles polyBlep(const Doubles& t, const Doubles& dt, const NearStep& near) noexcept
{
    const auto& nearStart = near.start;
    const auto& nearEnd = near.end;
    const Doubles x = select(nearStart, t, t - 1.0) / dt;
    const Doubles twoX = x + x;
    const Doubles xx = x * x;
    const Doubles atStart = (twoX - xx) - 1.0;
    const Doubles atEnd = (xx + twoX) + 1.0;
    return select(nearStart, atStart, select(nearEnd, atEnd, Doubles::splat(0.0)));
}

// One frame's mix of the band-limited pulse and saw and the sine an octave below, from the
// phase at its start and its step. The oscillators in double precision, the mix in single.
__attribute__((always_inline)) inline Floats oscillatorMix(const Doubles& phase, const Doubles& step, double lfoSine, double lfoCosine,
                                                           double detune) noexcept
{
    const Doubles t = phase - onlyWhere(phase >= Doubles::splat(1.0), Doubles::splat(1.0)); // frac(phase); phase - +0 is phase

    // Each slot's pulse width swings with the LFO, led by its own phase: sin(slot lead + angle).
    const Doubles leadSine = Doubles::load(design::pulseWidthLeadSine);
    const Doubles leadCosine = Doubles::load(design::pulseWidthLeadCosine);
    const Doubles pulseWidth =
        (Doubles::splat(lfoSine) * leadCosine + Doubles::splat(lfoCosine) * leadSine) * Doubles::splat(detune * design::pulseWidthSwing)
        + design::pulseWidthCentre;

    // t - pulseWidth < 0 exactly where t < pulseWidth: the difference of two doubles has their order's sign.
    const Doubles edge = t - pulseWidth;
    const auto beforeEdge = edge < Doubles::splat(0.0);
    const Doubles square = select(beforeEdge, Doubles::splat(1.0), Doubles::splat(-1.0));
    const Doubles edgePhase = edge + onlyWhere(beforeEdge, Doubles::splat(1.0)); // frac(edge); edge is never -0, so edge + +0 is edge

    const Doubles sub = sineOfPiTimes(phase); // an octave below: the phase runs over two cycles

    const Floats naiveSaw = narrow(2.0 * t - 1.0);           // the saw before its correction
    const Floats pulseMean = narrow(2.0 * pulseWidth - 1.0); // of the uncorrected pulse
    Floats pulse, saw;

    const NearStep nearWrap = nearStep(t, step);
    const NearStep nearEdge = nearStep(edgePhase, step);
    if (anyLane(nearWrap.start | nearWrap.end | nearEdge.start | nearEdge.end))
    {
        const Floats wrapCorrection = narrow(polyBlep(t, step, nearWrap));
        pulse = ((narrow(square) + wrapCorrection) - narrow(polyBlep(edgePhase, step, nearEdge))) - pulseMean;
        saw = naiveSaw - wrapCorrection;
    }
    else
    {
        // Most frames have no oscillator near a step. Both corrections are then +0, which
        // changes neither the square's +-1 nor any difference it is taken from.
        pulse = narrow(square) - pulseMean;
        saw = naiveSaw;
    }

    return (pulse * design::pulseGain - saw * design::sawGain) + narrow(sub) * design::subGain;
}

__attribute__((always_inline)) inline void advancePhases(Slots& slots, const Doubles& step) noexcept
{
    Doubles next = slots.phase + step;
    next = next - onlyWhere(next >= Doubles::splat(2.0), Doubles::splat(2.0));
    slots.phase = select(slots.activeDoubles, next, slots.phase);
}

// What the filters take of a frame's first two steps.
struct Oscillated
{
    Floats mix;
    Floats envelope;
    MaskOf<FloatVector> active;
};

// ---- Step 3: filters and outputs

// One trapezoidal state-variable low-pass section; returns its low-pass output and the new
// states (the caller decides which lanes keep them).
__attribute__((always_inline)) inline Floats lowPassSection(const Floats& input, const Floats& g, const Floats& denominator,
                                                            const LowPassState& in, LowPassState& out) noexcept
{
    const Floats v = ((input - in.state2) * g + in.state1) / denominator;
    const Floats lp = v * g + in.state2;
    out.state1 = Floats::splat(2.0f) * v - in.state1;
    out.state2 = Floats::splat(2.0f) * lp - in.state2;
    return lp;
}

// The two sections in series form a fourth-order Butterworth low-pass; each active voice's
// output is the filtered mix times its envelope and velocity.

// What the second section takes of a frame from the first.
struct HalfFiltered
{
    Floats lowPass; // the first section's output
    Floats envelope;
    MaskOf<FloatVector> active;
};

__attribute__((always_inline)) inline HalfFiltered firstSection(Slots& slots, const Oscillated& frame, float cutoffWarp,
                                                                float denominator) noexcept
{
    LowPassState next;
    const Floats lp = lowPassSection(frame.mix, Floats::splat(cutoffWarp), Floats::splat(denominator), slots.section1, next);
    slots.section1 = { select(frame.active, next.state1, slots.section1.state1), select(frame.active, next.state2, slots.section1.state2) };
    return { lp, frame.envelope, frame.active };
}

__attribute__((always_inline)) inline void secondSection(Slots& slots, const HalfFiltered& frame, float cutoffWarp, float denominator,
                                                         float* outputs) noexcept
{
    LowPassState next;
    const Floats y = lowPassSection(frame.lowPass, Floats::splat(cutoffWarp), Floats::splat(denominator), slots.section2, next);
    slots.section2 = { select(frame.active, next.state1, slots.section2.state1), select(frame.active, next.state2, slots.section2.state2) };

    slots.output = onlyWhere(frame.active, ((y * design::voiceGain) * frame.envelope) * slots.velocityGain);
    slots.output.store(outputs);
}

// ---- Step 4: the sum

// Eight frames of eight slots, frame-major, as eight packs slot by slot: slot[i] holds slot i's
// value in each of the eight frames. For eight-lane vectors: pairs of frames interleaved, then
// pairs of pairs, then the halves exchanged.
template <typename Eight>
inline void toSlotMajor(const float* frameMajor, Eight (&slot)[numLanes]) noexcept
{
    static_assert(Eight::width == 8 && Eight::count == 1);
    using Vector = std::remove_reference_t<decltype(slot[0].v[0])>;

    Vector pairs[8], quads[8];
    for (int p = 0; p < 4; ++p)
    {
        const Vector even = Eight::load(frameMajor + 2 * p * numLanes).v[0], odd = Eight::load(frameMajor + (2 * p + 1) * numLanes).v[0];
        pairs[2 * p] = __builtin_shufflevector(even, odd, 0, 8, 1, 9, 4, 12, 5, 13);
        pairs[2 * p + 1] = __builtin_shufflevector(even, odd, 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int q = 0; q < 2; ++q)
        for (int h = 0; h < 2; ++h)
        {
            const Vector a = pairs[4 * q + h], b = pairs[4 * q + h + 2];
            quads[4 * q + 2 * h] = __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
            quads[4 * q + 2 * h + 1] = __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int i = 0; i < 4; ++i)
    {
        slot[i].v[0] = __builtin_shufflevector(quads[i], quads[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        slot[i + 4].v[0] = __builtin_shufflevector(quads[i], quads[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Each frame's sum in slot order, residual before voice, as the scalar design adds them. Slots
// that add only zeros are left out (adding a zero changes no sum). With eight-lane vectors,
// eight frames at a time turned slot-major; the rest slot by slot, which the compiler
// vectorises better than narrower transposes would.
template <typename Eight = Floats>
inline void sumSlots(const float* residuals, unsigned fading, const float* outputs, unsigned sounding, int numFrames, float* sums) noexcept
{
    int start = 0;
    if constexpr (Eight::width == 8)
        for (; start + numLanes <= numFrames; start += numLanes)
        {
            Eight residual[numLanes] {}, output[numLanes];
            if (fading != 0)
                toSlotMajor(residuals + start * numLanes, residual);
            toSlotMajor(outputs + start * numLanes, output);

            Eight sum = Eight::splat(0.0f);
            for (int i = 0; i < numLanes; ++i)
            {
                if ((fading >> i) & 1u)
                    sum = sum + residual[i];
                if ((sounding >> i) & 1u)
                    sum = sum + output[i];
            }
            sum.store(sums + start);
        }

    for (int f = start; f < numFrames; ++f)
        sums[f] = 0.0f;

    for (int i = 0; i < numLanes; ++i)
    {
        if ((fading >> i) & 1u)
            for (int f = start; f < numFrames; ++f)
                sums[f] += residuals[f * numLanes + i];

        if ((sounding >> i) & 1u)
            for (int f = start; f < numFrames; ++f)
                sums[f] += outputs[f * numLanes + i];
    }
}

// How many frames the oscillators run ahead of the filters.
constexpr int oscillatorLead = 3;

void renderVoices(VoiceLanes& lanes, const FrameControls& controls, int numFrames, float* sums) noexcept
{
    Slots slots(lanes);
    const Floats fade = Floats::splat(controls.stealFadeCoeff);

    // What each slot adds to each frame's sum, frame-major.
    alignas(64) float residuals[maxChunkFrames * numLanes];
    alignas(64) float outputs[maxChunkFrames * numLanes];
    const unsigned fading = lanesWhere(lanes.stealResidual, [](float residual) { return residual != 0.0f; });
    const unsigned sounding = slots.active;

    const auto oscillate = [&](int f) __attribute__((always_inline))
    {
        fadeResiduals(slots, fade, residuals + f * numLanes);
        advanceEnvelopes(slots, controls.attackCoeff[f], controls.releaseCoeff[f]);
        const Doubles step = voiceStep(slots.increment, controls.lfoSine[f], controls.detune[f]);
        const Floats mix = oscillatorMix(slots.phase, step, controls.lfoSine[f], controls.lfoCosine[f], controls.detune[f]);
        advancePhases(slots, step);
        return Oscillated { mix, slots.envelope, slots.activeFloats };
    };

    Oscillated ahead[oscillatorLead];
    for (int f = 0; f < oscillatorLead && f < numFrames; ++f)
        ahead[f] = oscillate(f);

    // The filter's second section runs a frame behind its first, so that the two sections'
    // long chains overlap instead of following each other.
    HalfFiltered behind {};
    for (int f = 0; f < numFrames; ++f)
    {
        const Oscillated frame = ahead[f % oscillatorLead];
        if (f + oscillatorLead < numFrames)
            ahead[f % oscillatorLead] = oscillate(f + oscillatorLead);

        const HalfFiltered half = firstSection(slots, frame, controls.cutoffWarp[f], controls.denominator1[f]);
        if (f > 0)
            secondSection(slots, behind, controls.cutoffWarp[f - 1], controls.denominator2[f - 1], outputs + (f - 1) * numLanes);
        behind = half;
    }
    if (numFrames > 0)
        secondSection(slots, behind, controls.cutoffWarp[numFrames - 1], controls.denominator2[numFrames - 1],
                      outputs + (numFrames - 1) * numLanes);

    slots.store(lanes);
    sumSlots(residuals, fading, outputs, sounding, numFrames, sums);
}
