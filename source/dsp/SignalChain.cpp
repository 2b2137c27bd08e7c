#include "SignalChain.h"

#include "DspMath.h"
#include "Interleave.h"
#include "VectorPaths.h"

#include <cmath>

namespace
{
    // Whether every sample of a channel is within the input limit (a NaN is
    // not). Real signals always are, so this look is all the input check
    // costs: without stores, the loop vectorises.
    [[gnu::always_inline]] inline bool allWithinInputLimit (const float* samples, int n) noexcept
    {
        int outside = 0;
        for (int i = 0; i < n; ++i)
            outside |= dsp::withinInputLimit (samples[i]) ? 0 : 1;
        return outside == 0;
    }

   #if VELMAR_AVX2_PATHS
    __attribute__ ((target ("avx2"))) bool allWithinInputLimitAvx2 (const float* samples, int n) noexcept
    {
        return allWithinInputLimit (samples, n);
    }
   #endif

    bool allWithinInputLimit (const float* samples, int n, SignalCore::Target target) noexcept
    {
       #if VELMAR_AVX2_PATHS
        if (target == SignalCore::Target::avx2)
            return allWithinInputLimitAvx2 (samples, n);
       #endif
        juce::ignoreUnused (target);
        return allWithinInputLimit (samples, n);
    }
}

int SignalChain::prepare (double fs, int maximumBlockSize, int numChannels)
{
    maxBlockSize = std::max (maximumBlockSize, 1);

    displayAnalysis.prepare (fs);

    preparedChannels = std::max (numChannels, 1);
    oversampler = std::make_unique<Oversampler> ((size_t) preparedChannels);
    oversampler->initProcessing ((size_t) maxBlockSize);
    oversampler->reset();

    const int latency = dsp::roundHalfEven (oversampler->getLatencyInSamples());

    core.prepare (fs);

    stretchLength = maxBlockSize;

    if (fullEdition)
        prepareLimiter (fs, numChannels);

    for (int slot = 0; slot < Slot::count; ++slot)
        core.slotRamps[(size_t) slot].setCurrentAndTargetValue (slotTarget (slot));

    baseLatency = latency;
    return latencyNow();
}

bool SignalChain::truePeakSwitchOn() const noexcept
{
    return limiterAvailable && limiterTruePeak != nullptr && limiterTruePeak->load (std::memory_order_relaxed) >= 0.5f;
}

int SignalChain::latencyWith (bool truePeakOn) const noexcept
{
    if (! isPrepared())
        return 0;

    return baseLatency + (truePeakOn ? truePeak.latency() : 0);
}

void SignalChain::prepareLimiter (double fs, int numChannels)
{
    // The engine takes 1 or 2 channels, 8000..384000 Hz and at most
    // 1048576 frames a call. A larger host block is cut into stretches the
    // engine can take; at a rate it refuses, the limiter stage is left out.
    limiterChannels = numChannels;
    const auto capacity = std::min<std::size_t> ((std::size_t) maxBlockSize, LimiterEngine::maxFramesLimit);
    limiterAvailable = false;

    if (numChannels < 1 || numChannels > 2 || ! std::isfinite (fs) || fs < 8000.0 || fs > 384000.0)
        return;

    limiterScratch.resize ((size_t) limiterChannels * capacity, 0.0f);

    try
    {
        limiter.prepare (fs, limiterChannels, capacity);
        limiter.setParameter (LimiterParam::reconstruct, 0);
        limiter.setParameter (LimiterParam::ditherOff, 1);
        const auto instructionSet = vectorPaths::useAvx2() ? LimiterInstructionSet::avx2
                                                           : LimiterInstructionSet::plain;
        limiter.setInstructionSet (instructionSet);
        truePeak.setInstructionSet (instructionSet);
        truePeak.prepare (fs, limiterChannels, capacity);
        truePeakCeilingDb = 1.0f;
        truePeakWasOn = false;
        limiterAvailable = true;
        stretchLength = (int) capacity;
    }
    catch (const std::exception&)
    {
        // Left out, as above; the engine keeps its previous state.
    }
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
    const int numChannels = std::min ({ buffer.getNumChannels(), preparedChannels, 2 });
    auto* const* channels = buffer.getArrayOfWritePointers();

    if (numChannels == 0)
        return;

    for (int start = 0; start < total; start += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, total - start);
        std::array<float*, 2> pointers {};

        for (int ch = 0; ch < numChannels; ++ch)
            pointers[(size_t) ch] = channels[ch] + start;

        juce::AudioBuffer<float> chunk (pointers.data(), numChannels, length);
        processChain (chunk, playHead);
    }
}

void SignalChain::sanitiseInput (juce::AudioBuffer<float>& chunk) noexcept
{
    const int n = chunk.getNumSamples();

    for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
    {
        float* samples = chunk.getWritePointer (ch);

        // A channel is rewritten only where a sample is out of bounds.
        if (! allWithinInputLimit (samples, n, core.getTarget()))
            for (int i = 0; i < n; ++i)
                samples[i] = dsp::boundedInput (samples[i]);
    }
}

void SignalChain::processChain (juce::AudioBuffer<float>& chunk, juce::AudioPlayHead* playHead) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (oversampler == nullptr)
        return;

    if (display.editorShowing.load (std::memory_order_relaxed))
        displayAnalysis.analyse (chunk, display, fullEdition ? slotValue[Slot::inputGain] : nullptr, playHead);

    // A single NaN or infinity, or a few samples near the largest float,
    // would otherwise overflow the oversampler's and the stages' states and
    // stay there for good.
    sanitiseInput (chunk);

    for (int slot = 0; slot < Slot::count; ++slot)
        core.slotRamps[(size_t) slot].setTargetValue (slotTarget (slot));

    const bool limiterOn = fullEdition && setUpLimiterForChunk (chunk.getNumSamples());
    const bool truePeakOn = fullEdition && setUpTruePeakForChunk();

    const int total = chunk.getNumSamples();
    const int numChannels = std::min ({ chunk.getNumChannels(), preparedChannels, 2 });

    if (numChannels == 0)
        return;

    for (int start = 0; start < total; start += stretchLength)
    {
        const int n = std::min (total - start, stretchLength);
        juce::dsp::AudioBlock<float> stretch (chunk.getArrayOfWritePointers(), (size_t) numChannels,
                                              (size_t) start, (size_t) n);
        auto oversampled = oversampler->processSamplesUp (stretch);
        float* channels[2] = { oversampled.getChannelPointer (0),
                               oversampled.getChannelPointer (numChannels > 1 ? 1 : 0) };
        core.process (channels, numChannels, (int) oversampled.getNumSamples());
        oversampler->processSamplesDown (stretch);

        if (limiterOn || truePeakOn)
            runLimiter (chunk, start, n, limiterOn, truePeakOn);
    }

    const float smallestGain = std::min (limiterOn ? limiter.minGain() : 1.0f, truePeakOn ? truePeak.minGain() : 1.0f);
    limiterReduction.store (1.0f - smallestGain, std::memory_order_relaxed);
}

bool SignalChain::setUpLimiterForChunk (int chunkLength) noexcept
{
    const bool on = limiterAvailable && limiterEnabled != nullptr
                 && limiterEnabled->load (std::memory_order_relaxed) >= 0.5f;

    if (on && ! limiterWasOn)
        limiter.reset();

    if (on)
    {
        const float thresholdDb = limiterThreshold != nullptr ? limiterThreshold->load (std::memory_order_relaxed) : -2.0f;
        const int threshold = dsp::roundHalfEven (thresholdDb * 100.0f);
        if (threshold != limiter.parameterValue (LimiterParam::threshold))
            limiter.setParameterValue (LimiterParam::threshold, threshold);

        const float releaseValue = limiterRelease != nullptr ? limiterRelease->load (std::memory_order_relaxed) : 100.0f;
        const int release = dsp::roundHalfEven (releaseValue);
        if (release != limiter.parameterValue (LimiterParam::release))
            limiter.setParameterValue (LimiterParam::release, release);

        // The ceiling also sets half of the engine's makeup gain, so while
        // the limiter runs it moves towards its new value by at most 0.01 dB
        // per 32 samples: a step of the parameter would be a step of the level.
        const int ceiling = dsp::roundHalfEven ((limiterCeiling != nullptr ? limiterCeiling->load (std::memory_order_relaxed) : 0.0f) * 100.0f);
        const int current = limiter.parameterValue (LimiterParam::ceiling);
        if (ceiling != current)
        {
            const int largestStep = limiterWasOn ? 1 + chunkLength / 32 : std::abs (ceiling - current);
            limiter.setParameterValue (LimiterParam::ceiling, current + std::clamp (ceiling - current, -largestStep, largestStep));
        }
    }

    limiterWasOn = on;
    limiter.resetMeters();
    return on;
}

// The true-peak stage follows its own switch, whether the limiter is on or
// not; switched on, it starts from silence (its delay line was not running).
bool SignalChain::setUpTruePeakForChunk() noexcept
{
    const bool on = truePeakSwitchOn();

    if (on && ! truePeakWasOn)
        truePeak.reset();

    if (on)
    {
        const float ceilingDb = limiterCeiling != nullptr ? limiterCeiling->load (std::memory_order_relaxed) : 0.0f;
        if (ceilingDb != truePeakCeilingDb)
        {
            truePeak.setCeilingDb (ceilingDb);
            truePeakCeilingDb = ceilingDb;
        }
    }

    truePeakWasOn = on;
    truePeak.resetMinGain();
    return on;
}

void SignalChain::runLimiter (juce::AudioBuffer<float>& chunk, int start, int length, bool limiterOn, bool truePeakOn) noexcept
{
    const int channels = std::min (limiterChannels, chunk.getNumChannels());

    // Interleave. The engine is prepared for this rate, channel count and
    // stretch length; what it would check is made true here: every sample
    // finite, and a channel the host did not give silent rather than stale.
    float* frames = limiterScratch.data();

    if (channels < 1)
        std::fill (frames, frames + (size_t) (length * limiterChannels), 0.0f);
    else
        dsp::interleaveFinite (chunk.getReadPointer (0, start), channels > 1 ? chunk.getReadPointer (1, start) : nullptr,
                               frames, limiterChannels, length);

    if (limiterOn)
        limiter.processChecked (limiterScratch.data(), (size_t) length);

    if (truePeakOn)
        truePeak.process (limiterScratch.data(), (size_t) length);

    if (channels > 0)
        dsp::deinterleave (frames, chunk.getWritePointer (0, start), channels > 1 ? chunk.getWritePointer (1, start) : nullptr,
                           limiterChannels, length);
}
