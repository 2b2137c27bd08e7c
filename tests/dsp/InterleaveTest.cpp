#include "Interleave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The vectorised interleave and copy-back of the limiter stage, checked bit
// for bit against one sample at a time: one and two channels, a missing
// second channel, lengths around the vector width (the loops' tails), and
// inputs with NaN, infinities, signed zeros and denormals over a destination
// that still holds an earlier block.

namespace
{
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    std::vector<float> awkwardSamples (int length, unsigned seed)
    {
        const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::infinity(), -0.0f, 0.0f,
                                   std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max() };
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> level (-2.0f, 2.0f);
        std::vector<float> samples ((size_t) length);
        for (int s = 0; s < length; ++s)
            samples[(size_t) s] = random() % 5 == 0 ? specials[random() % std::size (specials)] : level (random);
        return samples;
    }

    struct Layout
    {
        const char* name;
        int frameChannels;
        bool secondGiven;
    };

    void PrintTo (const Layout& layout, std::ostream* os)   { *os << layout.name; }

    class Interleave : public ::testing::TestWithParam<Layout> {};
}

TEST_P (Interleave, MatchesTheSampleBySampleCopiesBitForBit)
{
    const auto layout = GetParam();
    const int channels = layout.frameChannels;

    for (int length : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 77, 512 })
    {
        SCOPED_TRACE (length);
        const auto left = awkwardSamples (length, 1u + (unsigned) length);
        const auto right = awkwardSamples (length, 1000u + (unsigned) length);
        const float* second = layout.secondGiven ? right.data() : nullptr;

        // Forwards: a stale block in the destination must not show through.
        std::vector<float> frames ((size_t) (channels * length + 1), 0.75f);
        dsp::interleaveFinite (left.data(), second, frames.data(), channels, length);

        for (int s = 0; s < length; ++s)
        {
            ASSERT_EQ (bitsOf (frames[(size_t) (s * channels)]), bitsOf (dsp::finiteOrZero (left[(size_t) s]))) << s;
            if (channels == 2)
            {
                const float expected = second != nullptr ? dsp::finiteOrZero (right[(size_t) s]) : 0.0f;
                ASSERT_EQ (bitsOf (frames[(size_t) (2 * s + 1)]), bitsOf (expected)) << s;
            }
        }
        EXPECT_EQ (frames.back(), 0.75f);   // nothing written past the block

        // Back: every sample as it stands in the frames, NaN payloads included.
        const auto source = awkwardSamples (channels * length, 5000u + (unsigned) length);
        std::vector<float> outLeft ((size_t) length + 1, 0.75f), outRight ((size_t) length + 1, 0.75f);
        dsp::deinterleave (source.data(), outLeft.data(), layout.secondGiven ? outRight.data() : nullptr, channels, length);

        for (int s = 0; s < length; ++s)
        {
            ASSERT_EQ (bitsOf (outLeft[(size_t) s]), bitsOf (source[(size_t) (s * channels)])) << s;
            if (channels == 2 && layout.secondGiven)
                ASSERT_EQ (bitsOf (outRight[(size_t) s]), bitsOf (source[(size_t) (2 * s + 1)])) << s;
            else
                ASSERT_EQ (outRight[(size_t) s], 0.75f) << s;   // a channel not given is not written
        }
        EXPECT_EQ (outLeft.back(), 0.75f);
        EXPECT_EQ (outRight.back(), 0.75f);
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, Interleave,
                          ::testing::Values (Layout { "Mono", 1, false }, Layout { "Stereo", 2, true },
                                             Layout { "SecondChannelMissing", 2, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
