#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// The chain's 4x oversampler: two half-band polyphase IIR stages designed for
// maximum quality, with a first-order Thiran allpass at the host rate that
// rounds the latency up to a whole number of samples. It computes the same
// values as juce::dsp::Oversampling<float> (factor 2, filterHalfBandPolyphaseIIR,
// maximum quality, integer latency) sample for sample, and keeps the same
// state from block to block.
//
// Each half-band stage splits into a direct and a delayed path of first-order
// allpass sections. The two paths of the two channels are independent, so they
// run side by side in the four lanes of one vector: lanes 0 and 1 hold the
// direct and the delayed path of channel 0, lanes 2 and 3 those of channel 1.
// Every lane sees the same float operations, in the same order, as the scalar
// cascade. Both stages run in one pass over the block, up and down. The AVX2
// version also puts two sections of a stage side by side in an eight-float
// vector (the state keeps the four-lane layout between blocks).
//
// Mono and stereo blocks; a block's third and later channels are not processed.
// A block with fewer channels than prepared leaves the other channels' state
// as it was (the framework would run its second stage over stale samples of
// those channels).
class Oversampler
{
public:
    static constexpr int factor = 4;

    enum class InstructionSet { plain, avx2 };

    explicit Oversampler (size_t numChannels);

    // Sizes the oversampled buffer for blocks of up to maxSamples host-rate
    // samples, and clears all state.
    void initProcessing (size_t maxSamples);

    // Clears the filter and delay states and the oversampled buffer.
    void reset() noexcept;

    // Host-rate latency of the up and down round trip, a whole number.
    float getLatencyInSamples() const noexcept      { return latency; }

    // The uncompensated latency of the two stages, and the fractional delay
    // that brings it to a whole number.
    float getUncompensatedLatency() const noexcept  { return uncompensatedLatency; }
    float getFractionalDelay() const noexcept       { return fractionalDelay; }

    // Upsamples the block into the oversampled buffer and returns that buffer
    // (4 x the block's samples, as many channels as the block, at most 2).
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept;

    // Downsamples the oversampled buffer into the block.
    void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept;

    // The code path in use: AVX2 where the processor has it, else plain x86-64
    // (or plain where forced, see VectorPaths.h).
    InstructionSet getInstructionSet() const noexcept   { return instructionSet; }
    static bool isAvailable (InstructionSet set) noexcept;
    // For tests and benchmarks: pick a path this processor supports.
    void setInstructionSet (InstructionSet set) noexcept;

    using Vec = float __attribute__ ((vector_size (16)));

    // Coefficients and state of one half-band stage, lane layout as above:
    // Sections allpass sections on the direct path, Delayed (as many or one
    // fewer) on the delayed path. Where the delayed path has no section, its
    // lanes pass the sample on unchanged.
    template <int Sections, int Delayed>
    struct Stage
    {
        static constexpr int sections = Sections, delayedSections = Delayed;
        std::array<Vec, Sections> alpha {};
        std::array<Vec, Sections> state {};
        Vec previous {};    // down stages: the last output, whose delayed-path lanes are used next
    };

    // The section counts of the framework's design at maximum quality; the
    // constructor checks them against the design.
    struct State
    {
        Stage<4, 3> upFirst;        // host rate to 2x
        Stage<3, 2> upSecond;       // 2x to 4x
        Stage<2, 2> downSecond;     // 4x to 2x
        Stage<3, 3> downFirst;      // 2x to host rate

        bool fractionalDelayOn = false;
        Vec thiranAlpha {};
        Vec thiranInput {}, thiranOutput {};    // previous input and output (lanes 0 and 2)
    };

private:
    State state;
    std::vector<float> buffer;     // the oversampled samples, channel after channel
    std::array<float*, 2> channelPointers {};
    size_t bufferChannels = 1, maxOversampledSamples = 0;
    float latency = 0.0f, uncompensatedLatency = 0.0f, fractionalDelay = 0.0f;
    InstructionSet instructionSet = InstructionSet::plain;
};
