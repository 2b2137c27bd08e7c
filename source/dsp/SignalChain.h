#pragma once

#include "ChainSlots.h"
#include "DisplayAnalysis.h"
#include "DisplaySnapshot.h"
#include "LimiterEngine.h"
#include "Oversampler.h"
#include "SignalCore.h"
#include "TruePeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// The whole audio path of one plug-in instance: the block frame that cuts
// host blocks into chunks, preparation, and the 4x oversampled core with its
// parameter ramps, gain staging and section stages. The processor binds the
// parameter atomics below at construction; unbound slots read 0.
class SignalChain
{
public:
    explicit SignalChain (bool fullEdition) noexcept : fullEdition (fullEdition) {}

    // Builds everything for the rate and block size; returns the latency to
    // report, in whole host-rate samples.
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Drops the oversampler: audio passes through untouched until the next prepare.
    void release() noexcept     { oversampler.reset(); }

    bool isPrepared() const noexcept    { return oversampler != nullptr; }

    // The block frame: chunks of at most maxBlockSize, each through processChain.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead) noexcept;

    // One chunk of at most maxBlockSize samples, in place.
    void processChain (juce::AudioBuffer<float>& chunk, juce::AudioPlayHead* playHead) noexcept;

    // The ramp target of a slot: 0 when unbound or switched off.
    float slotTarget (int slot) const noexcept;

    //==============================================================================
    // Parameter bindings (raw values owned by the processor's parameter state).
    std::array<const std::atomic<float>*, Slot::count> slotValue {};
    std::array<const std::atomic<float>*, Slot::count> slotEnable {};
    const std::atomic<float>* limiterEnabled = nullptr;     // full edition only
    const std::atomic<float>* limiterThreshold = nullptr;   // dB
    const std::atomic<float>* limiterRelease = nullptr;     // control position 1..1000
    const std::atomic<float>* limiterCeiling = nullptr;     // dB, -6..0
    const std::atomic<float>* limiterTruePeak = nullptr;    // the true-peak stage's switch

    // The full edition's level limiter, driven after the downsampling, and
    // the true-peak stage after it.
    LimiterEngine limiter;
    TruePeakLimiter truePeak;

    // The latency to report: the oversampler's, and the true-peak stage's
    // while its switch is on. 0 before prepare.
    int latencyNow() const noexcept             { return latencyWith (truePeakSwitchOn()); }
    int largestLatency() const noexcept         { return latencyWith (true); }
    int latencyWith (bool truePeakOn) const noexcept;
    bool truePeakSwitchOn() const noexcept;

    // Published for the editor.
    DisplaySnapshot display;
    std::atomic<float> limiterReduction { 0.0f };

    //==============================================================================
    // State, readable by tests and the benchmark.
    int getMaxBlockSize() const noexcept            { return maxBlockSize; }
    int getRampLength() const noexcept              { return core.slotRamps[0].getRampLength(); }
    const LinearRamp& getRamp (int slot) const noexcept { return core.slotRamps[(size_t) slot]; }
    const ChannelState& getChannelState (int channel) const noexcept { return core.channelState[(size_t) channel]; }
    const DisplayAnalysis& getDisplayAnalysis() const noexcept { return displayAnalysis; }
    Oversampler* getOversampler() const noexcept    { return oversampler.get(); }
    const SignalCore::Coefficients& getCoefficients() const noexcept { return core.coefficients; }

    // False when the host's rate is outside what the limiter engine accepts:
    // the limiter stage is then left out and the signal passes on.
    bool isLimiterAvailable() const noexcept        { return limiterAvailable; }
    int getStretchLength() const noexcept           { return stretchLength; }

private:
    void sanitiseInput (juce::AudioBuffer<float>& chunk) noexcept;
    void prepareLimiter (double sampleRate, int numChannels);
    bool setUpLimiterForChunk (int chunkLength) noexcept;
    bool setUpTruePeakForChunk() noexcept;
    void runLimiter (juce::AudioBuffer<float>& chunk, int start, int length, bool limiterOn, bool truePeakOn) noexcept;

    const bool fullEdition;

    std::unique_ptr<Oversampler> oversampler;
    int maxBlockSize = 1;
    int preparedChannels = 1;   // the oversampler's channels; never more are processed
    int stretchLength = 1;      // maxBlockSize, or the limiter's capacity where that is smaller

    std::vector<float> limiterScratch;
    int limiterChannels = 0;
    bool limiterWasOn = false;
    bool truePeakWasOn = false;
    float truePeakCeilingDb = 1.0f;     // as last given to the stage (none yet)
    int baseLatency = 0;
    bool limiterAvailable = false;

    DisplayAnalysis displayAnalysis;
    SignalCore core;
};
