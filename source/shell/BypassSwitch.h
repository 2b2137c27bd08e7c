#pragma once

#include "SignalChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Keeps bypass in time with processing. The bypassed signal is the input
// delayed by exactly the latency the processor reports, so that a host's
// latency compensation holds whether the plug-in is bypassed or not; the
// delay line follows the input in both states, and the first samples after
// a switch move over from the old path to the new one.
class BypassSwitch
{
public:
    // After a switch the old path plays on for holdLength samples (long
    // enough for the chain's filters to settle on the current input after
    // standing still), then a linear fade of fadeLength samples.
    static constexpr int holdLength = 64;
    static constexpr int fadeLength = 128;
    static constexpr int switchLength = holdLength + fadeLength;

    // Sizes the delay line for up to `capacity` samples of up to two
    // channels, sets the delay to `latency` and clears it; allocates.
    void prepare (int latency, int capacity, int numChannels);

    // Follows a change of the processor's latency (up to the capacity) on
    // the audio thread: the delay line starts again from silence.
    void setLatency (int newLatency) noexcept;

    // One host block, processed by the chain or bypassed.
    void process (juce::AudioBuffer<float>& buffer, bool bypassed, SignalChain& chain,
                  juce::AudioPlayHead* playHead) noexcept;

    int getLatency() const noexcept     { return latency; }

private:
    void remember (const float* input, int channel, int n) noexcept;
    void delay (float* samples, int channel, int n) noexcept;

    int latency = 0;
    int capacity = 0;
    int channels = 0;
    bool wasBypassed = false;
    bool freshlyPrepared = true;
    int switchPosition = switchLength;   // samples since the last switch, up to switchLength
    std::array<std::vector<float>, 2> history;              // the last `latency` input samples, oldest first (room for `capacity`)
    std::array<std::array<float, switchLength>, 2> fade {};   // the old path's first samples after a switch
    std::array<std::vector<float>, 2> spare;                // room for `capacity` samples while shifting
};
