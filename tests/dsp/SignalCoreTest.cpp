#include "Oversampler.h"
#include "SignalChain.h"
#include "SignalCore.h"
#include "VectorPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <vector>

// The signal core works through runs of frames stage by stage; here it is
// checked bit for bit against the plain frame-by-frame reading: per frame,
// advance the seven ramps, compute the gains and the stages' per-frame values,
// then run each channel through input gain, the active stages in slot order
// and output gain.

namespace
{
    void referenceFrames (SignalCore& core, std::vector<std::vector<float>>& channels)
    {
        const int numChannels = (int) channels.size();
        const int numFrames = (int) channels[0].size();
        const KrispStage::Coefficients krispCoefficients { core.coefficients.punchFast, core.coefficients.punchSlow,
                                                           core.coefficients.punchLevel };

        for (int i = 0; i < numFrames; ++i)
        {
            float v[Slot::count];
            for (int s = 0; s < Slot::count; ++s)
                v[s] = core.slotRamps[(size_t) s].getNextValue();

            const float inGain = dsp::decibelsToGain (v[Slot::inputGain]);
            const float punch = v[Slot::krisp];
            const float punchE = dsp::clamp01 ((punch - 0.4f) / 0.35f);
            const float outGain = dsp::decibelsToGain (v[Slot::outputGain] - 2.7f * punch + 1.55f * punchE);

            for (int k = 0; k < numChannels; ++k)
            {
                auto& state = core.channelState[(size_t) k];
                const float d = inGain * channels[(size_t) k][(size_t) i];
                float y = d;
                if (v[Slot::gorm] > 0.0f)
                    y = GormStage::process (GormStage::frame (v[Slot::gorm]), y, state.weightLow, core.coefficients.weightLow, core.weightBand[(size_t) k]);
                if (v[Slot::mireth] > 0.0f)
                    y = MirethStage::process (MirethStage::frame (v[Slot::mireth]), y, state.igniteLow, core.coefficients.igniteLow);
                if (v[Slot::vessa] > 0.0f)
                    y = VessaStage::process (VessaStage::frame (v[Slot::vessa]), y);
                if (v[Slot::lumo] > 0.0f)
                    y = LumoStage::process (LumoStage::frame (v[Slot::lumo]), y, core.airHigh[(size_t) k], core.airPresence[(size_t) k]);
                if (v[Slot::krisp] > 0.0f)
                    y = KrispStage::process (KrispStage::frame (punch), y, d, state, krispCoefficients);
                channels[(size_t) k][(size_t) i] = y * outGain;
            }
        }
    }

    struct Scenario
    {
        const char* name;
        int channels;
        float start[Slot::count];     // values at preparation
        float target[Slot::count];    // targets set before the run (ramps move)
        float later[Slot::count];     // targets set halfway

        // The frame counts of the calls that cover each half, repeated to its
        // end (none: 37 and 1463 frames, then one call of 1500).
        std::vector<int> calls {};
    };

    void PrintTo (const Scenario& value, std::ostream* os)   { *os << value.name; }

    const Scenario scenarios[] = {
        { "AllSectionsRampingStereo", 2, { 0, 0, 0, 0, 0, 0, 0 }, { -3, 0.7f, 0.9f, 0.5f, 0.8f, 0.95f, 2 }, { 1, 0.2f, 0.3f, 1, 0.1f, 0.45f, -4 } },
        { "SteadyStereo", 2, { 2, 0.4f, 0.6f, 0.3f, 0.5f, 0.6f, -1 }, { 2, 0.4f, 0.6f, 0.3f, 0.5f, 0.6f, -1 }, { 2, 0.4f, 0.6f, 0.3f, 0.5f, 0.6f, -1 } },
        { "SwitchingOffMidway", 2, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 0, 0, 0.5f, 0, 0.5f, 0, 0 } },
        { "MirethAloneMono", 1, { 0, 0, 0.3f, 0, 0, 0, 0 }, { 0, 0, 1, 0, 0, 0, 0 }, { 0, 0, 0.5f, 0, 0, 0, 0 } },
        // Steady amounts take the pipelined path; these leave stages out so that
        // the remaining ones (and Vessa without a stage before it) move up.
        { "SteadyVessaLumoKrispStereo", 2, { -2, 0, 0, 0.7f, 0.4f, 0.8f, 1 }, { -2, 0, 0, 0.7f, 0.4f, 0.8f, 1 }, { -2, 0, 0, 0.7f, 0.4f, 0.8f, 1 } },
        { "SteadyGormVessaKrispMono", 1, { 3, 0.9f, 0, 0.2f, 0, 0.3f, 0 }, { 3, 0.9f, 0, 0.2f, 0, 0.3f, 0 }, { 3, 0.9f, 0, 0.2f, 0, 0.3f, 0 } },
        { "SteadyThenLumoAloneStereo", 2, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 0, 0, 0, 0, 0.9f, 0, 0 } },
        { "SilenceGainMono", 1, { -120, 0, 0, 0, 0, 0.2f, 0 }, { -120, 0, 0, 0, 0, 0.2f, 0 }, { -90, 0, 0, 0, 0, 0.2f, 0 } },
        // Calls of other lengths: the pipelined path starts and ends with each
        // call, takes only its whole runs and leaves the rest to single runs,
        // and a ramp set halfway starts within a run of the earlier grid. A
        // pipeline begun or ended a step off, or a run skipped or taken twice,
        // shows against the frame-by-frame reading.
        { "SteadyOddCallsStereo", 2, { 1, 0.8f, 0.4f, 0.6f, 0.3f, 0.7f, -2 }, { 1, 0.8f, 0.4f, 0.6f, 0.3f, 0.7f, -2 },
          { 1, 0.8f, 0.4f, 0.6f, 0.3f, 0.7f, -2 }, { 129, 63, 191, 1, 64, 65, 255 } },
        { "SteadyCallsShorterThanARunMono", 1, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 },
          { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 1, 17, 63, 5, 32 } },
        { "GormAloneRunSizedCallsStereo", 2, { 0, 0.6f, 0, 0, 0, 0, 0 }, { 0, 0.6f, 0, 0, 0, 0, 0 }, { 0, 0.3f, 0, 0, 0, 0, 0 },
          { 64, 128, 640, 64, 100 } },
        // Gorm, Mireth or Lumo alone, steady, with input and output gains:
        // the shaping of each run goes in the next run's recursion loop.
        { "SteadyGormAloneMonoWithGains", 1, { 5, 0.8f, 0, 0, 0, 0, -3 }, { 5, 0.8f, 0, 0, 0, 0, -3 }, { 5, 0.8f, 0, 0, 0, 0, -3 },
          { 129, 63, 191, 1, 64, 65, 255 } },
        { "SteadyMirethAloneStereoWithGains", 2, { 3, 0, 0.8f, 0, 0, 0, -2 }, { 3, 0, 0.8f, 0, 0, 0, -2 }, { 3, 0, 0.8f, 0, 0, 0, -2 } },
        { "SteadyLumoAloneStereoWithGains", 2, { -4, 0, 0, 0, 0.7f, 0, 2 }, { -4, 0, 0, 0, 0.7f, 0, 2 }, { -4, 0, 0, 0, 0.7f, 0, 2 } },
        { "LumoAloneOddCallsMono", 1, { 0, 0, 0, 0, 0.6f, 0, 0 }, { 0, 0, 0, 0, 0.6f, 0, 0 }, { 0, 0, 0, 0, 0.9f, 0, 0 },
          { 333, 65, 2, 700 } },
        { "RampStartingWithinARunStereo", 2, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 }, { 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0 },
          { -3, 0.1f, 0.9f, 0.2f, 0.8f, 0.3f, 2 }, { 70, 1430, 90, 200, 515 } },
        // Krisp as the only section has a path of its own; the input gains put
        // the levels across all of its ramps (rising through them while the
        // ramps move), the amounts across its knee and sustain (0.35: no
        // knee; 1: no sustain term).
        { "SteadyKrispAloneStereo", 2, { 4, 0, 0, 0, 0, 0.6f, -1 }, { 4, 0, 0, 0, 0, 0.6f, -1 }, { 4, 0, 0, 0, 0, 0.6f, -1 } },
        { "SteadyKrispAloneMono", 1, { 0, 0, 0, 0, 0, 0.35f, 0 }, { 0, 0, 0, 0, 0, 0.35f, 0 }, { 0, 0, 0, 0, 0, 0.35f, 0 } },
        { "KrispAloneRampingStereo", 2, { -8, 0, 0, 0, 0, 0.3f, 0 }, { -8, 0, 0, 0, 0, 0.3f, 0 }, { 6, 0, 0, 0, 0, 0.6f, 2 } },
        { "KrispAloneFullPunchStereo", 2, { -3, 0, 0, 0, 0, 1, 0 }, { -3, 0, 0, 0, 0, 1, 0 }, { -3, 0, 0, 0, 0, 1, 0 } },
        { "KrispAloneOddCallsStereo", 2, { 4, 0, 0, 0, 0, 0.6f, -1 }, { 4, 0, 0, 0, 0, 0.6f, -1 }, { 4, 0, 0, 0, 0, 0.6f, -1 },
          { 129, 63, 191, 1, 64, 65, 255 } },
    };

    class SignalCoreScenario : public ::testing::TestWithParam<Scenario> {};
}

TEST_P (SignalCoreScenario, MatchesTheFrameByFrameReadingBitForBit)
{
    const auto& scenario = GetParam();
    SignalCore core, reference;

    for (auto* c : { &core, &reference })
    {
        c->prepare (11025.0);   // short ramps: 1102 frames
        for (int s = 0; s < Slot::count; ++s)
        {
            c->slotRamps[(size_t) s].setCurrentAndTargetValue (scenario.start[s]);
            c->slotRamps[(size_t) s].setTargetValue (scenario.target[s]);
        }
    }

    juce::Random random (11);
    const int length = 3000;
    std::vector<std::vector<float>> input ((size_t) scenario.channels, std::vector<float> ((size_t) length));
    for (auto& channel : input)
        for (int i = 0; i < length; ++i)
            channel[(size_t) i] = (i % 700 < 20 ? 0.9f : 0.3f) * (random.nextFloat() * 2.0f - 1.0f);

    auto expected = input;
    auto actual = input;

    auto runCore = [&] (int from, int count)
    {
        float* pointers[2] = { actual[0].data() + from, actual[(size_t) (scenario.channels - 1)].data() + from };
        core.process (pointers, scenario.channels, count);
    };

    // Odd-sized calls so that runs start anywhere relative to the ramps.
    std::vector<std::vector<float>> firstHalf, secondHalf;
    for (auto& channel : expected)
    {
        firstHalf.emplace_back (channel.begin(), channel.begin() + 1500);
        secondHalf.emplace_back (channel.begin() + 1500, channel.end());
    }

    auto runHalf = [&] (int from, std::vector<int> calls)
    {
        size_t next = 0;
        for (int start = from; start < from + 1500;)
        {
            const int count = std::min (calls[next++ % calls.size()], from + 1500 - start);
            runCore (start, count);
            start += count;
        }
    };

    runHalf (0, scenario.calls.empty() ? std::vector<int> { 37, 1463 } : scenario.calls);
    referenceFrames (reference, firstHalf);

    for (auto* c : { &core, &reference })
        for (int s = 0; s < Slot::count; ++s)
            c->slotRamps[(size_t) s].setTargetValue (scenario.later[s]);

    runHalf (1500, scenario.calls.empty() ? std::vector<int> { 1500 } : scenario.calls);
    referenceFrames (reference, secondHalf);

    for (int k = 0; k < scenario.channels; ++k)
    {
        std::copy (secondHalf[(size_t) k].begin(), secondHalf[(size_t) k].end(),
                   std::copy (firstHalf[(size_t) k].begin(), firstHalf[(size_t) k].end(), expected[(size_t) k].begin()));
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (std::memcmp (&actual[(size_t) k][(size_t) i], &expected[(size_t) k][(size_t) i], sizeof (float)), 0)
                << "channel " << k << " frame " << i << ": " << actual[(size_t) k][(size_t) i] << " vs " << expected[(size_t) k][(size_t) i];

        EXPECT_EQ (std::memcmp (&core.channelState[(size_t) k], &reference.channelState[(size_t) k], sizeof (ChannelState)), 0);
        EXPECT_EQ (std::memcmp (&core.weightBand[(size_t) k], &reference.weightBand[(size_t) k], sizeof (Biquad)), 0);
        EXPECT_EQ (std::memcmp (&core.airHigh[(size_t) k], &reference.airHigh[(size_t) k], sizeof (Biquad)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Scenarios, SignalCoreScenario, ::testing::ValuesIn (scenarios),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Biquad, ComputesWhatTheFrameworksFilterComputes)
{
    const auto design = juce::dsp::IIR::Coefficients<float>::makeBandPass (176400.0, 410.0f, 1.35f);
    juce::dsp::IIR::Filter<float> framework (design);
    Biquad biquad;
    biquad.setCoefficients (*design);

    juce::Random random (5);
    for (int i = 0; i < 5000; ++i)
    {
        const float x = random.nextFloat() * 2.0f - 1.0f;
        const float a = framework.processSample (x);
        const float b = biquad.process (x);
        ASSERT_EQ (std::memcmp (&a, &b, sizeof (float)), 0) << i;
    }
}

TEST (Biquad, ZeroMiddleStepGivesTheSameBitsForBandPassDesigns)
{
    // Gorm's recursion takes its band-pass through the regrouped step; it has
    // to give process()'s bits for every finite input, zeros of either sign
    // and flushed tails included, and NaN wherever process() does.
    struct Design { double rate; float frequency, q; };
    const Design designs[] = { { 4 * 44100.0, 410.0f, 1.35f }, { 4 * 48000.0, 410.0f, 1.35f }, { 4 * 96000.0, 410.0f, 1.35f },
                               { 4 * 192000.0, 410.0f, 1.35f }, { 4 * 48000.0, 3300.0f, 0.85f }, { 4 * 22050.0, 3300.0f, 0.85f } };

    const juce::ScopedNoDenormals noDenormals;
    auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    for (const auto& d : designs)
    {
        const auto design = juce::dsp::IIR::Coefficients<float>::makeBandPass (d.rate, d.frequency, d.q);
        ASSERT_EQ (design->getRawCoefficients()[1], 0.0f);
        Biquad general, regrouped;
        general.setCoefficients (*design);
        regrouped.setCoefficients (*design);

        juce::Random random (11);
        auto input = [&random] (int i) -> float
        {
            const int stretch = (i / 3000) % 4;
            const float sign = random.nextBool() ? 1.0f : -1.0f;
            switch (stretch)
            {
                case 0:  return random.nextFloat() * 2.0f - 1.0f;
                case 1:  return sign * 0.0f;                                          // silence, long enough to flush the state
                case 2:  return random.nextInt (3) == 0 ? sign * 0.0f : sign * std::ldexp (random.nextFloat(), -random.nextInt (140));
                default: return sign * std::ldexp (random.nextFloat(), random.nextInt (200) - 100);
            }
        };

        for (int i = 0; i < 24000; ++i)
        {
            const float x = input (i);
            const float a = general.process (x);
            const float b = regrouped.processZeroMiddle (x);
            ASSERT_TRUE (sameBits (a, b) && sameBits (general.s0, regrouped.s0) && sameBits (general.s1, regrouped.s1))
                << d.frequency << " Hz at " << d.rate << ", sample " << i << ": " << a << " vs " << b;
        }

        for (const float bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
        {
            Biquad g = general, r = regrouped;
            for (int i = 0; i < 8; ++i)
            {
                const float x = i == 2 ? bad : 0.25f;
                const float a = g.process (x);
                const float b = r.processZeroMiddle (x);
                EXPECT_EQ (std::isnan (a), std::isnan (b)) << i;
                EXPECT_EQ (std::isnan (g.s0), std::isnan (r.s0)) << i;
                EXPECT_EQ (std::isnan (g.s1), std::isnan (r.s1)) << i;
                if (! std::isnan (a))
                    EXPECT_TRUE (sameBits (a, b)) << i;
            }
        }
    }
}

TEST (SignalCoreTarget, FollowsTheProcessorAndTheSwitch)
{
    // VELMAR_SIGNAL_CORE=plain forces the plain x86-64 versions of the core
    // and the oversampler, so that CI runs them against the golden renderings
    // on a machine with AVX2 too.
    SignalCore core;
    Oversampler oversampler (2);
    const char* forced = std::getenv ("VELMAR_SIGNAL_CORE");
    const bool plainForced = forced != nullptr && std::strcmp (forced, "plain") == 0;
    EXPECT_EQ (core.getTarget(), SignalCore::selectedTarget());

    EXPECT_EQ (oversampler.getInstructionSet() == Oversampler::InstructionSet::avx2,
               core.getTarget() == SignalCore::Target::avx2);

    // The full edition's limiter engine and true-peak detector follow the
    // same choice.
    SignalChain chain { true };
    chain.prepare (48000.0, 256, 2);
    EXPECT_EQ (chain.truePeak.instructionSet() == TruePeakLimiter::InstructionSet::avx2,
               core.getTarget() == SignalCore::Target::avx2);
    EXPECT_EQ (chain.limiter.instructionSet() == LimiterEngine::InstructionSet::avx2,
               core.getTarget() == SignalCore::Target::avx2);

    if (plainForced)
        EXPECT_EQ (core.getTarget(), SignalCore::Target::plain);
#if VELMAR_AVX2_PATHS
    else
        EXPECT_EQ (core.getTarget() == SignalCore::Target::avx2, (bool) __builtin_cpu_supports ("avx2"));
#else
    EXPECT_EQ (core.getTarget(), SignalCore::Target::plain);
#endif
}
