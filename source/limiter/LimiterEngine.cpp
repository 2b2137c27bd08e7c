#include "LimiterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

LimiterEngine::LimiterEngine() : parameters(LimiterParam::defaults()) {}

void LimiterEngine::checkParameterId(std::size_t id)
{
    if (id >= LimiterParam::count)
        throw std::out_of_range("parameter ID");
}

bool LimiterEngine::allFinite(const float* samples, std::size_t count) noexcept
{
    // An infinity or NaN has every exponent bit set. Accumulating the test
    // without an early exit lets the loop vectorise.
    constexpr std::uint32_t exponentMask = 0x7f800000u;
    bool anyNonFinite = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        anyNonFinite |= (bits & exponentMask) == exponentMask;
    }
    return !anyNonFinite;
}

void LimiterEngine::prepare(double sampleRate, int channels, std::size_t maxFrames)
{
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("channels");
    if (maxFrames == 0 || maxFrames > maxFramesLimit)
        throw std::invalid_argument("maximum frames");
    LimiterCoefficients::checkSampleRate(sampleRate);

    // Build the new state aside, so that a failed allocation leaves the engine as it was.
    const double storedRate = static_cast<double>(static_cast<float>(sampleRate));
    const LimiterCoefficients newCoefficients = LimiterCoefficients::compute(parameters, storedRate);
    std::array<PolyphaseResampler, 2> newUpsamplers;
    std::array<PolyphaseResampler, 2> newDownsamplers;
    for (std::size_t c = 0; c < 2; ++c)
    {
        newUpsamplers[c].design(storedRate, PolyphaseResampler::Direction::up);
        newDownsamplers[c].design(storedRate, PolyphaseResampler::Direction::down);
    }
    ShapedDither newDither;
    newDither.prepare(storedRate, maxFrames);
    std::array<std::vector<float>, 2> newWork;
    std::array<std::vector<float>, 2> newUpsampled;
    for (std::size_t c = 0; c < 2; ++c)
    {
        newWork[c].assign(2 * maxFrames, 0.0f);
        newUpsampled[c].assign(2 * maxFrames, 0.0f);
    }
    std::vector<GainPair> newGainTrace(2 * maxFrames, GainPair { 1.0f, 1.0f });

    rate = storedRate;
    channelCount = static_cast<std::uint32_t>(channels);
    frameCapacity = maxFrames;
    upsamplers.swap(newUpsamplers);
    downsamplers.swap(newDownsamplers);
    dither = std::move(newDither);
    work.swap(newWork);
    upsampled.swap(newUpsampled);
    gainTrace.swap(newGainTrace);
    prepared = true;
    coeffs = newCoefficients;
    kneeLevel = 0.0;
    mainLevel = 0.0;
    stale = false;
    resetMeters();
}

void LimiterEngine::recomputeCoefficients() noexcept
{
    // The rate was checked when it was stored. The detectors carry on: a
    // host automating the threshold or the release changes the curve, not
    // the level the detectors have reached.
    coeffs = LimiterCoefficients::computeForCheckedRate(parameters, rate);
    stale = false;
}

void LimiterEngine::reset() noexcept
{
    if (stale)
        recomputeCoefficients();
    kneeLevel = 0.0;
    mainLevel = 0.0;
    resetMeters();
}

void LimiterEngine::resetMeters() noexcept
{
    inputPeaks = { 0.0f, 0.0f };
    outputPeaks = { 0.0f, 0.0f };
    minGainMeter = 1.0f;
}

std::int32_t LimiterEngine::getParameter(std::size_t id) const
{
    checkParameterId(id);
    return parameters[id];
}

void LimiterEngine::setParameter(std::size_t id, int value)
{
    checkParameterId(id);
    setParameterValue(static_cast<LimiterParam::Id>(id), value);
}

void LimiterEngine::setParameterValue(LimiterParam::Id id, int value) noexcept
{
    parameters[id] = LimiterParam::clamp(id, value);
    stale = true;
}

void LimiterEngine::process(float* samples, std::size_t frames)
{
    if (!prepared)
        throw std::logic_error("prepare must be called");
    if (frames == 0)
        return;
    if (samples == nullptr)
        throw std::invalid_argument("null audio");
    if (frames > frameCapacity)
        throw std::length_error("audio block exceeds prepared capacity");
    if (!allFinite(samples, frames * channelCount))
        throw std::invalid_argument("finite audio required");

    if (!run(samples, frames))
        throw std::logic_error("unexpected resampler frame count");
}

void LimiterEngine::processChecked(float* samples, std::size_t frames) noexcept
{
    if (frames != 0)
        run(samples, frames);
}

bool LimiterEngine::run(float* samples, std::size_t frames) noexcept
{
    if (stale)
        recomputeCoefficients();

    deinterleave(samples, frames);

    const bool reconstructing = parameters[LimiterParam::reconstruct] == 1;
    std::array<float*, 2> x { work[0].data(), work[1].data() };
    std::size_t count = frames;
    if (reconstructing)
    {
        for (std::size_t c = 0; c < channelCount; ++c)
            upsamplers[c].processChecked(work[c].data(), frames, upsampled[c].data());
        x = { upsampled[0].data(), upsampled[1].data() };
        count = 2 * frames;
    }

    std::fill_n(gainTrace.begin(), count, GainPair { 1.0f, 1.0f });
    if (reconstructing)
        kneeStage(x, count);
    mainStage(x, count, reconstructing);
    if (reconstructing)
    {
        if (!downsample(frames))
            return false;
    }
    else
        applyMakeup(x, count);

    clipAndWrite(samples, frames);
    if (parameters[LimiterParam::ditherOff] == 0)
        dither.applyChecked(samples, frames, channelCount);
    updateMeters(samples, frames);
    return true;
}

void LimiterEngine::deinterleave(const float* samples, std::size_t frames) noexcept
{
    const std::size_t k = channelCount;
    for (std::size_t c = 0; c < k; ++c)
    {
        float* out = work[c].data();
        const double trim = coeffs.trimGain[c];
        float peak = inputPeaks[c];
        for (std::size_t i = 0; i < frames; ++i)
        {
            const float v = std::clamp(samples[i * k + c], -inputBound, inputBound);
            out[i] = v;
            peak = std::max(peak, static_cast<float>(std::fabs(static_cast<double>(v) * trim)));
        }
        inputPeaks[c] = peak;
    }
}

namespace
{
// One detector-driven gain stage over `count` samples of `channels` channels.
// Each channel is scaled by its input gain, the detector follows the louder
// one, and every channel becomes single(g x d x makeup). `gainOf` maps the
// detector level to g; `trace(i, g)` records it. Returns the final level.
template <typename GainOf, typename Trace>
double runGainStage(const std::array<float*, 2>& x, std::size_t count, std::size_t channels,
                    const double (&inputGain)[2], double makeup, double envelope, double rise, GainOf gainOf,
                    Trace trace) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        double d[2] = { 0.0, 0.0 };
        double m = 0.0;
        for (std::size_t c = 0; c < channels; ++c)
        {
            d[c] = static_cast<double>(x[c][i]) * inputGain[c];
            m = std::max(m, std::fabs(d[c]));
        }

        if (m > envelope)
            envelope += (m - envelope) * rise;
        else
            envelope *= LimiterCoefficients::fallFactor;

        const double g = gainOf(envelope);
        for (std::size_t c = 0; c < channels; ++c)
            x[c][i] = static_cast<float>(g * d[c] * makeup);
        trace(i, g);
    }
    return envelope;
}
} // namespace

void LimiterEngine::kneeStage(const std::array<float*, 2>& x, std::size_t count) noexcept
{
    const LimiterCoefficients& q = coeffs;
    const double inputGain[2] = { q.trimGain[0], q.trimGain[1] };
    kneeLevel = runGainStage(
        x, count, channelCount, inputGain, q.makeupHalf, kneeLevel, q.kneeRise,
        [&q](double e) { return q.kneeGain(e); },
        [this](std::size_t i, double g) {
            const float traced = static_cast<float>(g);
            gainTrace[i] = { traced, traced };
        });
}

void LimiterEngine::mainStage(const std::array<float*, 2>& x, std::size_t count, bool reconstructing) noexcept
{
    const LimiterCoefficients& q = coeffs;
    // While reconstructing, the knee stage has already applied the trims.
    const double inputGain[2] = { reconstructing ? 1.0 : q.trimGain[0], reconstructing ? 1.0 : q.trimGain[1] };
    const std::size_t k = channelCount;
    mainLevel = runGainStage(
        x, count, k, inputGain, q.makeupHalf, mainLevel, q.mainRise, [&q](double e) { return q.mainGain(e); },
        [this, k](std::size_t i, double g) {
            GainPair& traced = gainTrace[i];
            for (std::size_t c = 0; c < k; ++c)
                traced[c] = static_cast<float>(static_cast<double>(traced[c]) * g);
        });
}

void LimiterEngine::applyMakeup(const std::array<float*, 2>& x, std::size_t count) noexcept
{
    const double makeup = coeffs.makeupHalf;
    for (std::size_t c = 0; c < channelCount; ++c)
        for (std::size_t i = 0; i < count; ++i)
            x[c][i] = static_cast<float>(static_cast<double>(x[c][i]) * makeup);
}

bool LimiterEngine::downsample(std::size_t frames) noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        const std::size_t produced =
            downsamplers[c].processChecked(upsampled[c].data(), 2 * frames, work[c].data());
        if (produced != frames)
            return false;
    }
    // Back to the host rate: frame i keeps the gains of upsampled sample 2i.
    for (std::size_t i = 0; i < frames; ++i)
        gainTrace[i] = gainTrace[2 * i];
    return true;
}

void LimiterEngine::clipAndWrite(float* samples, std::size_t frames) noexcept
{
    const std::size_t k = channelCount;
    const float ceiling = coeffs.ceilingGain;
    for (std::size_t c = 0; c < k; ++c)
    {
        const float* in = work[c].data();
        for (std::size_t i = 0; i < frames; ++i)
        {
            float y = in[i];
            const float magnitude = std::fabs(y);
            if (magnitude > ceiling)
            {
                float& traced = gainTrace[i][c];
                traced = static_cast<float>(static_cast<double>(traced)
                                            * (static_cast<double>(ceiling) / static_cast<double>(magnitude)));
                y = std::copysign(ceiling, y);
            }
            samples[i * k + c] = y;
        }
    }
}

void LimiterEngine::updateMeters(const float* samples, std::size_t frames) noexcept
{
    const std::size_t k = channelCount;
    float lowest = minGainMeter;
    for (std::size_t c = 0; c < k; ++c)
    {
        float peak = outputPeaks[c];
        for (std::size_t i = 0; i < frames; ++i)
        {
            lowest = std::min(lowest, gainTrace[i][c]);
            peak = std::max(peak, std::fabs(samples[i * k + c]));
        }
        outputPeaks[c] = peak;
    }
    minGainMeter = lowest;
}

bool LimiterEngine::operator==(const LimiterEngine& other) const noexcept
{
    return parameters == other.parameters && rate == other.rate && channelCount == other.channelCount
           && coeffs == other.coeffs && kneeLevel == other.kneeLevel && mainLevel == other.mainLevel
           && inputPeaks == other.inputPeaks && outputPeaks == other.outputPeaks
           && minGainMeter == other.minGainMeter && upsamplers == other.upsamplers
           && downsamplers == other.downsamplers && dither == other.dither && stale == other.stale
           && prepared == other.prepared && frameCapacity == other.frameCapacity && work == other.work
           && upsampled == other.upsampled && gainTrace == other.gainTrace;
}
