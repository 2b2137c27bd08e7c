/*
 * Scans each rendered block for samples that cannot be written faithfully, and keeps a clipping
 * count across blocks for one closing warning.
 */
#include "OutputCheck.h"

#include <cmath>
#include <stdexcept>

void OutputCheck::check (const juce::AudioBuffer<float>& block, int numFrames, juce::int64 firstFrame)
{
    // Channels are scanned in turn, so the sample reported is the earliest one in the lowest bad
    // channel.
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* samples = block.getReadPointer (ch);

        for (int i = 0; i < numFrames; ++i)
        {
            const float x = samples[i];

            if (! std::isfinite (x))
                throw std::runtime_error ("the plug-in put out a non-finite sample (" + std::to_string (x)
                                          + ") in channel " + std::to_string (ch + 1) + " at frame "
                                          + std::to_string (firstFrame + i));

            // Exactly 1.0 or -1.0 still fits; 1.5 counts. NaN would compare false here, hence the
            // finite check first.
            if (countsClipping && std::abs (x) > 1.0f)
                ++clipped;
        }
    }
}

juce::String OutputCheck::clippingWarning (int bitsPerSample) const
{
    if (clipped == 0)
        return {};

    return "warning: " + juce::String (clipped) + " sample" + (clipped == 1 ? "" : "s")
           + " above full scale clipped in the " + juce::String (bitsPerSample)
           + "-bit output (use --bits 32 to keep them)";
}
