#include "BypassSwitch.h"

#include <algorithm>

void BypassSwitch::prepare (int newLatency, int newCapacity, int numChannels)
{
    capacity = std::max ({ newCapacity, newLatency, 0 });
    latency = std::clamp (newLatency, 0, capacity);
    channels = std::clamp (numChannels, 0, 2);
    switchPosition = switchLength;
    freshlyPrepared = true;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        history[ch].assign ((size_t) capacity, 0.0f);
        spare[ch].assign ((size_t) capacity, 0.0f);
    }
}

void BypassSwitch::setLatency (int newLatency) noexcept
{
    newLatency = std::clamp (newLatency, 0, capacity);

    if (newLatency == latency)
        return;

    latency = newLatency;
    for (auto& past : history)
        std::fill (past.begin(), past.end(), 0.0f);
}

void BypassSwitch::remember (const float* input, int channel, int n) noexcept
{
    auto& past = history[(size_t) channel];
    const int kept = std::max (latency - n, 0);
    const auto end = past.begin() + latency;

    std::copy (end - kept, end, past.begin());
    std::copy (input + n - (latency - kept), input + n, past.begin() + kept);
}

void BypassSwitch::delay (float* samples, int channel, int n) noexcept
{
    // The output is the history followed by the input, cut to n samples; the
    // new history is what is left over.
    auto& past = history[(size_t) channel];
    auto& leftOver = spare[(size_t) channel];
    const auto end = past.begin() + latency;

    if (n >= latency)
    {
        std::copy (samples + n - latency, samples + n, leftOver.begin());
        std::copy_backward (samples, samples + n - latency, samples + n);
        std::copy (past.begin(), end, samples);
        past.swap (leftOver);
    }
    else
    {
        std::copy (samples, samples + n, leftOver.begin());
        std::copy (past.begin(), past.begin() + n, samples);
        std::copy (past.begin() + n, end, past.begin());
        std::copy (leftOver.begin(), leftOver.begin() + n, end - n);
    }
}

void BypassSwitch::process (juce::AudioBuffer<float>& buffer, bool bypassed, SignalChain& chain,
                            juce::AudioPlayHead* playHead) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), channels);

    // The first block after preparing has nothing to move over from.
    if (bypassed != wasBypassed && ! freshlyPrepared)
        switchPosition = 0;
    wasBypassed = bypassed;
    freshlyPrepared = false;

    // The samples of this block that still lie within the switch; the switch
    // carries on into the following blocks when this one is shorter.
    const int m = std::min (n, switchLength - switchPosition);

    if (bypassed)
    {
        if (m > 0)
        {
            // What processing gives, to move over from.
            std::array<float*, 2> pointers {};
            for (int ch = 0; ch < numChannels; ++ch)
            {
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + m, fade[(size_t) ch].begin());
                pointers[(size_t) ch] = fade[(size_t) ch].data();
            }
            juce::AudioBuffer<float> head (pointers.data(), numChannels, m);
            chain.processBlock (head, playHead);
        }

        for (int ch = 0; ch < numChannels; ++ch)
            delay (buffer.getWritePointer (ch), ch, n);
    }
    else
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* input = buffer.getReadPointer (ch);

            // The delayed input, to move over from: history, then input.
            auto& dry = fade[(size_t) ch];
            const auto& past = history[(size_t) ch];
            for (int i = 0; i < m; ++i)
                dry[(size_t) i] = i < latency ? past[(size_t) i] : input[i - latency];

            remember (input, ch, n);
        }

        chain.processBlock (buffer, playHead);
    }

    // The old path (in `fade`) held, then faded linearly into the new one.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < m; ++i)
        {
            const float g = std::clamp (((float) (switchPosition + i - holdLength) + 0.5f) / (float) fadeLength,
                                        0.0f, 1.0f);
            samples[i] = fade[(size_t) ch][(size_t) i] * (1.0f - g) + samples[i] * g;
        }
    }

    switchPosition += m;
}
