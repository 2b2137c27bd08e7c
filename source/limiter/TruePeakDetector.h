#pragma once

#include <cstddef>
#include <vector>

// Reads a signal between its samples: for each sample interval, the largest
// magnitude of the signal at eight points across it, interpolated by a
// 64-tap Kaiser-windowed sinc (finer than the four points of the ITU-R
// BS.1770 true-peak meter).
//
// Point 0 is the sample itself. Point j and point 8 - j sit mirrored about
// the middle of the interval, so their taps are each other's reversed, and
// point 4's taps are symmetric: the detector adds and subtracts the samples
// that mirror taps weigh and interpolates two points with the multiplies of
// one (224 instead of 512 a sample).
//
// Intervals are computed side by side, one per vector lane, every lane with
// the same float operations in the same order: the plain x86-64 and the AVX2
// versions give the same bits. The AVX2 version is built on x86-64 with GCC
// or Clang unless VELMAR_PORTABLE_ONLY asks for the plain one alone.
class TruePeakDetector
{
public:
    static constexpr int points = 8;        // read points per sample interval
    static constexpr int halfSpan = 32;     // samples on each side an interpolation reads
    static constexpr int span = 2 * halfSpan;

    // Frames the detector may read past the end of what peaks() is given
    // (their results are not used), so whole vectors can be loaded.
    static constexpr std::size_t readPast = 8;

    enum class InstructionSet { plain, avx2 };

    TruePeakDetector();

    // Whether this processor runs the set (plain always; AVX2 where the
    // processor has it and the AVX2 version is built).
    static bool isAvailable(InstructionSet set) noexcept;

    // AVX2 where available, else plain; a set not available is ignored.
    void setInstructionSet(InstructionSet set) noexcept;
    InstructionSet instructionSet() const noexcept { return chosen; }

    // For each of `frames` intervals i: the largest magnitude of the signal at
    // the read points from sample x[i + halfSpan - 1] (point 0) on towards
    // x[i + halfSpan], the interpolation reading x[i] to x[i + span - 1].
    // Memory up to x[frames + span - 2 + readPast] must be readable, and
    // `peaks` must have room for frames + readPast values. With
    // `combine`, each peak is the larger of that and what `peaks` held (NaN
    // samples never raise a peak).
    void peaks(const float* x, std::size_t frames, float* peaks, bool combine) const noexcept;

    // The direct taps, tap-major: taps[k * points + j] weighs sample k of the
    // span for point j. Point 0's taps are exactly one unit tap, and point
    // 8 - j's exactly point j's reversed.
    const std::vector<float>& taps() const noexcept { return direct; }

    // The folded taps the detector multiplies by, for k = 0 .. halfSpan - 1,
    // seven a row: (w_j[k] + w_j[span-1-k]) / 2 and (w_j[k] - w_j[span-1-k]) / 2
    // for j = 1, 2, 3, then w_4[k]. With u = x[k] + x[span-1-k] and
    // v = x[k] - x[span-1-k], point j is the sum of a u + b v, point 8 - j that
    // of a u - b v, point 4 that of w_4 u.
    static constexpr int foldedRow = 7;
    const std::vector<float>& foldedTaps() const noexcept { return folded; }

private:
    std::vector<float> direct;
    std::vector<float> folded;
    InstructionSet chosen = InstructionSet::plain;
};
