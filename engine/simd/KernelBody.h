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
        (lfo.sine * design::rightTapLeadCosine + lfo.cosine * design::rightTapLeadSine).store(controls.chorusSine + f);
    }
}

// ---- Voices --------------------------------------------------------------------------------------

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

using design::maxStep;
using design::pulseWidthCentre;
using design::pulseWidthSwing;
using design::vibratoDepth;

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

void renderVoices(VoiceLanes& lanes, const FrameControls& controls, int numFrames, float* sums) noexcept
{
    alignas(64) double spreadLanes[numLanes]; // each slot's detune spread, at full Detune
    for (int i = 0; i < numLanes; ++i)
        spreadLanes[i] = (i - design::centreSlot) * design::detuneSpread;

    const Doubles spread = Doubles::load(spreadLanes);
    const Doubles sinLead = Doubles::load(design::pulseWidthLeadSine);
    const Doubles cosLead = Doubles::load(design::pulseWidthLeadCosine);
    const Doubles increment = Doubles::load(lanes.increment);
    const Floats velocityGain = Floats::load(lanes.velocityGain);
    const Floats fade = Floats::splat(controls.stealFadeCoeff);
    const auto sounding = maskFromBits<FloatVector>(lanes.sounding);

    Doubles phase = Doubles::load(lanes.phase);
    Floats envelope = Floats::load(lanes.envelope);
    Floats residual = Floats::load(lanes.stealResidual);
    Floats output = Floats::load(lanes.lastOutput);
    LowPassState section1 { Floats::load(lanes.filter1State1), Floats::load(lanes.filter1State2) };
    LowPassState section2 { Floats::load(lanes.filter2State1), Floats::load(lanes.filter2State2) };

    unsigned active = lanes.active;
    auto activeFloats = maskFromBits<FloatVector>(active);
    auto activeDoubles = maskFromBits<DoubleVector>(active);

    // What each slot adds to each frame's sum, frame-major; summed in slot order below.
    alignas(64) float residuals[maxChunkFrames * numLanes];
    alignas(64) float outputs[maxChunkFrames * numLanes];

    const unsigned summedOutputs = active;
    unsigned summedResiduals = 0;
    for (int i = 0; i < numLanes; ++i)
        if (lanes.stealResidual[i] != 0.0f)
            summedResiduals |= 1u << i;

    // What the filters need of a frame's oscillators.
    struct Mixed
    {
        Floats x;
        Floats envelope;
        MaskOf<FloatVector> active;
    };

    const auto oscillate = [&](int f) __attribute__((always_inline))
    {
        // A re-used slot's old sound fades out, in every slot, free or not.
        residual.store(residuals + f * numLanes);
        residual = residual * fade;

        // Envelope; a released voice that has died away is freed and renders nothing more.
        const Floats attack = Floats::splat(controls.attackCoeff[f]);
        const Floats release = Floats::splat(controls.releaseCoeff[f]);
        const Floats rising = (1.0f - envelope) * attack + envelope;
        const Floats falling = release * envelope;
        const Floats nextEnvelope = select(sounding, rising, falling);
        const auto freed = activeFloats & ~sounding & (nextEnvelope < Floats::splat(design::silentEnvelope));
        envelope = select(activeFloats, nextEnvelope, envelope);

        if (const unsigned freedBits = signBits(freed); freedBits != 0)
        {
            active &= ~freedBits;
            activeFloats = maskFromBits<FloatVector>(active);
            activeDoubles = maskFromBits<DoubleVector>(active);
        }

        // Oscillators, in double precision.
        const Doubles lfo = Doubles::splat(controls.lfoSine[f]);
        const Doubles lfoCosine = Doubles::splat(controls.lfoCosine[f]);
        const Doubles detune = Doubles::splat(controls.detune[f]);

        Doubles step = ((spread + lfo * vibratoDepth) * detune + 1.0) * increment;
        step = select(step < Doubles::splat(maxStep), step, Doubles::splat(maxStep));

        const Doubles t = select(phase >= Doubles::splat(1.0), phase - 1.0, phase); // frac(phase)
        const Doubles pulseWidth = (lfo * cosLead + lfoCosine * sinLead) * (detune * pulseWidthSwing) + pulseWidthCentre;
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
        const Doubles sub = sineBelowTwoPi(phase * design::pi); // an octave below

        Doubles nextPhase = phase + step;
        nextPhase = select(nextPhase >= Doubles::splat(2.0), nextPhase - 2.0, nextPhase);
        phase = select(activeDoubles, nextPhase, phase);

        // The mix, in single precision.
        const Floats saw2 = narrow(2.0 * t - 1.0);
        const Floats pw2 = narrow(2.0 * pulseWidth - 1.0);
        const Floats wrapCorrection = narrow(blepAtWrap);
        const Floats pulse = ((narrow(square) + wrapCorrection) - narrow(blepAtEdge)) - pw2; // mean removed
        const Floats saw = saw2 - wrapCorrection;
        return Mixed { (pulse * design::pulseGain - saw * design::sawGain) + narrow(sub) * design::subGain, envelope, activeFloats };
    };

    const auto filter = [&](int f, const Mixed& mixed) __attribute__((always_inline))
    {
        const Floats g = Floats::splat(controls.cutoffWarp[f]);
        LowPassState next1, next2;
        const Floats lp = lowPassSection(mixed.x, g, Floats::splat(controls.denominator1[f]), section1, next1);
        const Floats y = lowPassSection(lp, g, Floats::splat(controls.denominator2[f]), section2, next2);
        section1 = { select(mixed.active, next1.state1, section1.state1), select(mixed.active, next1.state2, section1.state2) };
        section2 = { select(mixed.active, next2.state1, section2.state1), select(mixed.active, next2.state2, section2.state2) };

        output = select(mixed.active, ((y * design::voiceGain) * mixed.envelope) * velocityGain, Floats::splat(0.0f));
        output.store(outputs + f * numLanes);
    };

    // The filters' chain of dependencies is long and their work small: each frame's filters run
    // after the next frame's oscillators, so that the two overlap.
    if (numFrames > 0)
    {
        Mixed mixed = oscillate(0);
        for (int f = 0; f + 1 < numFrames; ++f)
        {
            const Mixed next = oscillate(f + 1);
            filter(f, mixed);
            mixed = next;
        }
        filter(numFrames - 1, mixed);
    }

    phase.store(lanes.phase);
    envelope.store(lanes.envelope);
    residual.store(lanes.stealResidual);
    output.store(lanes.lastOutput);
    section1.state1.store(lanes.filter1State1);
    section1.state2.store(lanes.filter1State2);
    section2.state1.store(lanes.filter2State1);
    section2.state2.store(lanes.filter2State2);
    lanes.active = active;

    // Each frame's sum in slot order, residual before voice, as the scalar renderer adds them.
    // Slots that add only zeros are left out (adding a zero changes no sum).
    for (int f = 0; f < numFrames; ++f)
        sums[f] = 0.0f;

    for (int i = 0; i < numLanes; ++i)
    {
        if ((summedResiduals >> i) & 1u)
            for (int f = 0; f < numFrames; ++f)
                sums[f] += residuals[f * numLanes + i];

        if ((summedOutputs >> i) & 1u)
            for (int f = 0; f < numFrames; ++f)
                sums[f] += outputs[f * numLanes + i];
    }
}

constexpr Kernel kernel { kernelName, &lfoSines, &renderVoices };
