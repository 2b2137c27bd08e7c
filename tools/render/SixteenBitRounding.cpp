#include "SixteenBitRounding.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double fullScale = 32768.0;

    int stepFor (double scaled) noexcept
    {
        // Also keeps NaN (which OutputCheck refuses before it gets here) in range.
        const double clamped = std::clamp (std::floor (scaled + 0.5), -fullScale, fullScale - 1.0);
        return std::isfinite (clamped) ? (int) clamped : 0;
    }
}

SixteenBitRounding::SixteenBitRounding (bool withDither) noexcept
    : dither (withDither)
{
    // A fixed seed a channel: the same noise on every run.
    for (size_t ch = 0; ch < state.size(); ++ch)
        state[ch] = 0x9e3779b97f4a7c15ull * (ch + 1) ^ 0x5eed5eed5eed5eedull;
}

double SixteenBitRounding::nextUniform (int channel) noexcept
{
    // splitmix64: a well-mixed 64-bit value a step; its top 53 bits give a
    // uniform value in [0, 1).
    auto& s = state[(size_t) channel];
    s += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (double) (z >> 11) * 0x1.0p-53;
}

void SixteenBitRounding::process (juce::AudioBuffer<float>& buffer, int numFrames) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), maxChannels);
    jassert (buffer.getNumChannels() <= maxChannels);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < numFrames; ++i)
        {
            const double d = dither ? nextUniform (ch) - nextUniform (ch) : 0.0;
            samples[i] = writerValueFor (stepFor ((double) samples[i] * fullScale + d));
        }
    }
}

int SixteenBitRounding::plainStep (float x) noexcept
{
    return stepFor ((double) x * fullScale);
}

float SixteenBitRounding::writerValueFor (int k) noexcept
{
    return (float) (((double) k + 0.5) / fullScale);
}
