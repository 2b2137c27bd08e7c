#pragma once

#include "LimiterInstructionSet.h"

#include <cstddef>
#include <vector>

// Reads a signal between its samples: for each sample interval, the largest
// magnitude of the signal at eight points across it (finer than the four
// points of the ITU-R BS.1770 true-peak meter).
//
// Two windowed-sinc stages: a 60-tap one interpolates the midpoint of each
// interval, which doubles the rate; an 8-tap one then reads each half
// interval at its quarter points, where the doubled signal's top octave is
// empty, so few taps suffice. Point 0 is the sample itself and point 4 the
// midpoint. Each stage's taps for the point at offset d and for the point at
// 1 - d are each other's reversed, and the midpoint's are symmetric: the
// detector adds and subtracts the samples that mirror taps weigh and
// interpolates two points with the multiplies of one.
//
// Intervals are computed side by side, one per vector lane, every lane with
// the same float operations in the same order: the plain x86-64 and the AVX2
// versions give the same bits. The AVX2 version is built on x86-64 with GCC
// or Clang unless VELMAR_PORTABLE_ONLY asks for the plain one alone.
class TruePeakDetector
{
public:
    static constexpr int points = 8;        // read points per sample interval
    static constexpr int halfSpan = 32;     // samples on each side an interval's reading reaches
    static constexpr int span = 2 * halfSpan;

    static constexpr int midpointHalfSpan = 30;     // samples on each side a midpoint reads
    static constexpr int quarterHalfSpan = 4;       // doubled-rate samples on each side a quarter point reads

    // Intervals one pass of the detector takes (their midpoints are kept on
    // the stack).
    static constexpr std::size_t intervalsPerPass = 256;

    // Frames the detector may read past the end of what peaks() is given
    // (their results are not used), so whole vectors can be loaded.
    static constexpr std::size_t readPast = 16;

    using InstructionSet = LimiterInstructionSet;

    TruePeakDetector();

    // Whether this processor runs the set (plain always; AVX2 where the
    // processor has it and the AVX2 version is built).
    static bool isAvailable(InstructionSet set) noexcept { return limiterInstructionSetAvailable(set); }

    // AVX2 where available, else plain; a set not available is ignored.
    void setInstructionSet(InstructionSet set) noexcept;
    InstructionSet instructionSet() const noexcept { return chosen; }

    // For each of `frames` intervals i: the largest magnitude of the signal at
    // the read points from sample x[i + halfSpan - 1] (point 0) on towards
    // x[i + halfSpan], the reading reaching x[i] to x[i + span - 1]. Memory up
    // to x[frames + span - 2 + readPast] must be readable, and `peaks` must
    // have room for frames + readPast values. With `combine`, each peak is the
    // larger of that and what `peaks` held. NaN samples never raise a peak.
    void peaks(const float* x, std::size_t frames, float* peaks, bool combine) const noexcept;

    // The midpoint's taps: midpointTaps()[k] weighs x[q - midpointHalfSpan + 1 + k]
    // for the midpoint between x[q] and x[q + 1].
    const std::vector<float>& midpointTaps() const noexcept { return midpoint; }

    // The quarter points' taps on the doubled rate, tap-major:
    // quarterTaps()[k * 4 + j] weighs doubled-rate sample k of the 2 x
    // quarterHalfSpan around a half interval for the point at j / 4 of it
    // (point 0, the sample itself, included).
    const std::vector<float>& quarterTaps() const noexcept { return quarter; }

    // The quarter taps as the detector folds them, per k of one side
    // (k below quarterHalfSpan): the sum and the difference weights of the
    // quarter pair, then the half point's tap.
    const std::vector<float>& foldedQuarterTaps() const noexcept { return quarterFolded; }

    // The whole interpolation as one set of taps on the host-rate samples,
    // tap-major: directTaps()[k * points + j] is what sample k of the span
    // weighs for point j (computed in double precision from the stages' design,
    // then rounded).
    const std::vector<double>& directTaps() const noexcept { return direct; }

private:
    std::vector<float> midpoint;
    std::vector<float> quarter;
    std::vector<double> direct;
    std::vector<float> midpointFolded;  // the symmetric midpoint taps, one side
    std::vector<float> quarterFolded;   // per k of one side: (a, b) of the quarter pair, then the half point's
    InstructionSet chosen = InstructionSet::plain;
};
