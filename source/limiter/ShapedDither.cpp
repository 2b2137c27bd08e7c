/*
 * Adds shaped noise to audio in place: each frame draws one uniform value, which a recursive
 * filter shapes, a limiter bounds and a final scaling shrinks before it joins the frame's
 * channels. Call prepare first, since it sets the filter and sizes the buffer that carries a block
 * through these stages. Generator and filter state carry on from block to block, so successive
 * calls continue one noise stream.
 */
#include "ShapedDither.h"

#include <cmath>
#include <stdexcept>

namespace
{
constexpr double pi = 3.141592653589793;

std::int32_t wrapToSigned(std::uint32_t value) noexcept
{
    return static_cast<std::int32_t>(value);
}

std::uint32_t bits(std::int32_t value) noexcept
{
    return static_cast<std::uint32_t>(value);
}
} // namespace

void ShapedDither::prepare(double sampleRate, std::size_t maxFrames)
{
    // Allocated before any member changes, so a throw here leaves the old state whole.
    std::vector<float> newNoise(maxFrames, 0.0f);

    // Peaking equaliser (audio-EQ-cookbook form): centre 3 kHz, -48 dB, 3 octaves.
    const double w0 = 3000.0 / (sampleRate * 0.5) * pi;
    // About 0.063, or 10^-1.2; the gain at the centre is its square, 10^-2.4, which is -48 dB.
    const double a = std::sqrt(std::pow(10.0, -2.4));
    const double alpha = std::sin(w0) * std::sinh(std::log(2.0) * 0.5 * w0 / std::sin(w0) * 3.0);
    const double a0 = 1.0 + alpha / a;

    *this = ShapedDither();
    b0 = static_cast<float>((1.0 + alpha * a) / a0);
    b1 = static_cast<float>(-2.0 * std::cos(w0) / a0);
    b2 = static_cast<float>((1.0 - alpha * a) / a0);
    a1 = static_cast<float>(-2.0 * std::cos(w0) / a0);
    a2 = static_cast<float>((1.0 - alpha / a) / a0);
    noise.swap(newNoise);
}

float ShapedDither::draw() noexcept
{
    // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined.
    const std::int32_t t = wrapToSigned(bits(s1) - bits(borrow) - bits(s2));
    s2 = s1;
    s1 = s0;
    // A result of zero or below is moved down by 18 and sets the borrow for the next draw: t = 0
    // stores -18.
    s0 = t > 0 ? t : wrapToSigned(bits(t) - 18u);
    borrow = t <= 0 ? 1 : 0;
    congruential = congruential * 69069u + 1013904243u;
    ++draws;
    const std::int32_t raw = wrapToSigned(bits(s0) + congruential);
    // Dividing by 2^31 gives -1 at the lowest; the highest raw value rounds up to exactly 1 as a
    // float.
    return static_cast<float>(static_cast<double>(raw) * (1.0 / 2147483648.0));
}

void ShapedDither::apply(float* samples, std::size_t frames, std::size_t channels)
{
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("channels");
    if (frames == 0)
        return;
    if (samples == nullptr)
        throw std::invalid_argument("null audio");
    if (frames > noise.size())
        throw std::length_error("dither block exceeds prepared capacity");
    applyChecked(samples, frames, channels);
}

void ShapedDither::applyChecked(float* samples, std::size_t frames, std::size_t channels) noexcept
{

    // One value per frame, one-frame calls included, so the noise does not
    // depend on how the stream is cut into blocks.
    for (std::size_t i = 0; i < frames; ++i)
        noise[i] = draw();

    for (std::size_t i = 0; i < frames; ++i)
    {
        const float x = noise[i];
        const double y = static_cast<double>(b0) * x + static_cast<double>(b1) * x1 + static_cast<double>(b2) * x2
                         - static_cast<double>(a1) * y1 - static_cast<double>(a2) * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = static_cast<float>(y);
        float t = y1 * 1.549079418182373f;
        // Only the output is limited; y1 keeps the unlimited value, so the recursion stays linear
        // apart from float rounding.
        t = t < -1.0f ? -1.0f : (t > 1.0f ? 1.0f : t);
        noise[i] = t * (1.0f / 65536.0f);
    }

    for (std::size_t i = 0; i < frames; ++i)
    {
        const double n = noise[i];
        for (std::size_t c = 0; c < channels; ++c)
        {
            float& sample = samples[i * channels + c];
            // The factor is 1 - 2^-16 and |n| is at most 2^-16, so a sample within +-1 stays
            // there.
            sample = static_cast<float>(static_cast<double>(sample) * 0.9999847412109375 + n);
        }
    }
}

bool ShapedDither::operator==(const ShapedDither& other) const noexcept
{
    // The buffer's leftover contents count too, so equal streams cut into different blocks can
    // compare unequal.
    return s0 == other.s0 && s1 == other.s1 && s2 == other.s2 && borrow == other.borrow
           && congruential == other.congruential && draws == other.draws && b0 == other.b0 && b1 == other.b1
           && b2 == other.b2 && a1 == other.a1 && a2 == other.a2 && x1 == other.x1 && x2 == other.x2
           && y1 == other.y1 && y2 == other.y2 && noise == other.noise;
}
