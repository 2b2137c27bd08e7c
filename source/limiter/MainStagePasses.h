#pragma once

#include "LimiterCoefficients.h"
#include "LimiterInstructionSet.h"

#include <array>
#include <cstddef>

// The main stage at the host rate, in two passes over a block of interleaved
// mono or stereo frames, four frames to a set of vector lanes.
//
// measure: per frame, the sample of each channel taken within +-bound and
// scaled by the channel's trim (d), the louder |d| as the detector's input
// level, and the largest |d| of each channel as its input peak.
//
// apply: the detector over the block (followLevel), each step depending on
// the one before; per frame, from the detector level e, the gain g (1 up to
// the knee point, else e raised to -0.98, times the gain scale); each channel becomes
// single(g x d x makeup), then single(that x makeup), is clipped at the
// ceiling and written back; the gain, single(g), times the clip's own cut,
// goes into the smallest gain, and each written |sample| into the output peak.
//
// The power function costs more than all the rest, and its result counts only
// through the single-precision values it gives. So apply computes e to the
// -0.98 by a short series instead, correct to about 2^-42, and keeps that
// wherever every single-precision result would be the same for any power
// within 2^-36 of the true one (as every library's is): that is, where a
// double value moved by 2^-36 of itself either way still rounds to the same
// float. Elsewhere (about one frame in a thousand) it takes the library's
// power, as the gain stage is written. Either way the bits are those of the
// power function; the code path (AVX2 or plain) changes none.
namespace mainStagePasses
{
// The engine's meters, which the passes carry on.
struct Meters
{
    std::array<float, 2> inputPeak {};
    std::array<float, 2> outputPeak {};
    float minGain = 1.0f;
};

// Doubles of scratch the passes need for blocks of up to maxFrames frames.
std::size_t scratchSize(std::size_t maxFrames) noexcept;

// Writes each frame's detector input level to levels[0 .. frames) and raises
// meters.inputPeak. `levels` is the scratch.
void measure(LimiterInstructionSet set, const float* samples, std::size_t frames, int channels,
             const LimiterCoefficients& coefficients, float bound, double* levels, Meters& meters) noexcept;

// One step of a detector at input level m: it rises by (m - level) x rise
// when m is above it, else it falls by the fixed factor.
inline double followLevel(double level, double m, double rise) noexcept
{
    if (m > level)
        return level + (m - level) * rise;
    return level * LimiterCoefficients::fallFactor;
}

// The detector, gains, makeup and clip in place, as described above, from the
// input levels that measure left at the start of the scratch (the rest of it
// is written) and the detector's `level`, which is carried on. Lowers
// meters.minGain, and raises meters.outputPeak when `outputPeaks` (leave it
// off when more is added to the samples afterwards). Returns how many frames
// took the library's power function.
std::size_t apply(LimiterInstructionSet set, float* samples, std::size_t frames, int channels,
                  const LimiterCoefficients& coefficients, float bound, double* levels, double& level,
                  bool outputPeaks,
                  Meters& meters) noexcept;
// The series alone for one detector level: about level^-0.98, as apply
// computes it before deciding whether it may keep it.
double seriesPower(double level) noexcept;
} // namespace mainStagePasses
