#pragma once

#include "TruePeakDetector.h"

#include <array>
#include <cstddef>
#include <vector>

// Keeps the true peak of interleaved mono or stereo audio at or below a
// ceiling: the level between the samples, as a digital-to-analogue converter
// or a lossy encoder reconstructs it, not only the samples themselves.
//
// A detector (TruePeakDetector) reads the signal at eight points per sample
// interval. Each interval asks for the gain that brings its peak to the
// ceiling; the gain applied to a sample is the smallest that any interval
// whose reading reaches it asks for, held, released over about 50 ms and
// ramped in linearly over a 1 ms look-ahead, so that it is at its target
// before the peak arrives and moves without steps. Both channels take the
// same gain. The audio is delayed by latency() samples. The detector's code
// path (AVX2 or plain) changes no bit of the output.
//
// Memory is allocated by prepare() alone; process() and reset() never
// allocate, lock or throw. Not thread-safe: one caller at a time.
class TruePeakLimiter
{
public:
    static constexpr int points = TruePeakDetector::points;
    static constexpr int halfSpan = TruePeakDetector::halfSpan;
    static constexpr int span = TruePeakDetector::span;
    using InstructionSet = TruePeakDetector::InstructionSet;

    // Headroom kept below the ceiling for what eight read points can miss
    // between them and for the interpolator's own error near the top octave.
    static constexpr double marginDb = 0.3;

    // Sizes and clears everything for the rate (8000 to 384000 Hz, clamped),
    // one or two channels and blocks of up to maxFrames frames.
    void prepare(double sampleRate, int channels, std::size_t maxFrames);

    // The ceiling in dB full scale (0 or below).
    void setCeilingDb(float ceilingDb) noexcept;

    // Clears the history, the delay line and the gain: silence, full gain.
    void reset() noexcept;

    // Limits `frames` interleaved frames in place (at most maxFrames).
    void process(float* samples, std::size_t frames) noexcept;

    // The delay the stage adds, in samples; 0 before prepare().
    int latency() const noexcept { return prepared ? delay() : 0; }

    // The smallest gain applied since the last resetMinGain().
    float minGain() const noexcept { return smallestGain; }
    void resetMinGain() noexcept { smallestGain = 1.0f; }

    // The detector's code path: AVX2 where the processor has it, else plain
    // (both give the same bits); a set the processor lacks is ignored.
    void setInstructionSet(InstructionSet set) noexcept { detector.setInstructionSet(set); }
    InstructionSet instructionSet() const noexcept { return detector.instructionSet(); }

private:
    // The audio's delay: the span an interval's reading reaches and the
    // look-ahead of the gain ramp.
    int delay() const noexcept { return 2 * halfSpan + lookAhead - 2; }

    // Turns each interval's peak into the gain for its frame, in place.
    void peaksToGains(float* values, std::size_t frames) noexcept;

    bool prepared = false;
    int channels = 1;
    std::size_t maxFrames = 0;
    int lookAhead = 1;          // samples of the linear gain ramp
    int holdLength = 1;         // samples the smallest asked gain holds
    double releaseKeep = 0.0;   // share of the cut kept from one sample to the next
    float ceiling = 1.0f;       // linear, margin taken off

    TruePeakDetector detector;

    // Per channel: the last latency() input samples (the audio's delay, longer
    // than the span - 1 the detector reads back) followed by the block and the
    // detector's readPast samples of slack.
    std::array<std::vector<float>, 2> history;
    // Each interval's peak over the channels, then the gain for each frame,
    // for the block (and the detector's slack).
    std::vector<float> peaks;

    // Sliding minimum of the asked gains over holdLength intervals, in
    // stretches of holdLength: the stretch being filled (its asked gains,
    // and the smallest of them so far) and the previous one, as the smallest
    // from each position to its end (and a 1 after that).
    std::array<std::vector<float>, 2> holdStretches;
    std::size_t holdCurrent = 0;
    std::size_t holdPosition = 0;
    float holdPrefix = 1.0f;

    // The released cuts (1 minus the gain) of the last lookAhead intervals
    // and their sum.
    std::vector<double> ramp;
    std::size_t rampPosition = 0;
    double rampSum = 0.0;
    double reduction = 0.0;

    float smallestGain = 1.0f;
};
