#include "MainStagePasses.h"

#include "LaneMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#define VELMAR_INLINE __attribute__((always_inline)) inline

namespace mainStagePasses
{
namespace
{
// The widest set of frames a pass takes at once.
constexpr std::size_t widestSet = 4;

// Where the gains go in the scratch after the levels of `frames` frames.
constexpr std::size_t gainsOffset(std::size_t frames) noexcept
{
    return (frames + widestSet - 1) / widestSet * widestSet;
}

struct Setup
{
    const LimiterCoefficients& q;
    double trim[2];
    float bound;
};

// Sets of `lanes` frames side by side: their samples of one channel as
// floats, or as doubles, and lane masks of each. The 32-byte lanes are passed
// by value only between the always-inlined helpers inside one pass, so the
// ABI note about them does not apply. (Typedefs, used from outside the
// template: GCC drops vector_size on an alias-declaration, or on a typedef
// that member functions of the same template use, whose size depends on a
// template parameter.)
#pragma GCC diagnostic ignored "-Wpsabi"
template <std::size_t lanes>
struct LaneTypes
{
    typedef float Floats __attribute__((vector_size(lanes * sizeof(float))));
    typedef std::int32_t FloatMask __attribute__((vector_size(lanes * sizeof(float))));
    typedef double Doubles __attribute__((vector_size(lanes * sizeof(double))));
    typedef std::int64_t DoubleMask __attribute__((vector_size(lanes * sizeof(double))));
    typedef std::uint64_t Words __attribute__((vector_size(lanes * sizeof(double))));
};

using laneMemory::load;
using laneMemory::store;

// The passes for sets of `lanes` frames: four in the AVX2 versions (32-byte
// lanes of doubles), two in the plain ones, where SSE2's 16-byte registers
// hold two doubles and four-frame sets would be split and spilled. Every lane
// computes alone, so the width changes no value.
template <std::size_t lanes>
struct Passes
{
using Floats = typename LaneTypes<lanes>::Floats;
using FloatMask = typename LaneTypes<lanes>::FloatMask;
using Doubles = typename LaneTypes<lanes>::Doubles;
using DoubleMask = typename LaneTypes<lanes>::DoubleMask;

static VELMAR_INLINE Floats splat(float x) noexcept
{
    return Floats {} + x;
}

static VELMAR_INLINE Doubles splat(double x) noexcept
{
    return Doubles {} + x;
}

// Conversions written lane by lane for four lanes: GCC makes one instruction
// of each, where it splits __builtin_convertvector for some of them. For two
// lanes GCC 12 drops a narrowing written lane by lane when a widening follows
// (losing the rounding to single precision), so those use
// __builtin_convertvector, which it keeps.
static VELMAR_INLINE Doubles widen(Floats x) noexcept
{
    if constexpr (lanes == 2)
        return __builtin_convertvector(x, Doubles);
    else
        return Doubles { x[0], x[1], x[2], x[3] };
}

static VELMAR_INLINE Floats narrow(Doubles x) noexcept
{
    if constexpr (lanes == 2)
        return __builtin_convertvector(x, Floats);
    else
        return Floats { static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]),
                        static_cast<float>(x[3]) };
}

static VELMAR_INLINE FloatMask narrowMask(DoubleMask m) noexcept
{
    if constexpr (lanes == 2)
        return FloatMask { static_cast<std::int32_t>(m[0]), static_cast<std::int32_t>(m[1]) };
    else
        return FloatMask { static_cast<std::int32_t>(m[0]), static_cast<std::int32_t>(m[1]),
                           static_cast<std::int32_t>(m[2]), static_cast<std::int32_t>(m[3]) };
}

static VELMAR_INLINE Floats magnitude(Floats x) noexcept
{
    return (Floats) ((FloatMask) x & 0x7fffffff);
}

static VELMAR_INLINE Doubles magnitude(Doubles x) noexcept
{
    return (Doubles) ((DoubleMask) x & INT64_C(0x7fffffffffffffff));
}

// std::max(soFar, x) per lane.
template <typename Lanes>
static VELMAR_INLINE Lanes larger(Lanes soFar, Lanes x) noexcept
{
    return soFar < x ? x : soFar;
}

static VELMAR_INLINE bool anyLane(FloatMask m) noexcept
{
    if constexpr (lanes == 2)
    {
        std::int64_t both;
        std::memcpy(&both, &m, sizeof both);
        return both != 0;
    }
    else
    {
#if defined(__SSE__)
        return __builtin_ia32_movmskps((Floats) m) != 0;
#else
        return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
    }
}

static VELMAR_INLINE bool anyLane(DoubleMask m) noexcept
{
    return anyLane(narrowMask(m));
}

// std::clamp(x, -bound, bound) per lane.
static VELMAR_INLINE Floats within(Floats x, float bound) noexcept
{
    x = x < splat(-bound) ? splat(-bound) : x;
    return splat(bound) < x ? splat(bound) : x;
}

// Each channel's samples of a set of interleaved frames, and back.
template <int K>
static VELMAR_INLINE void loadFrames(const float* p, Floats (&x)[K]) noexcept
{
    using Quad = float __attribute__((vector_size(4 * sizeof(float))));
    if constexpr (K == 1)
        x[0] = load<Floats>(p);
    else if constexpr (lanes == 2)
    {
        const Quad a = load<Quad>(p);
        x[0] = __builtin_shufflevector(a, a, 0, 2);
        x[1] = __builtin_shufflevector(a, a, 1, 3);
    }
    else
    {
        const Floats a = load<Floats>(p), b = load<Floats>(p + lanes);
        x[0] = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        x[1] = __builtin_shufflevector(a, b, 1, 3, 5, 7);
    }
}

template <int K>
static VELMAR_INLINE void storeFrames(float* p, const Floats (&x)[K]) noexcept
{
    if constexpr (K == 1)
        store(p, x[0]);
    else if constexpr (lanes == 2)
        store(p, __builtin_shufflevector(x[0], x[1], 0, 2, 1, 3));
    else
    {
        store(p, __builtin_shufflevector(x[0], x[1], 0, 4, 1, 5));
        store(p + lanes, __builtin_shufflevector(x[0], x[1], 2, 6, 3, 7));
    }
}

// Runs `group(frame samples, frame index)` on whole sets of lanes, and on the
// last frames padded with silence in a copy (written back where the samples
// are writable).
template <int K, typename Sample, typename Group>
static VELMAR_INLINE void forEachSet(Sample* samples, std::size_t frames, Group group) noexcept
{
    const std::size_t whole = frames / lanes * lanes;
    for (std::size_t i = 0; i < whole; i += lanes)
        group(samples + i * K, i);
    if (whole < frames)
    {
        const std::size_t rest = (frames - whole) * K;
        float padded[lanes * K] = {};
        std::copy_n(samples + whole * K, rest, padded);
        group(padded, whole);
        if constexpr (! std::is_const_v<Sample>)
            std::copy_n(padded, rest, samples + whole * K);
    }
}

// The detector levels of the frames from i on: a set, or those left and zeros.
static VELMAR_INLINE Doubles levelsFrom(const double* levels, std::size_t i, std::size_t frames) noexcept
{
    if (i + lanes <= frames)
        return load<Doubles>(levels + i);
    Doubles e {};
    for (std::size_t j = 0; i + j < frames; ++j)
        e[j] = levels[i + j];
    return e;
}

// The largest of the lanes' values and `soFar`.
static VELMAR_INLINE float largest(float soFar, Floats x) noexcept
{
    for (std::size_t j = 0; j < lanes; ++j)
        soFar = std::max(soFar, x[j]);
    return soFar;
}

template <int K>
static VELMAR_INLINE void measureAll(const float* samples, std::size_t frames, const Setup& s, double* levels,
                              Meters& meters) noexcept
{
    Floats peak[K];
    for (int c = 0; c < K; ++c)
        peak[c] = Floats {};
    forEachSet<K>(samples, frames, [&](const float* p, std::size_t i) __attribute__((always_inline)) {
        Floats x[K];
        loadFrames<K>(p, x);
        Doubles loudest {};
        for (int c = 0; c < K; ++c)
        {
            const Doubles d = magnitude(widen(within(x[c], s.bound)) * s.trim[c]);
            peak[c] = larger(peak[c], narrow(d));
            loudest = larger(loudest, d);
        }
        if (i + lanes <= frames)
            store(levels + i, loudest);
        else
            for (std::size_t j = 0; i + j < frames; ++j)
                levels[i + j] = loudest[j];
    });
    for (int c = 0; c < K; ++c)
        meters.inputPeak[c] = largest(meters.inputPeak[c], peak[c]);
}

// e raised to -0.98 for e from 2^-11 to 2^9, within about 2^-42 of itself:
// e = 2^k x m with m from sqrt(1/2) to sqrt(2), ln e = k ln 2 + 2 atanh((m - 1) / (m + 1)),
// and e^-0.98 = exp(0.02 ln e) / e, both series cut where the rest is below
// 2e-13 and summed in pairs of terms, which shortens the chain of operations.
static constexpr double lowestLevel = 0x1p-11;
static constexpr double highestLevel = 0x1p9;

static VELMAR_INLINE Doubles approximatePower(Doubles e) noexcept
{
    const Doubles inverse = 1.0 / e;
    const DoubleMask bits = (DoubleMask) e;
    Doubles m = (Doubles) ((bits & INT64_C(0x000fffffffffffff)) | INT64_C(0x3ff0000000000000));
    // The exponent field, through the mantissa of 2^52, less the bias.
    // (A logical shift: x86 has no arithmetic one for 64-bit lanes before AVX-512.)
    using Words = typename LaneTypes<lanes>::Words;
    Doubles k = (Doubles) (((Words) bits >> 52) | UINT64_C(0x4330000000000000)) - splat(4503599627370496.0 + 1023.0);
    const DoubleMask high = m > splat(1.4142135623730951);
    m = high ? m * 0.5 : m;
    k = high ? k + 1.0 : k;

    // 1 + w/3 + w^2/5 + ... + w^6/13
    const Doubles s = (m - 1.0) / (m + 1.0);
    const Doubles w = s * s;
    const Doubles w2 = w * w;
    const Doubles w4 = w2 * w2;
    const Doubles series = ((w * (1.0 / 3.0) + 1.0) + w2 * (w * (1.0 / 7.0) + 1.0 / 5.0))
                           + w4 * ((w * (1.0 / 11.0) + 1.0 / 9.0) + w2 * (1.0 / 13.0));
    const Doubles z = (k * 0.6931471805599453 + s * series * 2.0) * 0.02;

    // exp(z), |z| at most 0.16: the terms to z^8 / 8!
    const Doubles z2 = z * z;
    const Doubles z4 = z2 * z2;
    const Doubles power = ((z + 1.0) + z2 * (z * (1.0 / 6.0) + 0.5))
                          + z4 * ((z * (1.0 / 120.0) + 1.0 / 24.0) + z2 * (z * (1.0 / 5040.0) + 1.0 / 720.0))
                          + z4 * z4 * (1.0 / 40320.0);
    return power * inverse;
}

// How far the power function may be from the series and still give the same
// single-precision values: far more than any library's error.
static constexpr double margin = 1.0 / 68719476736.0; // 2^-36

// Lanes where x moved by the margin either way would round to another float.
static VELMAR_INLINE FloatMask roundsUnsure(Doubles x) noexcept
{
    return narrow(x * (1.0 - margin)) != narrow(x * (1.0 + margin));
}

// The detector over the input levels, each replaced by the level after its
// frame, and each frame's gain from the series, into gains[0 .. frames
// rounded up to whole sets). The detector's steps depend each on the one
// before; the series for one set runs while the detector goes on to the next.
static VELMAR_INLINE double followAndApproximate(double* levels, std::size_t frames, double level,
                                          const LimiterCoefficients& q, double* gains) noexcept
{
    const double rise = q.mainRise;
    for (std::size_t i = 0; i < frames; i += lanes)
    {
        Doubles e {};
        for (std::size_t j = 0; j < lanes && i + j < frames; ++j)
        {
            const double m = levels[i + j];
            const double up = level + (m - level) * rise;
            const double down = level * LimiterCoefficients::fallFactor;
            level = m > level ? up : down;
            levels[i + j] = level;
            e[j] = level;
        }
        const DoubleMask above = e > q.thresholdGain2;
        Doubles g = splat(1.0);
        if (anyLane(above))
            g = above ? approximatePower(e) * q.gainScale : g;
        store(gains + i, g);
    }
    return level;
}

// The lanes of a set whose results the series leaves unsure, done with the
// library's power function as the gain stage is written.
struct ExactLanes
{
    double level[lanes];
    std::int32_t unsure[lanes];
    float gain[lanes];
    double d[2][lanes];
    float x[2][lanes];

    __attribute__((noinline, cold)) std::size_t compute(const LimiterCoefficients& q, int channels) noexcept
    {
        std::size_t count = 0;
        for (std::size_t j = 0; j < lanes; ++j)
            if (unsure[j] != 0)
            {
                const double g = q.mainGain(level[j]);
                gain[j] = static_cast<float>(g);
                for (int c = 0; c < channels; ++c)
                    x[c][j] = static_cast<float>(g * d[c][j] * q.makeupHalf);
                ++count;
            }
        return count;
    }
};

template <int K>
static VELMAR_INLINE std::size_t applyAll(float* samples, std::size_t frames, const Setup& s, double* levels,
                                   double& level, bool outputPeaks, Meters& meters) noexcept
{
    double* const gains = levels + gainsOffset(frames);
    level = followAndApproximate(levels, frames, level, s.q, gains);

    const LimiterCoefficients& q = s.q;
    const double makeup = q.makeupHalf;
    const float ceiling = q.ceilingGain;
    FloatMask ceilingBits;
    {
        const Floats c = splat(ceiling);
        ceilingBits = (FloatMask) c;
    }
    Floats peak[K];
    for (int c = 0; c < K; ++c)
        peak[c] = Floats {};
    Floats lowest = splat(meters.minGain);
    std::size_t exact = 0;

    forEachSet<K>(samples, frames, [&](float* p, std::size_t i) __attribute__((always_inline)) {
        Floats x[K];
        loadFrames<K>(p, x);
        Doubles d[K];
        for (int c = 0; c < K; ++c)
            d[c] = widen(within(x[c], s.bound)) * s.trim[c];

        const Doubles e = levelsFrom(levels, i, frames);
        const DoubleMask above = e > q.thresholdGain2;
        Floats gain = splat(1.0f);
        if (! anyLane(above))
        {
            for (int c = 0; c < K; ++c)
                x[c] = narrow(d[c] * makeup);
        }
        else
        {
            const Doubles g = load<Doubles>(gains + i);
            gain = narrow(g);
            FloatMask unsure = roundsUnsure(g) | narrowMask((e < lowestLevel) | (e > highestLevel));
            for (int c = 0; c < K; ++c)
            {
                const Doubles y = g * d[c] * makeup;
                x[c] = narrow(y);
                unsure |= roundsUnsure(y);
            }
            unsure &= narrowMask(above);
            if (anyLane(unsure))
            {
                // Rare: through memory, so that the lanes stay in registers otherwise.
                ExactLanes lanesOut;
                store(lanesOut.level, e);
                store(lanesOut.unsure, unsure);
                store(lanesOut.gain, gain);
                for (int c = 0; c < K; ++c)
                {
                    store(lanesOut.d[c], d[c]);
                    store(lanesOut.x[c], x[c]);
                }
                exact += lanesOut.compute(q, K);
                gain = load<Floats>(lanesOut.gain);
                for (int c = 0; c < K; ++c)
                    x[c] = load<Floats>(lanesOut.x[c]);
            }
        }

        for (int c = 0; c < K; ++c)
        {
            Floats y = narrow(widen(x[c]) * makeup);
            const Floats size = magnitude(y);
            const FloatMask over = size > ceiling;
            Floats traced = gain;
            if (anyLane(over))
            {
                const Doubles cut = splat(static_cast<double>(ceiling)) / widen(size);
                traced = over ? narrow(widen(gain) * cut) : gain;
                y = over ? (Floats) (((FloatMask) y & INT32_MIN) | ceilingBits) : y;
            }
            lowest = traced < lowest ? traced : lowest;
            if (outputPeaks)
                peak[c] = larger(peak[c], magnitude(y));
            x[c] = y;
        }
        storeFrames<K>(p, x);
    });

    for (std::size_t j = 0; j < lanes; ++j)
        meters.minGain = std::min(meters.minGain, lowest[j]);
    if (outputPeaks)
        for (int c = 0; c < K; ++c)
            meters.outputPeak[c] = largest(meters.outputPeak[c], peak[c]);
    return exact;
}

};

Setup setupFor(const LimiterCoefficients& coefficients, float bound) noexcept
{
    return Setup { coefficients, { coefficients.trimGain[0], coefficients.trimGain[1] }, bound };
}

void measurePlain(const float* samples, std::size_t frames, int channels, const Setup& s, double* levels,
                  Meters& meters) noexcept
{
    if (channels == 1)
        Passes<2>::measureAll<1>(samples, frames, s, levels, meters);
    else
        Passes<2>::measureAll<2>(samples, frames, s, levels, meters);
}

std::size_t applyPlain(float* samples, std::size_t frames, int channels, const Setup& s, double* levels,
                       double& level, bool outputPeaks, Meters& meters) noexcept
{
    return channels == 1 ? Passes<2>::applyAll<1>(samples, frames, s, levels, level, outputPeaks, meters)
                         : Passes<2>::applyAll<2>(samples, frames, s, levels, level, outputPeaks, meters);
}

#if VELMAR_LIMITER_AVX2
__attribute__((target("avx2"))) void measureAvx2(const float* samples, std::size_t frames, int channels,
                                                 const Setup& s, double* levels, Meters& meters) noexcept
{
    if (channels == 1)
        Passes<4>::measureAll<1>(samples, frames, s, levels, meters);
    else
        Passes<4>::measureAll<2>(samples, frames, s, levels, meters);
}

__attribute__((target("avx2"))) std::size_t applyAvx2(float* samples, std::size_t frames, int channels,
                                                      const Setup& s, double* levels, double& level,
                                                      bool outputPeaks, Meters& meters) noexcept
{
    return channels == 1 ? Passes<4>::applyAll<1>(samples, frames, s, levels, level, outputPeaks, meters)
                         : Passes<4>::applyAll<2>(samples, frames, s, levels, level, outputPeaks, meters);
}
#endif
} // namespace

double seriesPower(double level) noexcept
{
    return Passes<4>::approximatePower(Passes<4>::splat(level))[0];
}

void measure(LimiterInstructionSet set, const float* samples, std::size_t frames, int channels,
             const LimiterCoefficients& coefficients, float bound, double* levels, Meters& meters) noexcept
{
    const Setup s = setupFor(coefficients, bound);
#if VELMAR_LIMITER_AVX2
    if (set == LimiterInstructionSet::avx2)
    {
        measureAvx2(samples, frames, channels, s, levels, meters);
        return;
    }
#endif
    (void) set;
    measurePlain(samples, frames, channels, s, levels, meters);
}

std::size_t scratchSize(std::size_t maxFrames) noexcept
{
    return 2 * gainsOffset(maxFrames);
}

std::size_t apply(LimiterInstructionSet set, float* samples, std::size_t frames, int channels,
                  const LimiterCoefficients& coefficients, float bound, double* levels, double& level,
                  bool outputPeaks, Meters& meters) noexcept
{
    const Setup s = setupFor(coefficients, bound);
#if VELMAR_LIMITER_AVX2
    if (set == LimiterInstructionSet::avx2)
        return applyAvx2(samples, frames, channels, s, levels, level, outputPeaks, meters);
#endif
    (void) set;
    return applyPlain(samples, frames, channels, s, levels, level, outputPeaks, meters);
}
} // namespace mainStagePasses
