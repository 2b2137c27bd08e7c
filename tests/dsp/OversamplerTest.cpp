/*
 * Feeds the same signals to the project's oversampler and to JUCE's and compares the results as
 * raw bits. In the main test both go up block by block, the raised samples are compared, altered
 * alike in both, brought down and compared again, with one reset on the way. Filter state carries
 * over between blocks, so the two sides must get the same blocks in the same order. Two further
 * tests cover mono blocks on a stereo instance and the latency seen from outside.
 */
#include "Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

// The chain's oversampler against the framework's, configured as the chain
// used to configure it: every upsampled and every downsampled sample must be
// the same bits, block after block, across a reset.
namespace
{
    using Reference = juce::dsp::Oversampling<float>;
    using InstructionSet = Oversampler::InstructionSet;

    std::unique_ptr<Reference> makeReference (int channels, int preparedSize)
    {
        // The 2 is the number of doubling stages, so the signal runs at four times the host rate.
        // The last two flags ask for the high-quality filters and for a latency made up to whole
        // samples; the latency checks below rely on the second.
        auto reference = std::make_unique<Reference> ((size_t) channels, 2, Reference::filterHalfBandPolyphaseIIR, true, true);
        reference->initProcessing ((size_t) preparedSize);
        reference->reset();
        return reference;
    }

    enum class Signal { music, silence, square, denormal };

    juce::AudioBuffer<float> makeSignal (Signal kind, double rate, int channels, int length)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        juce::Random random (7);

        for (int ch = 0; ch < channels; ++ch)
        {
            float low = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                const double t = i / rate;
                float x = 0.0f;
                switch (kind)
                {
                    case Signal::music:
                        // Tones at both ends of the band, and low-passed noise.
                        low += 0.2f * (random.nextFloat() - 0.5f - low);
                        x = (float) (0.3 * std::sin (2 * juce::MathConstants<double>::pi * (110.0 + 3.0 * ch) * t)
                                     + 0.15 * std::sin (2 * juce::MathConstants<double>::pi * 9000.0 * t))
                            + low + 0.05f * (random.nextFloat() - 0.5f);
                        break;
                    case Signal::silence:
                        break;
                    case Signal::square:
                        x = std::fmod (t * (997.0 + 200.0 * ch), 1.0) < 0.5 ? 1.0f : -1.0f;
                        break;
                    // The factor gives magnitudes up to 2.0e-38, and the smallest normal float is
                    // about 1.18e-38, so more than half of the samples are subnormal.
                    case Signal::denormal:
                        // Subnormal and smallest-normal magnitudes, both signs.
                        x = (random.nextFloat() - 0.5f) * 4.0e-38f;
                        break;
                }
                buffer.setSample (ch, i, x);
            }
        }
        return buffer;
    }

    // Compares bytes and not values: 0.0f and -0.0f count as different, and a NaN matches another
    // NaN with the same bits, where == would say the reverse in both cases.
    bool sameBits (const float* a, const float* b, size_t n)
    {
        return std::memcmp (a, b, n * sizeof (float)) == 0;
    }

    // Block lengths: a fixed size, or (prepared size 0 below) a pattern of
    // shorter blocks under a prepared size of 512.
    struct Blocking
    {
        const char* name;
        int preparedSize;
        std::vector<int> lengths;   // repeated to the end of the signal
    };

    // Cases refer to this table by index, so a new row joins the test matrix by itself. Its name
    // becomes part of a test name and may hold only letters, digits and underscores.
    const Blocking blockings[] = {
        { "Blocks1", 1, { 1 } },
        { "Blocks7", 7, { 7 } },
        { "Blocks64", 64, { 64 } },
        { "Blocks512", 512, { 512 } },
        { "ShorterThanPrepared", 512, { 100, 3, 511, 1, 64, 250, 17 } },
        // The block loops run their filter sections a few samples apart, so
        // a block starts and ends with only some sections at work: lengths
        // around that distance (3 samples up, 4 down) test those steps.
        { "AroundTheSectionLag", 512, { 2, 4, 5, 3, 1, 6, 2, 8 } },
    };

    // Indexed by the value of Signal, so the order must stay that of the enum.
    const char* const signalNames[] = { "Music", "Silence", "Square", "Denormal" };

    using Case = std::tuple<InstructionSet, double, int, int, Signal, bool>;

    class OversamplerMatchesFramework : public ::testing::TestWithParam<Case> {};
}

TEST_P (OversamplerMatchesFramework, BitForBitUpAndDownAcrossAReset)
{
    const auto [set, rate, channels, blockingIndex, kind, flushDenormals] = GetParam();

    if (! Oversampler::isAvailable (set))
        GTEST_SKIP() << "instruction set not available on this processor";

    // Held by pointer because the scope is optional but must last to the end of the test: the
    // flush mode is put back when the object dies, and both oversamplers have to run under the
    // same mode.
    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
    if (flushDenormals)
        noDenormals = std::make_unique<juce::ScopedNoDenormals>();

    const auto& blocking = blockings[blockingIndex];
    auto reference = makeReference (channels, blocking.preparedSize);

    Oversampler oversampler ((size_t) channels);
    oversampler.initProcessing ((size_t) blocking.preparedSize);
    oversampler.reset();
    oversampler.setInstructionSet (set);
    ASSERT_EQ (oversampler.getInstructionSet(), set);
    ASSERT_EQ (oversampler.getLatencyInSamples(), reference->getLatencyInSamples());

    const int length = 3000;
    const int resetAt = 1700;
    const auto input = makeSignal (kind, rate, channels, length);
    auto ours = input, theirs = input;

    size_t pattern = 0;
    bool wasReset = false;

    for (int start = 0; start < length;)
    {
        // The reset falls between blocks, at the first start at or after resetAt: with blocks of
        // 512 the starts are 1536 and then 2048, so it comes at 2048. By then the filters have run
        // for a while, and a state left uncleared can show afterwards.
        if (! wasReset && start >= resetAt)
        {
            reference->reset();
            oversampler.reset();
            wasReset = true;
        }

        // The last block is cut to what is left, so a fixed size can end on a shorter one: 3000
        // samples give five blocks of 512 and one of 440.
        const int n = std::min (blocking.lengths[pattern++ % blocking.lengths.size()], length - start);
        juce::dsp::AudioBlock<float> ourBlock (ours.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) n);
        juce::dsp::AudioBlock<float> theirBlock (theirs.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) n);

        auto ourUp = oversampler.processSamplesUp (ourBlock);
        auto theirUp = reference->processSamplesUp (theirBlock);
        ASSERT_EQ (ourUp.getNumSamples(), theirUp.getNumSamples());

        for (int ch = 0; ch < channels; ++ch)
        {
            ASSERT_TRUE (sameBits (ourUp.getChannelPointer ((size_t) ch), theirUp.getChannelPointer ((size_t) ch),
                                   ourUp.getNumSamples()))
                << "up, channel " << ch << ", block at " << start;

            // Change the oversampled signal, as the stages do, so that the
            // way down sees more than the way up produced.
            for (size_t i = 0; i < ourUp.getNumSamples(); ++i)
            {
                const float y = ourUp.getSample (ch, (int) i);
                // Both sides get the value worked out from ours, so that the two ways down start
                // from identical samples. With y = 0.4 it is -0.64 at i = 0, 0.36 at i = 1 and
                // 0.40 at i = 5.
                const float changed = (i % 3 == 0 ? -1.7f : 0.9f) * y + (i % 5 == 0 ? 0.25f * y * y : 0.0f);
                ourUp.setSample (ch, (int) i, changed);
                theirUp.setSample (ch, (int) i, changed);
            }
        }

        oversampler.processSamplesDown (ourBlock);
        reference->processSamplesDown (theirBlock);

        for (int ch = 0; ch < channels; ++ch)
            ASSERT_TRUE (sameBits (ours.getReadPointer (ch, start), theirs.getReadPointer (ch, start), (size_t) n))
                << "down, channel " << ch << ", block at " << start;

        start += n;
    }
}

namespace
{
    // Builds names such as Plain_44100Hz_Mono_Blocks1_Music. Each parameter has its part in the
    // name, since GoogleTest refuses two cases with the same name.
    std::string caseName (const ::testing::TestParamInfo<Case>& info)
    {
        const auto [set, rate, channels, blocking, kind, flush] = info.param;
        return std::string (set == InstructionSet::avx2 ? "Avx2_" : "Plain_") + std::to_string ((int) rate) + "Hz_"
             + (channels == 1 ? "Mono_" : "Stereo_") + blockings[blocking].name + "_"
             + signalNames[(int) kind] + (flush ? "_FlushDenormals" : "");
    }
}

// All combinations are generated: 2 x 4 x 2 x 6 x 4 x 2 = 768 cases. The range stops before its
// end value, so it gives the indices 0 to 5 of blockings.
INSTANTIATE_TEST_SUITE_P (
    Cases, OversamplerMatchesFramework,
    ::testing::Combine (::testing::Values (InstructionSet::plain, InstructionSet::avx2),
                        ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                        ::testing::Values (1, 2),
                        ::testing::Range (0, (int) std::size (blockings)),
                        ::testing::Values (Signal::music, Signal::silence, Signal::square, Signal::denormal),
                        ::testing::Bool()),
    caseName);

// A mono block on a stereo instance processes channel 0 only, as the
// framework does; channel 1 carries on as if that block had not happened.
TEST (Oversampler, MonoBlockLeavesChannelOneState)
{
    for (auto set : { InstructionSet::plain, InstructionSet::avx2 })
    {
        if (! Oversampler::isAvailable (set))
            continue;

        auto reference = makeReference (2, 64);
        // Sees the stereo blocks only, and so shows what channel 1 should give if the mono blocks
        // between them leave its state alone.
        auto stereoOnly = makeReference (2, 64);
        Oversampler oversampler (2);
        oversampler.initProcessing (64);
        oversampler.setInstructionSet (set);

        const auto input = makeSignal (Signal::music, 48000.0, 2, 64 * 6);
        auto ours = input, theirs = input, skipped = input;

        auto roundTrip = [] (auto& o, juce::AudioBuffer<float>& buffer, size_t channels, int b)
        {
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), channels, (size_t) b * 64, 64);
            o.processSamplesUp (block);
            o.processSamplesDown (block);
        };

        for (int b = 0; b < 6; ++b)
        {
            const bool stereo = b % 2 == 0;
            roundTrip (oversampler, ours, stereo ? 2 : 1, b);
            roundTrip (*reference, theirs, stereo ? 2 : 1, b);
            if (stereo)
                roundTrip (*stereoOnly, skipped, 2, b);
        }

        const char* path = set == InstructionSet::avx2 ? " (AVX2)" : " (plain)";
        EXPECT_TRUE (sameBits (ours.getReadPointer (0), theirs.getReadPointer (0), (size_t) ours.getNumSamples())) << path;

        // Only the even blocks were stereo; in the odd ones channel 1 was not handed over, so
        // there is nothing to compare. Channel 0 took part in all six.
        for (int b = 0; b < 6; b += 2)
            EXPECT_TRUE (sameBits (ours.getReadPointer (1, b * 64), skipped.getReadPointer (1, b * 64), 64))
                << "block " << b << path;
    }
}

// The latency is a whole number of host-rate samples, the same as the
// framework reports, and a low tone comes back delayed by exactly that much.
TEST (Oversampler, WholeSampleLatencyMatchesFrameworkAndDelaysALowTone)
{
    Oversampler oversampler (1);
    const auto reference = makeReference (1, 256);
    EXPECT_EQ (oversampler.getLatencyInSamples(), reference->getLatencyInSamples());
    EXPECT_EQ (oversampler.getLatencyInSamples(), std::round (oversampler.getLatencyInSamples()));
    // The interval is one sample wide and leaves out its upper end, so each fractional part has
    // just one delay in it: 0.3 becomes 1.3, while 0.7 stays 0.7.
    EXPECT_GE (oversampler.getFractionalDelay(), 0.618f);
    EXPECT_LT (oversampler.getFractionalDelay(), 1.618f);

    const int length = 4096;
    const int latency = (int) oversampler.getLatencyInSamples();
    const auto tone = [] (int i) { return 0.5f * (float) std::sin (2 * juce::MathConstants<double>::pi * 200.0 * i / 48000.0); };

    oversampler.initProcessing (256);
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, tone (i));

    for (int start = 0; start < length; start += 256)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 1, (size_t) start, 256);
        oversampler.processSamplesUp (block);
        oversampler.processSamplesDown (block);
    }

    float error = 0.0f;
    // The first 1000 samples are skipped while the filters settle. The tone climbs by up to 0.5 x
    // 2 pi x 200 / 48000 = 0.013 a sample, so a delay wrong by a single sample would exceed the
    // limit about thirteen times over.
    for (int i = 1000; i < length; ++i)
        error = std::max (error, std::abs (buffer.getSample (0, i) - tone (i - latency)));
    EXPECT_LT (error, 1.0e-3f);
}
