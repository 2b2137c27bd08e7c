#include "SignalChain.h"

#include "DspMath.h"

#include <cmath>

int SignalChain::prepare (double fs, int maximumBlockSize, int numChannels)
{
    maxBlockSize = std::max (maximumBlockSize, 1);

    displayAnalysis.prepare (fs);

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) std::max (numChannels, 1), 2,
        juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler->initProcessing ((size_t) maxBlockSize);
    oversampler->reset();

    const int latency = dsp::roundHalfEven (oversampler->getLatencyInSamples());

    core.prepare (fs);

    for (int slot = 0; slot < Slot::count; ++slot)
        core.slotRamps[(size_t) slot].setCurrentAndTargetValue (slotTarget (slot));

    return latency;
}

float SignalChain::slotTarget (int slot) const noexcept
{
    const auto* value = slotValue[(size_t) slot];

    if (value == nullptr)
        return 0.0f;

    if (slot != Slot::inputGain && slot != Slot::outputGain)
    {
        const auto* enable = slotEnable[(size_t) slot];

        if (enable == nullptr || enable->load (std::memory_order_relaxed) < 0.5f)
            return 0.0f;
    }

    return value->load (std::memory_order_relaxed);
}

void SignalChain::processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead) noexcept
{
    if (oversampler == nullptr)
        return;

    const int total = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int start = 0; start < total; start += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, total - start);
        std::array<float*, 2> pointers {};

        for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
            pointers[(size_t) ch] = channels[ch] + start;

        juce::AudioBuffer<float> chunk (pointers.data(), std::min (numChannels, 2), length);
        processChain (chunk, playHead);
    }
}

void SignalChain::zeroNonFiniteSamples (juce::AudioBuffer<float>& chunk) noexcept
{
    for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
    {
        float* samples = chunk.getWritePointer (ch);

        for (int i = 0; i < chunk.getNumSamples(); ++i)
            samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
    }
}

void SignalChain::processChain (juce::AudioBuffer<float>& chunk, juce::AudioPlayHead* playHead) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (oversampler == nullptr)
        return;

    if (display.editorShowing.load (std::memory_order_relaxed))
        displayAnalysis.analyse (chunk, display, fullEdition ? slotValue[Slot::inputGain] : nullptr, playHead);

    // A single NaN or infinity would otherwise stay in the oversampler's and
    // the stages' filter states for good.
    zeroNonFiniteSamples (chunk);

    for (int slot = 0; slot < Slot::count; ++slot)
        core.slotRamps[(size_t) slot].setTargetValue (slotTarget (slot));

    const int total = chunk.getNumSamples();
    const int numChannels = std::min (chunk.getNumChannels(), 2);

    for (int start = 0; start < total; start += maxBlockSize)
    {
        const int n = std::min (total - start, maxBlockSize);
        juce::dsp::AudioBlock<float> stretch (chunk.getArrayOfWritePointers(), (size_t) numChannels,
                                              (size_t) start, (size_t) n);
        auto oversampled = oversampler->processSamplesUp (stretch);
        float* channels[2] = { oversampled.getChannelPointer (0),
                               oversampled.getChannelPointer (numChannels > 1 ? 1 : 0) };
        core.process (channels, numChannels, (int) oversampled.getNumSamples());
        oversampler->processSamplesDown (stretch);
    }

    limiterReduction.store (0.0f, std::memory_order_relaxed);
}
