#pragma once

#include "LimiterCoefficients.h"
#include "LimiterInstructionSet.h"
#include "LimiterParam.h"
#include "MainStagePasses.h"
#include "PolyphaseResampler.h"
#include "ShapedDither.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Linked-stereo program-dependent limiter for interleaved mono or stereo
// blocks of 32-bit float samples, processed in place at the host rate.
//
// Configured through ten integer parameters (LimiterParam). Memory is
// allocated only by prepare(); process(), reset(), resetMeters(),
// getParameter() and setParameter() never allocate. Misuse throws a standard
// exception after checks that run before any change, so a refused call
// leaves the engine exactly as it was. Not thread-safe: one caller at a time.
//
// At the host rate the main stage runs in vector passes (MainStagePasses);
// their code path, AVX2 or plain, changes no bit of the output.
class LimiterEngine
{
public:
    static constexpr std::size_t maxFramesLimit = 1048576;

    // Input samples are taken within +-inputBound (about +48 dBFS, far above
    // any real signal) so that no finite input can overflow the gain stages
    // and the resamplers; the output is clipped to the ceiling in any case.
    static constexpr float inputBound = 256.0f;

    LimiterEngine();

    // Validates channels (1 or 2), maxFrames (1..1048576) and the rate
    // (8000..384000 Hz), then sizes and clears all buffers, designs the
    // resamplers and the dither, recomputes the coefficients and resets the
    // meters. Parameter values are kept.
    void prepare(double sampleRate, int channels, std::size_t maxFrames);

    // Limits `frames` interleaved frames in place, after checking that the
    // engine is prepared, the block fits and every sample is finite.
    void process(float* samples, std::size_t frames);

    // The same processing for a caller that already guarantees what process()
    // checks: prepared, `samples` not null unless `frames` is 0, `frames` at
    // most maxFrames(), every sample finite. Checks nothing and cannot throw.
    void processChecked(float* samples, std::size_t frames) noexcept;

    // Recomputes stale coefficients, restarts both detectors and resets the meters.
    void reset() noexcept;

    // Peaks to 0, minGain to 1.
    void resetMeters() noexcept;

    std::int32_t getParameter(std::size_t id) const;
    // Stores the value clamped to the parameter's range; the coefficients are
    // recomputed at the start of the next process() or reset().
    void setParameter(std::size_t id, int value);

    // The same for an ID of the enumeration, which is always in range.
    std::int32_t parameterValue(LimiterParam::Id id) const noexcept { return parameters[id]; }
    void setParameterValue(LimiterParam::Id id, int value) noexcept;

    // Meters since the last reset: smallest gain applied (1 = no reduction),
    // largest trimmed input and largest output magnitude per channel.
    float minGain() const noexcept { return meters.minGain; }
    const std::array<float, 2>& inputPeak() const noexcept { return meters.inputPeak; }
    const std::array<float, 2>& outputPeak() const noexcept { return meters.outputPeak; }

    // The vector passes' code path: AVX2 where the processor has it (the
    // default), else plain; a set the processor lacks is ignored.
    using InstructionSet = LimiterInstructionSet;
    static bool isAvailable(InstructionSet set) noexcept { return limiterInstructionSetAvailable(set); }
    void setInstructionSet(InstructionSet set) noexcept;
    InstructionSet instructionSet() const noexcept { return chosen; }

    // Read-only view of the rest of the state.
    double sampleRate() const noexcept { return rate; }
    std::uint32_t channels() const noexcept { return channelCount; }
    std::size_t maxFrames() const noexcept { return frameCapacity; }
    bool isPrepared() const noexcept { return prepared; }
    bool coefficientsStale() const noexcept { return stale; }
    const LimiterCoefficients& coefficients() const noexcept { return coeffs; }
    double kneeEnvelope() const noexcept { return kneeLevel; }
    double mainEnvelope() const noexcept { return mainLevel; }

    // True when every part of the state, buffers included, is identical.
    bool operator==(const LimiterEngine& other) const noexcept;
    bool operator!=(const LimiterEngine& other) const noexcept { return !(*this == other); }

private:
    using GainPair = std::array<float, 2>;

    static void checkParameterId(std::size_t id);
    static bool allFinite(const float* samples, std::size_t count) noexcept;

    void recomputeCoefficients() noexcept;
    bool run(float* samples, std::size_t frames) noexcept;
    void runAtHostRate(float* samples, std::size_t frames) noexcept;
    bool runReconstructing(float* samples, std::size_t frames) noexcept;
    void deinterleave(const float* samples, std::size_t frames) noexcept;
    void kneeStage(const std::array<float*, 2>& x, std::size_t count) noexcept;
    void mainStage(const std::array<float*, 2>& x, std::size_t count) noexcept;
    bool downsample(std::size_t frames) noexcept;
    void clipAndWrite(float* samples, std::size_t frames) noexcept;
    void updateOutputPeaks(const float* samples, std::size_t frames) noexcept;
    void updateMinGain(std::size_t frames) noexcept;

    LimiterParam::Values parameters;
    double rate = 44100.0;
    std::uint32_t channelCount = 1;
    LimiterCoefficients coeffs;
    double kneeLevel = 0.0;
    double mainLevel = 0.0;
    mainStagePasses::Meters meters;
    std::array<PolyphaseResampler, 2> upsamplers;
    std::array<PolyphaseResampler, 2> downsamplers;
    ShapedDither dither;
    bool stale = true;
    bool prepared = false;
    std::size_t frameCapacity = 0;
    std::array<std::vector<float>, 2> work;
    std::array<std::vector<float>, 2> upsampled;
    std::vector<GainPair> gainTrace;
    // At the host rate, each frame's detector input level, then its level, then its gain.
    std::vector<double> levels;
    InstructionSet chosen = InstructionSet::plain;
};
