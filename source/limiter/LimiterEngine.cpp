/*
 * Limits blocks of interleaved audio in place along one of two paths, picked per block by the
 * reconstruct parameter. The host-rate path hands the block to the vector passes, which measure
 * levels and then apply gains. The other path splits the channels, doubles the rate, runs two gain
 * stages, halves the rate again, then clips and interleaves. Both paths share mainLevel, the
 * meters and the coefficients. prepare() has to come first, because it sizes the buffers that the
 * block functions write into without checking.
 */
#include "LimiterEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

LimiterEngine::LimiterEngine() : parameters(LimiterParam::defaults())
{
    // Without AVX2 the request is ignored and `chosen` keeps its initial value, plain.
    setInstructionSet(InstructionSet::avx2);
}

void LimiterEngine::setInstructionSet(InstructionSet set) noexcept
{
    if (isAvailable(set))
        chosen = set;
}

void LimiterEngine::checkParameterId(std::size_t id)
{
    // The type is unsigned, so a caller's -1 arrives as a huge number and is refused here too.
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
        // Infinity, 0x7f800000, matches the mask; the largest finite float, 0x7f7fffff, masks to
        // 0x7f000000 and does not.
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
    // Rounding to float cannot push a checked rate out of range, because both limits, 8000 and
    // 384000, are exact in single precision. Later recomputations use this same rounded rate.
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
        // Doubling the rate makes two samples of each frame, so a capacity of 512 frames needs
        // 1024 entries here and in the gain trace.
        newUpsampled[c].assign(2 * maxFrames, 0.0f);
    }
    std::vector<GainPair> newGainTrace(2 * maxFrames, GainPair { 1.0f, 1.0f });
    // The scratch holds two runs, levels then gains, each rounded up to whole sets of four: 510
    // frames give 2 x 512 = 1024 doubles.
    std::vector<double> newLevels(mainStagePasses::scratchSize(maxFrames), 0.0);

    rate = storedRate;
    channelCount = static_cast<std::uint32_t>(channels);
    frameCapacity = maxFrames;
    upsamplers.swap(newUpsamplers);
    downsamplers.swap(newDownsamplers);
    dither = std::move(newDither);
    // Swapping vectors copies no samples; the old buffers end up in the locals and are freed on
    // return.
    work.swap(newWork);
    upsampled.swap(newUpsampled);
    gainTrace.swap(newGainTrace);
    levels.swap(newLevels);
    prepared = true;
    coeffs = newCoefficients;
    kneeLevel = 0.0;
    mainLevel = 0.0;
    // The new coefficients were derived from the current parameters, so the next block has nothing
    // to recompute.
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
    // The detectors restart from silence, while the resamplers and the dither carry on; prepare()
    // is what replaces those.
    kneeLevel = 0.0;
    mainLevel = 0.0;
    resetMeters();
}

void LimiterEngine::resetMeters() noexcept
{
    meters = mainStagePasses::Meters {};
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
    // A threshold of -5000 is stored as -3000. The coefficients are marked stale even if the
    // stored value did not change, and several changes between two blocks cost one recomputation.
    parameters[id] = LimiterParam::clamp(id, value);
    stale = true;
}

void LimiterEngine::process(float* samples, std::size_t frames)
{
    if (!prepared)
        throw std::logic_error("prepare must be called");
    // Tested before the pointer, so an empty block with a null pointer is accepted.
    if (frames == 0)
        return;
    if (samples == nullptr)
        throw std::invalid_argument("null audio");
    // Must precede the finite check, which would otherwise read as many samples as an oversized
    // count asks for.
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

    // kneeLevel moves only in the reconstructing path and stands still while the switch is off,
    // whereas both paths carry mainLevel on.
    if (parameters[LimiterParam::reconstruct] == 1)
        return runReconstructing(samples, frames);
    runAtHostRate(samples, frames);
    return true;
}

// The main stage alone, at the host rate: the input levels and peaks, the
// detector, then gains, both makeup halves and the clip in one pass.
void LimiterEngine::runAtHostRate(float* samples, std::size_t frames) noexcept
{
    const int k = static_cast<int>(channelCount);
    const bool dithering = parameters[LimiterParam::ditherOff] == 0;
    // Has to run before apply, which takes the detector inputs left in `levels` and overwrites
    // them with the detector's own levels.
    mainStagePasses::measure(chosen, samples, frames, k, coeffs, inputBound, levels.data(), meters);
    mainStagePasses::apply(chosen, samples, frames, k, coeffs, inputBound, levels.data(), mainLevel, !dithering,
                           meters);
    // Dither alters the samples after the clip, so apply skips the output peaks in this case and
    // they are taken here from the finished block.
    if (dithering)
    {
        dither.applyChecked(samples, frames, channelCount);
        updateOutputPeaks(samples, frames);
    }
}

// At twice the rate: the knee stage, then the main stage, each on its own
// pass over the block, with the gains traced per sample for the meter.
bool LimiterEngine::runReconstructing(float* samples, std::size_t frames) noexcept
{
    deinterleave(samples, frames);
    for (std::size_t c = 0; c < channelCount; ++c)
        upsamplers[c].processChecked(work[c].data(), frames, upsampled[c].data());
    const std::array<float*, 2> x { upsampled[0].data(), upsampled[1].data() };
    const std::size_t count = 2 * frames;

    std::fill_n(gainTrace.begin(), count, GainPair { 1.0f, 1.0f });
    kneeStage(x, count);
    mainStage(x, count);
    // On failure the block ends before clipAndWrite, so the caller's samples still hold the input.
    if (!downsample(frames))
        return false;

    clipAndWrite(samples, frames);
    if (parameters[LimiterParam::ditherOff] == 0)
        dither.applyChecked(samples, frames, channelCount);
    updateOutputPeaks(samples, frames);
    // Comes after clipAndWrite, which lowers the traced gain of each sample it clips.
    updateMinGain(frames);
    return true;
}

void LimiterEngine::deinterleave(const float* samples, std::size_t frames) noexcept
{
    const std::size_t k = channelCount;
    for (std::size_t c = 0; c < k; ++c)
    {
        float* out = work[c].data();
        const double trim = coeffs.trimGain[c];
        float peak = meters.inputPeak[c];
        for (std::size_t i = 0; i < frames; ++i)
        {
            const float v = std::clamp(samples[i * k + c], -inputBound, inputBound);
            out[i] = v;
            // Only the meter sees the trim here. The stored sample stays untrimmed, since
            // kneeStage applies the trim and would otherwise do so twice.
            peak = std::max(peak, static_cast<float>(std::fabs(static_cast<double>(v) * trim)));
        }
        meters.inputPeak[c] = peak;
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
            // The louder channel drives both: 0.5 and -0.8 give m = 0.8, and the shared gain keeps
            // the balance between the channels.
            m = std::max(m, std::fabs(d[c]));
        }

        envelope = mainStagePasses::followLevel(envelope, m, rise);

        // The detector has already taken in this sample, so a peak influences its own gain.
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
    // Storing the returned level lets the detector run on across block boundaries. Both stages
    // apply makeupHalf, so a value of 1.25 lifts the signal by 1.25 x 1.25 = 1.5625 in total.
    kneeLevel = runGainStage(
        x, count, channelCount, inputGain, q.makeupHalf, kneeLevel, q.kneeRise,
        [&q](double e) { return q.kneeGain(e); },
        [this](std::size_t i, double g) {
            const float traced = static_cast<float>(g);
            // Overwrites the entry, so this stage must run before mainStage, which multiplies onto
            // it. Makeup is left out of the trace.
            gainTrace[i] = { traced, traced };
        });
}

void LimiterEngine::mainStage(const std::array<float*, 2>& x, std::size_t count) noexcept
{
    const LimiterCoefficients& q = coeffs;
    // The knee stage has already applied the trims.
    const double inputGain[2] = { 1.0, 1.0 };
    const std::size_t k = channelCount;
    mainLevel = runGainStage(
        x, count, k, inputGain, q.makeupHalf, mainLevel, q.mainRise, [&q](double e) { return q.mainGain(e); },
        [this, k](std::size_t i, double g) {
            GainPair& traced = gainTrace[i];
            // A knee gain of 0.5 followed by a main gain of 0.8 leaves 0.4 in the trace.
            for (std::size_t c = 0; c < k; ++c)
                traced[c] = static_cast<float>(static_cast<double>(traced[c]) * g);
        });
}

// Thins the gain trace in place, which works only in ascending order: frame 1 reads entry 2 before
// frame 2 overwrites it.
bool LimiterEngine::downsample(std::size_t frames) noexcept
{
    for (std::size_t c = 0; c < channelCount; ++c)
    {
        const std::size_t produced =
            downsamplers[c].processChecked(upsampled[c].data(), 2 * frames, work[c].data());
        // clipAndWrite reads exactly `frames` samples from `work`, so any other count would
        // misalign samples and gains.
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
            // The clip follows the downsampling, whose filter can raise peaks again. With a
            // ceiling of 0.5, a sample of -0.8 becomes -0.5 and its traced gain is multiplied by
            // 0.5 / 0.8 = 0.625.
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

void LimiterEngine::updateOutputPeaks(const float* samples, std::size_t frames) noexcept
{
    const std::size_t k = channelCount;
    for (std::size_t c = 0; c < k; ++c)
    {
        float peak = meters.outputPeak[c];
        for (std::size_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(samples[i * k + c]));
        meters.outputPeak[c] = peak;
    }
}

void LimiterEngine::updateMinGain(std::size_t frames) noexcept
{
    float lowest = meters.minGain;
    // Stops at channelCount because in mono the second entry of each pair lacks the main stage and
    // clip factors.
    for (std::size_t c = 0; c < channelCount; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            lowest = std::min(lowest, gainTrace[i][c]);
    meters.minGain = lowest;
}

bool LimiterEngine::operator==(const LimiterEngine& other) const noexcept
{
    // `chosen` is left out, as the code path does not affect the output. Buffers are compared by
    // content, so engines with equal settings but different past audio can differ.
    return parameters == other.parameters && rate == other.rate && channelCount == other.channelCount
           && coeffs == other.coeffs && kneeLevel == other.kneeLevel && mainLevel == other.mainLevel
           && meters.inputPeak == other.meters.inputPeak && meters.outputPeak == other.meters.outputPeak
           && meters.minGain == other.meters.minGain && upsamplers == other.upsamplers
           && downsamplers == other.downsamplers && dither == other.dither && stale == other.stale
           && prepared == other.prepared && frameCapacity == other.frameCapacity && work == other.work
           && upsampled == other.upsampled && gainTrace == other.gainTrace && levels == other.levels;
}
