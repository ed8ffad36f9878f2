// The voice renderer, written once over eight-lane packs and compiled once per instruction set.
// Included by each kernel source inside its own anonymous namespace, after SimdPack.h and after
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

// ---- Sine and cosine ---------------------------------------------------------------------------
// For arguments in [0, 9) radians: reduction by pi/2 in two parts (exact head, 85 bits in all)
// and fdlibm's minimax polynomials on [-pi/4, pi/4], accurate to well within an ulp.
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

// x where the mask is set, else +0: one bitwise and.
template <typename V>
__attribute__((always_inline)) inline Pack<V> onlyWhere(const MaskOf<V>& mask, const Pack<V>& x) noexcept
{
    using Bits = typename Pack<V>::MaskVector;
    Pack<V> r;
    for (int k = 0; k < Pack<V>::count; ++k)
        r.v[k] = V(Bits(x.v[k]) & mask.v[k]);
    return r;
}

// ---- Polynomials by Estrin's scheme --------------------------------------------------------------
// c[0] + c[1] x + c[2] x^2 + ...: pairs c[i] + c[i + 1] x, then pairs of pairs with x^2, and so
// on. Its chain of dependent operations is far shorter than Horner's, so that more of the
// polynomial is under way at once.

constexpr std::size_t powerOfTwoBelow(std::size_t n) noexcept
{
    std::size_t power = 1;
    while (power * 2 < n)
        power *= 2;
    return power;
}

constexpr int log2Of(std::size_t powerOfTwo) noexcept { return powerOfTwo > 1 ? 1 + log2Of(powerOfTwo / 2) : 0; }

// c[first] + ... + c[first + count - 1] x^(count - 1), given power[k] = x^(2^k).
template <std::size_t first, std::size_t count, std::size_t terms>
__attribute__((always_inline)) inline Doubles estrinPart(const double (&c)[terms], const Doubles (&power)[4]) noexcept
{
    if constexpr (count == 1)
    {
        return Doubles::splat(c[first]);
    }
    else
    {
        constexpr std::size_t low = powerOfTwoBelow(count);
        return estrinPart<first, low>(c, power) + power[log2Of(low)] * estrinPart<first + low, count - low>(c, power);
    }
}

template <std::size_t terms>
__attribute__((always_inline)) inline Doubles estrin(const double (&c)[terms], const Doubles& x) noexcept
{
    static_assert(terms <= 16);
    const Doubles x2 = x * x;
    const Doubles x4 = x2 * x2;
    const Doubles power[4] = { x, x2, x4, x4 * x4 }; // the powers a polynomial does not use cost nothing
    return estrinPart<0, terms>(c, power);
}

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

// sin(pi x) for x in [0, 2), as the sine of the double nearest pi x, cheaper than sinAndCos: the
// nearest multiple of pi is taken off exactly, leaving |r| <= pi/2 (an ulp or two more where x
// is within rounding of a half), where an odd polynomial of degree 17 is far within an ulp.
constexpr double piHead = 3.1415926534682512;     // first 33 bits of pi
constexpr double piTail = 1.2154201013012384e-10; // pi - piHead

// sin r = r + r^3 (c0 + r^2 (c1 + ...)): minimax for the relative error on |r| <= pi/2, which is
// below 6e-19 before rounding (the Taylor series needs two more terms for that).
constexpr int sineTerms = 8;
constexpr double sineCoefficient[sineTerms] = { -0.16666666666666666,   0.00833333333333324,     -0.00019841269841221627,
                                                2.7557319212728863e-06, -2.5052106979642092e-08, 1.605894350160084e-10,
                                                -7.643056858190671e-13, 2.7215735809854793e-15 };

__attribute__((always_inline)) inline Doubles sineOfPiTimes(const Doubles& x) noexcept
{
    const Doubles shifted = x + roundingMagic;                    // k in its lowest mantissa bits
    const Doubles k = shifted - roundingMagic;                    // 0, 1 or 2
    const Doubles r = (x * design::pi - k * piHead) - k * piTail; // the product k piHead and the first difference are exact

    // sin x = (-1)^k sin r = sin((-1)^k r), the series being odd: r takes k's lowest bit as its sign.
    typedef unsigned long long Bits __attribute__((vector_size(sizeof(DoubleVector)))); // unsigned: the shift drops bits
    Doubles signedR;
    for (int n = 0; n < Doubles::count; ++n)
        signedR.v[n] = DoubleVector(Bits(r.v[n]) ^ (Bits(shifted.v[n]) << 63));

    const Doubles z = signedR * signedR;
    return signedR + (signedR * z) * estrin(sineCoefficient, z);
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

// ---- The knobs' coefficients, a chunk of frames at a time --------------------------------------
// What the run-time library's tan, exp and exp2f give, in SIMD: polynomials compute each value
// close to the exact one (exp to an ulp or two of a double, whose 1 - e^x loses bits; tan and
// 2^x to 2^-40 or better, as a float needs), and wherever that leaves its rounding to float
// undecided (the value lies that close to the midpoint between two floats: a few times in a
// billion for exp, one in some thousands for tan), the library function itself gives that
// frame's coefficient. So each coefficient is the library's to the bit, on any library as
// accurate as they all are: tan and exp within an ulp, and exp2f within 2^-33 before it rounds
// to float.

constexpr double log2E = 1.4426950408889634;
constexpr double ln2 = 0.6931471805599453;
constexpr double ln2Head = 6.93147180369123816490e-01; // ln 2 to 32 bits: n ln2Head is exact
constexpr double ln2Tail = 1.90821492927058770002e-10; // ln 2 - ln2Head

// 1 / k! for k = 13 down to 1: e^r = 1 + r (1 + r (1/2 + r (1/6 + ...))), within 0.04 ulp of
// e^r for |r| <= ln 2 / 2 once the last term is dropped.
constexpr int expTerms = 13;
constexpr double expTaylor[expTerms] = { 1.0 / 6227020800.0,
                                         1.0 / 479001600.0,
                                         1.0 / 39916800.0,
                                         1.0 / 3628800.0,
                                         1.0 / 362880.0,
                                         1.0 / 40320.0,
                                         1.0 / 5040.0,
                                         1.0 / 720.0,
                                         1.0 / 120.0,
                                         1.0 / 24.0,
                                         1.0 / 6.0,
                                         0.5,
                                         1.0 };

// e^r for |r| <= ln 2 / 2, within an ulp.
__attribute__((always_inline)) inline Doubles expNearZero(const Doubles& r) noexcept
{
    Doubles series = Doubles::splat(expTaylor[0]);
    for (int n = 1; n < expTerms; ++n)
        series = expTaylor[n] + r * series;
    return r * series + 1.0;
}

// 2^n for integral n in [-1022, 1023], built from its bits: n + 1.5 2^52 holds n in its low
// mantissa bits, and n + 1023 is the exponent of 2^n.
__attribute__((always_inline)) inline Doubles powerOfTwo(const Doubles& n) noexcept
{
    using Bits = typename Doubles::MaskVector; // 64-bit integer lanes
    const Bits magicBits = Bits(Doubles::splat(roundingMagic).v[0]);
    const Bits bias = Bits(Doubles::splat(1023.0 + roundingMagic).v[0]) - magicBits;
    Doubles result;
    for (int k = 0; k < Doubles::count; ++k)
        result.v[k] = DoubleVector((Bits(n.v[k] + roundingMagic) - magicBits + bias) << 52);
    return result;
}

// e^r = 1 + r + r^2 / 2 + ... + r^10 / 10!: within 2^-41 for |r| <= ln 2 / 2.
constexpr double shortExpTaylor[11] = { 1.0,         1.0,          1.0 / 2.0,     1.0 / 6.0,      1.0 / 24.0,     1.0 / 120.0,
                                        1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0 };

// 2^x, for x in [-1022, 1023], within 2^-40: all that a float rounded from it needs.
__attribute__((always_inline)) inline Doubles exp2ForFloat(const Doubles& x) noexcept
{
    const Doubles n = roundToInteger(x);
    return estrin(shortExpTaylor, (x - n) * ln2) * powerOfTwo(n); // x - n is exact, in [-1/2, 1/2]
}

// tan x for x in [0, 1.2], within 2^-43: the Taylor series of its sine (to x^15) and cosine (to
// x^16), all that a float rounded from it needs.
constexpr double tangentSine[7] = { -1.0 / 6.0,        1.0 / 120.0,        -1.0 / 5040.0,         1.0 / 362880.0,
                                    -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0 };
constexpr double tangentCosine[8] = { -1.0 / 2.0,       1.0 / 24.0,        -1.0 / 720.0,         1.0 / 40320.0,
                                      -1.0 / 3628800.0, 1.0 / 479001600.0, -1.0 / 87178291200.0, 1.0 / 20922789888000.0 };

__attribute__((always_inline)) inline Doubles tangentForFloat(const Doubles& x) noexcept
{
    const Doubles z = x * x;
    const Doubles sine = x + (x * z) * estrin(tangentSine, z);
    const Doubles cosine = 1.0 + z * estrin(tangentCosine, z);
    return sine / cosine;
}

// e^x, for x in [-708, 709].
__attribute__((always_inline)) inline Doubles expDouble(const Doubles& x) noexcept
{
    const Doubles n = roundToInteger(x * log2E);
    return expNearZero((x - n * ln2Head) - n * ln2Tail) * powerOfTwo(n);
}

// How far (relative) the library's value and the polynomials' may lie apart, with room to spare.
constexpr double doubleMargin = 0x1p-50;    // exp: 4 ulps or more
constexpr double tangentMargin = 0x1p-38;   // tan: 32 times the series' error
constexpr double exp2floatMargin = 0x1p-32; // exp2f: more than twice its 2^-33

constexpr unsigned allLanes = (1u << numLanes) - 1;

// What is rounded to float: the value itself, or 1 minus it.
enum class Rounded
{
    value,
    oneMinusValue,
};

template <Rounded rounded>
__attribute__((always_inline)) inline Floats roundToFloat(const Doubles& value) noexcept
{
    if constexpr (rounded == Rounded::value)
        return narrow(value);
    else
        return narrow(1.0 - value);
}

// The value (or 1 minus it) rounded to float. Returns the lanes where that float is not the same
// for every value within the relative margin (NaNs included): theirs is the library's to give.
template <Rounded rounded>
__attribute__((always_inline)) inline unsigned roundWhereDecided(const Doubles& value, double margin, Floats& result) noexcept
{
    result = roundToFloat<rounded>(value);
    return ~signBits(roundToFloat<rounded>(value * (1.0 - margin)) == roundToFloat<rounded>(value * (1.0 + margin))) & allLanes;
}

// Replaces the lanes of result whose bits are set with libraryValue(lane).
template <typename LibraryValue>
inline void takeFromLibrary(unsigned lanes, Floats& result, LibraryValue libraryValue) noexcept
{
    if (lanes == 0)
        return;

    alignas(64) float values[numLanes];
    result.store(values);
    for (int i = 0; i < numLanes; ++i)
        if ((lanes >> i & 1u) != 0)
            values[i] = libraryValue(i);
    result = Floats::load(values);
}

void filterCoefficients(const float* tone, int numFrames, double sampleRate, float* cutoffWarp, float* denominator1,
                        float* denominator2) noexcept
{
    const auto limit = static_cast<float>(sampleRate * design::cutoffLimit);
    const double radiansPerHertz = design::pi / sampleRate;

    for (int f = 0; f < numFrames; f += numLanes)
    {
        // The cutoff: 2^(octaves x tone) in float, as exp2f rounds it, times the lowest cutoff.
        const Floats octaves = design::cutoffOctaves * Floats::load(tone + f);
        const Doubles exponent = widen(octaves);
        const auto inRange = (exponent >= Doubles::splat(-1022.0)) & (Doubles::splat(1023.0) >= exponent);
        Floats power;
        const unsigned undecidedPower =
            roundWhereDecided<Rounded::value>(exp2ForFloat(select(inRange, exponent, Doubles::splat(0.0))), exp2floatMargin, power)
            | (~signBits(inRange) & allLanes);
        takeFromLibrary(undecidedPower, power,
                        [&](int i)
                        {
                            alignas(64) float lanes[numLanes];
                            octaves.store(lanes);
                            return std::exp2f(lanes[i]);
                        });

        Floats cutoff = power * design::lowestCutoff;
        cutoff = select(cutoff < Floats::splat(limit), cutoff, Floats::splat(limit));

        // g = tan(pi fc / fs); below 0.36 pi the cosine is far from zero. (The angle may lie an
        // ulp or two from the library's argument: far less than the margin.)
        const Doubles angle = widen(cutoff) * radiansPerHertz;
        const auto inDomain = (angle >= Doubles::splat(0.0)) & (Doubles::splat(1.2) >= angle);
        Floats g;
        const unsigned undecidedTangent =
            roundWhereDecided<Rounded::value>(tangentForFloat(select(inDomain, angle, Doubles::splat(0.0))), tangentMargin, g)
            | (~signBits(inDomain) & allLanes);
        takeFromLibrary(undecidedTangent, g,
                        [&](int i)
                        {
                            alignas(64) float lanes[numLanes];
                            cutoff.store(lanes);
                            return static_cast<float>(std::tan(static_cast<double>(lanes[i]) * design::pi / sampleRate));
                        });

        g.store(cutoffWarp + f);
        ((g + design::firstSectionDamping) * g + 1.0f).store(denominator1 + f);
        ((g + design::secondSectionDamping) * g + 1.0f).store(denominator2 + f);
    }
}

// An envelope coefficient from the time its curve takes, (curve x^2 + shortest) seconds, and the
// logarithm of the ratio it covers in that time: e^(-logRatio / (time x rate)), or 1 minus it.
template <Rounded rounded>
inline void envelopeCoefficients(const float* knob, int numFrames, double sampleRate, double curve, double shortest, double logRatio,
                                 float* coefficients) noexcept
{
    for (int f = 0; f < numFrames; f += numLanes)
    {
        const Doubles x = widen(Floats::load(knob + f));
        const Doubles exponent = Doubles::splat(-logRatio) / (((x * curve) * x + shortest) * sampleRate);
        const auto inRange = (exponent >= Doubles::splat(-708.0)) & (Doubles::splat(709.0) >= exponent);
        Floats coefficient;
        const unsigned undecided =
            roundWhereDecided<rounded>(expDouble(select(inRange, exponent, Doubles::splat(0.0))), doubleMargin, coefficient)
            | (~signBits(inRange) & allLanes);
        takeFromLibrary(undecided, coefficient,
                        [&](int i)
                        {
                            alignas(64) double lanes[numLanes];
                            exponent.store(lanes);
                            const double power = std::exp(lanes[i]);
                            return static_cast<float>(rounded == Rounded::value ? power : 1.0 - power);
                        });
        coefficient.store(coefficients + f);
    }
}

void attackCoefficients(const float* attack, int numFrames, double sampleRate, float* coefficients) noexcept
{
    envelopeCoefficients<Rounded::oneMinusValue>(attack, numFrames, sampleRate, design::attackCurve, design::shortestAttack,
                                                 design::attackLogRatio, coefficients);
}

void releaseCoefficients(const float* release, int numFrames, double sampleRate, float* coefficients) noexcept
{
    envelopeCoefficients<Rounded::value>(release, numFrames, sampleRate, design::releaseCurve, design::shortestRelease,
                                         design::releaseLogRatio, coefficients);
}

// Bit i set where predicate(array[i]).
template <typename T, typename Predicate>
inline unsigned lanesWhere(const T* array, Predicate predicate) noexcept
{
    unsigned bits = 0;
    for (int i = 0; i < numLanes; ++i)
        if (predicate(array[i]))
            bits |= 1u << i;
    return bits;
}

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

constexpr Kernel kernel { kernelName,           &lfoSines,     &filterCoefficients, &attackCoefficients,
                          &releaseCoefficients, &renderVoices, &renderChorus };
