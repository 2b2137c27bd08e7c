#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Rational FIR resampler by two (up) or by one half (down), with a
// Gaussian-windowed sinc designed for the engine's sample rate.
// The history carries over from run to run; every run starts at phase 0.
class PolyphaseResampler
{
public:
    enum class Direction
    {
        up,
        down
    };

    // Designs the filter for engine rate `sampleRate` and clears the history.
    // Allocates; leaves the resampler unchanged if allocation fails.
    void design(double sampleRate, Direction direction);

    // Resamples `count` input samples into `output` and returns the number written:
    // 2 x count upsampling, count / 2 rounded up downsampling. Never allocates.
    // Throws std::logic_error if never designed and std::length_error if
    // `capacity` is too small, before touching anything.
    std::size_t process(const float* input, std::size_t count, float* output, std::size_t capacity);

    // The same without the checks, for a caller that knows the resampler is
    // designed and `output` holds what process() would require.
    std::size_t processChecked(const float* input, std::size_t count, float* output) noexcept;

    std::uint32_t interpolation() const noexcept { return interpolationFactor; }
    std::uint32_t decimation() const noexcept { return decimationFactor; }
    std::size_t tapCount() const noexcept { return taps; }
    std::size_t writePosition() const noexcept { return writeIndex; }

    // The taps of output phase `phase` (below interpolation()), oldest sample first.
    const float* phaseTaps(std::size_t phase) const noexcept { return phases.data() + phase * taps; }

    // Taps per phase for design rate B (the engine rate up, twice it down).
    static std::size_t tapCountFor(double designRate);
    // Cutoff in Hz for engine rate fs, shared by both directions.
    static double cutoffFor(double sampleRate);

    bool operator==(const PolyphaseResampler& other) const noexcept;
    bool operator!=(const PolyphaseResampler& other) const noexcept { return !(*this == other); }

private:
    // Input samples handled per pass of the linear window (even, so the
    // downsampler's outputs stay on even inputs from pass to pass).
    static constexpr std::size_t passLength = 256;

    void runPass(std::size_t length, float* out) const noexcept;
    void storeHistory(std::size_t count) noexcept;

    std::uint32_t interpolationFactor = 1;
    std::uint32_t decimationFactor = 1;
    std::size_t taps = 0;
    std::size_t writeIndex = 0;
    std::vector<float> history;
    std::vector<float> phases; // interpolation() rows of tapCount() taps

    // Working copies, not part of the state: the taps in double precision, and
    // the last tapCount() inputs followed by one pass of new ones, oldest first.
    std::vector<double> wideTaps;
    std::vector<double> window;
};
