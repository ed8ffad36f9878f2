// The kernels' mathematics: sines and cosines, polynomials by Estrin's scheme, and what the
// renderer computes with them a chunk at a time, the LFO's sines and the knobs' coefficients.
// Part of the kernel body (KernelBody.h), which includes it inside each kernel source's
// anonymous namespace; the voices (KernelVoices.h) and the chorus (KernelChorus.h) use it.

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
