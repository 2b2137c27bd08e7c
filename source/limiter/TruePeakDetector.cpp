#include "TruePeakDetector.h"

#include "LaneMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <immintrin.h>
#endif

#define VELMAR_INLINE __attribute__((always_inline)) inline

namespace
{
constexpr double pi = 3.14159265358979323846;
// The windows' shapes, chosen for the smallest error up to 0.47 of the rate:
// under 0.02 dB at the midpoint, 0.01 dB at the quarter points.
constexpr double midpointBeta = 5.5;
constexpr double quarterBeta = 6.5;
constexpr int halfSpan = TruePeakDetector::halfSpan;
constexpr int midHalf = TruePeakDetector::midpointHalfSpan;
constexpr int quarterHalf = TruePeakDetector::quarterHalfSpan;

constexpr std::size_t chunk = TruePeakDetector::intervalsPerPass;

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

// A Kaiser-windowed sinc (window shape beta) on 2 x half samples, for the
// point at `eighths` / 8 of the interval after sample half - 1, summing to 1.
std::vector<double> sincWeights(int half, int eighths, double beta)
{
    std::vector<double> weights((std::size_t) (2 * half));
    const double norm = besselI0(beta);
    const double sinPiOffset = sinPiEighths[eighths <= 4 ? eighths : 8 - eighths];
    double sum = 0.0;
    for (int k = 0; k < 2 * half; ++k)
    {
        // t = offset - m, and sin(pi t) = (-1)^m sin(pi offset).
        const int m = k - (half - 1);
        const double t = (double) eighths / 8.0 - (double) m;
        const double u = t / half;
        const double window = std::abs(u) < 1.0 ? besselI0(beta * std::sqrt(1.0 - u * u)) / norm : 0.0;
        const double sinPiT = (m % 2 == 0 ? 1.0 : -1.0) * sinPiOffset;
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

using laneMemory::load;
using laneMemory::store;

template <typename Lanes>
VELMAR_INLINE Lanes magnitude(Lanes x) noexcept
{
    using Bits = typename LaneBits<Lanes>::type;
    return (Lanes) ((Bits) x & 0x7fffffff);
}

// Per lane: candidate where it is greater than so far, else so far (so a NaN
// candidate never wins).
template <typename Lanes>
VELMAR_INLINE Lanes larger(Lanes soFar, Lanes candidate) noexcept
{
    using Bits = typename LaneBits<Lanes>::type;
    const Bits greater = (Bits) (candidate > soFar);
    return (Lanes) (((Bits) candidate & greater) | ((Bits) soFar & ~greater));
}

// SSE's max instruction computes exactly that (its first operand where it is
// greater, else the second) in one step, where GCC writes the select above as
// three mask operations without SSE4.1's blend. (The AVX2 version has its
// blend; an AVX intrinsic would not inline into the template.)
#if defined(__SSE__)
template <>
VELMAR_INLINE Lanes4 larger(Lanes4 soFar, Lanes4 candidate) noexcept
{
    return (Lanes4) _mm_max_ps((__m128) candidate, (__m128) soFar);
}
#endif

// Midpoint sums of `Groups` sets of lanes side by side, from x (the first
// set's first sample) on: each is the sum over k, in order, of the k-th
// mirror pair times its tap. The sets' sums are independent, so several of
// them hide the latency of the additions that each one waits for; every
// lane still adds in the same order.
template <typename Lanes, int Groups>
VELMAR_INLINE void midpointSets(const float* x, float* mids, const float* folded) noexcept
{
    constexpr std::size_t width = sizeof(Lanes) / sizeof(float);
    Lanes sum[Groups] {};
    for (int k = 0; k < midHalf; ++k)
    {
        const float tap = folded[k];
#pragma GCC unroll 4
        for (int g = 0; g < Groups; ++g)
        {
            const float* s = x + (std::size_t) g * width;
            sum[g] += (load<Lanes>(s + k) + load<Lanes>(s + 2 * midHalf - 1 - k)) * tap;
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < Groups; ++g)
        store(mids + (std::size_t) g * width, sum[g]);
}

// The midpoints between x[t + midHalf - 1] and x[t + midHalf] for t from 0 to
// `count` (rounded up to whole lanes): four sets at a time, then one at a
// time.
template <typename Lanes>
VELMAR_INLINE void midpointsOf(const float* x, std::size_t count, float* mids, const float* folded) noexcept
{
    constexpr std::size_t width = sizeof(Lanes) / sizeof(float);
    constexpr int groups = 4;
    std::size_t t = 0;
    for (; t + groups * width <= count; t += groups * width)
        midpointSets<Lanes, groups>(x + t, mids + t, folded);
    for (; t < count; t += width)
        midpointSets<Lanes, 1>(x + t, mids + t, folded);
}

// The quarter, half and three-quarter points of a half interval from the
// eight doubled-rate samples z around it; `folded` holds the folded quarter
// taps, each in every lane.
template <typename Lanes>
VELMAR_INLINE void quarterPoints(const Lanes (&z)[2 * quarterHalf], const Lanes* folded, Lanes& first, Lanes& middle,
                                 Lanes& last) noexcept
{
    Lanes a {}, b {}, h {};
#pragma GCC unroll 4
    for (int k = 0; k < quarterHalf; ++k)
    {
        const Lanes u = z[k] + z[2 * quarterHalf - 1 - k];
        const Lanes v = z[k] - z[2 * quarterHalf - 1 - k];
        a += u * folded[3 * k];
        b += v * folded[3 * k + 1];
        h += u * folded[3 * k + 2];
    }
    first = a + b;
    middle = h;
    last = a - b;
}

template <typename Lanes>
VELMAR_INLINE void peaksOf(const float* x, std::size_t frames, float* out, bool combine, const float* midFolded,
                           const float* quarterFolded) noexcept
{
    constexpr std::size_t width = sizeof(Lanes) / sizeof(float);
    // The midpoints an interval's quarter points read: from 2 before to 2
    // after its own.
    constexpr std::size_t before = halfSpan - 1 - (midHalf - 1);
    static_assert(before == 2 && quarterHalf == 4, "the doubled-rate samples below");
    alignas(32) float mids[chunk + 2 * quarterHalf];

    // The quarter taps spread over the lanes once, not at each interval.
    Lanes quarterTaps[3 * quarterHalf];
    for (int k = 0; k < 3 * quarterHalf; ++k)
        for (std::size_t j = 0; j < width; ++j)
            quarterTaps[k][j] = quarterFolded[k];

    for (std::size_t first = 0; first < frames; first += chunk)
    {
        const std::size_t lanes = (std::min(chunk, frames - first) + width - 1) / width * width;
        // mids[t] lies between x[first + t + midHalf - 1] and the next sample.
        midpointsOf<Lanes>(x + first, lanes + 2 * before, mids, midFolded);

        for (std::size_t r = 0; r < lanes; r += width)
        {
            const float* s = x + first + r + halfSpan - 1;   // the interval's first sample
            const float* m = mids + r + before;              // the interval's midpoint
            const Lanes x0 = load<Lanes>(s), x1 = load<Lanes>(s + 1);
            const Lanes xm1 = load<Lanes>(s - 1), x2 = load<Lanes>(s + 2);
            const Lanes mm2 = load<Lanes>(m - 2), mm1 = load<Lanes>(m - 1), m0 = load<Lanes>(m);
            const Lanes m1 = load<Lanes>(m + 1), m2 = load<Lanes>(m + 2);

            const Lanes early[2 * quarterHalf] = { mm2, xm1, mm1, x0, m0, x1, m1, x2 };
            const Lanes late[2 * quarterHalf] = { xm1, mm1, x0, m0, x1, m1, x2, m2 };
            Lanes p1, p2, p3, p5, p6, p7;
            quarterPoints(early, quarterTaps, p1, p2, p3);
            quarterPoints(late, quarterTaps, p5, p6, p7);

            Lanes peak = larger(Lanes {}, magnitude(x0));
            peak = larger(peak, magnitude(p1));
            peak = larger(peak, magnitude(p2));
            peak = larger(peak, magnitude(p3));
            peak = larger(peak, magnitude(m0));
            peak = larger(peak, magnitude(p5));
            peak = larger(peak, magnitude(p6));
            peak = larger(peak, magnitude(p7));
            if (combine)
                peak = larger(load<Lanes>(out + first + r), peak);
            store(out + first + r, peak);
        }
    }
}

void peaksPlain(const float* x, std::size_t frames, float* out, bool combine, const float* midFolded,
                const float* quarterFolded) noexcept
{
    peaksOf<Lanes4>(x, frames, out, combine, midFolded, quarterFolded);
}

#if VELMAR_LIMITER_AVX2
__attribute__((target("avx2"))) void peaksAvx2(const float* x, std::size_t frames, float* out, bool combine,
                                               const float* midFolded, const float* quarterFolded) noexcept
{
    peaksOf<Lanes8>(x, frames, out, combine, midFolded, quarterFolded);
}
#endif
} // namespace

TruePeakDetector::TruePeakDetector()
{
    // The midpoint (offset 1/2) and the quarter points (offsets j / 4 on the
    // doubled rate); the three-quarter point is the quarter point reversed.
    const auto mid = sincWeights(midHalf, 4, midpointBeta);
    const auto firstQuarter = sincWeights(quarterHalf, 2, quarterBeta);
    const auto halfway = sincWeights(quarterHalf, 4, quarterBeta);
    constexpr int quarterSpan = 2 * quarterHalf;
    std::vector<double> quarterWeights((std::size_t) (quarterSpan * 4), 0.0);
    for (int k = 0; k < quarterSpan; ++k)
    {
        quarterWeights[(std::size_t) (k * 4)] = k == quarterHalf - 1 ? 1.0 : 0.0;
        quarterWeights[(std::size_t) (k * 4 + 1)] = firstQuarter[(std::size_t) k];
        quarterWeights[(std::size_t) (k * 4 + 2)] = halfway[(std::size_t) k];
        quarterWeights[(std::size_t) (k * 4 + 3)] = firstQuarter[(std::size_t) (quarterSpan - 1 - k)];
    }

    midpoint.assign(mid.begin(), mid.end());
    quarter.assign(quarterWeights.begin(), quarterWeights.end());

    midpointFolded.resize((std::size_t) midHalf);
    for (int k = 0; k < midHalf; ++k)
        midpointFolded[(std::size_t) k] = (float) mid[(std::size_t) k];
    quarterFolded.resize((std::size_t) (3 * quarterHalf));
    for (int k = 0; k < quarterHalf; ++k)
    {
        const double early = firstQuarter[(std::size_t) k];
        const double late = firstQuarter[(std::size_t) (quarterSpan - 1 - k)];
        quarterFolded[(std::size_t) (3 * k)] = (float) (0.5 * (early + late));
        quarterFolded[(std::size_t) (3 * k + 1)] = (float) (0.5 * (early - late));
        quarterFolded[(std::size_t) (3 * k + 2)] = (float) halfway[(std::size_t) k];
    }

    // The two stages as one: the doubled-rate samples around each half
    // interval as weights on the span, then the quarter taps over them.
    direct.assign((std::size_t) (span * points), 0.0);
    auto sampleAt = [](int n) { // sample n of the span
        std::vector<double> w((std::size_t) span, 0.0);
        w[(std::size_t) n] = 1.0;
        return w;
    };
    auto midpointAt = [&](int q) { // between samples q and q + 1 of the span
        std::vector<double> w((std::size_t) span, 0.0);
        for (int k = 0; k < 2 * midHalf; ++k)
            w[(std::size_t) (q - (midHalf - 1) + k)] = mid[(std::size_t) k];
        return w;
    };
    const int s = halfSpan - 1;
    const std::vector<double> early[quarterSpan] = { midpointAt(s - 2), sampleAt(s - 1), midpointAt(s - 1), sampleAt(s),
                                                     midpointAt(s),     sampleAt(s + 1), midpointAt(s + 1), sampleAt(s + 2) };
    const std::vector<double> late[quarterSpan] = { sampleAt(s - 1), midpointAt(s - 1), sampleAt(s),     midpointAt(s),
                                                    sampleAt(s + 1), midpointAt(s + 1), sampleAt(s + 2), midpointAt(s + 2) };
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < quarterSpan; ++k)
            for (int n = 0; n < span; ++n)
            {
                const double w = quarterWeights[(std::size_t) (k * 4 + j)];
                direct[(std::size_t) (n * points + j)] += w * early[k][(std::size_t) n];
                direct[(std::size_t) (n * points + 4 + j)] += w * late[k][(std::size_t) n];
            }

    setInstructionSet(InstructionSet::avx2);
}

void TruePeakDetector::setInstructionSet(InstructionSet set) noexcept
{
    if (isAvailable(set))
        chosen = set;
}

void TruePeakDetector::peaks(const float* x, std::size_t frames, float* out, bool combine) const noexcept
{
#if VELMAR_LIMITER_AVX2
    if (chosen == InstructionSet::avx2)
    {
        peaksAvx2(x, frames, out, combine, midpointFolded.data(), quarterFolded.data());
        return;
    }
#endif
    peaksPlain(x, frames, out, combine, midpointFolded.data(), quarterFolded.data());
}
