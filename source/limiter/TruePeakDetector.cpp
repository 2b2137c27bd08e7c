#include "TruePeakDetector.h"

#include <array>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && ! defined(VELMAR_PORTABLE_ONLY)
#define VELMAR_TRUE_PEAK_AVX2 1
#else
#define VELMAR_TRUE_PEAK_AVX2 0
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double kaiserBeta = 6.0;
constexpr int points = TruePeakDetector::points;
constexpr int halfSpan = TruePeakDetector::halfSpan;
constexpr int span = TruePeakDetector::span;
constexpr int row = TruePeakDetector::foldedRow;

// sin(pi j / 8) for j = 0 to 4, written out so that the taps are the same
// bits wherever they are computed, whatever the platform's sine.
constexpr double sinPiEighths[] = { 0.0, 0.38268343236508977172845998403039887, 0.70710678118654752440084436210484904,
                                    0.92387953251128675612818318939678829, 1.0 };

// The zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-17 * sum; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// The windowed sinc of point j (0 to 4) at each sample of the span, summing to 1.
std::array<double, span> pointWeights(int j)
{
    std::array<double, span> weights {};
    const double norm = besselI0(kaiserBeta);
    double sum = 0.0;
    for (int k = 0; k < span; ++k)
    {
        // t = j / 8 - m, and sin(pi t) = (-1)^m sin(pi j / 8).
        const int m = k - (halfSpan - 1);
        const double t = (double) j / points - (double) m;
        const double u = t / halfSpan;
        const double window = std::abs(u) < 1.0 ? besselI0(kaiserBeta * std::sqrt(1.0 - u * u)) / norm : 0.0;
        const double sinPiT = (m % 2 == 0 ? 1.0 : -1.0) * sinPiEighths[j];
        weights[(std::size_t) k] = (t == 0.0 ? 1.0 : sinPiT / (pi * t)) * window;
        sum += weights[(std::size_t) k];
    }
    for (auto& weight : weights)
        weight /= sum;
    return weights;
}

// Lanes of floats, one interval each; Bits the same lanes as integers. The
// 32-byte lanes are passed by value only between the always-inlined helpers
// inside the AVX2 function, so the ABI note about them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename Lanes>
struct LaneBits;
using Lanes4 = float __attribute__((vector_size(16)));
using Lanes8 = float __attribute__((vector_size(32)));
template <>
struct LaneBits<Lanes4>
{
    using type = int __attribute__((vector_size(16)));
};
template <>
struct LaneBits<Lanes8>
{
    using type = int __attribute__((vector_size(32)));
};

template <typename Lanes>
__attribute__((always_inline)) inline Lanes load(const float* p) noexcept
{
    Lanes lanes;
    std::memcpy(&lanes, p, sizeof lanes);
    return lanes;
}

template <typename Lanes>
__attribute__((always_inline)) inline void store(float* p, Lanes lanes) noexcept
{
    std::memcpy(p, &lanes, sizeof lanes);
}

template <typename Lanes>
__attribute__((always_inline)) inline Lanes magnitude(Lanes x) noexcept
{
    using Bits = typename LaneBits<Lanes>::type;
    return (Lanes) ((Bits) x & 0x7fffffff);
}

// Per lane: candidate where it is greater than so far, else so far (so a NaN
// candidate never wins).
template <typename Lanes>
__attribute__((always_inline)) inline Lanes larger(Lanes soFar, Lanes candidate) noexcept
{
    using Bits = typename LaneBits<Lanes>::type;
    const Bits greater = (Bits) (candidate > soFar);
    return (Lanes) (((Bits) candidate & greater) | ((Bits) soFar & ~greater));
}

template <typename Lanes>
__attribute__((always_inline)) inline void peaksOf(const float* x, std::size_t frames, float* out, bool combine,
                                                   const float* folded) noexcept
{
    constexpr std::size_t width = sizeof(Lanes) / sizeof(float);
    for (std::size_t i = 0; i < frames; i += width)
    {
        const float* s = x + i;
        Lanes a1 {}, b1 {}, a2 {}, b2 {}, a3 {}, b3 {}, c4 {};
        for (int k = 0; k < halfSpan; ++k)
        {
            const Lanes early = load<Lanes>(s + k);
            const Lanes late = load<Lanes>(s + span - 1 - k);
            const Lanes u = early + late;
            const Lanes v = early - late;
            const float* f = folded + k * row;
            a1 += u * f[0];
            b1 += v * f[1];
            a2 += u * f[2];
            b2 += v * f[3];
            a3 += u * f[4];
            b3 += v * f[5];
            c4 += u * f[6];
        }

        Lanes peak = larger(Lanes {}, magnitude(load<Lanes>(s + halfSpan - 1)));
        peak = larger(peak, magnitude(a1 + b1));
        peak = larger(peak, magnitude(a2 + b2));
        peak = larger(peak, magnitude(a3 + b3));
        peak = larger(peak, magnitude(c4));
        peak = larger(peak, magnitude(a3 - b3));
        peak = larger(peak, magnitude(a2 - b2));
        peak = larger(peak, magnitude(a1 - b1));
        if (combine)
            peak = larger(load<Lanes>(out + i), peak);
        store(out + i, peak);
    }
}

void peaksPlain(const float* x, std::size_t frames, float* out, bool combine, const float* folded) noexcept
{
    peaksOf<Lanes4>(x, frames, out, combine, folded);
}

#if VELMAR_TRUE_PEAK_AVX2
__attribute__((target("avx2"))) void peaksAvx2(const float* x, std::size_t frames, float* out, bool combine,
                                               const float* folded) noexcept
{
    peaksOf<Lanes8>(x, frames, out, combine, folded);
}
#endif
} // namespace

TruePeakDetector::TruePeakDetector()
{
    std::array<std::array<double, span>, points / 2 + 1> weights {};
    for (int j = 0; j <= points / 2; ++j)
        weights[(std::size_t) j] = pointWeights(j);

    // Points 5 to 7 are points 3 to 1 reversed.
    direct.assign((std::size_t) (span * points), 0.0f);
    for (int k = 0; k < span; ++k)
        for (int j = 0; j < points; ++j)
        {
            const double w = j <= points / 2 ? weights[(std::size_t) j][(std::size_t) k]
                                             : weights[(std::size_t) (points - j)][(std::size_t) (span - 1 - k)];
            direct[(std::size_t) (k * points + j)] = (float) w;
        }

    folded.assign((std::size_t) (halfSpan * row), 0.0f);
    for (int k = 0; k < halfSpan; ++k)
    {
        float* f = folded.data() + k * row;
        for (int j = 1; j <= 3; ++j)
        {
            const double early = weights[(std::size_t) j][(std::size_t) k];
            const double late = weights[(std::size_t) j][(std::size_t) (span - 1 - k)];
            f[2 * (j - 1)] = (float) (0.5 * (early + late));
            f[2 * (j - 1) + 1] = (float) (0.5 * (early - late));
        }
        f[6] = (float) weights[points / 2][(std::size_t) k];
    }

    setInstructionSet(InstructionSet::avx2);
}

bool TruePeakDetector::isAvailable(InstructionSet set) noexcept
{
    if (set == InstructionSet::plain)
        return true;
#if VELMAR_TRUE_PEAK_AVX2
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
#else
    return false;
#endif
}

void TruePeakDetector::setInstructionSet(InstructionSet set) noexcept
{
    if (isAvailable(set))
        chosen = set;
}

void TruePeakDetector::peaks(const float* x, std::size_t frames, float* out, bool combine) const noexcept
{
#if VELMAR_TRUE_PEAK_AVX2
    if (chosen == InstructionSet::avx2)
    {
        peaksAvx2(x, frames, out, combine, folded.data());
        return;
    }
#endif
    peaksPlain(x, frames, out, combine, folded.data());
}
