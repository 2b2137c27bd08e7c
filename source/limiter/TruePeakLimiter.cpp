#include "TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double kaiserBeta = 6.0;

// The zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-17 * sum; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

std::size_t powerOfTwoAtLeast(std::size_t n)
{
    std::size_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

void TruePeakLimiter::prepare(double sampleRate, int numChannels, std::size_t frames)
{
    const double rate = std::isfinite(sampleRate) ? std::clamp(sampleRate, 8000.0, 384000.0) : 48000.0;
    channels = std::clamp(numChannels, 1, 2);
    maxFrames = std::max<std::size_t>(frames, 1);
    lookAhead = std::max(8, (int) std::lround(0.001 * rate));
    holdLength = span + lookAhead - 1;
    release = 1.0 - std::exp(-1.0 / (0.05 * rate));

    // Windowed sinc at each read point's offset from the samples of the span,
    // each point's taps summing to 1; point 0 is the sample itself.
    taps.assign((std::size_t) (span * points), 0.0f);
    const double norm = besselI0(kaiserBeta);
    for (int j = 0; j < points; ++j)
    {
        const double offset = (double) j / points;
        std::array<double, span> weights {};
        double sum = 0.0;
        for (int k = 0; k < span; ++k)
        {
            const double t = offset - (double) (k - (halfSpan - 1));
            const double u = t / halfSpan;
            const double window = std::abs(u) < 1.0 ? besselI0(kaiserBeta * std::sqrt(1.0 - u * u)) / norm : 0.0;
            weights[(std::size_t) k] = (t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t)) * window;
            sum += weights[(std::size_t) k];
        }
        for (int k = 0; k < span; ++k)
            taps[(std::size_t) (k * points + j)] = (float) (weights[(std::size_t) k] / sum);
    }

    for (auto& channelHistory : history)
        channelHistory.assign(span - 1 + maxFrames, 0.0f);

    const auto delaySize = powerOfTwoAtLeast((std::size_t) (2 * halfSpan + lookAhead));
    delayMask = delaySize - 1;
    for (auto& line : delayLine)
        line.assign(delaySize, 0.0f);

    const auto queueSize = powerOfTwoAtLeast((std::size_t) holdLength + 1);
    queueMask = queueSize - 1;
    queuePositions.assign(queueSize, 0);
    queueGains.assign(queueSize, 1.0f);
    ramp.assign((std::size_t) lookAhead, 1.0);

    prepared = true;
    reset();
}

void TruePeakLimiter::setCeilingDb(float ceilingDb) noexcept
{
    const double db = std::min((double) ceilingDb, 0.0) - marginDb;
    ceiling = (float) std::pow(10.0, 0.05 * db);
}

void TruePeakLimiter::reset() noexcept
{
    for (auto& channelHistory : history)
        std::fill(channelHistory.begin(), channelHistory.end(), 0.0f);
    for (auto& line : delayLine)
        std::fill(line.begin(), line.end(), 0.0f);
    delayPosition = 0;
    queueHead = queueTail = 0;
    intervalCount = 0;
    std::fill(ramp.begin(), ramp.end(), 1.0);
    rampPosition = 0;
    rampSum = (double) lookAhead;
    released = 1.0;
    smallestGain = 1.0f;
}

float TruePeakLimiter::detect(std::size_t frame) const noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = history[(std::size_t) c].data() + frame;
        std::array<float, points> level {};
        for (int k = 0; k < span; ++k)
        {
            const float* w = taps.data() + k * points;
            for (int j = 0; j < points; ++j)
                level[(std::size_t) j] += w[j] * x[k];
        }
        for (const float value : level)
            peak = std::max(peak, std::abs(value));
    }
    return peak;
}

float TruePeakLimiter::gainFor(float peak) noexcept
{
    // The gain this interval asks for.
    const float asked = peak > ceiling ? ceiling / peak : 1.0f;

    // The smallest asked over the last holdLength intervals: the queue keeps
    // increasing gains, each newer than the one before.
    while (queueTail != queueHead && queueGains[(queueTail - 1) & queueMask] >= asked)
        --queueTail;
    queuePositions[queueTail & queueMask] = intervalCount;
    queueGains[queueTail & queueMask] = asked;
    ++queueTail;
    if (queuePositions[queueHead & queueMask] + (std::size_t) holdLength <= intervalCount)
        ++queueHead;
    ++intervalCount;
    const double held = queueGains[queueHead & queueMask];

    // Down at once, back up slowly; then the linear ramp of the look-ahead.
    released = std::min(held, released + (1.0 - released) * release);
    rampSum += released - ramp[rampPosition];
    ramp[rampPosition] = released;
    rampPosition = rampPosition + 1 == ramp.size() ? 0 : rampPosition + 1;
    return std::min(1.0f, (float) (rampSum / lookAhead));
}

void TruePeakLimiter::process(float* samples, std::size_t frames) noexcept
{
    if (! prepared || samples == nullptr || frames == 0)
        return;

    frames = std::min(frames, maxFrames);
    for (int c = 0; c < channels; ++c)
    {
        float* newest = history[(std::size_t) c].data() + span - 1;
        for (std::size_t i = 0; i < frames; ++i)
            newest[i] = samples[i * (std::size_t) channels + (std::size_t) c];
    }

    const auto delay = (std::size_t) latency();
    for (std::size_t i = 0; i < frames; ++i)
    {
        const float gain = gainFor(detect(i));
        smallestGain = std::min(smallestGain, gain);

        for (int c = 0; c < channels; ++c)
        {
            auto& line = delayLine[(std::size_t) c];
            float& sample = samples[i * (std::size_t) channels + (std::size_t) c];
            line[delayPosition] = sample;
            sample = line[(delayPosition - delay) & delayMask] * gain;
        }
        delayPosition = (delayPosition + 1) & delayMask;
    }

    for (int c = 0; c < channels; ++c)
    {
        auto& channelHistory = history[(std::size_t) c];
        std::copy(channelHistory.begin() + (std::ptrdiff_t) frames,
                  channelHistory.begin() + (std::ptrdiff_t) (frames + span - 1),
                  channelHistory.begin());
    }
}
