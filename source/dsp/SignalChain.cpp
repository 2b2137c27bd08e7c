#include "SignalChain.h"

#include "DspMath.h"
#include "GormStage.h"
#include "KrispStage.h"
#include "LumoStage.h"
#include "MirethStage.h"
#include "VessaStage.h"

#include <cmath>

namespace
{
    // A per-frame value computed from one ramp value, recomputed only when
    // that value changes (the computation is a pure function of it, so the
    // result is the same as computing it every frame).
    template <typename Value, Value (*compute) (float)>
    struct PerFrame
    {
        const Value& operator() (float x) noexcept
        {
            if (! valid || x != input)
            {
                input = x;
                value = compute (x);
                valid = true;
            }
            return value;
        }

        float input = 0.0f;
        Value value {};
        bool valid = false;
    };
}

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

    for (auto& state : channelState)
        state = ChannelState {};

    const double fs4 = 4.0 * fs;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    coefficients.weightLow = dsp::onePoleCoefficient (848.2300164692441 / fs4);

    for (auto& filter : weightBand)
    {
        filter.coefficients = Coefficients::makeBandPass (fs4, 410.0f, 1.35f);
        filter.reset();
    }
    for (auto& filter : airHigh)
    {
        filter.coefficients = Coefficients::makeHighPass (fs4, 5200.0f);
        filter.reset();
    }
    for (auto& filter : airPresence)
    {
        filter.coefficients = Coefficients::makeBandPass (fs4, 3300.0f, 0.85f);
        filter.reset();
    }

    coefficients.punchFast = dsp::onePoleCoefficient (1.0 / (fs4 * 0.0012));
    coefficients.igniteLow = dsp::onePoleCoefficient (25761.059759436303 / fs4);
    coefficients.punchLevel = dsp::onePoleCoefficient (1.0 / (fs4 * 0.015));
    coefficients.punchSlow = dsp::onePoleCoefficient (1.0 / (fs4 * 0.035));

    const int rampLength = static_cast<int> (std::floor (fs4 * 0.025));

    for (int slot = 0; slot < Slot::count; ++slot)
    {
        slotRamps[(size_t) slot].reset (rampLength);
        slotRamps[(size_t) slot].setCurrentAndTargetValue (slotTarget (slot));
    }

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
        slotRamps[(size_t) slot].setTargetValue (slotTarget (slot));

    const int total = chunk.getNumSamples();
    const int numChannels = std::min (chunk.getNumChannels(), 2);

    for (int start = 0; start < total; start += maxBlockSize)
    {
        const int n = std::min (total - start, maxBlockSize);
        juce::dsp::AudioBlock<float> stretch (chunk.getArrayOfWritePointers(), (size_t) numChannels,
                                              (size_t) start, (size_t) n);
        auto oversampled = oversampler->processSamplesUp (stretch);
        processFrames (oversampled);
        oversampler->processSamplesDown (stretch);
    }

    limiterReduction.store (0.0f, std::memory_order_relaxed);
}

void SignalChain::processFrames (juce::dsp::AudioBlock<float>& block) noexcept
{
    PerFrame<float, &dsp::decibelsToGain> inGainOf, outGainOf;
    PerFrame<GormStage::Frame, &GormStage::frame> gormOf;
    PerFrame<MirethStage::Frame, &MirethStage::frame> mirethOf;
    PerFrame<VessaStage::Frame, &VessaStage::frame> vessaOf;
    PerFrame<LumoStage::Frame, &LumoStage::frame> lumoOf;
    PerFrame<KrispStage::Frame, &KrispStage::frame> krispOf;

    const int numChannels = (int) block.getNumChannels();
    const int numFrames = (int) block.getNumSamples();
    std::array<float*, 2> samples {};

    for (int ch = 0; ch < numChannels; ++ch)
        samples[(size_t) ch] = block.getChannelPointer ((size_t) ch);

    const KrispStage::Coefficients krispCoefficients { coefficients.punchFast, coefficients.punchSlow,
                                                       coefficients.punchLevel };
    for (int i = 0; i < numFrames; ++i)
    {
        const float inDb   = slotRamps[Slot::inputGain].getNextValue();
        const float weight = slotRamps[Slot::gorm].getNextValue();
        const float ignite = slotRamps[Slot::mireth].getNextValue();
        const float heat   = slotRamps[Slot::vessa].getNextValue();
        const float air    = slotRamps[Slot::lumo].getNextValue();
        const float punch  = slotRamps[Slot::krisp].getNextValue();
        const float outDb  = slotRamps[Slot::outputGain].getNextValue();

        const float inGain = inGainOf (inDb);
        const float punchE = dsp::clamp01 ((punch - 0.4f) / 0.35f);
        const float outGain = outGainOf (outDb - 2.7f * punch + 1.55f * punchE);

        const bool gorm = weight > 0.0f, mireth = ignite > 0.0f, vessa = heat > 0.0f,
                   lumo = air > 0.0f, krisp = punch > 0.0f;

        const auto* gormFrame   = gorm   ? &gormOf (weight)   : nullptr;
        const auto* mirethFrame = mireth ? &mirethOf (ignite) : nullptr;
        const auto* vessaFrame  = vessa  ? &vessaOf (heat)    : nullptr;
        const auto* lumoFrame   = lumo   ? &lumoOf (air)      : nullptr;
        const auto* krispFrame  = krisp  ? &krispOf (punch)   : nullptr;

        for (int k = 0; k < numChannels; ++k)
        {
            float& sample = samples[(size_t) k][i];
            auto& state = channelState[(size_t) k];
            const float d = inGain * sample;
            float y = d;

            if (gorm)
                y = GormStage::process (*gormFrame, y, state.weightLow, coefficients.weightLow, weightBand[(size_t) k]);
            if (mireth)
                y = MirethStage::process (*mirethFrame, y, state.igniteLow, coefficients.igniteLow);
            if (vessa)
                y = VessaStage::process (*vessaFrame, y);
            if (lumo)
                y = LumoStage::process (*lumoFrame, y, airHigh[(size_t) k], airPresence[(size_t) k]);
            if (krisp)
                y = KrispStage::process (*krispFrame, y, d, state, krispCoefficients);

            sample = y * outGain;
        }
    }
}
