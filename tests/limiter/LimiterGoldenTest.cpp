/*
 * Feeds seeded noise through a freshly prepared limiter, block by block and in place, then
 * compares the result with stored numbers. Each table row holds the settings, the noise recipe and
 * the expected results, and one parameterised test runs every row. Parameters go in before
 * prepare, and the meters and envelopes are read once, after the last block. All comparisons are
 * exact, so a tiny rounding difference fails as surely as a wrong gain.
 */
#include "LimiterEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Whole-engine results against values worked out by an independent
// implementation of the same arithmetic (double where the stages work in
// double, single-precision rounding where they store). Any change in the
// order, grouping or precision of the arithmetic shows here.
namespace
{
// One row of the table: what to feed the engine, then what must come out.
struct GoldenCase
{
    std::string name;
    double sampleRate;
    int channels;
    // Pairs of parameter id and value, written in this order. Ids that are not listed keep the
    // engine's defaults, so ReconstructMono runs with ditherOff at 1 without saying so.
    std::vector<std::pair<std::size_t, int>> parameters;
    std::size_t frames;
    // Serves both as the block size handed to prepare and as the number of frames per process
    // call.
    std::size_t block;
    double amplitude;
    std::uint32_t seed;
    // In a stereo row the channel is the index modulo 2: index 257 is channel 1 of frame 128. In a
    // mono row the index is the frame itself.
    std::vector<std::pair<std::size_t, float>> samples; // interleaved index, expected value
    double sum;                                         // of all output samples, in order
    float minGain;
    // The second entry is 0 in the mono rows, since there is no second channel to measure.
    std::array<float, 2> inputPeak;
    std::array<float, 2> outputPeak;
    // Expected to be exactly 0 in the rows that leave reconstruct at 0, and above 0 in the rows
    // that set it to 1.
    double kneeEnvelope;
    double mainEnvelope;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages instead of
// a dump of the bytes.
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

// Hexadecimal literals give each float exactly, with no decimal rounding. The levels can be
// checked by hand in hundredths of a decibel: ceiling -100 gives 10^(-1/20), about 0.89125, which
// is the output peak 0x1.c8520ap-1f of the first row. Its amplitude 3.0 with trim0 at -50 gives at
// most about 2.832, and the expected input peak is 2.8317, so that meter reads after the trim.
const GoldenCase goldenCases[] = {
    GoldenCase { "NormalClipping", 44100.0, 2, { { LimiterParam::threshold, -600 }, { LimiterParam::release, 1 }, { LimiterParam::trim0, -50 }, { LimiterParam::trim1, -150 }, { LimiterParam::ceiling, -100 } }, 3000, 512, 3.0, 2024u, { { 0, -0x1.c8520ap-1f }, { 1, 0x1.c8520ap-1f }, { 257, 0x1.c8520ap-1f }, { 999, 0x1.3acc26p-3f }, { 1500, -0x1.70a4aap-1f }, { 2001, -0x1.e562f4p-3f }, { 2999, -0x1.019322p-5f }, { 3998, -0x1.f0ffaap-2f }, { 4001, -0x1.174ae8p-4f }, { 5999, 0x1.b5dca4p-2f } },
                 -20.04092584081809, 0x1.460208p-3f, { 0x1.6a7392p+1f, 0x1.431404p+1f }, { 0x1.c8520ap-1f, 0x1.c8520ap-1f }, 0.0, 1.6379837440153782 },
    GoldenCase { "NormalBelowCeiling", 48000.0, 2, { { LimiterParam::threshold, -1200 }, { LimiterParam::release, 2 }, { LimiterParam::trim0, -30 }, { LimiterParam::trim1, -70 }, { LimiterParam::ceiling, -600 } }, 3000, 256, 1.5, 31u, { { 0, -0x1.009b9cp-1f }, { 1, -0x1.009b9cp-1f }, { 257, -0x1.009b9cp-1f }, { 999, -0x1.7452aep-2f }, { 1500, 0x1.764608p-2f }, { 2001, -0x1.56eb8ap-3f }, { 2999, -0x1.283412p-3f }, { 3998, 0x1.fe034cp-12f }, { 4001, 0x1.36677cp-3f }, { 5999, -0x1.6eece6p-4f } },
                 -8.700184654037002, 0x1.47fa78p-4f, { 0x1.72efd4p+0f, 0x1.621376p+0f }, { 0x1.009b9cp-1f, 0x1.009b9cp-1f }, 0.0, 0.829275144696623 },
    GoldenCase { "NormalDitherMono", 96000.0, 1, { { LimiterParam::threshold, -250 }, { LimiterParam::release, 5 }, { LimiterParam::ceiling, -20 }, { LimiterParam::ditherOff, 0 } }, 3000, 1000, 1.2, 8u, { { 0, -0x1.a1ac42p-1f }, { 7, 0x1.f4562ep-1f }, { 1000, 0x1.28802cp-2f }, { 2999, 0x1.f4569cp-1f } },
                 -3.8361372427025344, 0x1.3ff5d6p-1f, { 0x1.3331dep+0f, 0.0f }, { 0x1.f45874p-1f, 0.0f }, 0.0, 0.3617729235904795 },
    GoldenCase { "ReconstructDither", 48000.0, 2, { { LimiterParam::threshold, -300 }, { LimiterParam::release, 1 }, { LimiterParam::ceiling, -50 }, { LimiterParam::reconstruct, 1 }, { LimiterParam::ditherOff, 0 } }, 3000, 500, 3.0, 77u, { { 0, 0x1.46de8cp-16f }, { 1, 0x1.4b9ff0p-16f }, { 257, -0x1.bbfbc8p-2f }, { 999, -0x1.e35aa0p-1f }, { 1500, -0x1.53f612p-4f }, { 2001, 0x1.e35aaep-1f }, { 2999, 0x1.347a32p-4f }, { 3998, 0x1.bdd2aep-2f }, { 4001, -0x1.5cae9cp-4f }, { 5999, 0x1.115c48p-1f } },
                 46.58489281205766, 0x1.d626a8p-4f, { 0x1.7fdd86p+1f, 0x1.7fce06p+1f }, { 0x1.e35b7ep-1f, 0x1.e35b6cp-1f }, 1.9309162807064382, 0.6876988848864858 },
    GoldenCase { "ReconstructMono", 44100.0, 1, { { LimiterParam::threshold, -1000 }, { LimiterParam::release, 3 }, { LimiterParam::reconstruct, 1 } }, 3000, 300, 1.0, 5u, { { 0, -0x1.36018ap-15f }, { 100, -0x1.000000p+0f }, { 999, -0x1.6b3b4ap-9f }, { 1500, 0x1.9e6062p-4f }, { 2999, 0x1.a4be1ep-3f } },
                 -28.34896432066671, 0x1.37fe40p-4f, { 0x1.ffeee8p-1f, 0.0f }, { 0x1.000000p+0f, 0.0f }, 0.48072787683286633, 0.2572366454761993 },
    GoldenCase { "ReconstructSoftKnee", 44100.0, 2, { { LimiterParam::threshold, -1500 }, { LimiterParam::release, 1 }, { LimiterParam::trim1, -600 }, { LimiterParam::ceiling, -300 }, { LimiterParam::reconstruct, 1 } }, 3000, 512, 0.6, 99u, { { 0, -0x1.933574p-16f }, { 1, -0x1.b12facp-17f }, { 257, 0x1.8aae22p-7f }, { 999, -0x1.819ff6p-5f }, { 1500, -0x1.3848d4p-4f }, { 2001, 0x1.8e8c66p-12f }, { 2999, -0x1.b24e48p-6f }, { 3998, -0x1.55c10ep-5f }, { 4001, -0x1.b62a88p-6f }, { 5999, 0x1.34c7b4p-7f } },
                 -6.684924060075446, 0x1.f63b60p-6f, { 0x1.3328c6p-1f, 0x1.33db1cp-2f }, { 0x1.6a77dep-1f, 0x1.6a77dep-1f }, 0.3261820623692139, 0.08744762865113212 },
};
} // namespace

class LimiterGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(LimiterGolden, MatchesTheReferenceBitForBit)
{
    const GoldenCase& c = GetParam();
    LimiterEngine engine;
    for (const auto& [id, value] : c.parameters)
        engine.setParameter(id, value);
    engine.prepare(c.sampleRate, c.channels, c.block);

    const std::size_t k = static_cast<std::size_t>(c.channels);
    std::vector<float> signal = limitertest::noise(c.frames * k, c.amplitude, c.seed);
    // The last block takes whatever is left: 3000 frames in blocks of 512 make five full blocks
    // and one of 440. The offset is in samples, hence the factor k.
    for (std::size_t start = 0; start < c.frames; start += c.block)
        engine.process(signal.data() + start * k, std::min(c.block, c.frames - start));

    for (const auto& [index, value] : c.samples)
        EXPECT_EQ(signal[index], value) << "sample " << index;
    // Added up in double and in stream order, because another order could round differently and
    // miss the exact match.
    double sum = 0.0;
    for (float v : signal)
        sum += v;
    EXPECT_EQ(sum, c.sum);
    EXPECT_EQ(engine.minGain(), c.minGain);
    EXPECT_EQ(engine.inputPeak(), c.inputPeak);
    EXPECT_EQ(engine.outputPeak(), c.outputPeak);
    EXPECT_EQ(engine.kneeEnvelope(), c.kneeEnvelope);
    EXPECT_EQ(engine.mainEnvelope(), c.mainEnvelope);
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LimiterGolden, ::testing::ValuesIn(goldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });
