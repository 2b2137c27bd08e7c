/*
 * Runs audio through whole engines and checks level, gain and timing: the trims, the resamplers
 * and knee stage used when reconstructing, the main stage, the makeup, the clip at the ceiling and
 * the dither. Expected values are worked out from the parameters or the engine's own coefficients,
 * and where the gain must be exactly 1 the samples are compared bit for bit. Parameters are set
 * before prepare, so the coefficients can be read before the first block. Signals are interleaved
 * and processed in place, in blocks no longer than the prepared capacity.
 */
#include "LimiterEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using limitertest::largestMagnitude;

namespace
{
struct Setting
{
    std::size_t id;
    int value;
};

LimiterEngine preparedEngine(double rate, int channels, std::size_t maxFrames, std::initializer_list<Setting> settings)
{
    LimiterEngine engine;
    for (const Setting& s : settings)
        engine.setParameter(s.id, s.value);
    engine.prepare(rate, channels, maxFrames);
    return engine;
}

// Processes a whole interleaved signal in blocks of at most `block` frames.
void processInBlocks(LimiterEngine& engine, std::vector<float>& signal, std::size_t block)
{
    const std::size_t k = engine.channels();
    const std::size_t frames = signal.size() / k;
    // The last block takes what is left: 44100 frames in blocks of 512 are 86 full ones and one of
    // 68. A block size of 0 would never advance, and samples that do not fill a whole frame at the
    // end are left out.
    for (std::size_t start = 0; start < frames; start += block)
        engine.process(signal.data() + start * k, std::min(block, frames - start));
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Comparing bytes also tells 0.0 from -0.0, which == on the floats would call equal.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Rounded to float just as the engine's ceilingGain is, so outputs can be compared with it for
// equality.
const float ceilingMinus6 = static_cast<float>(std::pow(10.0, -0.3));
} // namespace

TEST(LimiterGainStages, SilenceStaysSilenceInEveryModeWithoutDither)
{
    for (int channels : { 1, 2 })
        for (int reconstruct : { 0, 1 })
        {
            LimiterEngine engine = preparedEngine(44100.0, channels, 256, { { LimiterParam::reconstruct, reconstruct } });
            std::vector<float> block(256 * static_cast<std::size_t>(channels), 0.0f);
            processInBlocks(engine, block, 256);
            processInBlocks(engine, block, 100);
            EXPECT_EQ(largestMagnitude(block), 0.0f) << channels << " " << reconstruct;
            EXPECT_EQ(engine.minGain(), 1.0f);
            EXPECT_EQ(engine.inputPeak()[0], 0.0f);
            EXPECT_EQ(engine.outputPeak()[0], 0.0f);
        }
}

TEST(LimiterGainStages, UnityThresholdAndCeilingPassHalfScaleSineUnchanged)
{
    for (int channels : { 1, 2 })
    {
        LimiterEngine engine =
            preparedEngine(44100.0, channels, 512, { { LimiterParam::threshold, 0 }, { LimiterParam::release, 1 } });
        // The knee point is 1.0 and the makeup 0 dB. The detector of a sine at 0.5 stays below
        // that point, so the gain is exactly 1 and must give back every bit of the input.
        ASSERT_EQ(engine.coefficients().makeupHalf, 1.0);
        const std::vector<float> input =
            limitertest::sine(44100, static_cast<std::size_t>(channels), 997.0, 44100.0, { 0.5, -0.5 });
        std::vector<float> output = input;
        processInBlocks(engine, output, 512);
        EXPECT_TRUE(sameBits(output, input)) << channels;
        EXPECT_EQ(engine.minGain(), 1.0f);
        EXPECT_LE(engine.mainEnvelope(), 1.0);
        EXPECT_NEAR(engine.outputPeak()[0], 0.5f, 1e-4f);
    }
}

TEST(LimiterGainStages, LoneOverSampleIsClippedAtTheCeiling)
{
    LimiterEngine engine = preparedEngine(44100.0, 1, 64, { { LimiterParam::threshold, 0 } });
    std::vector<float> block(64, 0.0f);
    block[10] = 2.0f;
    engine.process(block.data(), 64);

    for (std::size_t i = 0; i < block.size(); ++i)
        EXPECT_EQ(block[i], i == 10 ? 1.0f : 0.0f) << i;
    // Nothing but the clip acts, so the lowest gain is the ceiling over the sample, 1 / 2.
    EXPECT_EQ(engine.minGain(), 0.5f);
    EXPECT_EQ(engine.inputPeak()[0], 2.0f);
    EXPECT_EQ(engine.outputPeak()[0], 1.0f);
    // The detector rose only by 2 x mainRise, far below the knee point, so no gain was applied.
    EXPECT_LT(engine.mainEnvelope(), 2.0 * engine.coefficients().mainRise);
}

TEST(LimiterGainStages, NegativeOverIsClippedWithItsSignAndTraced)
{
    // The makeup is -6 dB in two halves of 0.708 each, so -3.0 becomes -1.504 and is clipped to
    // -0.501. The lowest gain is 0.501 / 1.504 = 0.333; the makeup itself does not count towards
    // it.
    LimiterEngine engine = preparedEngine(44100.0, 2, 2, { { LimiterParam::threshold, 0 }, { LimiterParam::ceiling, -600 } });
    float block[4] = { -3.0f, 0.25f, 0.0f, 0.0f };
    engine.process(block, 2);
    EXPECT_EQ(block[0], -ceilingMinus6);

    // The clip's share of the gain is ceiling / |sample after both makeup halves|.
    const double makeup = engine.coefficients().makeupHalf;
    // Rounded to float after the first half and again after the second, in the same steps as the
    // engine. Multiplying by both halves in double would round only once and could differ in the
    // last bit.
    const float afterStage = static_cast<float>(1.0 * -3.0 * makeup);
    const float afterMakeup = static_cast<float>(static_cast<double>(afterStage) * makeup);
    EXPECT_EQ(engine.minGain(), static_cast<float>(static_cast<double>(ceilingMinus6) / std::fabs(afterMakeup)));
    EXPECT_EQ(block[1], static_cast<float>(static_cast<float>(0.25 * makeup) * makeup));
}

struct CeilingCase
{
    int threshold;
    int release;
    int reconstruct;
};

inline void PrintTo(const CeilingCase& c, std::ostream* os)
{
    *os << "threshold " << c.threshold << " release " << c.release << " reconstruct " << c.reconstruct;
}

class LimiterGainStagesCeiling : public ::testing::TestWithParam<CeilingCase>
{
};

TEST_P(LimiterGainStagesCeiling, NothingLeavesAboveMinus6dB)
{
    const CeilingCase& c = GetParam();
    LimiterEngine engine = preparedEngine(48000.0, 2, 480,
                                          { { LimiterParam::ceiling, -600 },
                                            { LimiterParam::threshold, c.threshold },
                                            { LimiterParam::release, c.release },
                                            { LimiterParam::reconstruct, c.reconstruct } });
    std::vector<float> signal = limitertest::noise(2 * 48000, 4.0);
    processInBlocks(engine, signal, 480);
    EXPECT_LE(largestMagnitude(signal), ceilingMinus6);
    // Equality shows that the signal really reached the clip; without that the bound above would
    // prove little.
    EXPECT_EQ(engine.outputPeak()[0], ceilingMinus6);
    EXPECT_LT(engine.minGain(), 0.5f);
}

// With the ceiling at -600, thresholds from 0 to -3000 give a makeup between -6 and 24 dB. At
// release 100000 the detector hardly rises, which leaves the work to the clip.
INSTANTIATE_TEST_SUITE_P(Settings, LimiterGainStagesCeiling,
                         ::testing::Values(CeilingCase { 0, 100, 0 }, CeilingCase { -200, 1, 0 },
                                           CeilingCase { -1500, 1, 0 }, CeilingCase { -3000, 100000, 0 },
                                           CeilingCase { -200, 1, 1 }, CeilingCase { -3000, 1, 1 },
                                           CeilingCase { 0, 100, 1 }));

TEST(LimiterGainStages, QuietSignalGetsTheFullMakeup)
{
    // Far below the knee point both stages pass the signal; only the makeup, (c - t) / 100 dB, acts.
    struct Case
    {
        int threshold, ceiling;
    };
    // At threshold -3000 the knee point is at -60 dB, or 0.001, below the sine's peak of 0.01. The
    // gain still stays 1 because the detector rises slowly: with a time constant of 35600 samples,
    // 4410 samples of mean level 0.0064 lift it to 0.0008 at most. A longer signal or a shorter
    // release would bring the main stage into play.
    for (const Case c : { Case { -1200, -600 }, Case { -200, 0 }, Case { -3000, -3000 }, Case { 0, -600 } })
    {
        LimiterEngine engine = preparedEngine(44100.0, 2, 441, { { LimiterParam::threshold, c.threshold },
                                                                 { LimiterParam::ceiling, c.ceiling } });
        const std::vector<float> input = limitertest::sine(4410, 2, 440.0, 44100.0, { 0.01, 0.005 });
        std::vector<float> output = input;
        processInBlocks(engine, output, 441);
        // Dividing by 2000 turns hundredths of a decibel into a power of ten: -1200 and -600 give
        // 10^0.3 = 1.995.
        const double gain = std::pow(10.0, (c.ceiling - c.threshold) / 2000.0);
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR(output[i], input[i] * gain, 1e-6 * gain) << c.threshold << " " << c.ceiling << " @" << i;
        EXPECT_EQ(engine.minGain(), 1.0f);
    }
}

TEST(LimiterGainStages, SteadyLevelSettlesNearTheKneePointPlusMakeup)
{
    // Defaults with the fastest rise: a steady level e well above the knee point leaves the
    // main stage at gainScale x e^0.02 (about -4 dB) and the engine about 2 dB higher.
    for (double level : { 0.9, 1.0, 2.0, 8.0 })
    {
        LimiterEngine engine = preparedEngine(44100.0, 1, 4410, { { LimiterParam::release, 1 } });
        // Two seconds are 66 time constants of 1336 samples, so the last sample has settled.
        std::vector<float> signal(44100 * 2, static_cast<float>(level));
        processInBlocks(engine, signal, 4410);
        const LimiterCoefficients& k = engine.coefficients();
        // Level 1 leaves at -3.92 dB plus 2 dB of makeup, which is the -1.92 below. Level 8 is 18
        // dB louder but comes out only 0.36 dB higher.
        const double expected = k.gainScale * std::pow(level, 0.02) * k.makeupHalf * k.makeupHalf;
        EXPECT_NEAR(signal.back(), expected, 1e-5) << level;
        EXPECT_NEAR(20.0 * std::log10(signal.back()), -1.92 + 20.0 * 0.02 * std::log10(level), 0.01);
        EXPECT_NEAR(engine.mainEnvelope(), level, 1e-6);
        // The settled gain is also the lowest of the run. At level 8 the first samples are clipped
        // with a gain of 1 / (8 x 1.259) = 0.099, still above the settled 0.083.
        EXPECT_NEAR(engine.minGain(), k.gainScale * std::pow(level, -0.98), 1e-4);
    }
}

TEST(LimiterGainStages, DetectionIsLinkedAcrossChannels)
{
    // The loud channel sets the gain; the quiet one is turned down by the same factor.
    LimiterEngine engine = preparedEngine(44100.0, 2, 4410, { { LimiterParam::release, 1 }, { LimiterParam::threshold, -400 } });
    std::vector<float> signal(2 * 44100);
    for (std::size_t i = 0; i < 44100; ++i)
    {
        signal[2 * i] = 0.9f;
        signal[2 * i + 1] = -0.1f;
    }
    processInBlocks(engine, signal, 4410);
    // Only the last frame is read. By then the left channel has settled near 0.64, under the
    // ceiling; a clip acting on it alone would spoil the ratio between the channels.
    const float left = signal[signal.size() - 2];
    const float right = signal.back();
    EXPECT_NEAR(right / left, -0.1 / 0.9, 1e-6);
    EXPECT_LT(left, 0.9f * 1.585f * 0.8f); // clearly reduced from the plain makeup
    EXPECT_LT(engine.minGain(), 0.6f);
}

TEST(LimiterGainStages, TrimsApplyBeforeDetectionAndCarryIntoTheOutput)
{
    LimiterEngine engine = preparedEngine(44100.0, 2, 64, { { LimiterParam::threshold, 0 },
                                                           { LimiterParam::trim0, -600 },
                                                           { LimiterParam::trim1, -2000 } });
    std::vector<float> block = limitertest::sine(64, 2, 1000.0, 44100.0, { 0.8, 0.8 });
    const std::vector<float> input = block;
    // Threshold 0 leaves gain and makeup at exactly 1, so an output sample is the trimmed input
    // rounded once to float: peaks of 0.8 become about 0.40 on the left and 0.08 on the right.
    engine.process(block.data(), 64);
    for (std::size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(block[2 * i], static_cast<float>(input[2 * i] * engine.coefficients().trimGain[0])) << i;
        EXPECT_EQ(block[2 * i + 1], static_cast<float>(input[2 * i + 1] * engine.coefficients().trimGain[1])) << i;
    }
}

TEST(LimiterGainStages, ParameterWriteKeepsBothDetectors)
{
    // A host automating the threshold or the release changes the curve; the
    // detectors carry on from where they are (only reset() and prepare()
    // restart them).
    struct Case
    {
        std::size_t id;
        int value;
    };
    // Each call replays the same signal on a new engine, so two results differ only through what
    // is done to them afterwards. Reconstruction is on because the knee detector stays at 0
    // without it.
    auto loudThenQuiet = []() {
        LimiterEngine engine = preparedEngine(44100.0, 2, 512, { { LimiterParam::release, 1 }, { LimiterParam::reconstruct, 1 } });
        std::vector<float> block = limitertest::noise(2 * 512, 2.0);
        engine.process(block.data(), 512);
        // Silence flushes the resampler histories; the detectors only decay meanwhile.
        std::fill(block.begin(), block.end(), 0.0f);
        engine.process(block.data(), 256);
        return engine;
    };

    LimiterEngine untouched = loudThenQuiet();
    float silence[2] = { 0.0f, 0.0f };
    // One silent frame makes the detectors fall by one step. That step depends on neither
    // threshold nor release, so the envelopes must match exactly after a write that changes only
    // the curve or the rise.
    untouched.process(silence, 1);
    ASSERT_GT(untouched.kneeEnvelope(), 0.0);
    ASSERT_GT(untouched.mainEnvelope(), 0.0);

    // A new threshold, the same threshold written again, a new release, a spare parameter.
    for (const Case c : { Case { LimiterParam::threshold, -900 }, Case { LimiterParam::threshold, -200 },
                          Case { LimiterParam::release, 400 }, Case { LimiterParam::spareLevel, -100 } })
    {
        LimiterEngine engine = loudThenQuiet();
        engine.setParameter(c.id, c.value);
        float quiet[2] = { 0.0f, 0.0f };
        // This block picks up the write and recomputes the coefficients, which is the moment at
        // which the detectors could be disturbed.
        engine.process(quiet, 1);
        EXPECT_FALSE(engine.coefficientsStale()) << c.id;
        EXPECT_EQ(engine.kneeEnvelope(), untouched.kneeEnvelope()) << c.id;
        EXPECT_EQ(engine.mainEnvelope(), untouched.mainEnvelope()) << c.id;
    }
}

TEST(LimiterGainStages, WithoutAWriteTheDetectorsCarryOver)
{
    LimiterEngine engine = preparedEngine(44100.0, 1, 512, { { LimiterParam::release, 1 } });
    std::vector<float> loud(512, 1.5f);
    engine.process(loud.data(), 512);
    const double before = engine.mainEnvelope();
    ASSERT_GT(before, 0.0);
    (void)engine.getParameter(LimiterParam::threshold);
    engine.resetMeters();
    float silent = 0.0f;
    engine.process(&silent, 1);
    // Exactly one fall step: neither reading a parameter nor clearing the meters may act like a
    // restart.
    EXPECT_EQ(engine.mainEnvelope(), before * LimiterCoefficients::fallFactor);
}

TEST(LimiterGainStages, MonoUsesOnlyChannelZero)
{
    const std::size_t frames = 256;
    // In mono, trim1 at -3000 would cut the level to 0.032 if it were used.
    LimiterEngine mono = preparedEngine(44100.0, 1, frames, { { LimiterParam::release, 1 }, { LimiterParam::trim1, -3000 } });
    LimiterEngine stereo = preparedEngine(44100.0, 2, frames, { { LimiterParam::release, 1 } });

    const std::vector<float> signal = limitertest::noise(frames, 2.5);
    std::vector<float> monoBlock(2 * frames, 0.75f); // the second half must stay untouched
    std::copy(signal.begin(), signal.end(), monoBlock.begin());
    std::vector<float> stereoBlock(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        stereoBlock[2 * i] = stereoBlock[2 * i + 1] = signal[i];

    // Blocks are processed in place, so a later round takes in the output of the round before it
    // while the detectors carry on.
    for (int round = 0; round < 4; ++round)
    {
        mono.process(monoBlock.data(), frames);
        stereo.process(stereoBlock.data(), frames);
    }
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Identical channels in stereo give the mono result: trim1 plays no part in mono.
        ASSERT_EQ(monoBlock[i], stereoBlock[2 * i]) << i;
        ASSERT_EQ(monoBlock[frames + i], 0.75f) << i;
    }
    EXPECT_EQ(mono.minGain(), stereo.minGain());
    EXPECT_EQ(mono.inputPeak()[1], 0.0f);
    EXPECT_EQ(mono.outputPeak()[1], 0.0f);
    EXPECT_GT(mono.outputPeak()[0], 0.0f);
}

struct ModeCase
{
    int channels;
    int reconstruct;
    int ditherOff;
};

inline void PrintTo(const ModeCase& m, std::ostream* os)
{
    *os << m.channels << " channels, reconstruct " << m.reconstruct << ", ditherOff " << m.ditherOff;
}

class LimiterGainStagesBlocking : public ::testing::TestWithParam<ModeCase>
{
};

// Detectors, resampler histories and dither run on from block to block, so the
// result does not depend on how the stream is cut, down to single frames.
TEST_P(LimiterGainStagesBlocking, OutputDoesNotDependOnBlockSize)
{
    const ModeCase& m = GetParam();
    const std::size_t k = static_cast<std::size_t>(m.channels);
    const std::vector<float> input = limitertest::noise(3000 * k, 2.0, 4242u);

    std::vector<float> reference;
    LimiterEngine first;
    // The whole signal in one block comes first and becomes the reference. The other sizes cut it
    // into single frames, into 428 blocks of 7 with 4 frames left over, and into 5 blocks of 512
    // with 440 left over.
    for (std::size_t block : { std::size_t { 3000 }, std::size_t { 1 }, std::size_t { 7 }, std::size_t { 512 } })
    {
        LimiterEngine engine = preparedEngine(48000.0, m.channels, 3000, { { LimiterParam::release, 1 },
                                                                            { LimiterParam::reconstruct, m.reconstruct },
                                                                            { LimiterParam::ditherOff, m.ditherOff } });
        std::vector<float> output = input;
        processInBlocks(engine, output, block);
        if (reference.empty())
        {
            reference = output;
            first = engine;
            continue;
        }
        EXPECT_TRUE(sameBits(output, reference)) << "block " << block;
        EXPECT_EQ(engine.minGain(), first.minGain());
        EXPECT_EQ(engine.outputPeak(), first.outputPeak());
        EXPECT_EQ(engine.mainEnvelope(), first.mainEnvelope());
        EXPECT_EQ(engine.kneeEnvelope(), first.kneeEnvelope());
    }
}

// The four combinations of reconstruction and dither appear once each, two in stereo and two in
// mono.
INSTANTIATE_TEST_SUITE_P(Modes, LimiterGainStagesBlocking,
                         ::testing::Values(ModeCase { 2, 0, 1 }, ModeCase { 2, 1, 0 }, ModeCase { 1, 1, 1 },
                                           ModeCase { 1, 0, 0 }));

TEST(LimiterReconstruction, LowLevelSignalComesOut58SamplesLaterAt44100)
{
    LimiterEngine engine = preparedEngine(44100.0, 2, 1024, { { LimiterParam::threshold, 0 }, { LimiterParam::reconstruct, 1 } });
    std::vector<float> block(2 * 1024, 0.0f);
    block[2 * 100] = 0.5f;      // impulse on the left
    block[2 * 300 + 1] = -0.5f; // and later on the right
    engine.process(block.data(), 1024);

    const std::vector<float> left = limitertest::channel(block, 2, 0);
    const std::vector<float> right = limitertest::channel(block, 2, 1);
    // Magnitudes are compared, so the negative impulse is found too; of equal peaks the first one
    // wins.
    const auto peakAt = [](const std::vector<float>& v) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (std::fabs(v[i]) > std::fabs(v[at]))
                at = i;
        return at;
    };
    // 100 + 58 = 158 and, on the right, 300 + 58 = 358. Different positions per channel would
    // expose histories that are swapped or mixed.
    EXPECT_EQ(peakAt(left), 158u);
    EXPECT_EQ(peakAt(right), 358u);
    EXPECT_GT(left[158], 0.45f);
    EXPECT_LT(right[358], -0.45f);
    EXPECT_EQ(engine.minGain(), 1.0f); // far below both knees: no reduction
    // The knee detector has moved, so its stage did run although it reduced nothing.
    EXPECT_EQ(engine.kneeEnvelope() > 0.0, true);
}

TEST(LimiterReconstruction, SineKeepsItsShapeThroughTheResamplers)
{
    LimiterEngine engine = preparedEngine(44100.0, 1, 4410, { { LimiterParam::threshold, 0 }, { LimiterParam::reconstruct, 1 } });
    const std::vector<float> input = limitertest::sine(44100, 1, 1000.0, 44100.0, { 0.3 });
    std::vector<float> output = input;
    processInBlocks(engine, output, 4410);
    // 58 samples late, scaled by the passband gain of the two filters.
    const double gain = limitertest::toneAmplitude(std::vector<float>(output.begin() + 1000, output.end()), 1000.0, 44100.0) / 0.3;
    EXPECT_NEAR(gain, 1.0, 0.01);
    // The comparison starts at 1000, past the filters' start-up, which also keeps i - 58 from
    // going below 0. A delay wrong by one sample would show as an error of 2 pi x 1000 / 44100 =
    // 0.14 of the amplitude, far beyond the 0.003 allowed.
    double worst = 0.0;
    for (std::size_t i = 1000; i < input.size(); ++i)
        worst = std::max(worst, std::fabs(output[i] - gain * input[i - 58]));
    EXPECT_LT(worst, 0.3 * 0.003);
}

TEST(LimiterReconstruction, KneeStageOnlyRunsWhenReconstructing)
{
    for (int reconstruct : { 0, 1 })
    {
        LimiterEngine engine = preparedEngine(44100.0, 2, 4410, { { LimiterParam::release, 1 }, { LimiterParam::reconstruct, reconstruct } });
        std::vector<float> signal = limitertest::sine(44100, 2, 300.0, 44100.0, { 1.5, 1.2 });
        processInBlocks(engine, signal, 4410);
        // Without reconstruction the knee detector is not fed, so its envelope stays at the 0 that
        // prepare gave it.
        EXPECT_EQ(engine.kneeEnvelope() > 0.0, reconstruct == 1);
        EXPECT_LE(largestMagnitude(signal), 1.0f);
        EXPECT_LT(engine.minGain(), 0.7f);
    }
}

TEST(LimiterDitherMode, SilenceGetsTheSameSmallNoiseOnBothChannels)
{
    LimiterEngine a = preparedEngine(44100.0, 2, 512, { { LimiterParam::ditherOff, 0 } });
    LimiterEngine b = preparedEngine(44100.0, 2, 512, { { LimiterParam::ditherOff, 0 } });
    std::vector<float> blockA(2 * 512, 0.0f);
    std::vector<float> blockB(2 * 512, 0.0f);
    a.process(blockA.data(), 512);
    b.process(blockB.data(), 512);

    EXPECT_TRUE(sameBits(blockA, blockB)) << "two engines at one rate dither alike";
    EXPECT_LE(largestMagnitude(blockA), std::ldexp(1.0f, -16));
    EXPECT_GT(largestMagnitude(blockA), 0.0f);
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_EQ(blockA[2 * i], blockA[2 * i + 1]) << i;
    // The input is silent, so a peak taken before the dither would be 0.
    EXPECT_EQ(a.outputPeak()[0], largestMagnitude(blockA)); // measured after the dither
    EXPECT_EQ(a.minGain(), 1.0f);

    // Preparing again restarts the same sequence.
    a.prepare(44100.0, 2, 512);
    std::vector<float> again(2 * 512, 0.0f);
    a.process(again.data(), 512);
    EXPECT_TRUE(sameBits(again, blockA));
}

TEST(LimiterDitherMode, FullScaleStaysWithinFullScale)
{
    LimiterEngine engine = preparedEngine(44100.0, 2, 4096, { { LimiterParam::ditherOff, 0 }, { LimiterParam::threshold, 0 } });
    std::vector<float> block(2 * 4096);
    // Both channels alternate between 1 and -1 from frame to frame. The detector does not pass the
    // knee point at 1.0, so no gain reduction makes room for the dither.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = (i / 2) % 2 == 0 ? 1.0f : -1.0f;
    engine.process(block.data(), 4096);
    EXPECT_LE(largestMagnitude(block), 1.0f);
    // In float, 1 + 1e-7 is the next value after 1, about 1.00000012, so being less than that
    // means at most 1.0.
    EXPECT_LT(engine.outputPeak()[0], 1.0f + 1e-7f);
}
