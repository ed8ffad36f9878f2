// The voice renderer, written once over eight-lane packs and compiled once per instruction set.
// Included by each kernel source inside its own anonymous namespace, after SimdPack.h and after
// that source has defined, for its native vectors:
//   Pack<FloatVector> narrow(const Pack<DoubleVector>&)  - each lane rounded to float
//   unsigned signBits(const MaskOf<FloatVector>&)          - bit i set where lane i is set
//   bool anyLane(const MaskOf<DoubleVector>&)               - some lane is set
//
// Every step computes, lane by lane, the same IEEE operations in the same order as the scalar
// renderer it replaces; only the sines differ (see sinAndCos), by an ulp or so.

using Doubles = Pack<DoubleVector>;
using Floats = Pack<FloatVector>;

// ---- Sine and cosine ---------------------------------------------------------------------------
// For arguments in [0, 9) radians: reduction by pi/2 in two parts (exact head, 85 bits in all)
// and fdlibm's minimax polynomials on [-pi/4, pi/4], accurate to well within an ulp.
constexpr double roundingMagic = 6755399441055744.0; // 1.5 * 2^52: (x + it) - it rounds x to an integer
constexpr double twoOverPi = 6.36619772367581382433e-01;
constexpr double halfPiHead = 1.57079632673412561417e+00; // first 33 bits of pi/2
constexpr double halfPiTail = 6.07710050650619224932e-11; // pi/2 - halfPiHead

constexpr double sinCoeff1 = -1.66666666666666324348e-01;
constexpr double sinCoeff2 = 8.33333333332248946124e-03;
constexpr double sinCoeff3 = -1.98412698298579493134e-04;
constexpr double sinCoeff4 = 2.75573137070700676789e-06;
constexpr double sinCoeff5 = -2.50507602534068634195e-08;
constexpr double sinCoeff6 = 1.58969099521155010221e-10;

constexpr double cosCoeff1 = 4.16666666666666019037e-02;
constexpr double cosCoeff2 = -1.38888888888741095749e-03;
constexpr double cosCoeff3 = 2.48015872894767294178e-05;
constexpr double cosCoeff4 = -2.75573143513906633035e-07;
constexpr double cosCoeff5 = 2.08757232129817482790e-09;
constexpr double cosCoeff6 = -1.13596475577881948265e-11;

inline Doubles roundToInteger(const Doubles& x) noexcept { return (x + roundingMagic) - roundingMagic; }

struct SineAndCosine
{
    Doubles sine;
    Doubles cosine;
};

__attribute__((always_inline)) inline SineAndCosine sinAndCos(const Doubles& x) noexcept
{
    // x = q pi/2 + (y0 + y1)
    const Doubles q = roundToInteger(x * twoOverPi);
    const Doubles r = x - q * halfPiHead; // exact
    const Doubles w = q * halfPiTail;
    const Doubles y0 = r - w;
    const Doubles y1 = (r - y0) - w;

    const Doubles z = y0 * y0;
    const Doubles zz = z * z;

    const Doubles sr = (sinCoeff2 + z * (sinCoeff3 + z * sinCoeff4)) + z * zz * (sinCoeff5 + z * sinCoeff6);
    const Doubles v = z * y0;
    const Doubles sinY = y0 - ((z * (0.5 * y1 - v * sr) - y1) - v * sinCoeff1);

    const Doubles cr = z * (cosCoeff1 + z * (cosCoeff2 + z * cosCoeff3)) + zz * zz * (cosCoeff4 + z * (cosCoeff5 + z * cosCoeff6));
    const Doubles hz = 0.5 * z;
    const Doubles oneMinusHz = 1.0 - hz;
    const Doubles cosY = oneMinusHz + (((1.0 - oneMinusHz) - hz) + (z * cr - y0 * y1));

    // The quadrant q mod 4, from q - 4 floor(q / 4); q / 4 - 0.375 never lies halfway.
    const Doubles quadrant = q - roundToInteger(q * 0.25 - 0.375) * 4.0;
    const auto odd = (quadrant == Doubles::splat(1.0)) | (quadrant == Doubles::splat(3.0));
    const auto sineNegative = quadrant >= Doubles::splat(2.0);
    const auto cosineNegative = (quadrant == Doubles::splat(1.0)) | (quadrant == Doubles::splat(2.0));

    const Doubles sine = select(odd, cosY, sinY);
    const Doubles cosine = select(odd, sinY, cosY);
    return { select(sineNegative, -sine, sine), select(cosineNegative, -cosine, cosine) };
}

// sin x for x in [0, 2 pi), cheaper than sinAndCos: the nearest multiple of pi is taken off
// exactly, leaving |r| <= pi/2, where the Taylor series to the 21st power is far within an ulp.
constexpr double oneOverPi = 0.31830988618379067154;
constexpr double piHead = 3.1415926534682512;     // first 33 bits of pi
constexpr double piTail = 1.2154201013012384e-10; // pi - piHead

// The Taylor coefficients of sin r = r + r^3 (c3 + r^2 (c5 + ...)), from (-1)^10 / 21! to -1 / 3!.
constexpr int taylorTerms = 10;
constexpr double taylorSine[taylorTerms] = { 1.9572941063391263e-20, -8.22063524662433e-18,  2.8114572543455206e-15, -7.647163731819816e-13,
                                             1.6059043836821613e-10, -2.505210838544172e-08, 2.7557319223985893e-06, -0.0001984126984126984,
                                             0.008333333333333333,   -0.16666666666666666 };

__attribute__((always_inline)) inline Doubles sineBelowTwoPi(const Doubles& x) noexcept
{
    const Doubles k = roundToInteger(x * oneOverPi); // 0, 1 or 2
    const Doubles r = (x - k * piHead) - k * piTail; // the first product and difference are exact
    const Doubles z = r * r;
    Doubles series = Doubles::splat(taylorSine[0]); // Horner's scheme
    for (int n = 1; n < taylorTerms; ++n)
        series = taylorSine[n] + z * series;
    const Doubles sine = r + (r * z) * series;
    return select(k == Doubles::splat(1.0), -sine, sine);
}

// ---- The LFO's sines, a whole chunk at a time ---------------------------------------------------

void lfoSines(const double* angle, int numFrames, FrameControls& controls) noexcept
{
    for (int f = 0; f < numFrames; f += numLanes)
    {
        const auto lfo = sinAndCos(Doubles::load(angle + f));
        lfo.sine.store(controls.lfoSine + f);
        lfo.cosine.store(controls.lfoCosine + f);
        (lfo.sine * design::rightTapLeadCosine + lfo.cosine * design::rightTapLeadSine).store(controls.rightTapSine + f);
    }
}

// ---- Voices --------------------------------------------------------------------------------------
// A chunk of frames is rendered in four steps, each a loop over its frames:
//   1. advanceSlots: the envelopes (and which released voices die away), the fading residuals of
//      re-used slots and the oscillators' phases, which carry over from frame to frame;
//   2. oscillate: each frame's oscillator mix from its phase, no frame depending on another;
//   3. filterSlots: the low-pass filters, which carry over again, and the voices' outputs;
//   4. sumSlots: each frame's mono sum, in slot order.
// What a step hands on is kept frame by frame, frame f's eight slots at f * numLanes.
struct Chunk
{
    alignas(64) double phase[maxChunkFrames * numLanes]; // at the start of the frame
    alignas(64) double step[maxChunkFrames * numLanes];  // cycles per sample
    alignas(64) float envelope[maxChunkFrames * numLanes];
    alignas(64) float residual[maxChunkFrames * numLanes];
    alignas(64) float mix[maxChunkFrames * numLanes];    // the oscillators, into the filters
    alignas(64) float output[maxChunkFrames * numLanes]; // each voice into the sum
    alignas(64) float renderedFrames[numLanes];          // slot i renders frames 0 .. renderedFrames[i] - 1
    unsigned activeAtStart = 0;                          // bit i: slot i rendered the first frame
    unsigned fadingAtStart = 0;                          // bit i: slot i had a residual at the start
};

// Bit i set where lane i of the array is true.
template <typename T, typename Predicate>
inline unsigned lanesWhere(const T* array, Predicate predicate) noexcept
{
    unsigned bits = 0;
    for (int i = 0; i < numLanes; ++i)
        if (predicate(array[i]))
            bits |= 1u << i;
    return bits;
}

// One frame of the envelopes (held voices rise toward 1, released ones fall), in the lanes
// that are active.
inline Floats nextEnvelope(const Floats& envelope, const MaskOf<FloatVector>& held, float attackCoeff, float releaseCoeff) noexcept
{
    const Floats rising = (1.0f - envelope) * Floats::splat(attackCoeff) + envelope;
    const Floats falling = Floats::splat(releaseCoeff) * envelope;
    return select(held, rising, falling);
}

// Each slot's phase step: its detune spread and the common vibrato, both scaled by Detune,
// never more than the longest step.
inline Doubles voiceStep(const Doubles& spread, const Doubles& increment, double lfoSine, double detune) noexcept
{
    const Doubles step = ((spread + Doubles::splat(lfoSine) * design::vibratoDepth) * Doubles::splat(detune) + 1.0) * increment;
    return select(step < Doubles::splat(design::maxStep), step, Doubles::splat(design::maxStep));
}

inline void advanceSlots(VoiceLanes& lanes, const FrameControls& controls, int numFrames, Chunk& chunk) noexcept
{
    alignas(64) double spreadLanes[numLanes]; // each slot's detune spread, at full Detune
    for (int i = 0; i < numLanes; ++i)
        spreadLanes[i] = (i - design::centreSlot) * design::detuneSpread;
    const Doubles spread = Doubles::load(spreadLanes);
    const Doubles increment = Doubles::load(lanes.increment);
    const Floats fade = Floats::splat(controls.stealFadeCoeff);

    unsigned held = 0;
    for (int i = 0; i < numLanes; ++i)
        held |= (lanes.keyDown[i] || lanes.sustained[i]) ? 1u << i : 0u;
    const auto heldLanes = maskFromBits<FloatVector>(held);

    unsigned active = lanesWhere(lanes.note, [](std::int32_t note) { return note >= 0; });
    chunk.activeAtStart = active;
    chunk.fadingAtStart = lanesWhere(lanes.stealResidual, [](float residual) { return residual != 0.0f; });
    for (int i = 0; i < numLanes; ++i)
        chunk.renderedFrames[i] = float((active >> i & 1u) != 0 ? numFrames : 0);

    auto activeFloats = maskFromBits<FloatVector>(active);
    auto activeDoubles = maskFromBits<DoubleVector>(active);
    Floats envelope = Floats::load(lanes.envelope);
    Floats residual = Floats::load(lanes.stealResidual);
    Doubles phase = Doubles::load(lanes.phase);

    for (int f = 0; f < numFrames; ++f)
    {
        // A re-used slot's old sound fades out, in every slot, free or not.
        residual.store(chunk.residual + f * numLanes);
        residual = residual * fade;

        // A released voice that has died away is freed, and renders nothing more from this frame.
        const Floats next = nextEnvelope(envelope, heldLanes, controls.attackCoeff[f], controls.releaseCoeff[f]);
        envelope = select(activeFloats, next, envelope);
        envelope.store(chunk.envelope + f * numLanes);

        if (const unsigned freed = signBits(activeFloats & ~heldLanes & (next < Floats::splat(design::silentEnvelope))); freed != 0)
        {
            active &= ~freed;
            activeFloats = maskFromBits<FloatVector>(active);
            activeDoubles = maskFromBits<DoubleVector>(active);
            for (int i = 0; i < numLanes; ++i)
                if ((freed >> i & 1u) != 0)
                    chunk.renderedFrames[i] = float(f);
        }

        const Doubles step = voiceStep(spread, increment, controls.lfoSine[f], controls.detune[f]);
        phase.store(chunk.phase + f * numLanes);
        step.store(chunk.step + f * numLanes);

        Doubles nextPhase = phase + step;
        nextPhase = select(nextPhase >= Doubles::splat(2.0), nextPhase - 2.0, nextPhase);
        phase = select(activeDoubles, nextPhase, phase);
    }

    envelope.store(lanes.envelope);
    residual.store(lanes.stealResidual);
    phase.store(lanes.phase);
    for (int i = 0; i < numLanes; ++i)
        if ((active >> i & 1u) == 0)
            lanes.note[i] = -1; // died away, or free already
}

// Where a phase t in [0, 1) lies within one step dt of a unit step at t = 0.
struct NearStep
{
    MaskOf<DoubleVector> start; // t < dt
    MaskOf<DoubleVector> end;   // t > 1 - dt
};

inline NearStep nearStep(const Doubles& t, const Doubles& dt) noexcept { return { (t < dt), (t > 1.0 - dt) }; }

// Two-sample polynomial correction of a unit step at t = 0, for phase t in [0, 1); zero
// wherever t is not near the step.
inline Doubles polyBlep(const Doubles& t, const Doubles& dt, const NearStep& near) noexcept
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
inline Floats oscillatorMix(const Doubles& phase, const Doubles& step, double lfoSine, double lfoCosine, double detune) noexcept
{
    const Doubles t = select(phase >= Doubles::splat(1.0), phase - 1.0, phase); // frac(phase)

    // Each slot's pulse width swings with the LFO, led by its own phase: sin(slot lead + angle).
    const Doubles leadSine = Doubles::load(design::pulseWidthLeadSine);
    const Doubles leadCosine = Doubles::load(design::pulseWidthLeadCosine);
    const Doubles pulseWidth =
        (Doubles::splat(lfoSine) * leadCosine + Doubles::splat(lfoCosine) * leadSine) * Doubles::splat(detune * design::pulseWidthSwing)
        + design::pulseWidthCentre;

    const Doubles square = select(t < pulseWidth, Doubles::splat(1.0), Doubles::splat(-1.0));
    const Doubles edge = t - pulseWidth;
    const Doubles edgePhase = select(edge < Doubles::splat(0.0), edge + 1.0, edge); // frac(edge)

    // Most frames have no oscillator near a step: then both corrections are zero.
    const NearStep nearWrap = nearStep(t, step);
    const NearStep nearEdge = nearStep(edgePhase, step);
    Doubles blepAtWrap = Doubles::splat(0.0);
    Doubles blepAtEdge = Doubles::splat(0.0);
    if (anyLane(nearWrap.start | nearWrap.end | nearEdge.start | nearEdge.end))
    {
        blepAtWrap = polyBlep(t, step, nearWrap);
        blepAtEdge = polyBlep(edgePhase, step, nearEdge);
    }

    const Doubles sub = sineBelowTwoPi(phase * design::pi); // an octave below: the phase runs over two cycles

    const Floats naiveSaw = narrow(2.0 * t - 1.0);           // the saw before its correction
    const Floats pulseMean = narrow(2.0 * pulseWidth - 1.0); // of the uncorrected pulse
    const Floats wrapCorrection = narrow(blepAtWrap);
    const Floats pulse = ((narrow(square) + wrapCorrection) - narrow(blepAtEdge)) - pulseMean;
    const Floats saw = naiveSaw - wrapCorrection;
    return (pulse * design::pulseGain - saw * design::sawGain) + narrow(sub) * design::subGain;
}

inline void oscillate(const FrameControls& controls, int numFrames, Chunk& chunk) noexcept
{
    for (int f = 0; f < numFrames; ++f)
    {
        const int at = f * numLanes;
        oscillatorMix(Doubles::load(chunk.phase + at), Doubles::load(chunk.step + at), controls.lfoSine[f], controls.lfoCosine[f],
                      controls.detune[f])
            .store(chunk.mix + at);
    }
}

struct LowPassState
{
    Floats state1;
    Floats state2;
};

// One trapezoidal state-variable low-pass section; returns its low-pass output and the new
// states (the caller decides which lanes keep them).
inline Floats lowPassSection(const Floats& input, const Floats& g, const Floats& denominator, const LowPassState& in,
                             LowPassState& out) noexcept
{
    const Floats v = ((input - in.state2) * g + in.state1) / denominator;
    const Floats lp = v * g + in.state2;
    out.state1 = Floats::splat(2.0f) * v - in.state1;
    out.state2 = Floats::splat(2.0f) * lp - in.state2;
    return lp;
}

// The two sections in series form a fourth-order Butterworth low-pass.
inline void filterSlots(VoiceLanes& lanes, const FrameControls& controls, int numFrames, Chunk& chunk) noexcept
{
    const Floats velocityGain = Floats::load(lanes.velocityGain);
    const Floats renderedFrames = Floats::load(chunk.renderedFrames);
    LowPassState section1 { Floats::load(lanes.filter1State1), Floats::load(lanes.filter1State2) };
    LowPassState section2 { Floats::load(lanes.filter2State1), Floats::load(lanes.filter2State2) };
    Floats output = Floats::load(lanes.lastOutput);

    for (int f = 0; f < numFrames; ++f)
    {
        const int at = f * numLanes;
        const auto active = Floats::splat(float(f)) < renderedFrames;
        const Floats g = Floats::splat(controls.cutoffWarp[f]);

        LowPassState next1, next2;
        const Floats lp = lowPassSection(Floats::load(chunk.mix + at), g, Floats::splat(controls.denominator1[f]), section1, next1);
        const Floats y = lowPassSection(lp, g, Floats::splat(controls.denominator2[f]), section2, next2);
        section1 = { select(active, next1.state1, section1.state1), select(active, next1.state2, section1.state2) };
        section2 = { select(active, next2.state1, section2.state1), select(active, next2.state2, section2.state2) };

        output = select(active, ((y * design::voiceGain) * Floats::load(chunk.envelope + at)) * velocityGain, Floats::splat(0.0f));
        output.store(chunk.output + at);
    }

    output.store(lanes.lastOutput);
    section1.state1.store(lanes.filter1State1);
    section1.state2.store(lanes.filter1State2);
    section2.state1.store(lanes.filter2State1);
    section2.state2.store(lanes.filter2State2);
}

// Each frame's sum in slot order, residual before voice, as the scalar design adds them. Slots
// that add only zeros are left out (adding a zero changes no sum).
inline void sumSlots(const Chunk& chunk, int numFrames, float* sums) noexcept
{
    for (int f = 0; f < numFrames; ++f)
        sums[f] = 0.0f;

    for (int i = 0; i < numLanes; ++i)
    {
        if ((chunk.fadingAtStart >> i) & 1u)
            for (int f = 0; f < numFrames; ++f)
                sums[f] += chunk.residual[f * numLanes + i];

        if ((chunk.activeAtStart >> i) & 1u)
            for (int f = 0; f < numFrames; ++f)
                sums[f] += chunk.output[f * numLanes + i];
    }
}

void renderVoices(VoiceLanes& lanes, const FrameControls& controls, int numFrames, float* sums) noexcept
{
    Chunk chunk;
    advanceSlots(lanes, controls, numFrames, chunk);
    oscillate(controls, numFrames, chunk);
    filterSlots(lanes, controls, numFrames, chunk);
    sumSlots(chunk, numFrames, sums);
}

constexpr Kernel kernel { kernelName, &lfoSines, &renderVoices };
