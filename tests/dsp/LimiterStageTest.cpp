#include "ChainFixture.h"

#include <cmath>
#include <limits>

// The full edition's limiter stage: how the chain prepares, parameterises and
// drives the limiter engine.

namespace
{
    class LimiterStage : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            parameters.bindAll (chain);
            chain.limiterEnabled = &enabled;
            chain.limiterThreshold = &threshold;
            chain.limiterRelease = &release;
        }

        void run (float level, int blocks = 1, int length = 256)
        {
            juce::AudioBuffer<float> buffer (2, length);
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < length; ++i)
                        buffer.setSample (ch, i, level * std::sin (0.05f * (float) i));
                chain.processBlock (buffer, nullptr);
            }
            last = buffer;
        }

        ChainParameters parameters;
        std::atomic<float> enabled { 0.0f }, threshold { -2.0f }, release { 100.0f };
        SignalChain chain { true };
        juce::AudioBuffer<float> last;
    };
}

TEST_F (LimiterStage, PreparesTheEngineWithoutReconstructionOrDither)
{
    chain.prepare (48000.0, 256, 2);
    EXPECT_TRUE (chain.isLimiterAvailable());
    EXPECT_TRUE (chain.limiter.isPrepared());
    EXPECT_EQ (chain.limiter.sampleRate(), 48000.0);
    EXPECT_EQ (chain.limiter.channels(), 2u);
    EXPECT_EQ (chain.limiter.maxFrames(), 256u);
    EXPECT_EQ (chain.limiter.getParameter (LimiterParam::reconstruct), 0);
    EXPECT_EQ (chain.limiter.getParameter (LimiterParam::ditherOff), 1);

    SignalChain single { false };
    single.prepare (48000.0, 256, 2);
    EXPECT_FALSE (single.limiter.isPrepared());
}

TEST_F (LimiterStage, OffLeavesTheEngineAloneAndReportsNoReduction)
{
    chain.prepare (48000.0, 256, 2);
    run (1.5f, 4);
    EXPECT_EQ (chain.limiterReduction.load(), 0.0f);
    EXPECT_EQ (chain.limiter.mainEnvelope(), 0.0f);
    EXPECT_GT (last.getMagnitude (0, 256), 1.2f);
}

TEST_F (LimiterStage, LimitsLoudMaterialAndPublishesTheReduction)
{
    enabled = 1.0f;
    threshold = -6.0f;
    chain.prepare (48000.0, 256, 2);
    run (1.5f, 20);

    EXPECT_GT (chain.limiterReduction.load(), 0.1f);
    EXPECT_FLOAT_EQ (chain.limiterReduction.load(), 1.0f - chain.limiter.minGain());
    EXPECT_LE (last.getMagnitude (0, 256), 1.0f);

    run (0.0f, 40);
    EXPECT_EQ (chain.limiterReduction.load(), 0.0f);   // meters restart every chunk
}

TEST_F (LimiterStage, ThresholdAndReleaseChangesKeepTheDetectorsRunning)
{
    enabled = 1.0f;
    threshold = -6.5f;
    release = 1.4f;
    chain.prepare (48000.0, 256, 2);
    run (1.2f, 4);
    EXPECT_EQ (chain.limiter.getParameter (LimiterParam::threshold), -650);
    EXPECT_EQ (chain.limiter.getParameter (LimiterParam::release), 1);

    // A new threshold and release change the curve; the detectors run on
    // (restarted, only the oversampler's short tail would reach them).
    const double envelope = chain.limiter.mainEnvelope();
    const double knee = chain.limiter.coefficients().thresholdGain2;
    ASSERT_GT (envelope, 0.2);
    threshold = -3.0f;
    release = 2.5f;
    run (0.0f, 1, 8);
    EXPECT_EQ (chain.limiter.getParameter (LimiterParam::threshold), -300);
    EXPECT_EQ (chain.limiter.getParameter (LimiterParam::release), 2);
    EXPECT_FALSE (chain.limiter.coefficientsStale());
    EXPECT_GT (chain.limiter.coefficients().thresholdGain2, knee);
    EXPECT_GT (chain.limiter.mainEnvelope(), 0.5 * envelope);
}

TEST_F (LimiterStage, AutomatingTheThresholdClipsNoMoreThanHoldingIt)
{
    // Loud material with the threshold swept from -2 to -8 dB over two
    // seconds, chunk by chunk as a host automates it, against the same
    // material at a fixed -8 dB. After the fixed run's attack, the sweep may
    // not lean on the hard clip at the ceiling any more than it does.
    auto clippedAfterAttack = [this] (bool automate)
    {
        chain.prepare (48000.0, 256, 2);
        enabled = 1.0f;
        release = 1.0f;
        threshold = automate ? -2.0f : -8.0f;
        const int blocks = 2 * 48000 / 256;
        const int attackBlocks = blocks / 4;
        juce::AudioBuffer<float> buffer (2, 256);
        int clipped = 0;
        double phase = 0.0;

        for (int b = 0; b < blocks; ++b)
        {
            if (automate)
                threshold = -2.0f - 6.0f * (float) b / (float) (blocks - 1);
            for (int i = 0; i < 256; ++i, phase += 0.031)
            {
                const float x = 1.4f * std::tanh (4.0f * (float) std::sin (phase));   // dense, nearly square
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, 0.9f * x);
            }
            chain.processBlock (buffer, nullptr);
            if (b >= attackBlocks)
                for (int i = 0; i < 256; ++i)
                    clipped += std::abs (buffer.getSample (0, i)) >= 0.999f;
        }
        return clipped;
    };

    const int held = clippedAfterAttack (false);
    const int automated = clippedAfterAttack (true);
    EXPECT_LE (automated, held);
}

TEST_F (LimiterStage, SwitchingOnResetsTheEngineEveryTime)
{
    enabled = 1.0f;
    chain.prepare (48000.0, 256, 2);

    for (int cycle = 0; cycle < 2; ++cycle)
    {
        run (1.5f, 4);
        const double envelope = chain.limiter.mainEnvelope();
        ASSERT_GT (envelope, 0.01);

        enabled = 0.0f;
        run (0.0f, 1, 8);
        EXPECT_EQ (chain.limiter.mainEnvelope(), envelope);   // off: the engine stands still

        enabled = 1.0f;
        run (0.0f, 1, 8);                                     // on again: reset, then near silence
        EXPECT_LT (chain.limiter.mainEnvelope(), 0.001 * envelope) << cycle;
    }
}

TEST_F (LimiterStage, NonFiniteInputNeverReachesTheEngine)
{
    enabled = 1.0f;
    chain.prepare (48000.0, 256, 2);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    chain.processBlock (buffer, nullptr);   // the engine would throw on either

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST_F (LimiterStage, ARateTheEngineRefusesLeavesTheLimiterOut)
{
    enabled = 1.0f;
    EXPECT_NO_THROW (chain.prepare (4000.0, 256, 2));
    EXPECT_FALSE (chain.isLimiterAvailable());
    run (1.5f, 4);
    EXPECT_EQ (chain.limiterReduction.load(), 0.0f);
    EXPECT_GT (last.getMagnitude (0, 256), 1.2f);   // passed on unlimited

    EXPECT_NO_THROW (chain.prepare (768000.0, 256, 2));
    EXPECT_FALSE (chain.isLimiterAvailable());

    chain.prepare (44100.0, 256, 2);
    EXPECT_TRUE (chain.isLimiterAvailable());
}

TEST_F (LimiterStage, AHostBlockBeyondTheEnginesCapacityIsCutFiner)
{
    enabled = 1.0f;
    const int hostBlock = (int) LimiterEngine::maxFramesLimit + 100;
    chain.prepare (8000.0, hostBlock, 1);
    EXPECT_TRUE (chain.isLimiterAvailable());
    EXPECT_EQ (chain.limiter.maxFrames(), LimiterEngine::maxFramesLimit);
    EXPECT_EQ (chain.getStretchLength(), (int) LimiterEngine::maxFramesLimit);

    juce::AudioBuffer<float> buffer (1, hostBlock);
    for (int i = 0; i < hostBlock; ++i)
        buffer.setSample (0, i, 1.5f * std::sin (0.05f * (float) i));
    chain.processBlock (buffer, nullptr);
    EXPECT_LE (buffer.getMagnitude (0, hostBlock), 1.0f);
    EXPECT_GT (chain.limiterReduction.load(), 0.0f);
}

TEST_F (LimiterStage, AChannelTheHostDidNotGiveIsSilentForTheDetector)
{
    // Prepared for stereo, the host then hands over one channel: the
    // limiter's linked detector must not keep hearing the last loud stereo
    // block in the missing channel.
    enabled = 1.0f;
    release = 1.0f;
    chain.prepare (48000.0, 256, 2);
    run (1.5f, 8);
    ASSERT_GT (chain.limiter.mainEnvelope(), 0.5);

    enabled = 0.0f;
    run (0.0f, 1);
    enabled = 1.0f;   // on again: the engine starts from zero

    juce::AudioBuffer<float> mono (1, 256);
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < 256; ++i)
            mono.setSample (0, i, 0.1f * std::sin (0.05f * (float) i));
        chain.processBlock (mono, nullptr);
    }
    EXPECT_LT (chain.limiter.mainEnvelope(), 0.2);
    EXPECT_EQ (chain.limiterReduction.load(), 0.0f);
}

TEST_F (LimiterStage, OneChannelIsLimitedAsTwoEqualOnesAndAMissingOneAsSilence)
{
    // Through the whole chain, limiting hard, in blocks of awkward lengths:
    // a mono chain gives bit for bit the left channel of a stereo chain fed
    // the same signal twice, and a stereo chain handed one channel gives the
    // left channel of one fed that signal beside silence.
    struct Case
    {
        const char* name;
        int preparedChannels;   // the subject's; the reference is stereo
        bool referenceSecondEqual;
    };
    const Case cases[] = { { "mono chain", 1, true }, { "second channel not given", 2, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainParameters referenceParameters;
        std::atomic<float> on { 1.0f }, hardThreshold { -6.0f }, fastRelease { 20.0f };
        SignalChain subject { true }, reference { true };
        for (auto* chainWithParameters : { &subject, &reference })
        {
            referenceParameters.bindAll (*chainWithParameters);
            chainWithParameters->limiterEnabled = &on;
            chainWithParameters->limiterThreshold = &hardThreshold;
            chainWithParameters->limiterRelease = &fastRelease;
        }
        for (int s = Slot::gorm; s <= Slot::krisp; ++s)
            referenceParameters.value[(size_t) s] = 0.45f;

        subject.prepare (48000.0, 512, c.preparedChannels);
        reference.prepare (48000.0, 512, 2);

        int position = 0;
        float largestReduction = 0.0f;
        for (int length : { 512, 77, 300, 5, 512, 1, 131 })
        {
            juce::AudioBuffer<float> single (1, length), pair (2, length);
            for (int i = 0; i < length; ++i, ++position)
            {
                const float x = 1.4f * std::sin (0.021f * (float) position) + 0.3f * std::sin (0.37f * (float) position);
                single.setSample (0, i, x);
                pair.setSample (0, i, x);
                pair.setSample (1, i, c.referenceSecondEqual ? x : 0.0f);
            }
            subject.processBlock (single, nullptr);
            reference.processBlock (pair, nullptr);
            largestReduction = std::max (largestReduction, reference.limiterReduction.load());

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (single.getSample (0, i), pair.getSample (0, i)) << "at " << position - length + i;
        }
        EXPECT_GT (largestReduction, 0.1f);   // the limiter did work
    }
}
