/*
 * Checks a resampler that doubles or halves the sample rate: its filter taps, its gain, delay and
 * rejection, and its behaviour as a stream. The small helpers design an instance and push a whole
 * vector through it, and chaining an upsampler into a downsampler returns to the starting rate. A
 * resampler keeps its history between calls, so repeated runs on one object continue a stream,
 * while a new design starts over. The block processing is compared for exact equality with a plain
 * loop that borrows the same taps, so that comparison covers the running and not the design.
 */
#include "PolyphaseResampler.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using limitertest::expectRefusal;
using limitertest::refusal;
using Direction = PolyphaseResampler::Direction;

namespace
{
PolyphaseResampler designed(double rate, Direction direction)
{
    PolyphaseResampler r;
    r.design(rate, direction);
    return r;
}

std::vector<float> run(PolyphaseResampler& r, const std::vector<float>& input)
{
    // Large enough for either direction: 9 samples become 18 going up and 5 going down, and the
    // buffer holds 19. The extra element also keeps it from being empty when the input is.
    std::vector<float> out(input.size() * 2 + 1);
    out.resize(r.process(input.data(), input.size(), out.data(), out.size()));
    return out;
}

std::vector<float> upThenDown(double rate, const std::vector<float>& input)
{
    PolyphaseResampler up = designed(rate, Direction::up);
    PolyphaseResampler down = designed(rate, Direction::down);
    return run(down, run(up, input));
}

double phaseSum(const PolyphaseResampler& r, std::size_t phase)
{
    const float* taps = r.phaseTaps(phase);
    // The sum of a phase's taps is its gain for a constant input. The start value 0.0 makes the
    // accumulation run in double.
    return std::accumulate(taps, taps + r.tapCount(), 0.0);
}
} // namespace

struct TapCase
{
    double rate;
    std::size_t up;
    std::size_t down;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// TapCase.
inline void PrintTo(const TapCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class PolyphaseResamplerTaps : public ::testing::TestWithParam<TapCase>
{
};

// The downsampler filters at the doubled rate, so it needs about twice the taps for the same span
// of time: in the table its count is twice the upsampler's or one less, such as 59 and 117.
TEST_P(PolyphaseResamplerTaps, TapCountsFollowTheRate)
{
    const TapCase& c = GetParam();
    const PolyphaseResampler up = designed(c.rate, Direction::up);
    const PolyphaseResampler down = designed(c.rate, Direction::down);
    EXPECT_EQ(up.tapCount(), c.up);
    EXPECT_EQ(down.tapCount(), c.down);
    EXPECT_EQ(up.interpolation(), 2u);
    EXPECT_EQ(up.decimation(), 1u);
    EXPECT_EQ(down.interpolation(), 1u);
    EXPECT_EQ(down.decimation(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Rates, PolyphaseResamplerTaps,
                         ::testing::Values(TapCase { 8000.0, 11, 22 }, TapCase { 44100.0, 59, 117 },
                                           TapCase { 48000.0, 64, 127 }, TapCase { 96000.0, 127, 254 },
                                           TapCase { 384000.0, 508, 1015 }));

// The three expected values lie on one line, 0.48 x rate - 89 Hz: 44100 gives 21168 - 89 = 21079.
TEST(PolyphaseResampler, CutoffSitsJustBelowNyquist)
{
    EXPECT_NEAR(PolyphaseResampler::cutoffFor(44100.0), 21079.0, 1e-6);
    EXPECT_NEAR(PolyphaseResampler::cutoffFor(8000.0), 3751.0, 1e-6);
    EXPECT_NEAR(PolyphaseResampler::cutoffFor(48000.0), 22951.0, 1e-6);
}

// The gains are close to 1 but not normalised to it. The upsampler's two phases average 0.996, and
// times the downsampler's 0.994 that gives the 0.990 expected of the whole chain in the tests
// below.
TEST(PolyphaseResampler, PhaseSumsAt44100)
{
    const PolyphaseResampler up = designed(44100.0, Direction::up);
    const PolyphaseResampler down = designed(44100.0, Direction::down);
    EXPECT_NEAR(phaseSum(up, 0), 0.993, 0.001);
    EXPECT_NEAR(phaseSum(up, 1), 0.999, 0.001);
    EXPECT_NEAR(phaseSum(down, 0), 0.994, 0.001);
}

TEST(PolyphaseResampler, TapsAreSymmetricAboutTheirCentre)
{
    // Phase 0 of the upsampler and the downsampler centre on tap floor(n / 2);
    // the upsampler's phase 1 half a tap later.
    const PolyphaseResampler up = designed(48000.0, Direction::up); // 64 taps
    const float* p0 = up.phaseTaps(0);
    const float* p1 = up.phaseTaps(1);
    const std::size_t n = up.tapCount();
    // With 64 taps, tap 31 pairs with 33 and so on to 1 with 63; tap 0 has no partner.
    for (std::size_t d = 1; d < n / 2; ++d)
        EXPECT_NEAR(p0[n / 2 - d], p0[n / 2 + d], 1e-9f) << d;
    // Here the centre lies between taps 32 and 33, so the pairs run from 32 and 33 to 2 and 63,
    // and taps 0 and 1 are left over.
    for (std::size_t d = 0; d + 1 < n / 2; ++d)
        EXPECT_NEAR(p1[n / 2 - d], p1[n / 2 + 1 + d], 1e-9f) << d;
    for (std::size_t j = 0; j < n; ++j)
        EXPECT_LE(std::fabs(p0[j]), p0[n / 2]);
}

// Every call starts with an output at its first input sample, so the downsampler rounds up: 9
// samples give 5, whatever the length of the call before.
TEST(PolyphaseResampler, OutputCounts)
{
    PolyphaseResampler up = designed(44100.0, Direction::up);
    PolyphaseResampler down = designed(44100.0, Direction::down);
    std::vector<float> in(9, 0.1f);
    std::vector<float> out(20);
    for (std::size_t count : { 0, 1, 2, 9 })
    {
        EXPECT_EQ(up.process(in.data(), count, out.data(), out.size()), 2 * count);
        EXPECT_EQ(down.process(in.data(), count, out.data(), out.size()), (count + 1) / 2);
    }
}

// The 58 samples are two equal delays. The upsampler's centre tap, 29 of 59, looks 29 input
// samples back; the downsampler's, 58 of 117, looks 58 samples back at the doubled rate, which is
// another 29.
TEST(PolyphaseResampler, ImpulseThroughUpAndDownArrives58SamplesLaterAt44100)
{
    std::vector<float> impulse(200, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = upThenDown(44100.0, impulse);
    ASSERT_EQ(out.size(), impulse.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::fabs(out[i]) > std::fabs(out[at]))
            at = i;
    EXPECT_EQ(at, 58u);
    // A band-limited impulse: its peak is about 2 x cutoff / rate, its sum the gain at 0 Hz.
    EXPECT_NEAR(out[58], 2.0 * 21079.0 / 44100.0, 0.01);
    EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 0.990, 0.002);
    // The response is symmetric around its peak.
    for (std::size_t d = 1; d < 20; ++d)
        EXPECT_NEAR(out[58 - d], out[58 + d], 2e-3f) << d;
}

TEST(PolyphaseResampler, ConstantSettlesNear0990At44100)
{
    const std::vector<float> out = upThenDown(44100.0, std::vector<float>(1000, 1.0f));
    EXPECT_NEAR(out.back(), 0.990, 0.001);
    // Exact equality holds because by then both histories contain only settled values, and the
    // downsampler meets the upsampler's two alternating phase gains in the same order for each
    // output.
    EXPECT_EQ(out[500], out.back());
    // Before the delay has passed, nothing of the constant has arrived in full.
    EXPECT_LT(out[20], 0.5f);
}

TEST(PolyphaseResampler, UpsamplingInterpolatesAToneAndRejectsItsImage)
{
    const double rate = 48000.0;
    PolyphaseResampler up = designed(rate, Direction::up);
    const std::vector<float> tone = limitertest::sine(4800, 1, 6000.0, rate, { 0.5 });
    std::vector<float> out = run(up, tone);
    out.erase(out.begin(), out.begin() + 400); // past the filter's start
    EXPECT_NEAR(limitertest::toneAmplitude(out, 6000.0, 2.0 * rate), 0.5 * 0.996, 0.005);
    // Zero-stuffing would leave an image of the same size at rate - 6000 Hz.
    EXPECT_LT(limitertest::toneAmplitude(out, rate - 6000.0, 2.0 * rate), 0.5 * 0.01);
}

TEST(PolyphaseResampler, DownsamplingRejectsWhatWouldAlias)
{
    const double rate = 48000.0;
    PolyphaseResampler down = designed(rate, Direction::down);
    // 40 kHz at the doubled rate would fold to 8 kHz.
    std::vector<float> out = run(down, limitertest::sine(9600, 1, 40000.0, 2.0 * rate, { 0.5 }));
    // 200 outputs stand for 400 inputs, well past the 127 taps that still mix in the empty
    // history.
    out.erase(out.begin(), out.begin() + 200);
    EXPECT_LT(limitertest::toneAmplitude(out, 8000.0, rate), 0.5 * 0.01);
}

TEST(PolyphaseResampler, HistoryCarriesOverBetweenRuns)
{
    const std::vector<float> signal = limitertest::noise(1000, 1.0);
    for (Direction direction : { Direction::up, Direction::down })
    {
        PolyphaseResampler whole = designed(44100.0, direction);
        const std::vector<float> reference = run(whole, signal);

        PolyphaseResampler pieces = designed(44100.0, direction);
        std::vector<float> joined;
        // An odd piece would shift the grid: after 101 samples the next output would fall on
        // sample 101, where the unbroken run takes 100 and 102.
        for (std::size_t start = 0; start < signal.size(); start += 100) // even runs keep the downsampler in step
        {
            const std::vector<float> part = run(pieces, std::vector<float>(signal.begin() + start, signal.begin() + start + 100));
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, reference);
        EXPECT_TRUE(pieces == whole);
    }
}

namespace
{
// The run loop written sample by sample, with a ring history and a modulo per
// tap, on the designed taps: the oracle for the resampler's block processing.
struct PlainResampler
{
    // Copies the taps out, so the oracle keeps no reference to the resampler it was built from.
    explicit PlainResampler(const PolyphaseResampler& designed)
        : l(designed.interpolation()), m(designed.decimation()), n(designed.tapCount()), history(n, 0.0f)
    {
        for (std::size_t p = 0; p < l; ++p)
            taps.emplace_back(designed.phaseTaps(p), designed.phaseTaps(p) + n);
    }

    std::vector<float> run(const std::vector<float>& input)
    {
        std::vector<float> out;
        std::size_t p = 0, base = 0, consumed = 0;
        for (;;)
        {
            // Index, within this run, of the newest input the next output needs. Going up (l = 2,
            // m = 1) it is 0, 0, 1, 1 and so on, two outputs per input; going down (l = 1, m = 2)
            // it is 0, 2, 4.
            const std::size_t need = base + (p * m) / l;
            // Also takes in samples that produce no output. When the needed index lies past the
            // end, the rest of the input still enters the history before the return, so the next
            // run can use it.
            while (consumed <= need && consumed < input.size())
            {
                // Overwrites the oldest sample. After the step, position points at the oldest one
                // left, so tap 0 meets the oldest and tap n - 1 the newest.
                history[position] = input[consumed++];
                position = (position + 1) % n;
            }
            if (need >= input.size())
                return out;
            // Summed in double from oldest to newest and rounded to float once. The order matters,
            // since the results are compared for equality and floating-point addition depends on
            // it.
            double sum = 0.0;
            for (std::size_t j = 0; j < n; ++j)
                sum += static_cast<double>(history[(position + j) % n]) * static_cast<double>(taps[p][j]);
            out.push_back(static_cast<float>(sum));
            if (++p == l)
            {
                p = 0;
                base += m;
            }
        }
    }

    // n must stay declared ahead of history, which is sized from it: members are initialised in
    // the order of declaration.
    std::size_t l, m, n, position = 0;
    std::vector<float> history;
    std::vector<std::vector<float>> taps;
};
} // namespace

TEST(PolyphaseResampler, BlockProcessingMatchesTheSampleBySampleLoopExactly)
{
    const std::vector<float> signal = limitertest::noise(6000, 1.0, 777u);
    for (double rate : { 8000.0, 44100.0, 384000.0 })
        for (Direction direction : { Direction::up, Direction::down })
        {
            PolyphaseResampler fast = designed(rate, direction);
            PlainResampler plain(fast);
            std::size_t start = 0;
            // Runs shorter and longer than the internal pass, odd ones included.
            for (std::size_t count : { 1, 3, 255, 256, 257, 600, 2, 1100, 1 })
            {
                const std::vector<float> part(signal.begin() + start, signal.begin() + start + count);
                start += count;
                ASSERT_EQ(run(fast, part), plain.run(part)) << rate << " run of " << count;
                // Equal outputs alone could hide a history ring that has drifted, so the write
                // position is compared after each run too.
                ASSERT_EQ(fast.writePosition(), plain.position);
            }
        }
}

TEST(PolyphaseResampler, DesignClearsTheHistory)
{
    PolyphaseResampler r = designed(44100.0, Direction::up);
    const PolyphaseResampler fresh = r;
    // 37 samples are fewer than the 59 taps, so the ring has not wrapped round to position 0 when
    // the second design has to reset it.
    run(r, limitertest::noise(37, 1.0));
    EXPECT_FALSE(r == fresh);
    r.design(44100.0, Direction::up);
    EXPECT_TRUE(r == fresh);
    EXPECT_EQ(r.writePosition(), 0u);
}

TEST(PolyphaseResampler, MisuseIsRefusedWithoutChange)
{
    float in[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    float out[8] = {};

    PolyphaseResampler never;
    expectRefusal([&] { never.process(in, 4, out, 8); }, refusal<std::logic_error>("resampler not prepared"));

    PolyphaseResampler up = designed(44100.0, Direction::up);
    PolyphaseResampler down = designed(44100.0, Direction::down);
    // Fills part of both histories first, so that a refused call that cleared or advanced them
    // would show in the comparison.
    run(up, { 0.5f, -0.5f, 0.25f });
    run(down, { 0.5f, -0.5f, 0.25f });
    const PolyphaseResampler upBefore = up;
    const PolyphaseResampler downBefore = down;
    const auto capacity = refusal<std::length_error>("resampler output capacity");
    // Each call is one element short: 4 samples up need 8, and 3 samples down need 2.
    expectRefusal([&] { up.process(in, 4, out, 7); }, capacity);
    expectRefusal([&] { down.process(in, 3, out, 1); }, capacity);
    EXPECT_TRUE(up == upBefore);
    EXPECT_TRUE(down == downBefore);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(down.process(in, 3, out, 2), 2u); // exactly enough
}
