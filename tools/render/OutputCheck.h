#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Looks at every rendered block before it is written: a sample that is not
// a finite number is an error (the plug-in failed), and in an integer
// output format samples beyond full scale are counted, since the format
// clips them.
class OutputCheck
{
public:
    explicit OutputCheck (bool integerFormat) : countsClipping (integerFormat) {}

    // Throws std::runtime_error naming the first non-finite sample's channel
    // and position (`firstFrame` is the block's position in the output).
    void check (const juce::AudioBuffer<float>& block, int numFrames, juce::int64 firstFrame);

    // Samples beyond full scale (0 for a float format).
    juce::int64 clippedSamples() const noexcept { return clipped; }

    // A one-line warning when samples were clipped, otherwise empty.
    juce::String clippingWarning (int bitsPerSample) const;

private:
    bool countsClipping;
    juce::int64 clipped = 0;
};
