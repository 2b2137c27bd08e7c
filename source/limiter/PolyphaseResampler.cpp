#include "PolyphaseResampler.h"

#include <cmath>
#include <stdexcept>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double windowWidth = 205.0;
} // namespace

std::size_t PolyphaseResampler::tapCountFor(double designRate)
{
    return static_cast<std::size_t>((std::sqrt(std::log(std::pow(10.0, 0.1)) / pi) / windowWidth) * designRate + 1.0);
}

double PolyphaseResampler::cutoffFor(double sampleRate)
{
    return 0.48 * sampleRate - 88.999999999997;
}

void PolyphaseResampler::design(double sampleRate, Direction direction)
{
    const bool up = direction == Direction::up;
    const std::uint32_t l = up ? 2u : 1u;
    const std::uint32_t m = up ? 1u : 2u;
    const double designRate = up ? sampleRate : 2.0 * sampleRate;
    const std::size_t n = tapCountFor(designRate);
    const double cutoff = cutoffFor(sampleRate);
    const double centre = std::floor(static_cast<double>(n) * 0.5);

    std::vector<float> newPhases(l * n);
    for (std::uint32_t p = 0; p < l; ++p)
    {
        const double ratio = static_cast<double>(p * m) / static_cast<double>(l);
        const double offset = ratio - std::floor(ratio);
        for (std::size_t j = 0; j < n; ++j)
        {
            const double h = (centre + offset - static_cast<double>(j)) / designRate;
            const double a = h * 2.0 * pi * cutoff;
            const double s = std::fabs(a) < 1e-50 ? 1.0 : std::sin(std::fmod(a, 2.0 * pi)) / a;
            const double spread = 2.0 * windowWidth * h;
            const double w = std::exp(-pi * (spread * spread));
            newPhases[p * n + j] = static_cast<float>(2.0 * w * s * cutoff / designRate);
        }
    }
    std::vector<float> newHistory(n, 0.0f);

    interpolationFactor = l;
    decimationFactor = m;
    taps = n;
    writeIndex = 0;
    phases.swap(newPhases);
    history.swap(newHistory);
}

float PolyphaseResampler::output(std::size_t phase) const noexcept
{
    // Oldest sample first: history[(writeIndex + l) mod n] meets tap l. Split at
    // the ring's end so the sum runs in tap order without a modulo per tap.
    const float* tap = phases.data() + phase * taps;
    const float* ring = history.data();
    const std::size_t firstRun = taps - writeIndex;
    double sum = 0.0;
    for (std::size_t l = 0; l < firstRun; ++l)
        sum += static_cast<double>(ring[writeIndex + l]) * static_cast<double>(tap[l]);
    for (std::size_t l = firstRun; l < taps; ++l)
        sum += static_cast<double>(ring[l - firstRun]) * static_cast<double>(tap[l]);
    return static_cast<float>(sum);
}

std::size_t PolyphaseResampler::process(const float* input, std::size_t count, float* out, std::size_t capacity)
{
    if (taps == 0)
        throw std::logic_error("resampler not prepared");
    if (capacity < (count * interpolationFactor + decimationFactor - 1) / decimationFactor)
        throw std::length_error("resampler output capacity");

    std::size_t phase = 0;
    std::size_t base = 0;
    std::size_t consumed = 0;
    std::size_t written = 0;
    for (;;)
    {
        const std::size_t need = base + (phase * decimationFactor) / interpolationFactor;
        while (consumed <= need && consumed < count)
        {
            history[writeIndex] = input[consumed++];
            if (++writeIndex == taps)
                writeIndex = 0;
        }
        if (need >= count)
            return written;
        out[written++] = output(phase);
        if (++phase == interpolationFactor)
        {
            phase = 0;
            base += decimationFactor;
        }
    }
}

bool PolyphaseResampler::operator==(const PolyphaseResampler& other) const noexcept
{
    return interpolationFactor == other.interpolationFactor && decimationFactor == other.decimationFactor
           && taps == other.taps && writeIndex == other.writeIndex && history == other.history
           && phases == other.phases;
}
