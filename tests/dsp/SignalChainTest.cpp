/*
 * Runs the signal chain as a host would, through prepare, processBlock and release, mostly with
 * the Mireth slot alone bound, and checks its life cycle, chunking, ramps and handling of bad
 * input. The tests write the bound parameters in place, and the chain picks them up at the next
 * block or prepare. Where two chains must agree, the comparison is bit for bit; where a level has
 * to settle, it is against a worked value within a small tolerance.
 */
#include "ChainFixture.h"

#include <cmath>
#include <limits>

namespace
{
    juce::AudioBuffer<float> noise (int channels, int length, int seed = 1)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        return buffer;
    }

    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    class MirethChain : public ::testing::Test
    {
    protected:
        // Each test gets a fresh fixture, bound here before it calls prepare. The chain is
        // declared after the parameters it reads, so it is destroyed first and does not outlive
        // them.
        void SetUp() override     { parameters.bindSection (chain, Slot::mireth); }

        ChainParameters parameters;
        SignalChain chain { false };
    };
}

TEST_F (MirethChain, PassesAudioThroughUntouchedWhenUnpreparedAndAfterRelease)
{
    parameters.value[Slot::mireth] = 1.0f;
    const auto input = noise (2, 700);

    auto buffer = input;
    chain.processBlock (buffer, nullptr);
    EXPECT_TRUE (identical (buffer, input));

    chain.prepare (48000.0, 256, 2);
    buffer = input;
    chain.processBlock (buffer, nullptr);
    EXPECT_FALSE (identical (buffer, input));

    chain.release();
    buffer = input;
    chain.processBlock (buffer, nullptr);
    EXPECT_TRUE (identical (buffer, input));

    chain.prepare (48000.0, 256, 2);
    buffer = input;
    chain.processBlock (buffer, nullptr);
    EXPECT_FALSE (identical (buffer, input));
}

TEST_F (MirethChain, CutsHostBlocksIntoChunksOfThePreparedSize)
{
    chain.prepare (44100.0, 64, 2);
    chain.display.editorShowing = true;   // every chunk is then published once

    juce::AudioBuffer<float> buffer (2, 3 * 64 + 5);
    buffer.clear();
    chain.processBlock (buffer, nullptr);

    // Four chunks (64, 64, 64, 5); history step 4 takes 16 + 16 + 16 + 2 samples.
    EXPECT_EQ (chain.display.sequence.load(), 4);
    // The steps count on across chunks: the first 192 samples give 48 entries, and the last 5
    // start on a step and add those at offsets 0 and 4.
    EXPECT_EQ (chain.display.historyCount.load(), 50);

    juce::AudioBuffer<float> small (2, 64);
    small.clear();
    chain.processBlock (small, nullptr);
    EXPECT_EQ (chain.display.sequence.load(), 5);
}

TEST_F (MirethChain, RampTargetsAreReadAgainForEveryChunk)
{
    chain.prepare (48000.0, 32, 2);
    EXPECT_EQ (chain.getRamp (Slot::mireth).getTargetValue(), 0.0f);

    parameters.value[Slot::mireth] = 0.8f;
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();
    chain.processBlock (buffer, nullptr);
    EXPECT_EQ (chain.getRamp (Slot::mireth).getTargetValue(), 0.8f);

    // The value stays at 0.8; the switch alone brings the target down to 0.
    parameters.enable[Slot::mireth] = 0.0f;   // switched off: the target is 0
    chain.processBlock (buffer, nullptr);
    EXPECT_EQ (chain.getRamp (Slot::mireth).getTargetValue(), 0.0f);
}

TEST_F (MirethChain, PreparedValues)
{
    struct Case { double rate; int block; int maxBlock; int rampLength; int historyStep; };
    // The ramp lasts 25 ms at the fourfold rate: 44100 x 4 x 0.025 = 4410. The history steps are
    // the rate over 10000, rounded to the nearest whole number: 4.41 gives 4, 4.8 gives 5 and 0.8
    // gives 1. A block size of 0 is raised to 1.
    const Case cases[] = {
        { 44100.0, 512, 512, 4410, 4 },
        { 48000.0, 480, 480, 4800, 5 },
        { 8000.0, 0, 1, 800, 1 },
        { 96000.0, 64, 64, 9600, 10 },
        { 192000.0, 64, 64, 19200, 19 },
    };

    for (const auto& c : cases)
    {
        // One chain takes all the rates in turn, so a value left from the preparation before would
        // show.
        const int latency = chain.prepare (c.rate, c.block, 2);
        EXPECT_EQ (chain.getMaxBlockSize(), c.maxBlock) << c.rate;
        EXPECT_EQ (chain.getRampLength(), c.rampLength) << c.rate;
        EXPECT_EQ (chain.getDisplayAnalysis().getHistoryStep(), c.historyStep) << c.rate;
        EXPECT_EQ (latency, 6) << c.rate;

        const double fs4 = 4.0 * c.rate;
        const auto& k = chain.getCoefficients();
        // Compared for exact equality, so the steps here must keep their order: the exponential in
        // double, then narrowed to float, then subtracted from 1.0f. At 48 kHz punchFast is 1 -
        // exp (-1 / 230.4), about 0.0043.
        EXPECT_EQ (k.weightLow, 1.0f - (float) std::exp (-848.2300164692441 / fs4));
        EXPECT_EQ (k.igniteLow, 1.0f - (float) std::exp (-25761.059759436303 / fs4));
        EXPECT_EQ (k.punchFast, 1.0f - (float) std::exp (-1.0 / (fs4 * 0.0012)));
        EXPECT_EQ (k.punchLevel, 1.0f - (float) std::exp (-1.0 / (fs4 * 0.015)));
        EXPECT_EQ (k.punchSlow, 1.0f - (float) std::exp (-1.0 / (fs4 * 0.035)));
    }
}

TEST_F (MirethChain, PreparingTwiceEqualsPreparingOnceWithTheSecondSettings)
{
    parameters.value[Slot::mireth] = 0.7f;
    const auto input = noise (2, 2000, 7);

    SignalChain once { false };
    parameters.bindSection (once, Slot::mireth);
    once.prepare (48000.0, 256, 2);

    chain.prepare (44100.0, 512, 2);
    // The warm-up, at another rate and block size, leaves state behind in the chain. The second
    // prepare has to clear all of it for the output to match that of the chain prepared once.
    auto warmUp = noise (2, 1000, 3);
    chain.processBlock (warmUp, nullptr);
    chain.prepare (48000.0, 256, 2);

    auto a = input, b = input;
    once.processBlock (a, nullptr);
    chain.processBlock (b, nullptr);
    EXPECT_TRUE (identical (a, b));
}

TEST_F (MirethChain, AParameterChangedBetweenPreparationsIsTakenWithoutARamp)
{
    chain.prepare (48000.0, 256, 2);
    parameters.value[Slot::mireth] = 0.9f;
    chain.prepare (48000.0, 256, 2);

    // No block has run since the change, so prepare itself has to put the ramp on the new value.
    EXPECT_EQ (chain.getRamp (Slot::mireth).getCurrentValue(), 0.9f);
    EXPECT_FALSE (chain.getRamp (Slot::mireth).isSmoothing());
}

TEST_F (MirethChain, SteadyHalfScaleWithFullIgniteSettlesAtTheStageValue)
{
    parameters.value[Slot::mireth] = 1.0f;
    chain.prepare (48000.0, 512, 2);
    // This is what the stage gives for an amount of 1 and an input of 0.5 once its low-pass has
    // caught up with the input. Half a second leaves time for that.
    EXPECT_NEAR (settleOnConstant (chain, 0.5f, 48000.0, 0.5), 0.676981f, 2e-4f);
}

TEST_F (MirethChain, SwitchedOffTheSectionGlidesOutThenStopsWithItsStateFrozen)
{
    parameters.value[Slot::mireth] = 1.0f;
    chain.prepare (48000.0, 512, 2);
    settleOnConstant (chain, 0.5f, 48000.0, 0.2);

    parameters.enable[Slot::mireth] = 0.0f;
    auto buffer = noise (2, 512, 5);
    // After this block 512 of the ramp's 1200 host samples have passed, so it is still moving; the
    // next 1024 bring the total to 1536 and it has ended.
    chain.processBlock (buffer, nullptr);
    EXPECT_TRUE (chain.getRamp (Slot::mireth).isSmoothing());

    // 25 ms at 4 x 48 kHz is 4800 oversampled frames: 1200 host samples.
    buffer = noise (2, 1024, 6);
    chain.processBlock (buffer, nullptr);
    EXPECT_EQ (chain.getRamp (Slot::mireth).getCurrentValue(), 0.0f);

    // Noise keeps coming in after this, so a stage still running would move the state.
    const float frozen = chain.getChannelState (0).igniteLow;
    buffer = noise (2, 2048, 8);
    chain.processBlock (buffer, nullptr);
    EXPECT_EQ (chain.getChannelState (0).igniteLow, frozen);

    // Off with all amounts 0: the chain is the oversampler's round trip, near unity at DC.
    EXPECT_NEAR (settleOnConstant (chain, 0.5f, 48000.0, 0.3), 0.5f, 2e-4f);
}

TEST_F (MirethChain, RecoversRightAfterANonFiniteBurst)
{
    parameters.value[Slot::mireth] = 0.6f;
    chain.prepare (48000.0, 256, 2);
    settleOnConstant (chain, 0.25f, 48000.0, 0.1, 256);

    const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };
    auto buffer = noise (2, 256, 9);
    // The burst sits at samples 10 to 12 of one channel and 100 to 102 of the other. The block
    // that holds it is not checked, only the four after it: a NaN caught in a recursive filter
    // would feed back and last through all of them.
    for (int i = 0; i < 3; ++i)
    {
        buffer.setSample (0, 10 + i, specials[i]);
        buffer.setSample (1, 100 + i, specials[i]);
    }
    chain.processBlock (buffer, nullptr);

    for (int block = 0; block < 4; ++block)
    {
        buffer = noise (2, 256, 10 + block);
        chain.processBlock (buffer, nullptr);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "block " << block << " sample " << i;
    }
}

// Out-of-bound samples (non-finite, or beyond the input limit) enter the
// chain as their bounded values, whichever channel holds them, and a
// channel without any passes unchanged.
TEST_F (MirethChain, TakesOutOfBoundSamplesAsTheirBoundedValues)
{
    parameters.value[Slot::mireth] = 0.6f;
    SignalChain reference { false };
    parameters.bindSection (reference, Slot::mireth);

    // The last two entries are the neighbouring float above the limit and the limit itself, which
    // test the comparison right at its edge.
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                               1.0e30f, -300.0f, std::nextafter (dsp::inputLimit, 1000.0f), dsp::inputLimit };

    for (int channel = 0; channel < 2; ++channel)
    {
        // Both chains are prepared anew for each channel, so that they start from the same state.
        chain.prepare (48000.0, 256, 2);
        reference.prepare (48000.0, 256, 2);

        auto buffer = noise (2, 256, 20 + channel);
        for (int i = 0; i < (int) std::size (specials); ++i)
            buffer.setSample (channel, 40 * i + 3, specials[i]);

        auto bounded = buffer;
        // Only the channel with the specials is bounded by hand. The other enters both chains as
        // it is.
        for (int i = 0; i < 256; ++i)
            bounded.setSample (channel, i, dsp::boundedInput (bounded.getSample (channel, i)));

        chain.processBlock (buffer, nullptr);
        reference.processBlock (bounded, nullptr);
        EXPECT_TRUE (identical (buffer, bounded)) << "specials in channel " << channel;
    }
}

TEST_F (MirethChain, MonoRunsOnChannelZeroOnly)
{
    parameters.value[Slot::mireth] = 1.0f;
    chain.prepare (48000.0, 512, 1);
    EXPECT_NEAR (settleOnConstant (chain, 0.5f, 48000.0, 0.5, 512, 1), 0.676981f, 2e-4f);
    // Preparing leaves the state of channel 1 at 0, and mono processing must not touch it.
    EXPECT_EQ (chain.getChannelState (1).igniteLow, 0.0f);
}

TEST (SignalChain, UnboundSlotsReadZero)
{
    SignalChain chain { false };
    for (int s = 0; s < Slot::count; ++s)
        EXPECT_EQ (chain.slotTarget (s), 0.0f);

    ChainParameters parameters;
    parameters.bindAll (chain);
    parameters.value[Slot::inputGain] = -6.0f;
    parameters.value[Slot::vessa] = 0.4f;
    parameters.enable[Slot::vessa] = 0.4f;     // below 0.5 counts as off
    EXPECT_EQ (chain.slotTarget (Slot::inputGain), -6.0f);
    EXPECT_EQ (chain.slotTarget (Slot::vessa), 0.0f);
}

TEST_F (MirethChain, ABufferWiderThanPreparedProcessesOnlyThePreparedChannels)
{
    parameters.value[Slot::mireth] = 1.0f;
    chain.prepare (48000.0, 256, 1);
    const auto input = noise (2, 256, 4);
    auto buffer = input;
    chain.processBlock (buffer, nullptr);

    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), 256 * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), input.getReadPointer (1), 256 * sizeof (float)), 0);

    // With no channels there is no output to compare; the call only has to return.
    juce::AudioBuffer<float> none (0, 256);
    chain.processBlock (none, nullptr);
}
