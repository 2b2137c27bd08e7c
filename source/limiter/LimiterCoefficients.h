#pragma once

#include "LimiterParam.h"

#include <array>
#include <cmath>

// Everything the gain stages derive from the parameters and the sample rate.
// Computed in double precision; only the clip level is kept in single precision.
struct LimiterCoefficients
{
    std::array<double, 2> trimGain {};  // linear input trim per channel
    double thresholdGain2 = 0.0;        // main stage knee point (twice the threshold in dB)
    double thresholdGain3 = 0.0;        // knee stage base (three times the threshold in dB)
    double gainScale = 0.0;             // thresholdGain2 raised to 0.98
    double kneeLow = 0.0;               // knee stage soft knee, 5 dB below its base
    double kneeHigh = 0.0;              // knee stage soft knee, 5 dB above its base
    double kneeRise = 0.0;              // rise coefficient of the knee stage detector
    double mainRise = 0.0;              // rise coefficient of the main stage detector
    double makeupHalf = 0.0;            // half of the makeup gain
    float ceilingGain = 0.0f;           // output clip level

    // Per processed sample, both detectors fall by this factor while not rising.
    static constexpr double fallFactor = 0.9998158235439828;

    static constexpr double minimumRate = 8000.0;
    static constexpr double maximumRate = 384000.0;

    // Gain exponent above the knee point: a ratio of 50 to 1.
    static constexpr double gainExponent = -0.98;

    // Gain of the main stage for detector level `envelope`.
    double mainGain(double envelope) const noexcept
    {
        return envelope > thresholdGain2 ? std::pow(envelope, gainExponent) * gainScale : 1.0;
    }

    // Gain of the knee stage for detector level `envelope`: 1 up to kneeLow, a soft
    // knee whose ratio R runs from 1 at kneeLow to 50 at kneeHigh, and from kneeHigh
    // on the main stage's curve.
    double kneeGain(double envelope) const noexcept
    {
        if (envelope <= kneeLow)
            return 1.0;
        if (envelope >= kneeHigh)
            return std::pow(envelope, gainExponent) * gainScale;
        const double power = std::pow(10.0, (envelope - kneeLow) / (kneeHigh - kneeLow));
        const double ratio = power * 49.0 / 9.0 - 4.444444444444445;
        return std::pow(thresholdGain3, (ratio - 1.0) / ratio) * std::pow(envelope, 1.0 / ratio - 1.0);
    }

    // Throws std::invalid_argument unless the rate is finite and within 8000..384000 Hz.
    static void checkSampleRate(double sampleRate);

    // Validates the rate, then derives every field. Changes nothing on failure.
    static LimiterCoefficients compute(const LimiterParam::Values& parameters, double sampleRate);

    // Derives every field for a rate that has already passed checkSampleRate.
    static LimiterCoefficients computeForCheckedRate(const LimiterParam::Values& parameters,
                                                     double sampleRate) noexcept;

    bool operator==(const LimiterCoefficients& other) const noexcept;
    bool operator!=(const LimiterCoefficients& other) const noexcept { return !(*this == other); }
};
