#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// Rounds float audio to the 16-bit grid before it is written, with or without
// TPDF dither.
//
// The framework's writers turn a float sample into a 32-bit integer and keep
// its top 16 bits, which truncates toward minus infinity and, above half
// scale, takes one step off even a value that lies on the grid. Here each
// sample becomes the integer k = round(x * 32768 + d), clamped to -32768 to
// 32767, and is handed on as (k + 0.5) / 32768, which those writers store as
// exactly k; a file reader gives back k / 32768.
//
// The dither d is triangular (TPDF) between -1 and +1 step: the sum of two
// uniform values, from a fixed-seed generator per channel, so that a render
// is the same on every run and for every block size. Without dither d is 0:
// the plain rounding.
class SixteenBitRounding
{
public:
    static constexpr int maxChannels = 2;

    explicit SixteenBitRounding (bool dither) noexcept;

    // Rounds `numFrames` frames from the start of `buffer` in place.
    void process (juce::AudioBuffer<float>& buffer, int numFrames) noexcept;

    // The integer step a sample of the written file holds for `x` (with d = 0).
    static int plainStep (float x) noexcept;

    // The float value the framework's 16-bit writers store as step k.
    static float writerValueFor (int k) noexcept;

private:
    bool dither;
    std::array<std::uint64_t, maxChannels> state {};

    double nextUniform (int channel) noexcept;
};
