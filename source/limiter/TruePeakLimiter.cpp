#include "TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

void TruePeakLimiter::prepare(double sampleRate, int numChannels, std::size_t frames)
{
    prepared = false;
    const double rate = std::isfinite(sampleRate) ? std::clamp(sampleRate, 8000.0, 384000.0) : 48000.0;
    channels = std::clamp(numChannels, 1, 2);
    maxFrames = std::max<std::size_t>(frames, 1);
    lookAhead = std::max(8, (int) std::lround(0.001 * rate));
    holdLength = span + lookAhead - 1;
    releaseKeep = std::exp(-1.0 / (0.05 * rate));

    for (auto& channelHistory : history)
        channelHistory.assign((std::size_t) delay() + maxFrames + TruePeakDetector::readPast, 0.0f);
    peaks.assign(maxFrames + TruePeakDetector::readPast, 0.0f);

    for (auto& stretch : holdStretches)
        stretch.assign((std::size_t) holdLength + 1, 1.0f);
    ramp.assign((std::size_t) lookAhead, 0.0);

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
    for (auto& stretch : holdStretches)
        std::fill(stretch.begin(), stretch.end(), 1.0f);
    holdCurrent = 0;
    holdPosition = 0;
    holdPrefix = 1.0f;
    std::fill(ramp.begin(), ramp.end(), 0.0);
    rampPosition = 0;
    rampSum = 0.0;
    reduction = 0.0;
    smallestGain = 1.0f;
}

void TruePeakLimiter::peaksToGains(float* values, std::size_t frames) noexcept
{
    // The state in locals for the block, so that it stays in registers.
    const float limit = ceiling;
    const std::size_t hold = (std::size_t) holdLength;
    float* stretch = holdStretches[holdCurrent].data();
    float* previous = holdStretches[1 - holdCurrent].data();
    std::size_t at = holdPosition;
    float prefix = holdPrefix;
    double* const rampValues = ramp.data();
    const std::size_t rampLength = ramp.size();
    std::size_t rampAt = rampPosition;
    double sum = rampSum;
    double cut = reduction;
    const double keep = releaseKeep;
    const double perStep = 1.0 / lookAhead;
    float smallest = smallestGain;

    // The gain each interval asks for. The quotient is computed for every
    // interval and kept only where the peak is over the limit: the pass has
    // no branch on the signal (which mispredicts where the peaks hover about
    // the limit) and vectorises.
    for (std::size_t i = 0; i < frames; ++i)
    {
        const float peak = values[i];
        const float quotient = limit / peak;
        values[i] = peak > limit ? quotient : 1.0f;
    }

    for (std::size_t i = 0; i < frames; ++i)
    {
        const float asked = values[i];

        // The smallest asked over the last holdLength intervals (van Herk
        // and Gil-Werman): the smallest of this stretch so far, and of the
        // previous stretch from the same position on.
        stretch[at] = asked;
        prefix = std::min(at == 0 ? 1.0f : prefix, asked);
        const float held = std::min(previous[at + 1], prefix);
        if (++at == hold)
        {
            // The stretch is complete: it becomes the previous one, as the
            // smallest of each position and those after it.
            float smallestAfter = 1.0f;
            for (std::size_t k = hold; k-- > 0;)
            {
                smallestAfter = std::min(smallestAfter, stretch[k]);
                stretch[k] = smallestAfter;
            }
            std::swap(stretch, previous);
            at = 0;
        }

        const double heldCut = 1.0 - (double) held;

        // The cut (1 minus the gain) goes up at once and decays slowly; then
        // the linear ramp of the look-ahead, as the mean of the last cuts.
        cut = std::max(heldCut, cut * keep);
        sum += cut - rampValues[rampAt];
        rampValues[rampAt] = cut;
        rampAt = rampAt + 1 == rampLength ? 0 : rampAt + 1;
        const float applied = std::min(1.0f, (float) (1.0 - sum * perStep));
        smallest = std::min(smallest, applied);
        values[i] = applied;
    }

    holdCurrent = stretch == holdStretches[0].data() ? 0 : 1;
    holdPosition = at;
    holdPrefix = prefix;
    rampPosition = rampAt;
    rampSum = sum;
    // A cut too small to show in any gain ends, before it decays into
    // subnormal numbers.
    reduction = cut < 1.0e-30 ? 0.0 : cut;
    smallestGain = smallest;
}

void TruePeakLimiter::process(float* samples, std::size_t frames) noexcept
{
    if (! prepared || samples == nullptr || frames == 0)
        return;

    frames = std::min(frames, maxFrames);
    const auto past = (std::size_t) delay();
    for (int c = 0; c < channels; ++c)
    {
        float* newest = history[(std::size_t) c].data() + past;
        for (std::size_t i = 0; i < frames; ++i)
            newest[i] = samples[i * (std::size_t) channels + (std::size_t) c];
    }

    for (int c = 0; c < channels; ++c)
        detector.peaks(history[(std::size_t) c].data() + past - (span - 1), frames, peaks.data(), c > 0);

    peaksToGains(peaks.data(), frames);

    // The history starts `past` samples before the block: the delayed audio.
    for (int c = 0; c < channels; ++c)
    {
        const float* delayed = history[(std::size_t) c].data();
        for (std::size_t i = 0; i < frames; ++i)
            samples[i * (std::size_t) channels + (std::size_t) c] = delayed[i] * peaks[i];
    }

    for (int c = 0; c < channels; ++c)
    {
        auto& channelHistory = history[(std::size_t) c];
        std::copy(channelHistory.begin() + (std::ptrdiff_t) frames,
                  channelHistory.begin() + (std::ptrdiff_t) (frames + past),
                  channelHistory.begin());
    }
}
