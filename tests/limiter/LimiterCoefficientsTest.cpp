/*
 * Pins the arithmetic that turns integer parameters and a sample rate into the limiter's gains,
 * knee edges and rise rates. Levels go in as hundredths of a decibel, so the tests convert the
 * linear results back to decibels or compare them with powers of ten. The refusal of unsupported
 * rates and the two static gain curves, taken as functions of a detector level, are checked as
 * well, without running audio.
 */
#include "LimiterCoefficients.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using limitertest::expectRefusal;
using limitertest::refusal;

namespace
{
LimiterCoefficients coefficientsFor(std::int32_t threshold, std::int32_t release, std::int32_t ceiling,
                                    double sampleRate = 44100.0)
{
    LimiterParam::Values p = LimiterParam::defaults();
    p[LimiterParam::threshold] = threshold;
    p[LimiterParam::release] = release;
    p[LimiterParam::ceiling] = ceiling;
    return LimiterCoefficients::compute(p, sampleRate);
}

double db(double gain)
{
    return 20.0 * std::log10(gain);
}
} // namespace

TEST(LimiterCoefficients, DefaultsGiveTheDocumentedLevels)
{
    // With the threshold t at -2 dB the main knee point is 2t, the knee stage's base is 3t, and
    // the soft knee reaches 5 dB to either side of that base: -6 - 5 = -11 and -6 + 5 = -1. The
    // makeup of 2 dB is split into two halves of 1 dB.
    const LimiterCoefficients k = coefficientsFor(-200, 100, 0);
    EXPECT_NEAR(db(k.thresholdGain2), -4.0, 1e-12);
    EXPECT_NEAR(db(k.thresholdGain3), -6.0, 1e-12);
    EXPECT_NEAR(db(k.gainScale), -4.0 * 0.98, 1e-12);
    EXPECT_NEAR(db(k.kneeLow), -11.0, 1e-12);
    EXPECT_NEAR(db(k.kneeHigh), -1.0, 1e-12);
    EXPECT_NEAR(db(k.makeupHalf), 1.0, 1e-12);
    EXPECT_EQ(k.ceilingGain, 1.0f);
    EXPECT_EQ(k.trimGain[0], 1.0);
    EXPECT_EQ(k.trimGain[1], 1.0);
}

TEST(LimiterCoefficients, MakeupAppliedTwiceIsCeilingMinusThreshold)
{
    struct Case
    {
        std::int32_t threshold, ceiling;
    };
    for (const Case c : { Case { -200, 0 }, Case { -1200, -600 }, Case { 0, -600 }, Case { -3000, 0 }, Case { 0, 0 } })
    {
        const LimiterCoefficients k = coefficientsFor(c.threshold, 100, c.ceiling);
        // Applying the half twice multiplies the gain by itself, so the decibels add: -1200 and
        // -600 give two halves of 3 dB, 6 dB in all.
        EXPECT_NEAR(db(k.makeupHalf * k.makeupHalf), (c.ceiling - c.threshold) / 100.0, 1e-11)
            << c.threshold << " " << c.ceiling;
    }
}

TEST(LimiterCoefficients, CeilingAndTrimsAreLevelsInHundredthsOfADecibel)
{
    LimiterParam::Values p = LimiterParam::defaults();
    p[LimiterParam::ceiling] = -600;
    p[LimiterParam::trim0] = -600;
    p[LimiterParam::trim1] = -3000;
    const LimiterCoefficients k = LimiterCoefficients::compute(p, 48000.0);
    EXPECT_EQ(k.ceilingGain, static_cast<float>(std::pow(10.0, -0.3)));
    EXPECT_NEAR(k.trimGain[0], std::pow(10.0, -0.3), 1e-15);
    EXPECT_NEAR(k.trimGain[1], std::pow(10.0, -1.5), 1e-15);
}

TEST(LimiterCoefficients, RiseTimeConstantsAt44100)
{
    // Time constant in samples is 1 / rise.
    EXPECT_NEAR(1.0 / coefficientsFor(-200, 1, 0).mainRise, 1336.0, 1.0);
    EXPECT_NEAR(1.0 / coefficientsFor(-200, 100, 0).mainRise, 35600.0, 100.0);
    // A rise below 1e-9 means a time constant of more than 1e9 samples, over six hours at 44100
    // Hz.
    EXPECT_LT(coefficientsFor(-200, 500, 0).mainRise, 1e-9);

    // The knee detector uses four times the exponent: always far slower.
    for (std::int32_t release : { 1, 10, 100 })
    {
        const LimiterCoefficients k = coefficientsFor(-200, release, 0);
        EXPECT_LT(k.kneeRise, k.mainRise) << release;
    }
    // Four times the release gives the main detector the rise that the knee detector has at
    // release 1.
    EXPECT_NEAR(coefficientsFor(-200, 4, 0).mainRise, coefficientsFor(-200, 1, 0).kneeRise, 1e-15);
}

TEST(LimiterCoefficients, RiseScalesWithTheRate)
{
    // Twice the rate, half the rise per sample (to first order).
    const double at48 = coefficientsFor(-200, 1, 0, 48000.0).mainRise;
    const double at96 = coefficientsFor(-200, 1, 0, 96000.0).mainRise;
    EXPECT_NEAR(at48 / at96, 2.0, 0.02);
}

TEST(LimiterCoefficients, RateOutsideTheSupportedRangeIsRefused)
{
    const LimiterParam::Values p = LimiterParam::defaults();
    const auto expected = refusal<std::invalid_argument>("supported reconstruction rates: 8000..384000 Hz");
    // 384000.01 rounds to 384000 in single precision, so the bound has to be compared in double.
    // NaN is neither below nor above a bound, so the check must be one that NaN fails.
    for (double rate : { 7999.0, 7999.999, 384000.01, 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
        expectRefusal([&] { (void)LimiterCoefficients::compute(p, rate); }, expected);

    EXPECT_NO_THROW((void)LimiterCoefficients::compute(p, 8000.0));
    EXPECT_NO_THROW((void)LimiterCoefficients::compute(p, 384000.0));
}

TEST(LimiterCoefficients, MainGainIsUnityUpToTheKneePointThenSettlesTheLevel)
{
    const LimiterCoefficients k = coefficientsFor(-200, 100, 0);
    EXPECT_EQ(k.mainGain(0.0), 1.0);
    // The knee point itself still gets exactly 1; the curve above starts from the same value,
    // since gainScale is thresholdGain2^0.98.
    EXPECT_EQ(k.mainGain(k.thresholdGain2), 1.0);

    // Above the knee point a steady level e leaves as gainScale x e^0.02.
    for (double e : { 0.7, 1.0, 2.0, 8.0 })
        EXPECT_NEAR(k.mainGain(e) * e, k.gainScale * std::pow(e, 0.02), 1e-12) << e;
}

TEST(LimiterCoefficients, KneeGainRunsFromUnityThroughTheSoftKnee)
{
    for (std::int32_t threshold : { -200, -1000, -3000 })
    {
        const LimiterCoefficients k = coefficientsFor(threshold, 100, 0);
        EXPECT_EQ(k.kneeGain(k.kneeLow), 1.0);
        EXPECT_EQ(k.kneeGain(k.kneeLow * 0.5), 1.0);
        // Ratio 1 at the lower edge: the soft knee starts continuously at unity.
        EXPECT_NEAR(k.kneeGain(k.kneeLow * (1.0 + 1e-9)), 1.0, 1e-6);
        // At the base the ratio no longer matters: the gain is 1.
        EXPECT_NEAR(k.kneeGain(k.thresholdGain3), 1.0, 1e-12);

        // Ratio 50 at the upper edge: just below it the curve is built on thresholdGain3,
        // from it on on gainScale, so the gain steps by 10^(-0.98 x t x 0.0005).
        const double below = k.kneeGain(k.kneeHigh * (1.0 - 1e-12));
        const double at = k.kneeGain(k.kneeHigh);
        EXPECT_NEAR(below, std::pow(k.thresholdGain3, 0.98) * std::pow(k.kneeHigh, -0.98), 1e-9);
        EXPECT_NEAR(at, k.gainScale * std::pow(k.kneeHigh, -0.98), 1e-15);
        // For t = -200 the gain steps up by a factor of 10^0.098 = 1.25, for t = -1000 already by
        // 10^0.49 = 3.09.
        EXPECT_NEAR(at / below, std::pow(10.0, -0.98 * threshold * 0.0005), 1e-8) << threshold;
    }
}
