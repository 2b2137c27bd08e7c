#pragma once

#include "SignalChain.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

// A signal chain with its parameters bound to plain atomics, as the
// processor binds them: the full edition binds every slot, a single-section
// edition only its own.
struct ChainParameters
{
    std::array<std::atomic<float>, Slot::count> value {};
    std::array<std::atomic<float>, Slot::count> enable {};

    ChainParameters()
    {
        for (auto& e : enable)
            e = 1.0f;
    }

    void bindAll (SignalChain& chain)
    {
        for (int s = 0; s < Slot::count; ++s)
        {
            chain.slotValue[(size_t) s] = &value[(size_t) s];
            if (s != Slot::inputGain && s != Slot::outputGain)
                chain.slotEnable[(size_t) s] = &enable[(size_t) s];
        }
    }

    void bindSection (SignalChain& chain, int slot)
    {
        chain.slotValue[(size_t) slot] = &value[(size_t) slot];
        chain.slotEnable[(size_t) slot] = &enable[(size_t) slot];
    }
};

// Runs `seconds` of a constant through the chain in blocks and returns the
// last output sample of channel 0.
inline float settleOnConstant (SignalChain& chain, float level, double sampleRate, double seconds,
                               int blockSize = 512, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    const int blocks = (int) (seconds * sampleRate / blockSize) + 1;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, blockSize);
        chain.processBlock (buffer, nullptr);
    }
    return buffer.getSample (0, blockSize - 1);
}
