#include "PolyphaseResampler.h"

#include <algorithm>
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
    std::vector<double> newWideTaps(newPhases.begin(), newPhases.end());
    std::vector<double> newWindow(n + passLength, 0.0);

    interpolationFactor = l;
    decimationFactor = m;
    taps = n;
    writeIndex = 0;
    phases.swap(newPhases);
    history.swap(newHistory);
    wideTaps.swap(newWideTaps);
    window.swap(newWindow);
}

namespace
{
// Dot products of `taps` with four windows of `x` that start `stride` apart,
// and with one window. Each sum runs in tap order in its own accumulator, so
// every output is exactly the plain sequential sum; the four independent
// accumulators only let the sums overlap in time.
void fourDotProducts(const double* x, std::size_t stride, const double* taps, std::size_t n, double* sums) noexcept
{
    const double* x0 = x;
    const double* x1 = x + stride;
    const double* x2 = x + 2 * stride;
    const double* x3 = x + 3 * stride;
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    for (std::size_t l = 0; l < n; ++l)
    {
        const double t = taps[l];
        a0 += x0[l] * t;
        a1 += x1[l] * t;
        a2 += x2[l] * t;
        a3 += x3[l] * t;
    }
    sums[0] = a0;
    sums[1] = a1;
    sums[2] = a2;
    sums[3] = a3;
}

double dotProduct(const double* x, const double* taps, std::size_t n) noexcept
{
    double sum = 0.0;
    for (std::size_t l = 0; l < n; ++l)
        sum += x[l] * taps[l];
    return sum;
}
} // namespace

// One pass over window = [n history samples, `length` new inputs], writing the
// outputs of those inputs. Output for phase p after input i sums window[i + 1 + l] x tap[p][l]:
// window[i + 1] is then the oldest of the last n samples, window[n + i] the newest.
void PolyphaseResampler::runPass(std::size_t length, float* out) const noexcept
{
    constexpr std::size_t group = 4; // outputs per call of fourDotProducts
    const std::size_t n = taps;
    const double* x = window.data() + 1;
    double sums[group];

    if (interpolationFactor == 2)
    {
        // Two outputs per input: phase 0 and phase 1 over the same window.
        const double* phase0 = wideTaps.data();
        const double* phase1 = wideTaps.data() + n;
        std::size_t i = 0;
        for (; i + group <= length; i += group)
        {
            fourDotProducts(x + i, 1, phase0, n, sums);
            for (std::size_t k = 0; k < group; ++k)
                out[2 * (i + k)] = static_cast<float>(sums[k]);
            fourDotProducts(x + i, 1, phase1, n, sums);
            for (std::size_t k = 0; k < group; ++k)
                out[2 * (i + k) + 1] = static_cast<float>(sums[k]);
        }
        for (; i < length; ++i)
        {
            out[2 * i] = static_cast<float>(dotProduct(x + i, phase0, n));
            out[2 * i + 1] = static_cast<float>(dotProduct(x + i, phase1, n));
        }
    }
    else
    {
        // One output for every second input, at inputs 0, 2, 4, ... of the pass.
        const std::size_t outputs = (length + 1) / 2;
        std::size_t o = 0;
        for (; o + group <= outputs; o += group)
        {
            fourDotProducts(x + 2 * o, 2, wideTaps.data(), n, sums);
            for (std::size_t k = 0; k < group; ++k)
                out[o + k] = static_cast<float>(sums[k]);
        }
        for (; o < outputs; ++o)
        {
            out[o] = static_cast<float>(dotProduct(x + 2 * o, wideTaps.data(), n));
        }
    }
}

// Leaves the ring as sample-by-sample writing would: `count` more inputs
// written, the last n of them (the end of the window) in place.
void PolyphaseResampler::storeHistory(std::size_t count) noexcept
{
    const std::size_t n = taps;
    writeIndex = (writeIndex + count) % n;
    const double* newest = window.data(); // window[0 .. n-1]: the last n inputs, oldest first
    for (std::size_t l = 0; l < n; ++l)
        history[(writeIndex + l) % n] = static_cast<float>(newest[l]);
}

std::size_t PolyphaseResampler::process(const float* input, std::size_t count, float* out, std::size_t capacity)
{
    if (taps == 0)
        throw std::logic_error("resampler not prepared");
    if (capacity < (count * interpolationFactor + decimationFactor - 1) / decimationFactor)
        throw std::length_error("resampler output capacity");
    return processChecked(input, count, out);
}

std::size_t PolyphaseResampler::processChecked(const float* input, std::size_t count, float* out) noexcept
{
    if (count == 0)
        return 0;

    // The window is scratch: load the history into it, oldest first.
    const std::size_t n = taps;
    double* w = window.data();
    for (std::size_t l = 0; l < n; ++l)
        w[l] = history[(writeIndex + l) % n];

    std::size_t written = 0;
    for (std::size_t start = 0; start < count; start += passLength)
    {
        const std::size_t length = std::min(passLength, count - start);
        for (std::size_t i = 0; i < length; ++i)
            w[n + i] = input[start + i];
        runPass(length, out + written);
        written += interpolationFactor == 2 ? 2 * length : (length + 1) / 2;
        // Keep the last n samples at the front for the next pass.
        std::copy(w + length, w + length + n, w);
    }
    storeHistory(count);
    return written;
}

bool PolyphaseResampler::operator==(const PolyphaseResampler& other) const noexcept
{
    return interpolationFactor == other.interpolationFactor && decimationFactor == other.decimationFactor
           && taps == other.taps && writeIndex == other.writeIndex && history == other.history
           && phases == other.phases;
}
