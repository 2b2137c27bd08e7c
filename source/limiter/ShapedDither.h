#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Noise-shaped dither at half a 16-bit step: a subtract-with-borrow generator
// combined with a congruential one, a -48 dB peaking cut around 3 kHz, and a
// scale-down of the signal by 2^-16 that leaves room for the noise.
class ShapedDither
{
public:
    // Starts from the fixed seeds with no filter and no noise buffer.
    ShapedDither() noexcept = default;

    // Reseeds the generator, designs the shaping filter for `sampleRate`, clears
    // its state and sizes the noise buffer for `maxFrames` frames (zeroed).
    // Allocates; leaves the dither unchanged if allocation fails.
    void prepare(double sampleRate, std::size_t maxFrames);

    // Adds the dither in place to `frames` interleaved frames of `channels`
    // channels; every channel of a frame gets the same noise value. Never
    // allocates. Throws, before touching anything, std::invalid_argument for a
    // channel count other than 1 or 2 or null samples (with frames above 0) and
    // std::length_error for more frames than prepared.
    void apply(float* samples, std::size_t frames, std::size_t channels);

    // The same without the checks, for a caller that already guarantees them.
    void applyChecked(float* samples, std::size_t frames, std::size_t channels) noexcept;

    // One draw of the uniform generator, in [-1, 1].
    float draw() noexcept;

    std::uint64_t drawCount() const noexcept { return draws; }
    std::size_t capacity() const noexcept { return noise.size(); }

    bool operator==(const ShapedDither& other) const noexcept;
    bool operator!=(const ShapedDither& other) const noexcept { return !(*this == other); }

private:
    std::int32_t s0 = static_cast<std::int32_t>(0xCCCD4C2Eu);
    std::int32_t s1 = static_cast<std::int32_t>(0x19991A0Eu);
    std::int32_t s2 = static_cast<std::int32_t>(0xE66698DAu);
    std::int32_t borrow = 1;
    std::uint32_t congruential = 0x98948E2Cu;
    std::uint64_t draws = 0;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    std::vector<float> noise;
};
