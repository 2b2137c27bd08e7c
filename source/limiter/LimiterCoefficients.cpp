/*
 * Turns the limiter's integer parameters and a sample rate into linear gains and two rise
 * coefficients. Levels come in as hundredths of a decibel; release and sample rate together set
 * the rises. compute checks the rate and may throw, while computeForCheckedRate does only the
 * arithmetic, so its caller must have had the rate checked already.
 */
#include "LimiterCoefficients.h"

#include <cmath>
#include <stdexcept>

namespace
{
double decibelPower(double exponent)
{
    return std::pow(10.0, exponent);
}

// Rise coefficient of a detector whose speed exponent is `exponent`
// (release x 0.00482143 for the main stage, four times that for the knee stage).
double riseCoefficient(double exponent, double sampleRate)
{
    // A larger exponent or a higher rate gives a smaller coefficient, so a slower rise: exponent 0
    // at 48000 Hz gives about 0.00071.
    return (1.0 - std::pow(10.0, -301.0301 / (std::pow(1000.0, exponent) * 0.5 * sampleRate))) * 0.025;
}
} // namespace

void LimiterCoefficients::checkSampleRate(double sampleRate)
{
    // Written so that NaN fails too.
    if (!(sampleRate >= minimumRate && sampleRate <= maximumRate))
        throw std::invalid_argument("supported reconstruction rates: 8000..384000 Hz");
}

LimiterCoefficients LimiterCoefficients::compute(const LimiterParam::Values& parameters, double sampleRate)
{
    checkSampleRate(sampleRate);
    return computeForCheckedRate(parameters, sampleRate);
}

LimiterCoefficients LimiterCoefficients::computeForCheckedRate(const LimiterParam::Values& parameters,
                                                               double sampleRate) noexcept
{
    const std::int32_t t = parameters[LimiterParam::threshold];
    const std::int32_t r = parameters[LimiterParam::release];
    const std::int32_t c = parameters[LimiterParam::ceiling];

    LimiterCoefficients k;
    k.trimGain[0] = decibelPower(parameters[LimiterParam::trim0] * 0.0005);
    k.trimGain[1] = decibelPower(parameters[LimiterParam::trim1] * 0.0005);
    k.thresholdGain2 = decibelPower((2 * t) * 0.0005);
    k.thresholdGain3 = decibelPower((3 * t) * 0.0005);
    k.gainScale = std::pow(k.thresholdGain2, 0.98);
    // The knee spans 5 dB either side of three times the threshold: t = -600 (-6 dB) puts its
    // centre at -18 dB and its edges at -23 and -13 dB.
    k.kneeLow = decibelPower((20.0 * std::log10(k.thresholdGain3) - 5.0) * 0.05);
    k.kneeHigh = decibelPower((20.0 * std::log10(k.thresholdGain3) + 5.0) * 0.05);
    k.kneeRise = riseCoefficient((4 * r) * 0.00482143, sampleRate);
    k.mainRise = riseCoefficient(r * 0.00482143, sampleRate);
    // Half the decibels from threshold to ceiling, so squaring it gives the whole makeup: c = -100
    // and t = -600 give 1.334, whose square is 1.778, or 5 dB.
    k.makeupHalf = decibelPower((c * 0.01 - t * 0.01) * 0.025);
    k.ceilingGain = static_cast<float>(decibelPower(c * 0.0005));
    return k;
}

// Compares exactly, without tolerance; a NaN in any field makes even identical sets unequal.
bool LimiterCoefficients::operator==(const LimiterCoefficients& other) const noexcept
{
    return trimGain == other.trimGain && thresholdGain2 == other.thresholdGain2
           && thresholdGain3 == other.thresholdGain3 && gainScale == other.gainScale
           && kneeLow == other.kneeLow && kneeHigh == other.kneeHigh && kneeRise == other.kneeRise
           && mainRise == other.mainRise && makeupHalf == other.makeupHalf
           && ceilingGain == other.ceilingGain;
}
