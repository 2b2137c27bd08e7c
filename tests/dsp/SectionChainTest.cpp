#include "ChainFixture.h"

#include <cmath>
#include <cstring>
#include <vector>

// Each section inside the whole oversampled chain, as its single-section
// edition binds it and inside the full chain.

namespace
{
    struct Section
    {
        const char* name;
        int slot;
        float amount;
        float (*settled) (float amount, float level);
    };

    void PrintTo (const Section& value, std::ostream* os)   { *os << value.name; }

    const Section sections[] = {
        { "Gorm", Slot::gorm, 0.8f, [] (float m, float y) { return y + m * (m * 0.11f + 0.37f) * std::tanh (3.0f * y); } },
        { "Mireth", Slot::mireth, 1.0f, [] (float, float) { return 0.676981f; } },
        { "Vessa", Slot::vessa, 0.7f, [] (float v, float y) {
              return std::tanh ((v * 0.85f + 1.0f) * y) * ((0.68f - v * 0.14f) * v + 1.0f) / (v * 0.85f + 1.0f)
                   + (y - std::tanh (y)) * (1.0f - v); } },
        { "Lumo", Slot::lumo, 0.6f, [] (float, float y) { return 0.92f * y; } },
        // A small steady input: factor 1 + 0.016 p, and the core takes 2.7 p - 1.55 E dB off again.
        { "Krisp", Slot::krisp, 0.3f, [] (float p, float y) { return y * (1.0f + 0.016f * p) * std::pow (10.0f, 0.05f * (-2.7f * p)); } },
    };

    class SingleSection : public ::testing::TestWithParam<Section> {};
}

TEST_P (SingleSection, ASteadyInputSettlesWhereTheStageSays)
{
    const auto& section = GetParam();
    const float level = section.slot == Slot::mireth ? 0.5f : (section.slot == Slot::krisp ? 0.2f : 0.3f);

    ChainParameters parameters;
    SignalChain single { false };
    parameters.bindSection (single, section.slot);
    parameters.value[(size_t) section.slot] = section.amount;
    single.prepare (48000.0, 512, 2);
    EXPECT_NEAR (settleOnConstant (single, level, 48000.0, 1.0), section.settled (section.amount, level), 3e-4f);

    // The same section alone in the full chain.
    ChainParameters fullParameters;
    SignalChain full { true };
    fullParameters.bindAll (full);
    fullParameters.value[(size_t) section.slot] = section.amount;
    full.prepare (48000.0, 512, 2);
    EXPECT_NEAR (settleOnConstant (full, level, 48000.0, 1.0), section.settled (section.amount, level), 3e-4f);
}

TEST_P (SingleSection, SwitchingOffGlidesOutThenTheStageStopsWithItsStateFrozen)
{
    const auto& section = GetParam();
    ChainParameters parameters;
    SignalChain chain { false };
    parameters.bindSection (chain, section.slot);
    parameters.value[(size_t) section.slot] = section.amount;
    chain.prepare (48000.0, 256, 2);

    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 256);
    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
            chain.processBlock (buffer, nullptr);
        }
    };

    run (20);
    parameters.enable[(size_t) section.slot] = 0.0f;
    run (1);
    EXPECT_TRUE (chain.getRamp (section.slot).isSmoothing());
    EXPECT_GT (chain.getRamp (section.slot).getCurrentValue(), 0.0f);

    run (4);   // 25 ms at 48 kHz is 1200 host samples
    EXPECT_EQ (chain.getRamp (section.slot).getCurrentValue(), 0.0f);

    const auto frozen = chain.getChannelState (1);
    run (3);
    const auto after = chain.getChannelState (1);
    EXPECT_EQ (std::memcmp (&frozen, &after, sizeof (ChannelState)), 0);

    // Only the oversampler remains: a steady level comes back unchanged.
    EXPECT_NEAR (settleOnConstant (chain, 0.3f, 48000.0, 0.3, 256), 0.3f, 2e-4f);
}

INSTANTIATE_TEST_SUITE_P (Sections, SingleSection, ::testing::ValuesIn (sections),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FullChain, GainStagingAndPunchCompensation)
{
    ChainParameters parameters;
    SignalChain chain { true };
    parameters.bindAll (chain);
    parameters.value[Slot::inputGain] = -6.0f;
    parameters.value[Slot::outputGain] = 3.0f;
    chain.prepare (44100.0, 512, 2);
    EXPECT_NEAR (settleOnConstant (chain, 0.4f, 44100.0, 0.5), 0.4f * std::pow (10.0f, 0.05f * -3.0f), 2e-4f);

    // punch = 1 trims by -2.7 + 1.55 = -1.15 dB around the stage's own boost.
    parameters.value[Slot::inputGain] = 0.0f;
    parameters.value[Slot::outputGain] = 0.0f;
    parameters.value[Slot::krisp] = 1.0f;
    chain.prepare (44100.0, 512, 2);
    EXPECT_NEAR (settleOnConstant (chain, 0.1f, 44100.0, 0.5), 0.1f * 1.016f * std::pow (10.0f, 0.05f * -1.15f), 2e-4f);

    // -100 dB in is silence.
    parameters.value[Slot::krisp] = 0.0f;
    parameters.value[Slot::inputGain] = -100.0f;
    chain.prepare (44100.0, 512, 2);
    EXPECT_EQ (settleOnConstant (chain, 0.4f, 44100.0, 0.2), 0.0f);
}

TEST (FullChain, AllSectionsAtZeroIsTheOversamplerDelayedByTheLatency)
{
    ChainParameters parameters;
    SignalChain chain { true };
    parameters.bindAll (chain);
    const int latency = chain.prepare (48000.0, 512, 1);

    juce::AudioBuffer<float> buffer (1, 512);
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.3f * std::sin (0.02f * (float) i));
    const auto input = buffer;
    chain.processBlock (buffer, nullptr);

    for (int i = latency + 40; i < 512; ++i)
        EXPECT_NEAR (buffer.getSample (0, i), input.getSample (0, i - latency), 2e-3f) << i;
}

// Host blocks of awkward lengths through the whole chain, against the chain
// composed by hand from the framework's oversampler and the signal core,
// each chunk of at most the prepared size up, through the core and down in
// one go: a chunk cut at the wrong place, a stretch skipped or taken twice,
// ramp targets read at the wrong time, or oversampler states flushed other
// than at the end of a chunk show as different bits. The amounts change
// every 2500 samples, so that ramps start and end at every position relative
// to the blocks and the core's runs, with steady stretches between; the last
// 2000 samples are silent, so that the oversampler's states fall to its
// flush level.
namespace
{
    struct BlockPattern
    {
        const char* name;
        int slot;                // the single section bound, or -1 for the full chain
        int channels;
        int maxBlock;
        std::vector<int> lengths;   // repeated to the end of the signal
    };

    void PrintTo (const BlockPattern& value, std::ostream* os)   { *os << value.name; }

    const BlockPattern blockPatterns[] = {
        { "FullOddBlocksStereo", -1, 2, 512, { 511, 1, 77, 300, 129 } },
        { "FullShorterThanARunMono", -1, 1, 512, { 3, 5, 1, 15, 2, 9 } },
        { "FullLongerThanPreparedStereo", -1, 2, 200, { 1000, 333, 200, 57 } },
        { "GormOddBlocksStereo", Slot::gorm, 2, 512, { 511, 129, 64, 300 } },
        { "LumoOddBlocksMono", Slot::lumo, 1, 256, { 255, 256, 17, 700 } },
        { "MirethShorterThanAPieceStereo", Slot::mireth, 2, 512, { 100, 3, 127, 31 } },
    };

    class ChainBlockPattern : public ::testing::TestWithParam<BlockPattern> {};
}

TEST_P (ChainBlockPattern, MatchesTheChainComposedByHandBitForBit)
{
    const auto& pattern = GetParam();
    const double rate = 48000.0;
    const int channels = pattern.channels;
    const bool full = pattern.slot < 0;

    ChainParameters parameters;
    SignalChain chain { full };
    full ? parameters.bindAll (chain) : parameters.bindSection (chain, pattern.slot);

    // Two settings of every slot, taken in turn.
    const float settings[2][Slot::count] = { { 1.5f, 0.6f, 0.5f, 0.4f, 0.7f, 0.8f, -2.0f },
                                             { -1.0f, 0.2f, 0.9f, 0.0f, 0.3f, 0.5f, 1.0f } };
    auto bound = [&] (int slot) { return full || slot == pattern.slot; };
    auto apply = [&] (int setting)
    {
        for (int s = 0; s < Slot::count; ++s)
            parameters.value[(size_t) s] = settings[setting][s];
    };
    auto target = [&] (int slot) { return bound (slot) ? parameters.value[(size_t) slot].load() : 0.0f; };

    apply (0);
    chain.prepare (rate, pattern.maxBlock, channels);

    juce::dsp::Oversampling<float> oversampler ((size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler.initProcessing ((size_t) pattern.maxBlock);
    oversampler.reset();
    SignalCore core;
    core.prepare (rate);
    for (int s = 0; s < Slot::count; ++s)
        core.slotRamps[(size_t) s].setCurrentAndTargetValue (target (s));

    const int length = 12000, silentFrom = 10000, changeEvery = 2500;
    juce::Random random (5);
    juce::AudioBuffer<float> input (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            input.setSample (ch, i, i >= silentFrom ? 0.0f
                                                    : 0.4f * std::sin (0.013f * (float) i + (float) ch) + 0.3f * (random.nextFloat() - 0.5f));
    auto ours = input, theirs = input;

    size_t next = 0;
    int setting = 0;

    for (int start = 0; start < length;)
    {
        const int n = std::min (pattern.lengths[next++ % pattern.lengths.size()], length - start);

        if (start / changeEvery != setting)
            apply (setting = start / changeEvery % 2);

        juce::AudioBuffer<float> block (ours.getArrayOfWritePointers(), channels, start, n);
        chain.processBlock (block, nullptr);

        // By hand: chunks of at most the prepared size, each with the ramp
        // targets read again, up, the core over all its frames, down.
        juce::ScopedNoDenormals noDenormals;
        for (int from = start; from < start + n; from += pattern.maxBlock)
        {
            const int count = std::min (pattern.maxBlock, start + n - from);
            for (int s = 0; s < Slot::count; ++s)
                core.slotRamps[(size_t) s].setTargetValue (target (s));

            juce::dsp::AudioBlock<float> chunk (theirs.getArrayOfWritePointers(), (size_t) channels, (size_t) from, (size_t) count);
            auto up = oversampler.processSamplesUp (chunk);
            float* frames[2] = { up.getChannelPointer (0), up.getChannelPointer ((size_t) channels - 1) };
            core.process (frames, channels, (int) up.getNumSamples());
            oversampler.processSamplesDown (chunk);
        }

        for (int ch = 0; ch < channels; ++ch)
            ASSERT_EQ (std::memcmp (ours.getReadPointer (ch, start), theirs.getReadPointer (ch, start), sizeof (float) * (size_t) n), 0)
                << "channel " << ch << ", block at " << start << " of " << n;

        start += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Patterns, ChainBlockPattern, ::testing::ValuesIn (blockPatterns),
                          [] (const auto& info) { return std::string (info.param.name); });
