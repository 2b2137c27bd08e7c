#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// A reference true-peak meter for tests: the largest magnitude of the signal
// read at 16 points per sample interval by a long windowed-sinc interpolator
// in double precision (far finer than the four points of ITU-R BS.1770).
namespace truepeak
{
inline double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 80 && term > 1.0e-18 * sum; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// True peak, linear, of one channel of `frames` samples read `stride` apart.
inline double peak16(const float* samples, std::size_t frames, std::size_t stride = 1)
{
    constexpr int points = 16;
    constexpr int halfSpan = 64;
    constexpr double beta = 10.0;
    constexpr double pi = 3.14159265358979323846;
    static const std::vector<double> taps = [] {
        std::vector<double> t((std::size_t) (points * 2 * halfSpan));
        const double norm = besselI0(beta);
        for (int j = 0; j < points; ++j)
            for (int k = 0; k < 2 * halfSpan; ++k)
            {
                const double x = (double) j / points - (double) (k - (halfSpan - 1));
                const double u = x / halfSpan;
                const double window = std::abs(u) < 1.0 ? besselI0(beta * std::sqrt(1.0 - u * u)) / norm : 0.0;
                t[(std::size_t) (j * 2 * halfSpan + k)] = (x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x)) * window;
            }
        return t;
    }();

    auto at = [&](std::ptrdiff_t i) -> double {
        return i < 0 || i >= (std::ptrdiff_t) frames ? 0.0 : (double) samples[(std::size_t) i * stride];
    };

    double peak = 0.0;
    for (std::ptrdiff_t c = -1; c < (std::ptrdiff_t) frames; ++c)
        for (int j = 0; j < points; ++j)
        {
            double sum = 0.0;
            const double* w = taps.data() + j * 2 * halfSpan;
            for (int k = 0; k < 2 * halfSpan; ++k)
                sum += w[k] * at(c + k - (halfSpan - 1));
            peak = std::max(peak, std::abs(sum));
        }
    return peak;
}

inline double toDb(double linear) { return 20.0 * std::log10(std::max(linear, 1.0e-30)); }
} // namespace truepeak
