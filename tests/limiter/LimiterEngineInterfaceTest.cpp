/*
 * Checks the engine's contract rather than its sound: what prepare and process accept, what they
 * refuse, and which state a call changes. The refusal tests copy an engine, make the call and
 * compare the whole engine with the copy, so that even a changed meter shows up. Parameters
 * outlive prepare, while envelopes, meters and resampler histories start anew there; reset and
 * resetMeters clear less. A parameter write leaves the coefficients stale until prepare, reset or
 * the next block with at least one frame.
 */
#include "LimiterEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using limitertest::expectRefusal;
using limitertest::Refusal;
using limitertest::refusal;

namespace
{
const Refusal rateRefusal = refusal<std::invalid_argument>("supported reconstruction rates: 8000..384000 Hz");

// An engine that has run audio in every mode, so that envelopes, meters,
// resampler histories and dither state all hold non-trivial values.
LimiterEngine usedEngine(std::size_t maxFrames = 64)
{
    LimiterEngine engine;
    engine.prepare(44100.0, 2, maxFrames);
    // The release is at its minimum, so one short block lifts the envelopes well away from zero.
    engine.setParameter(LimiterParam::release, 1);
    std::vector<float> block = limitertest::noise(2 * maxFrames, 1.8);
    engine.process(block.data(), maxFrames);
    // The second block turns the resamplers and the dither on; without it their state would still
    // be at its start values and a lost or cleared history would go unnoticed.
    engine.setParameter(LimiterParam::reconstruct, 1);
    engine.setParameter(LimiterParam::ditherOff, 0);
    block = limitertest::noise(2 * maxFrames, 1.8, 99u);
    engine.process(block.data(), maxFrames);
    return engine;
}
} // namespace

TEST(LimiterEngine, ConstructedStateIsUnprepared)
{
    const LimiterEngine engine;
    EXPECT_FALSE(engine.isPrepared());
    // Rate and channel count already read as 44100 Hz and 1; isPrepared and the capacity of 0 tell
    // that no block can be processed yet.
    EXPECT_EQ(engine.sampleRate(), 44100.0);
    EXPECT_EQ(engine.channels(), 1u);
    EXPECT_EQ(engine.maxFrames(), 0u);
    EXPECT_TRUE(engine.coefficientsStale());
    EXPECT_EQ(engine.minGain(), 1.0f);
    EXPECT_EQ(engine.inputPeak()[0], 0.0f);
    EXPECT_EQ(engine.outputPeak()[1], 0.0f);
    EXPECT_EQ(engine.kneeEnvelope(), 0.0);
    EXPECT_EQ(engine.mainEnvelope(), 0.0);
}

TEST(LimiterEngine, ProcessBeforePrepareIsRefusedEvenForNoFrames)
{
    LimiterEngine engine;
    const LimiterEngine before = engine;
    float sample = 0.25f;
    // The check for prepare comes first: zero frames, and even a null pointer with zero frames,
    // are accepted once prepared but still throw here.
    for (std::size_t frames : { std::size_t { 0 }, std::size_t { 1 } })
        expectRefusal([&] { engine.process(&sample, frames); },
                      refusal<std::logic_error>("prepare must be called"));
    expectRefusal([&] { engine.process(nullptr, 0); }, refusal<std::logic_error>("prepare must be called"));
    EXPECT_EQ(sample, 0.25f);
    EXPECT_TRUE(engine == before);
}

struct PrepareCase
{
    double sampleRate;
    int channels;
    std::size_t maxFrames;
    Refusal expected;
};

inline void PrintTo(const PrepareCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.channels << " channels, " << c.maxFrames << " frames";
}

class LimiterEnginePrepareRefusal : public ::testing::TestWithParam<PrepareCase>
{
};

// Both starting points matter: a fresh engine must stay unprepared, and a used one must keep its
// rate, buffers and histories. So prepare has to check all its arguments before it changes
// anything.
TEST_P(LimiterEnginePrepareRefusal, ThrowsAndLeavesAFreshOrAUsedEngineAsItWas)
{
    const PrepareCase& c = GetParam();
    for (LimiterEngine engine : { LimiterEngine(), usedEngine() })
    {
        const LimiterEngine before = engine;
        expectRefusal([&] { engine.prepare(c.sampleRate, c.channels, c.maxFrames); }, c.expected);
        EXPECT_TRUE(engine == before);
    }
}

// The bad values include the nearest integers past the accepted limits: 0 and 3 channels, 0 and
// 1048577 frames (the limit is 2^20 = 1048576), 7999 and 384001 Hz.
INSTANTIATE_TEST_SUITE_P(
    Table, LimiterEnginePrepareRefusal,
    ::testing::Values(PrepareCase { 44100.0, 3, 512, refusal<std::invalid_argument>("channels") },
                      PrepareCase { 44100.0, 0, 512, refusal<std::invalid_argument>("channels") },
                      PrepareCase { 44100.0, -1, 512, refusal<std::invalid_argument>("channels") },
                      PrepareCase { 44100.0, 2, 0, refusal<std::invalid_argument>("maximum frames") },
                      PrepareCase { 44100.0, 2, 1048577, refusal<std::invalid_argument>("maximum frames") },
                      PrepareCase { 7999.0, 2, 512, rateRefusal },
                      PrepareCase { 384001.0, 2, 512, rateRefusal },
                      PrepareCase { std::numeric_limits<double>::quiet_NaN(), 2, 512, rateRefusal },
                      PrepareCase { std::numeric_limits<double>::infinity(), 2, 512, rateRefusal },
                      // The checks run in the order channels, frames, rate.
                      PrepareCase { 7999.0, 3, 0, refusal<std::invalid_argument>("channels") },
                      PrepareCase { 7999.0, 2, 0, refusal<std::invalid_argument>("maximum frames") }));

TEST(LimiterEngine, PrepareAcceptsTheLimitsOfItsRanges)
{
    LimiterEngine engine;
    engine.prepare(384000.0, 1, 1048576);
    EXPECT_TRUE(engine.isPrepared());
    EXPECT_EQ(engine.maxFrames(), 1048576u);
    EXPECT_EQ(engine.channels(), 1u);

    // Preparing again at the opposite limits also shows that a smaller setup replaces the larger
    // one before it.
    engine.prepare(8000.0, 2, 1);
    EXPECT_EQ(engine.sampleRate(), 8000.0);
    EXPECT_EQ(engine.channels(), 2u);
    float frame[2] = { 0.5f, -0.5f };
    engine.process(frame, 1);
    EXPECT_EQ(engine.inputPeak()[1], 0.5f);
}

TEST(LimiterEngine, PrepareStoresTheRateInSinglePrecision)
{
    LimiterEngine engine;
    // Floats near 44100 are 1/256 apart, so an offset of 0.000001 vanishes and the engine reports
    // exactly 44100.
    const double rate = 44100.000001;
    engine.prepare(rate, 2, 16);
    EXPECT_EQ(engine.sampleRate(), static_cast<double>(static_cast<float>(rate)));
    EXPECT_EQ(engine.sampleRate(), 44100.0);
}

TEST(LimiterEngine, PrepareReplacesAllStateButTheParameters)
{
    LimiterEngine engine = usedEngine();
    ASSERT_GT(engine.mainEnvelope(), 0.0);
    engine.prepare(44100.0, 2, 64);

    // The fresh engine gets the parameters that usedEngine leaves behind and is prepared the same
    // way; whatever prepare failed to clear would make the two unequal.
    LimiterEngine fresh;
    fresh.setParameter(LimiterParam::release, 1);
    fresh.setParameter(LimiterParam::reconstruct, 1);
    fresh.setParameter(LimiterParam::ditherOff, 0);
    fresh.prepare(44100.0, 2, 64);
    EXPECT_TRUE(engine == fresh);
    EXPECT_FALSE(engine.coefficientsStale());
    EXPECT_EQ(engine.minGain(), 1.0f);
}

struct ProcessCase
{
    // Also becomes the test's name suffix through the generator below, so it must be unique and
    // hold only letters, digits and underscores.
    std::string name;
    std::size_t frames;       // passed to process
    // SIZE_MAX means that nothing is replaced, since it lies past the end of the block.
    std::size_t badIndex;     // sample replaced by badValue (if below frames x channels)
    float badValue;
    bool nullSamples;
    Refusal expected;
};

inline void PrintTo(const ProcessCase& c, std::ostream* os)
{
    *os << c.name;
}

class LimiterEngineProcessRefusal : public ::testing::TestWithParam<ProcessCase>
{
};

// A refused process leaves samples, meters, envelopes, resamplers, dither and
// buffers exactly as they were.
TEST_P(LimiterEngineProcessRefusal, LeavesSamplesAndStateUnchanged)
{
    const ProcessCase& c = GetParam();
    LimiterEngine engine = usedEngine(64);
    const LimiterEngine before = engine;

    // The block has 65 frames, one more than the capacity, so that the pointer covers what is
    // asked for even in the cases that pass 65.
    std::vector<float> block = limitertest::noise(2 * 65, 1.5, 7u);
    if (c.badIndex < block.size())
        block[c.badIndex] = c.badValue;
    const std::vector<float> original = block;

    expectRefusal([&] { engine.process(c.nullSamples ? nullptr : block.data(), c.frames); }, c.expected);
    EXPECT_TRUE(engine == before);
    // Bytes are compared because a NaN put into the block would not equal itself.
    EXPECT_EQ(0, std::memcmp(block.data(), original.data(), block.size() * sizeof(float)));
}

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
const Refusal finiteRefusal = refusal<std::invalid_argument>("finite audio required");
const Refusal capacityRefusal = refusal<std::length_error>("audio block exceeds prepared capacity");
} // namespace

// In stereo, 64 frames are samples 0..127, so 127 is the last one passed in; for 3 frames it is 5.
// A bad last sample must stop the call before the first one is overwritten, which takes a full
// scan ahead of the processing.
INSTANTIATE_TEST_SUITE_P(
    Table, LimiterEngineProcessRefusal,
    ::testing::Values(ProcessCase { "InfinityFirst", 64, 0, infinity, false, finiteRefusal },
                      ProcessCase { "InfinityLastChannel1", 64, 127, infinity, false, finiteRefusal },
                      ProcessCase { "NegativeInfinityMiddle", 64, 63, -infinity, false, finiteRefusal },
                      ProcessCase { "NaN", 64, 40, notANumber, false, finiteRefusal },
                      ProcessCase { "NaNInShortBlock", 3, 5, notANumber, false, finiteRefusal },
                      ProcessCase { "NullAudio", 64, SIZE_MAX, 0.0f, true,
                                    refusal<std::invalid_argument>("null audio") },
                      ProcessCase { "OneFrameTooMany", 65, SIZE_MAX, 0.0f, false, capacityRefusal },
                      // Capacity is checked before the samples are read.
                      ProcessCase { "TooManyAndInfinite", 65, 0, infinity, false, capacityRefusal }),
    [](const ::testing::TestParamInfo<ProcessCase>& info) { return info.param.name; });

TEST(LimiterEngine, HugeFiniteInputGivesFiniteOutputInEveryMode)
{
    for (const int reconstruct : { 0, 1 })
        for (const int threshold : { 0, -3000 })
        {
            LimiterEngine engine;
            engine.prepare(48000.0, 2, 64);
            engine.setParameter(LimiterParam::reconstruct, reconstruct);
            // At threshold -3000 the makeup is 30 dB, a factor of 31.6, so the largest float,
            // about 3.4e38, no longer fits a float once that factor is applied. An infinity on the
            // way would become NaN on meeting one of the opposite sign or a factor of zero.
            engine.setParameter(LimiterParam::threshold, threshold);

            // The levels fall on one and the same engine, so whatever the huge blocks leave in
            // detectors and histories must also give finite output at level 1.
            for (const float level : { std::numeric_limits<float>::max(), 3.0e38f, 1.0e20f, 1.0f })
            {
                std::vector<float> block(2 * 64);
                for (std::size_t i = 0; i < block.size(); ++i)
                    block[i] = (i % 3 == 0 ? -level : level);   // alternating signs, unequal runs

                engine.process(block.data(), 64);

                for (const float sample : block)
                    ASSERT_TRUE(std::isfinite(sample))
                        << "reconstruct " << reconstruct << ", threshold " << threshold << ", level " << level;
            }
        }
}

TEST(LimiterEngine, SampleBeyondTheBlockIsNotChecked)
{
    LimiterEngine engine;
    engine.prepare(44100.0, 2, 8);
    // The buffer holds 8 frames but only 4 are passed: samples 0..7 are checked, and the infinity
    // at index 8 is neither refused nor touched.
    std::vector<float> block(2 * 8, 0.1f);
    block[2 * 4] = infinity; // first sample of frame 4
    EXPECT_NO_THROW(engine.process(block.data(), 4));
    EXPECT_EQ(block[2 * 4], infinity);
}

TEST(LimiterEngine, ZeroFramesReturnsAtOnceLeavingMetersUntouched)
{
    LimiterEngine engine = usedEngine();
    engine.setParameter(LimiterParam::threshold, -300); // a pending recomputation
    const LimiterEngine before = engine;
    engine.process(nullptr, 0);
    float sample = infinity;
    engine.process(&sample, 0);
    // The engine is still stale here: returning at once includes leaving the recomputation to the
    // next block that has frames.
    EXPECT_TRUE(engine == before);
}

TEST(LimiterEngine, BlockOfExactlyTheCapacityIsAccepted)
{
    LimiterEngine engine;
    engine.prepare(48000.0, 2, 100);
    for (int reconstruct : { 0, 1 })
    {
        engine.setParameter(LimiterParam::reconstruct, reconstruct);
        // Dither runs together with reconstruction and is off without it, so two rounds exercise
        // both features.
        engine.setParameter(LimiterParam::ditherOff, 1 - reconstruct);
        std::vector<float> block = limitertest::noise(200, 0.9);
        EXPECT_NO_THROW(engine.process(block.data(), 100));
    }
}

TEST(LimiterEngine, ResetMetersClearsOnlyTheMeters)
{
    LimiterEngine engine = usedEngine();
    ASSERT_LT(engine.minGain(), 1.0f);
    ASSERT_GT(engine.outputPeak()[0], 0.0f);
    const double envelope = engine.mainEnvelope();

    engine.resetMeters();
    EXPECT_EQ(engine.minGain(), 1.0f);
    for (std::size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ(engine.inputPeak()[c], 0.0f);
        EXPECT_EQ(engine.outputPeak()[c], 0.0f);
    }
    // The envelope is audio state, not a meter; clearing it here would make the gain jump whenever
    // a caller restarts its peak display.
    EXPECT_EQ(engine.mainEnvelope(), envelope);
}

TEST(LimiterEngine, MetersAccumulateAcrossBlocks)
{
    LimiterEngine engine;
    engine.prepare(44100.0, 2, 4);
    engine.setParameter(LimiterParam::threshold, 0);
    // Threshold 0 means no makeup, and the detector rises too slowly to reach the knee point, so
    // only the clip acts: 1.5 on the left leaves as 1.0, and the lowest gain is 1 / 1.5 = 0.667.
    // The quiet block that follows must not move any of these values.
    float loud[8] = { 0.2f, -0.3f, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    engine.process(loud, 4);
    float quiet[8] = { 0.1f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    engine.process(quiet, 4);
    EXPECT_EQ(engine.inputPeak()[0], 1.5f);
    EXPECT_EQ(engine.inputPeak()[1], 0.3f);
    EXPECT_EQ(engine.outputPeak()[0], 1.0f);
    EXPECT_EQ(engine.outputPeak()[1], 0.3f);
    EXPECT_EQ(engine.minGain(), static_cast<float>(1.0 / 1.5));
}

TEST(LimiterEngine, InputPeakIsMeasuredAfterTheTrim)
{
    LimiterEngine engine;
    engine.prepare(44100.0, 2, 1);
    engine.setParameter(LimiterParam::trim0, -600);
    engine.setParameter(LimiterParam::trim1, -2000);
    float frame[2] = { 1.0f, -2.0f };
    engine.process(frame, 1);
    // Trim 0 is a factor of 10^-0.3 = 0.501 and trim 1 of 10^-1 = 0.1, so -2.0 is metered by its
    // magnitude as 0.2.
    EXPECT_EQ(engine.inputPeak()[0], static_cast<float>(std::pow(10.0, -600 * 0.0005)));
    EXPECT_EQ(engine.inputPeak()[1], static_cast<float>(2.0 * std::pow(10.0, -2000 * 0.0005)));
}

TEST(LimiterEngine, ResetRestartsDetectorsAndMetersButKeepsResamplerHistory)
{
    LimiterEngine engine = usedEngine(64);
    ASSERT_GT(engine.kneeEnvelope(), 0.0);
    ASSERT_GT(engine.mainEnvelope(), 0.0);

    engine.reset();
    EXPECT_EQ(engine.kneeEnvelope(), 0.0);
    EXPECT_EQ(engine.mainEnvelope(), 0.0);
    EXPECT_EQ(engine.minGain(), 1.0f);
    EXPECT_EQ(engine.outputPeak()[0], 0.0f);

    // The resamplers still hold the previous block, so silence in gives its tail out;
    // after a fresh prepare the same silence would give (dithered) near-silence only.
    engine.setParameter(LimiterParam::ditherOff, 1);
    std::vector<float> silence(2 * 64, 0.0f);
    engine.process(silence.data(), 64);
    EXPECT_GT(limitertest::largestMagnitude(silence), 0.01f);
}

TEST(LimiterEngine, ResetBeforePrepareComputesCoefficientsForTheDefaultRate)
{
    LimiterEngine engine;
    engine.reset();
    EXPECT_FALSE(engine.coefficientsStale());
    // About 35600 samples is the main time constant for release 100 at 44100 Hz; reset has
    // computed it although no rate was ever given.
    EXPECT_NEAR(1.0 / engine.coefficients().mainRise, 35600.0, 100.0);
    EXPECT_FALSE(engine.isPrepared());
}

TEST(LimiterEngine, UncheckedEntryProcessesExactlyAsProcessDoes)
{
    // The audio path's entry skips the checks, nothing else: in every mode,
    // for full and short blocks, samples and the whole state come out the same.
    for (int mode = 0; mode < 4; ++mode)
    {
        LimiterEngine checked = usedEngine(128);
        checked.setParameter(LimiterParam::reconstruct, mode & 1);
        checked.setParameter(LimiterParam::ditherOff, (mode >> 1) & 1);
        // Copied before the threshold is written, so that the write itself also goes once through
        // each entry.
        LimiterEngine unchecked = checked;
        unchecked.setParameterValue(LimiterParam::threshold, -450);
        checked.setParameter(LimiterParam::threshold, -450);
        ASSERT_EQ(unchecked.parameterValue(LimiterParam::threshold), -450);

        // Each length continues from the state that the one before it left, so a difference in
        // carried state would show in the next block too.
        for (std::size_t frames : { std::size_t { 128 }, std::size_t { 7 }, std::size_t { 0 } })
        {
            std::vector<float> a = limitertest::noise(2 * 128, 2.5, 5u + static_cast<unsigned>(frames));
            std::vector<float> b = a;
            checked.process(a.data(), frames);
            unchecked.processChecked(b.data(), frames);
            EXPECT_EQ(a, b) << "mode " << mode << ", " << frames << " frames";
            EXPECT_TRUE(checked == unchecked) << "mode " << mode << ", " << frames << " frames";
        }
    }
}

TEST(LimiterEngine, UncheckedParameterWritesClampLikeTheCheckedOnes)
{
    LimiterEngine engine;
    // Values out of range are pulled to the nearest limit instead of being refused: -5000 to
    // -3000, 0 to 1 and 12 to 11.
    engine.setParameterValue(LimiterParam::threshold, -5000);
    engine.setParameterValue(LimiterParam::release, 0);
    engine.setParameterValue(LimiterParam::spareMode, 12);
    EXPECT_EQ(engine.getParameter(LimiterParam::threshold), -3000);
    EXPECT_EQ(engine.getParameter(LimiterParam::release), 1);
    EXPECT_EQ(engine.getParameter(LimiterParam::spareMode), 11);
    EXPECT_TRUE(engine.coefficientsStale());
}
