/*
 * Checks a dither that draws from a seeded generator, shapes the draws with a filter that cuts
 * around 3 kHz, and adds the result to a slightly scaled-down signal. Preparing sets the rate and
 * the largest block and restarts the sequence; applying then uses one draw per frame, shared by
 * the channels. Generator and filter state run on between calls, so tests that expect equal noise
 * prepare again or use a second instance. Exact reference values pin down the arithmetic, while
 * the statistical and spectral tests check the character of the noise.
 */
#include "ShapedDither.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using limitertest::expectRefusal;
using limitertest::refusal;

namespace
{
ShapedDither prepared(double rate, std::size_t maxFrames)
{
    ShapedDither d;
    d.prepare(rate, maxFrames);
    return d;
}

// The dither alone: what it adds to a silent mono block.
std::vector<float> noiseOf(ShapedDither& d, std::size_t frames)
{
    // Scaling leaves silence at zero, so what remains in the block is the noise. The frame count
    // must fit the prepared capacity, or apply throws.
    std::vector<float> block(frames, 0.0f);
    d.apply(block.data(), frames, 1);
    return block;
}

// Mean power around `frequency` (the 7 nearest DFT bins), Hann-windowed segments of 4096 samples.
double bandPower(const std::vector<float>& signal, double frequency, double rate)
{
    const std::size_t length = 4096;
    // Rounds to the nearest bin: 3000 Hz at 44100 is 278.6, so bin 279 with three on either side.
    const double centre = std::round(frequency / rate * length);
    double total = 0.0;
    // A tail shorter than a segment is left out. The powers are summed without dividing by bins or
    // segments, so results compare only between frequencies of the same signal.
    for (std::size_t start = 0; start + length <= signal.size(); start += length)
        for (double k = centre - 3.0; k <= centre + 3.0; k += 1.0)
        {
            std::complex<double> sum = 0.0;
            for (std::size_t i = 0; i < length; ++i)
            {
                const double phase = 2.0 * limitertest::pi * static_cast<double>(i) / length;
                const double window = 0.5 - 0.5 * std::cos(phase);
                sum += window * static_cast<double>(signal[start + i]) * std::polar(1.0, -phase * k);
            }
            total += std::norm(sum);
        }
    return total;
}
} // namespace

// Draws without preparing, as the seeds are already in place after construction.
TEST(ShapedDither, GeneratorStartsFromItsSeeds)
{
    // Reference values worked out independently from the generator's definition.
    ShapedDither d;
    EXPECT_EQ(d.draw(), -0x1.2011d8p-1f);
    EXPECT_EQ(d.draw(), -0x1.f5040ep-1f);
    EXPECT_EQ(d.draw(), -0x1.509ffep-1f);
    EXPECT_EQ(d.draw(), -0x1.aebeeap-5f);
    EXPECT_EQ(d.draw(), -0x1.b53e7ap-2f);
    EXPECT_EQ(d.draw(), 0x1.f407dap-2f);
    // Six draws are done and this makes 993 more, so the next check sees draw number 1000.
    for (int i = 6; i < 999; ++i)
        d.draw();
    EXPECT_EQ(d.draw(), 0.4023702144622803f);
    EXPECT_EQ(d.drawCount(), 1000u);
}

TEST(ShapedDither, ShapedNoiseMatchesReferenceValuesAt44100)
{
    // Worked out independently: draw, cookbook peaking filter in single-precision
    // coefficients, scale by 1.549079418182373 and 2^-16.
    ShapedDither d = prepared(44100.0, 300);
    const std::vector<float> n = noiseOf(d, 300);
    EXPECT_EQ(n[0], -0x1.8598dcp-20f);
    EXPECT_EQ(n[1], -0x1.09fca0p-22f);
    EXPECT_EQ(n[2], 0x1.abd1eap-23f);
    EXPECT_EQ(n[3], 0x1.6671b2p-22f);
    EXPECT_EQ(n[4], -0x1.2adbfep-19f);
    EXPECT_EQ(n[299], 0x1.447fd4p-18f);

    // On a signal: single(sample x (1 - 2^-16) + noise), rounded once at the end
    // (rounding the product to single first would give 0x1.6664d0p-1).
    d.prepare(44100.0, 1);
    // The prepare call has restarted the sequence, so this sample meets the same noise as n[0],
    // about -1.45e-6.
    float sample = 0.7f;
    d.apply(&sample, 1, 1);
    EXPECT_EQ(sample, 0x1.6664cep-1f);
}

TEST(ShapedDither, DrawsAreUniformOverMinusOneToOne)
{
    ShapedDither d;
    const int n = 200000;
    double sum = 0.0;
    double squares = 0.0;
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float v = d.draw();
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        squares += static_cast<double>(v) * v;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    // A uniform distribution over -1 to 1 has a mean square of 1/3.
    EXPECT_NEAR(squares / n, 1.0 / 3.0, 0.01);
    // About 100 of the 200000 draws should fall in each outer strip of width 0.001, so both ends
    // are sure to be reached by an even spread.
    EXPECT_LT(lowest, -0.999f);
    EXPECT_GT(highest, 0.999f);
}

TEST(ShapedDither, EveryPrepareRestartsTheSameSequence)
{
    ShapedDither a = prepared(44100.0, 512);
    const std::vector<float> first = noiseOf(a, 512);
    const std::vector<float> second = noiseOf(a, 512);
    EXPECT_NE(first, second) << "the sequence runs on between calls";

    a.prepare(44100.0, 512);
    EXPECT_EQ(noiseOf(a, 512), first);
    EXPECT_EQ(noiseOf(a, 512), second);

    // The capacity is only a limit: twice the room gives the same noise.
    ShapedDither b = prepared(44100.0, 1024);
    EXPECT_EQ(noiseOf(b, 512), first);

    // The generator is the same at every rate; only the shaping differs.
    ShapedDither c = prepared(96000.0, 512);
    EXPECT_NE(noiseOf(c, 512), first);
}

TEST(ShapedDither, SilenceGetsNoiseWithinHalfASixteenBitStepOnBothChannels)
{
    ShapedDither d = prepared(48000.0, 4096);
    std::vector<float> block(2 * 4096, 0.0f);
    d.apply(block.data(), 4096, 2);
    // A 16-bit step is 2^-15 of full scale, so half a step is 2^-16. The lower bound further down
    // guards against noise that is far too weak.
    const float limit = std::ldexp(1.0f, -16);
    float largest = 0.0f;
    for (std::size_t i = 0; i < 4096; ++i)
    {
        ASSERT_EQ(block[2 * i], block[2 * i + 1]) << i;
        largest = std::max(largest, std::fabs(block[2 * i]));
    }
    EXPECT_LE(largest, limit);
    EXPECT_GT(largest, limit * 0.25f);
}

TEST(ShapedDither, SignalIsScaledDownToLeaveRoomForTheNoise)
{
    ShapedDither d = prepared(48000.0, 2048);
    std::vector<float> block(2 * 2048);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = i % 2 == 0 ? 1.0f : -1.0f;
    d.apply(block.data(), 2048, 2);
    // The scale factor is 1 - 2^-16 and the noise stays within 2^-16, so full scale cannot be
    // exceeded. The channels can be compared exactly because the scaled level is a multiple of
    // 2^-24, the float spacing just below 1, so the noise is rounded on the same grid for either
    // sign.
    for (std::size_t i = 0; i < 2048; ++i)
    {
        ASSERT_LE(block[2 * i], 1.0f);
        ASSERT_GE(block[2 * i + 1], -1.0f);
        // Both channels got the same noise on top of the scaled level.
        ASSERT_EQ(block[2 * i] - 0.9999847412109375f, block[2 * i + 1] + 0.9999847412109375f) << i;
    }
}

TEST(ShapedDither, NoiseHasADeepCutAround3kHz)
{
    // -48 dB at 3 kHz; the three-octave bandwidth takes about 22 dB off at 1 and 10 kHz.
    for (double rate : { 44100.0, 48000.0 })
    {
        ShapedDither d = prepared(rate, 1 << 16);
        const std::vector<float> n = noiseOf(d, 1 << 16);
        // 50 Hz lies far below the cut and serves as the level of the nearly unshaped noise.
        // Measuring against it cancels the missing normalisation in bandPower.
        const double reference = bandPower(n, 50.0, rate);
        const auto relativeDb = [&](double frequency) { return 10.0 * std::log10(bandPower(n, frequency, rate) / reference); };
        EXPECT_LT(relativeDb(3000.0), -40.0) << rate;
        for (double frequency : { 1000.0, 10000.0 })
        {
            EXPECT_LT(relativeDb(frequency), -15.0) << rate << " " << frequency;
            EXPECT_GT(relativeDb(frequency), -30.0) << rate << " " << frequency;
        }
    }
}

// Splitting the block must change neither the draws nor the filter's memory. The count is 64 and
// not 128 because a stereo frame takes a single draw.
TEST(ShapedDither, OneFrameCallsDrawLikeLongerOnes)
{
    ShapedDither whole = prepared(44100.0, 64);
    std::vector<float> reference(2 * 64, 0.25f);
    whole.apply(reference.data(), 64, 2);

    ShapedDither single = prepared(44100.0, 64);
    std::vector<float> framewise(2 * 64, 0.25f);
    for (std::size_t i = 0; i < 64; ++i)
        single.apply(framewise.data() + 2 * i, 1, 2);
    EXPECT_EQ(framewise, reference);
    EXPECT_EQ(single.drawCount(), 64u);
    EXPECT_EQ(whole.drawCount(), 64u);
}

TEST(ShapedDither, ZeroFramesDoNothing)
{
    ShapedDither d = prepared(44100.0, 8);
    // Moves the state away from its start, so an unwanted reset would be noticed as well as an
    // unwanted draw.
    noiseOf(d, 3);
    const ShapedDither before = d;
    d.apply(nullptr, 0, 2);
    EXPECT_TRUE(d == before);
}

struct DitherRefusalCase
{
    std::size_t channels;
    std::size_t frames;
    bool nullSamples;
    limitertest::Refusal expected;
};

inline void PrintTo(const DitherRefusalCase& c, std::ostream* os)
{
    *os << c.channels << " channels, " << c.frames << " frames" << (c.nullSamples ? ", null" : "");
}

class ShapedDitherRefusal : public ::testing::TestWithParam<DitherRefusalCase>
{
};

TEST_P(ShapedDitherRefusal, ThrowsWithoutChange)
{
    const DitherRefusalCase& c = GetParam();
    ShapedDither d = prepared(44100.0, 8);
    noiseOf(d, 5);
    const ShapedDither before = d;
    // 32 values cover the largest case in the table, 2 channels of 9 frames, so the expected
    // refusal never depends on the buffer's size.
    std::vector<float> block(2 * 16, 0.5f);
    expectRefusal([&] { d.apply(c.nullSamples ? nullptr : block.data(), c.frames, c.channels); }, c.expected);
    EXPECT_TRUE(d == before);
    EXPECT_EQ(block, std::vector<float>(2 * 16, 0.5f));
}

// The rows with two errors fix the order of the checks: channels come first, even with no frames,
// then the null pointer, then the capacity of 8 frames.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapedDitherRefusal,
    ::testing::Values(DitherRefusalCase { 0, 4, false, refusal<std::invalid_argument>("channels") },
                      DitherRefusalCase { 3, 4, false, refusal<std::invalid_argument>("channels") },
                      DitherRefusalCase { 3, 0, true, refusal<std::invalid_argument>("channels") },
                      DitherRefusalCase { 2, 4, true, refusal<std::invalid_argument>("null audio") },
                      DitherRefusalCase { 1, 9, false, refusal<std::length_error>("dither block exceeds prepared capacity") },
                      DitherRefusalCase { 2, 9, true, refusal<std::invalid_argument>("null audio") }));

// Capacity starts at zero, so a single frame is already too long and gets the same refusal as an
// oversized block. Pointer and channel count are valid here, so that the earlier checks pass.
TEST(ShapedDither, UnpreparedDitherHasNoCapacity)
{
    ShapedDither d;
    float sample = 0.0f;
    expectRefusal([&] { d.apply(&sample, 1, 1); }, refusal<std::length_error>("dither block exceeds prepared capacity"));
    EXPECT_EQ(d.capacity(), 0u);
}
