#pragma once

// The sound's constants, each stated once with its unit. The engine, the MIDI handling, the
// renderer and the SIMD kernels all take them from here; the reference model in the tests keeps
// its own literal statement of them, as the independent check.
//
// Where a formula uses a constant, the order of its operations and its precision (double or
// float) are part of the sound too: those stay with the formula.

namespace quillwave::design
{

inline constexpr double pi = 3.141592653589793;
inline constexpr double twoPi = 6.283185307179586;

inline constexpr int numVoices = 8; // voice slots, each rendered in a SIMD lane of its own

// ---- Knobs and voice re-use --------------------------------------------------------------------
inline constexpr double smoothingTime = 0.016; // s: time constant of every knob's glide
inline constexpr double stealFadeTime = 0.002; // s: time constant of a re-used slot's fading residual

// ---- Notes -------------------------------------------------------------------------------------
inline constexpr int tuningNote = 69;            // A4 ...
inline constexpr double tuningFrequency = 440.0; // ... at 440 Hz, in equal temperament
inline constexpr float velocityGainSpan = 0.65f; // gain from velocity v: v / 127 x span + floor
inline constexpr float velocityGainFloor = 0.35f;
inline constexpr double slotPhaseStep = 0.19; // cycles: slot i's oscillator starts at i x 0.19

// ---- The shared LFO ----------------------------------------------------------------------------
inline constexpr double lfoRate = 0.43; // Hz

// ---- Oscillators -------------------------------------------------------------------------------
inline constexpr double centreSlot = 3.5;         // slots below it sound flat, above it sharp
inline constexpr double detuneSpread = 0.0014;    // relative pitch per slot from the centre, at full Detune
inline constexpr double vibratoDepth = 0.0008;    // relative pitch, at full Detune
inline constexpr double maxStep = 0.46;           // cycles per sample
inline constexpr double pulseWidthCentre = 0.46;  // fraction of a cycle
inline constexpr double pulseWidthSwing = 0.1;    // fraction of a cycle, at full Detune
inline constexpr double pulseWidthSlotLead = 0.8; // radians of LFO phase per slot

// sin and cos of slot i's pulse-width lead, i x pulseWidthSlotLead (checked by the tests).
inline constexpr double pulseWidthLeadSine[numVoices] = {
    0.0,
    0.71735609089952279,
    0.99957360304150511,
    0.67546318055115062,
    -0.058374143427580086,
    -0.7568024953079282,
    -0.99616460883584057,
    -0.63126663787232085,
};
inline constexpr double pulseWidthLeadCosine[numVoices] = {
    1.0,
    0.69670670934716539,
    -0.029199522301288815,
    -0.73739371554124578,
    -0.99829477579475312,
    -0.65364362086361194,
    0.087498983439447273,
    0.77556587851025016,
};

inline constexpr float pulseGain = 0.28f; // gains in the oscillator mix
inline constexpr float sawGain = 0.52f;   // (the saw enters inverted)
inline constexpr float subGain = 0.2f;

// ---- Filter ------------------------------------------------------------------------------------
inline constexpr float lowestCutoff = 180.0f;            // Hz, at Tone 0
inline constexpr float cutoffOctaves = 6.0f;             // octaves above it at Tone 1
inline constexpr double cutoffLimit = 0.36;              // of the sample rate
inline constexpr float firstSectionDamping = 1.847759f;  // 2 cos(pi/8): with the second, a Butterworth
inline constexpr float secondSectionDamping = 0.765367f; // 2 cos(3 pi/8)

// ---- Envelope and output -----------------------------------------------------------------------
// Attack: 95% of the way to 1 in attackCurve A^2 + shortestAttack seconds.
inline constexpr double attackCurve = 0.92;     // s
inline constexpr double shortestAttack = 0.008; // s
inline constexpr double attackLogRatio = 3.0;   // -ln 0.05
// Release: down by a factor of 1000 in releaseCurve R^2 + shortestRelease seconds.
inline constexpr double releaseCurve = 4.17;     // s
inline constexpr double shortestRelease = 0.13;  // s
inline constexpr double releaseLogRatio = 6.908; // ln 1000

inline constexpr float silentEnvelope = 0.0001f; // a released voice below it is freed
inline constexpr float voiceGain = 0.115f;       // each voice into the mono sum

// ---- Chorus ------------------------------------------------------------------------------------
inline constexpr float chorusWetPerDepth = 0.55f; // gain of the taps at full depth
inline constexpr double leftTapCentre = 0.015;    // s
inline constexpr double leftTapSweep = 0.0048;    // s, at full depth
inline constexpr double rightTapCentre = 0.018;   // s
inline constexpr double rightTapSweep = 0.0052;   // s, at full depth
inline constexpr double shortestTap = 1.0;        // samples: the sample just written is never read

// sin and cos of the right tap's LFO phase lead of 2.15 radians (checked by the tests).
inline constexpr double rightTapLead = 2.15;
inline constexpr double rightTapLeadSine = 0.83689879079849772;
inline constexpr double rightTapLeadCosine = -0.54735766548027098;

inline constexpr double delayLineTime = 0.04; // s: the chorus line's length is ceil(rate x it) + padding
inline constexpr int delayLinePadding = 4;    // samples

// A tap d samples back reads samples floor(d) and floor(d) + 1 back, both of which must still
// be in the line: d is at most the furthest reach (or the shortest tap, at very low rates).
inline constexpr double furthestTapReach =
    leftTapCentre + leftTapSweep > rightTapCentre + rightTapSweep ? leftTapCentre + leftTapSweep : rightTapCentre + rightTapSweep; // s
static_assert(furthestTapReach <= delayLineTime, "the chorus taps reach beyond the delay line");
static_assert(shortestTap + 2.0 <= delayLinePadding, "the shortest tap and its older neighbour must fit in the padding");

// ---- The tail ----------------------------------------------------------------------------------
// How long the sound goes on after the last note-off, as hosts are told. The longest release
// (Release at 1) falls by a factor of 1000 in releaseCurve + shortestRelease seconds; the voice is
// freed at silentEnvelope, 10^4 below full, which takes ln 10^4 / ln 1000 = 4/3 of that (5.73 s);
// then the chorus line still holds its last delayLineTime. Rounded up to a whole second: 6 s.
inline constexpr double longestRelease = (releaseCurve + shortestRelease) * (4.0 / 3.0); // s
inline constexpr double tailSeconds = double(int(longestRelease + delayLineTime) + 1);   // s
static_assert(tailSeconds >= longestRelease + delayLineTime, "the tail must cover the longest release and the chorus");

} // namespace quillwave::design
