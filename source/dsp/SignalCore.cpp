#include "SignalCore.h"
#include "KrispLanes.h"
#include "VectorPaths.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>


// Krisp's 32-byte lanes pass by value only between always-inlined helpers.
#pragma GCC diagnostic ignored "-Wpsabi"

// The pipelined steady path's recursion outputs, one run per stage, and the
// input-gained samples of the runs that Krisp has not reached yet.
struct SignalCore::RunScratch
{
    float gormLow[2][runLength], gormBand[2][runLength], mirethLow[2][runLength];
    float lumoHigh[2][runLength], lumoPresence[2][runLength];
    float krispFast[2][runLength], krispSlow[2][runLength], krispLevel[2][runLength];
    float input[8][2][runLength];
};

struct SignalCore::Run
{
    float* x[2] {};       // the running samples of each channel
    int length = 0;

    // Ramp values per slot: one value for a steady run, one per frame otherwise.
    std::array<std::array<float, runLength>, Slot::count> amount;

    std::array<float, runLength> inGain, outGain;
    std::array<GormStage::Frame, runLength> gorm;
    std::array<MirethStage::Frame, runLength> mireth;
    std::array<VessaStage::Frame, runLength> vessa;
    std::array<LumoStage::Frame, runLength> lumo;
    std::array<KrispStage::Frame, runLength> krisp;

    // The input-gained samples (for Krisp), and the filter and follower
    // outputs that a stage's recursion pass hands to its shaping pass.
    float d[2][runLength], first[2][runLength], second[2][runLength], third[2][runLength];

    RunScratch pipeline;

    // Krisp alone: the followers' outputs (fast, slow, level average before
    // its update) of two runs, the one being shaped and the next.
    float krispFollowers[2][3][2][runLength];

    // Gorm or Lumo alone: the two recursion outputs (Gorm's low-pass and
    // band, Lumo's high-pass and presence band) of two runs, the one being
    // shaped and the next.
    float filterOutputs[2][2][2][runLength];
};

void SignalCore::prepare (double fs)
{
    for (auto& state : channelState)
        state = ChannelState {};

    const double fs4 = 4.0 * fs;
    using Design = juce::dsp::IIR::Coefficients<float>;

    coefficients.weightLow = dsp::onePoleCoefficient (848.2300164692441 / fs4);

    const auto band = Design::makeBandPass (fs4, dsp::designFrequency (410.0f, fs4), 1.35f);
    const auto high = Design::makeHighPass (fs4, dsp::designFrequency (5200.0f, fs4));
    const auto presence = Design::makeBandPass (fs4, dsp::designFrequency (3300.0f, fs4), 0.85f);

    jassert (band->getRawCoefficients()[1] == 0.0f);    // Gorm's recursion relies on it (Biquad::stepZeroMiddle)

    for (int k = 0; k < 2; ++k)
    {
        weightBand[(size_t) k].setCoefficients (*band);
        airHigh[(size_t) k].setCoefficients (*high);
        airPresence[(size_t) k].setCoefficients (*presence);
        weightBand[(size_t) k].reset();
        airHigh[(size_t) k].reset();
        airPresence[(size_t) k].reset();
    }

    coefficients.punchFast = dsp::onePoleCoefficient (1.0 / (fs4 * 0.0012));
    coefficients.igniteLow = dsp::onePoleCoefficient (25761.059759436303 / fs4);
    coefficients.punchLevel = dsp::onePoleCoefficient (1.0 / (fs4 * 0.015));
    coefficients.punchSlow = dsp::onePoleCoefficient (1.0 / (fs4 * 0.035));

    const int rampLength = static_cast<int> (std::floor (fs4 * 0.025));

    for (auto& ramp : slotRamps)
        ramp.reset (rampLength);

    inGainMemo = {};
    outGainMemo = {};
    gormMemo = {};
    mirethMemo = {};
    vessaMemo = {};
    lumoMemo = {};
    krispMemo = {};
}

// Lambdas handed to the passes below are VELMAR_INLINED too, so that they are built
// for each target of process.
#define VELMAR_INLINED __attribute__ ((always_inline))

// Krisp's lanes at a width: eight only in the AVX2 version, where they may
// use AVX's own instructions.
template <int Width>
using KrispShaping = KrispLanes::Shaping<Width, Width == 8 && VELMAR_AVX2_PATHS>;

// The stages' shaping at the same widths.
template <int Width>
using StageMath = LaneMath::Math<Width, Width == 8 && VELMAR_AVX2_PATHS>;

namespace
{
    // A stateless shaping pass over one channel of a run: sample i becomes
    // shape (frame, i, sample) wherever the stage's amount is above 0. In a
    // steady run the frame values are the same throughout and the loop
    // vectorises.
    template <bool Steady, typename Frame, typename Shape>
    [[gnu::always_inline]] inline void shapePass (float* samples, int n, const Frame* frames,
                                                  const float* amounts, Shape&& shape) noexcept
    {
        if (Steady)
        {
            const Frame f = frames[0];
            for (int i = 0; i < n; ++i)
                samples[i] = shape (f, i, samples[i]);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                if (amounts[i] > 0.0f)
                    samples[i] = shape (frames[i], i, samples[i]);
        }
    }

    // A stateless shaping pass over one channel of a steady run, the lanes of
    // M at a time: the lanes from i on become shape (i, lanes).
    template <typename M, typename Shape>
    [[gnu::always_inline]] inline void lanePass (float* samples, Shape&& shape) noexcept
    {
        static_assert (SignalCore::runLength % M::width == 0);
        for (int i = 0; i < SignalCore::runLength; i += M::width)
            M::store (samples + i, shape (i, M::load (samples + i)));
    }

    // Krisp's shaping of one channel of a run: d the input-gained samples,
    // fast and slow the updated envelopes, U the level average before its
    // update. A steady run goes a set of lanes at a time (the lanes leave out
    // the terms that are exactly 0 there), its last few samples one by one.
    template <bool Steady, typename Lanes>
    [[gnu::always_inline]] inline void krispPass (float* x, int n, const KrispStage::Frame* frames, const float* amounts,
                                                  const float* d, const float* fast, const float* slow, const float* U) noexcept
    {
        using KrispLanes::LevelStretch;
        using KrispLanes::ramp;
        constexpr int width = Lanes::width;
        const LevelStretch level = Lanes::levelStretch (U, n);
        int i = 0;
        if (Steady)
        {
            const KrispStage::Frame f = frames[0];
            using L = Lanes;
            const auto open = L::openings (f, level);
            for (; i + width <= n; i += width)
                L::store (x + i, L::shape (f, L::load (x + i), L::load (d + i), L::load (fast + i), L::load (slow + i),
                                           L::load (U + i), level, open));
        }

        shapePass<Steady> (x + i, n - i, frames + (Steady ? 0 : i), amounts + (Steady ? 0 : i),
                           [d, fast, slow, U, i, level] (const KrispStage::Frame& f, int k, float y) VELMAR_INLINED
                           {
                               const float u = U[i + k];
                               const KrispStage::LevelTerms terms { ramp (KrispStage::rampW, level.W, u), ramp (KrispStage::rampY, level.Y, u),
                                                                    ramp (KrispStage::rampX, level.X, u) };
                               return KrispStage::shape (f, y, d[i + k], fast[i + k], slow[i + k], terms);
                           });
    }
}

template <bool Steady>
inline void SignalCore::computeFrameValues (Run& run) noexcept
{
    const int count = Steady ? 1 : run.length;

    for (int i = 0; i < count; ++i)
    {
        const float weight = run.amount[Slot::gorm][(size_t) i];
        const float ignite = run.amount[Slot::mireth][(size_t) i];
        const float heat   = run.amount[Slot::vessa][(size_t) i];
        const float air    = run.amount[Slot::lumo][(size_t) i];
        const float punch  = run.amount[Slot::krisp][(size_t) i];

        run.inGain[(size_t) i] = inGainMemo (run.amount[Slot::inputGain][(size_t) i]);
        const float punchE = dsp::clamp01 ((punch - 0.4f) / 0.35f);
        run.outGain[(size_t) i] = outGainMemo (run.amount[Slot::outputGain][(size_t) i] - 2.7f * punch + 1.55f * punchE);

        if (weight > 0.0f)  run.gorm[(size_t) i] = gormMemo (weight);
        if (ignite > 0.0f)  run.mireth[(size_t) i] = mirethMemo (ignite);
        if (heat > 0.0f)    run.vessa[(size_t) i] = vessaMemo (heat);
        if (air > 0.0f)     run.lumo[(size_t) i] = lumoMemo (air);
        if (punch > 0.0f)   run.krisp[(size_t) i] = krispMemo (punch);
    }
}

template <bool Steady, int C, int KrispWidth>
inline void SignalCore::processRun (Run& run) noexcept
{
    computeFrameValues<Steady> (run);

    const int n = run.length;
    auto index = [] (int i) { return Steady ? 0 : i; };
    auto active = [&run] (int slot, int i) { return run.amount[(size_t) slot][(size_t) (Steady ? 0 : i)] > 0.0f; };
    auto anyActive = [&] (int slot)
    {
        if (Steady)
            return active (slot, 0);
        for (int i = 0; i < n; ++i)
            if (active (slot, i))
                return true;
        return false;
    };

    float* const* x = run.x;

    // Input gain; Krisp also needs the input-gained samples. (A gain of
    // exactly 1 changes no sample, so a steady unity gain is skipped.)
    if (! Steady || run.inGain[0] != 1.0f)
        for (int k = 0; k < C; ++k)
            for (int i = 0; i < n; ++i)
                x[k][i] = run.inGain[(size_t) index (i)] * x[k][i];

    const bool krisp = anyActive (Slot::krisp);

    if (krisp)
        for (int k = 0; k < C; ++k)
            std::copy (x[k], x[k] + n, run.d[k]);

    // The state of each stage lives in locals for the pass, so that the
    // recursions stay in registers.
    if (anyActive (Slot::gorm))
    {
        // The low-pass and band recursions, then the saturating mix.
        float low[C];
        Biquad band[C];
        for (int k = 0; k < C; ++k) { low[k] = channelState[(size_t) k].weightLow; band[k] = weightBand[(size_t) k]; }
        const float coefficient = coefficients.weightLow;

        for (int i = 0; i < n; ++i)
        {
            if (! Steady && ! active (Slot::gorm, i))
                continue;
            for (int k = 0; k < C; ++k)
            {
                const float y = x[k][i];
                run.first[k][i] = dsp::onePole (low[k], y, coefficient);
                run.second[k][i] = band[k].process (y);
            }
        }

        for (int k = 0; k < C; ++k) { channelState[(size_t) k].weightLow = low[k]; weightBand[(size_t) k] = band[k]; }

        for (int k = 0; k < C; ++k)
        {
            const float* s = run.first[k];
            const float* b = run.second[k];
            shapePass<Steady> (x[k], n, run.gorm.data(), run.amount[Slot::gorm].data(),
                               [s, b] (const GormStage::Frame& f, int i, float y) VELMAR_INLINED { return GormStage::mix (f, y, s[i], b[i]); });
        }
    }

    if (anyActive (Slot::mireth))
    {
        // The low-pass recursion (it follows the stage input), then the shaping.
        float low[C];
        for (int k = 0; k < C; ++k)
            low[k] = channelState[(size_t) k].igniteLow;
        const float coefficient = coefficients.igniteLow;

        for (int i = 0; i < n; ++i)
        {
            if (! Steady && ! active (Slot::mireth, i))
                continue;
            for (int k = 0; k < C; ++k)
                run.first[k][i] = dsp::onePole (low[k], x[k][i], coefficient);
        }

        for (int k = 0; k < C; ++k)
            channelState[(size_t) k].igniteLow = low[k];

        for (int k = 0; k < C; ++k)
        {
            const float* lp = run.first[k];
            shapePass<Steady> (x[k], n, run.mireth.data(), run.amount[Slot::mireth].data(),
                               [lp] (const MirethStage::Frame& f, int i, float y) VELMAR_INLINED { return MirethStage::shape (f, y, lp[i]); });
        }
    }

    if (anyActive (Slot::vessa))
    {
        for (int k = 0; k < C; ++k)
            shapePass<Steady> (x[k], n, run.vessa.data(), run.amount[Slot::vessa].data(),
                               [] (const VessaStage::Frame& f, int, float y) VELMAR_INLINED { return VessaStage::process (f, y); });
    }

    if (anyActive (Slot::lumo))
    {
        // The two filter recursions, then the saturating mix.
        Biquad high[C], presence[C];
        for (int k = 0; k < C; ++k) { high[k] = airHigh[(size_t) k]; presence[k] = airPresence[(size_t) k]; }

        for (int i = 0; i < n; ++i)
        {
            if (! Steady && ! active (Slot::lumo, i))
                continue;
            for (int k = 0; k < C; ++k)
            {
                const float y = x[k][i];
                run.first[k][i] = high[k].process (y);
                run.second[k][i] = presence[k].process (y);
            }
        }

        for (int k = 0; k < C; ++k) { airHigh[(size_t) k] = high[k]; airPresence[(size_t) k] = presence[k]; }

        for (int k = 0; k < C; ++k)
        {
            const float* h = run.first[k];
            const float* p = run.second[k];
            shapePass<Steady> (x[k], n, run.lumo.data(), run.amount[Slot::lumo].data(),
                               [h, p] (const LumoStage::Frame& f, int i, float y) VELMAR_INLINED { return LumoStage::mix (f, y, h[i], p[i]); });
        }
    }

    if (krisp)
    {
        // The followers first (the recursions), then the shaping, which is
        // free of state and vectorises.
        float fastState[C], slowState[C], levelState[C];
        for (int k = 0; k < C; ++k)
        {
            fastState[k] = channelState[(size_t) k].punchFast;
            slowState[k] = channelState[(size_t) k].punchSlow;
            levelState[k] = channelState[(size_t) k].punchLevel;
        }
        const auto c = coefficients;

        for (int i = 0; i < n; ++i)
        {
            if (! Steady && ! active (Slot::krisp, i))
                continue;
            for (int k = 0; k < C; ++k)
            {
                const float a = std::abs (x[k][i]);
                run.first[k][i] = dsp::onePole (fastState[k], a, c.punchFast);
                run.second[k][i] = dsp::onePole (slowState[k], a, c.punchSlow);
                run.third[k][i] = levelState[k];
                dsp::onePole (levelState[k], std::abs (run.d[k][i]), c.punchLevel);
            }
        }

        for (int k = 0; k < C; ++k)
        {
            channelState[(size_t) k].punchFast = fastState[k];
            channelState[(size_t) k].punchSlow = slowState[k];
            channelState[(size_t) k].punchLevel = levelState[k];
        }

        for (int k = 0; k < C; ++k)
            krispPass<Steady, KrispShaping<KrispWidth>> (x[k], n, run.krisp.data(), run.amount[Slot::krisp].data(),
                                                                run.d[k], run.first[k], run.second[k], run.third[k]);
    }

    // Output gain with the loudness compensation.
    if (! Steady || run.outGain[0] != 1.0f)
        for (int k = 0; k < C; ++k)
            for (int i = 0; i < n; ++i)
                x[k][i] = x[k][i] * run.outGain[(size_t) index (i)];
}

namespace
{
    // Four float lanes. Each lane sees exactly the float operations of the
    // scalar recursion it stands for, so the lanes give the scalar results.
    using Lanes4 = float __attribute__ ((vector_size (16)));
    using LaneBits = std::uint32_t __attribute__ ((vector_size (16)));

    [[gnu::always_inline]] inline Lanes4 magnitude (Lanes4 x) noexcept
    {
        return (Lanes4) ((LaneBits) x & 0x7fffffffu);   // std::abs: the sign bit cleared
    }

    // The recursion of Biquad::process in every lane.
    struct BiquadLanes
    {
        Lanes4 b0, b1, b2, a1, a2, s0, s1;

        [[gnu::always_inline]] Lanes4 process (Lanes4 x) noexcept    { return processWith (*this, x); }

        // The same with the coefficients of c (read from memory where c is
        // not a local, which leaves the registers to the states).
        [[gnu::always_inline]] Lanes4 processWith (const BiquadLanes& c, Lanes4 x) noexcept
        {
            const Lanes4 out = (c.b0 * x) + s0;
            s0 = (c.b1 * x) - (c.a1 * out) + s1;
            s1 = (c.b2 * x) - (c.a2 * out);
            return out;
        }

        // The same where b1 is +0 in every lane (Biquad::stepZeroMiddle).
        [[gnu::always_inline]] Lanes4 processZeroMiddle (Lanes4 x) noexcept   { return Biquad::stepZeroMiddle (*this, s0, s1, x); }
    };

    // The filters first (lanes 0 and 1) and second (lanes 2 and 3) of
    // channels 0 and last (channel 0 twice for mono) in lanes, and a lane's
    // state back into its filter.
    inline BiquadLanes biquadLanes (const std::array<Biquad, 2>& first, const std::array<Biquad, 2>& second, int last) noexcept
    {
        const Biquad& f0 = first[0];
        const Biquad& f1 = first[(size_t) last];
        const Biquad& g0 = second[0];
        const Biquad& g1 = second[(size_t) last];
        return BiquadLanes { { f0.b0, f1.b0, g0.b0, g1.b0 }, { f0.b1, f1.b1, g0.b1, g1.b1 }, { f0.b2, f1.b2, g0.b2, g1.b2 },
                             { f0.a1, f1.a1, g0.a1, g1.a1 }, { f0.a2, f1.a2, g0.a2, g1.a2 },
                             { f0.s0, f1.s0, g0.s0, g1.s0 }, { f0.s1, f1.s1, g0.s1, g1.s1 } };
    }

    inline void putLane (Biquad& filter, const BiquadLanes& lanes, int lane) noexcept
    {
        filter.s0 = lanes.s0[lane];
        filter.s1 = lanes.s1[lane];
    }

    // A state of channels 0 and last, as { 0, last, 0, last }.
    inline Lanes4 channelLanes (const std::array<ChannelState, 2>& states, float ChannelState::* field, int last) noexcept
    {
        const float a = states[0].*field, b = states[(size_t) last].*field;
        return Lanes4 { a, b, a, b };
    }

    [[gnu::always_inline]] inline void onePoleLanes (Lanes4& state, Lanes4 input, Lanes4 coefficient) noexcept
    {
        state = state + (input - state) * coefficient;
    }

    // Krisp's three followers in two four-float vectors: the envelopes
    // { fast 0, 1, slow 0, 1 } and the level average { 0, 1, 0, 1 }
    // (channels 0 and last).
    struct KrispFollowers
    {
        Lanes4 envelopeState, levelState, envelopeCoefficients, levelCoefficient;

        KrispFollowers (Lanes4 envelopes, Lanes4 level, Lanes4 envelopeCoefficients_, Lanes4 levelCoefficient_) noexcept
            : envelopeState (envelopes), levelState (level),
              envelopeCoefficients (envelopeCoefficients_), levelCoefficient (levelCoefficient_) {}

        Lanes4 envelopes() const noexcept   { return envelopeState; }
        Lanes4 level() const noexcept       { return levelState; }

        // Four frames a[j] ({ 0, 1, 0, 1 }): e[j] the envelopes after frame
        // j, u[j] the level average before it.
        [[gnu::always_inline]] void steps (const Lanes4 (&a)[4], Lanes4 (&e)[4], Lanes4 (&u)[4]) noexcept
        {
            for (int j = 0; j < 4; ++j)
            {
                onePoleLanes (envelopeState, a[j], envelopeCoefficients);
                e[j] = envelopeState;
                u[j] = levelState;
                onePoleLanes (levelState, a[j], levelCoefficient);
            }
        }
    };

    // Lanes L and L + 1 (channels 0 and 1 of one output, L = 0 or 2) of
    // four frames as rows of four frames each in rows[channel], from m on.
    template <int L, int n>
    [[gnu::always_inline]] inline void storeLaneRows (const Lanes4 (&e)[4], float (&rows)[2][n], int m) noexcept
    {
        auto put = [m] (float* row, Lanes4 v) VELMAR_INLINED { std::memcpy (row + m, &v, sizeof v); };
        const Lanes4 early = __builtin_shufflevector (e[0], e[1], L, L + 4, L + 1, L + 5);
        const Lanes4 late = __builtin_shufflevector (e[2], e[3], L, L + 4, L + 1, L + 5);
        put (rows[0], __builtin_shufflevector (early, late, 0, 1, 4, 5));
        put (rows[1], __builtin_shufflevector (early, late, 2, 3, 6, 7));
    }

    // Four frames of two outputs of both channels (each frame's lanes as
    // { first 0, first 1, second 0, second 1 }) as rows of four frames each
    // in first[channel] and second[channel], from m on.
    template <int n>
    [[gnu::always_inline]] inline void storeRows (const Lanes4 (&e)[4], float (&first)[2][n], float (&second)[2][n], int m) noexcept
    {
        storeLaneRows<0> (e, first, m);
        storeLaneRows<2> (e, second, m);
    }

    // The follower values of four frames (e: fast of channels 0 and 1, slow
    // of channels 0 and 1; u: the level average of channels 0 and 1, twice)
    // as rows of four frames each in fast, slow and level[channel], from m on.
    template <int n>
    [[gnu::always_inline]] inline void storeColumns (const Lanes4 (&e)[4], const Lanes4 (&u)[4], float (&fast)[2][n],
                                                     float (&slow)[2][n], float (&level)[2][n], int m) noexcept
    {
        storeRows (e, fast, slow, m);
        storeLaneRows<0> (u, level, m);
    }

    // Four frames of both channels from m on, each sample through f (a
    // function of each lane alone), frame by frame, each as { 0, 1, 0, 1 }.
    template <typename Lanewise>
    [[gnu::always_inline]] inline void frameLanes (const float* const (&in)[2], int m, Lanes4 (&frames)[4], Lanewise&& f) noexcept
    {
        Lanes4 x[2];
        std::memcpy (&x[0], in[0] + m, sizeof x[0]);
        std::memcpy (&x[1], in[1] + m, sizeof x[1]);
        const Lanes4 early = f (__builtin_shufflevector (x[0], x[1], 0, 4, 1, 5));
        const Lanes4 late = f (__builtin_shufflevector (x[0], x[1], 2, 6, 3, 7));
        frames[0] = __builtin_shufflevector (early, early, 0, 1, 0, 1);
        frames[1] = __builtin_shufflevector (early, early, 2, 3, 2, 3);
        frames[2] = __builtin_shufflevector (late, late, 0, 1, 0, 1);
        frames[3] = __builtin_shufflevector (late, late, 2, 3, 2, 3);
    }

    struct Recursions
    {
        Lanes4 gormLow, mirethLow, envelopes, level;
        BiquadLanes band, air;
        Lanes4 gormCoefficient, mirethCoefficient, envelopeCoefficients, levelCoefficient;
    };

    using RunScratch = SignalCore::RunScratch;
    using Pair = std::array<const float*, 2>;

    // (A stage's frames are set and read under the same condition; GCC
    // cannot follow that through the inlined helpers. Zeroing them first
    // would cost time in the loop.)
   #pragma GCC diagnostic push
   #if ! defined (__clang__)
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
   #endif
    // One run of every stage recursion that has a run in this step (g, m, l
    // and k: the channels' samples for Gorm, Mireth, Lumo and Krisp, null
    // where the stage has none; d: Krisp's input-gained samples). Built into
    // a function of its own for each version (below), so that the recursion
    // states stay in registers.
    [[gnu::always_inline]] inline void runRecursions (Recursions& state, RunScratch& scratch, Pair g, Pair m, Pair l, Pair k, Pair d) noexcept
    {
        constexpr int n = SignalCore::runLength;

        // The states in locals (registers); the coefficients are read from
        // state as the loop goes (the stores to the scratch keep the compiler
        // from holding them in registers, which would push the states out).
        const Recursions& c = state;
        Lanes4 gormLow = state.gormLow, mirethLow = state.mirethLow, envelopes = state.envelopes, level = state.level;
        BiquadLanes band = state.band, air = state.air;

        // Four frames at a time: each stage's samples come in as vectors and
        // its outputs go out as rows (a sample at a time, the loads, lane
        // extractions and stores would outnumber the arithmetic).
        const bool gorm = g[0] != nullptr, mireth = m[0] != nullptr, lumo = l[0] != nullptr, krisp = k[0] != nullptr;
        const float* const gIn[2] = { g[0], g[1] };
        const float* const mIn[2] = { m[0], m[1] };
        const float* const lIn[2] = { l[0], l[1] };
        const float* const kIn[2] = { k[0], k[1] };
        const float* const dIn[2] = { d[0], d[1] };
        auto same = [] (Lanes4 x) VELMAR_INLINED { return x; };
        auto abs = [] (Lanes4 x) VELMAR_INLINED { return magnitude (x); };
        static_assert (n % 4 == 0);

        for (int i = 0; i < n; i += 4)
        {
            Lanes4 gy[4], my[4], ly[4], ka[4], kd[4];
            Lanes4 ge[4], me[4], le[4], ke[4], ku[4];
            if (gorm)    frameLanes (gIn, i, gy, same);
            if (mireth)  frameLanes (mIn, i, my, same);
            if (lumo)    frameLanes (lIn, i, ly, same);
            if (krisp)
            {
                frameLanes (kIn, i, ka, abs);
                frameLanes (dIn, i, kd, abs);
            }

            for (int j = 0; j < 4; ++j)
            {
                if (gorm)
                {
                    onePoleLanes (gormLow, gy[j], c.gormCoefficient);
                    const Lanes4 b = band.processWith (c.band, gy[j]);
                    ge[j] = __builtin_shufflevector (gormLow, b, 0, 1, 4, 5);
                }

                if (mireth)
                {
                    onePoleLanes (mirethLow, my[j], c.mirethCoefficient);
                    me[j] = mirethLow;
                }

                if (lumo)
                    le[j] = air.processWith (c.air, ly[j]);

                if (krisp)
                {
                    onePoleLanes (envelopes, ka[j], c.envelopeCoefficients);
                    ke[j] = envelopes;
                    ku[j] = level;
                    onePoleLanes (level, kd[j], c.levelCoefficient);
                }
            }

            if (gorm)    storeRows (ge, scratch.gormLow, scratch.gormBand, i);
            if (mireth)  storeLaneRows<0> (me, scratch.mirethLow, i);
            if (lumo)    storeRows (le, scratch.lumoHigh, scratch.lumoPresence, i);
            if (krisp)   storeColumns (ke, ku, scratch.krispFast, scratch.krispSlow, scratch.krispLevel, i);
        }

        state.gormLow = gormLow;
        state.mirethLow = mirethLow;
        state.envelopes = envelopes;
        state.level = level;
        state.band = band;
        state.air = air;
    }

   #pragma GCC diagnostic pop

    [[gnu::noinline]] void runRecursionsPlain (Recursions& state, RunScratch& scratch, Pair g, Pair m, Pair l, Pair k, Pair d) noexcept
    {
        runRecursions (state, scratch, g, m, l, k, d);
    }

    // The AVX2 version: the same operations on the same four-float vectors,
    // in the three-operand encoding (no register copies before each
    // operation that overwrites an operand).
   #if VELMAR_AVX2_PATHS
    __attribute__ ((target ("avx2")))
   #endif
    __attribute__ ((noinline)) void runRecursionsAvx2 (Recursions& state, RunScratch& scratch, Pair g, Pair m, Pair l, Pair k, Pair d) noexcept
    {
        runRecursions (state, scratch, g, m, l, k, d);
    }

   #if VELMAR_AVX2_PATHS
    // Eight float lanes, for the AVX2 version only.
    using Lanes8 = float __attribute__ ((vector_size (32)));

    [[gnu::always_inline]] inline Lanes8 joined (Lanes4 low, Lanes4 high) noexcept
    {
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }

    template <int Half>
    [[gnu::always_inline]] inline Lanes4 half (Lanes8 v) noexcept
    {
        return __builtin_shufflevector (v, v, 4 * Half, 4 * Half + 1, 4 * Half + 2, 4 * Half + 3);
    }

    // Per half: lanes 0 and 1 of a, then lanes 0 and 1 of b (First = 0), or
    // lanes 2 and 3 of each (First = 2).
    template <int First>
    [[gnu::always_inline]] inline Lanes8 pairsOf (Lanes8 a, Lanes8 b) noexcept
    {
        return __builtin_shufflevector (a, b, First, First + 1, First + 8, First + 9,
                                        First + 4, First + 5, First + 12, First + 13);
    }

    // Per half: lanes 0 and 1 (Low) or 2 and 3 of a and b, alternating.
    template <bool Low>
    [[gnu::always_inline]] inline Lanes8 alternating (Lanes8 a, Lanes8 b) noexcept
    {
        if constexpr (Low)
            return __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        else
            return __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    }

    // Four frames of eight lanes (e[j]: frame j) as rows of four frames:
    // rows[h][r] gets lane r of every frame in half h (r below 4; a null row
    // is not stored).
    [[gnu::always_inline]] inline void laneRows (const Lanes8 (&e)[4], float* const (&rows)[2][4], int m) noexcept
    {
        const Lanes8 t0 = alternating<true> (e[0], e[1]), t1 = alternating<false> (e[0], e[1]);
        const Lanes8 t2 = alternating<true> (e[2], e[3]), t3 = alternating<false> (e[2], e[3]);
        const Lanes8 r[4] = { pairsOf<0> (t0, t2), pairsOf<2> (t0, t2), pairsOf<0> (t1, t3), pairsOf<2> (t1, t3) };
        for (int k = 0; k < 4; ++k)
        {
            const Lanes4 low = half<0> (r[k]), high = half<1> (r[k]);
            if (rows[0][k] != nullptr)
                std::memcpy (rows[0][k] + m, &low, sizeof low);
            std::memcpy (rows[1][k] + m, &high, sizeof high);
        }
    }

    // Krisp's three followers in one eight-float vector, for the AVX2
    // version of Krisp alone: { fast 0, 1, slow 0, 1, level 0, 1, 0, 1 }
    // (channels 0 and last), so that each frame's step is one operation for
    // all three. Each lane still sees exactly the float operations of its
    // follower.
    struct KrispFollowersWide
    {
        Lanes8 state, coefficients;

        [[gnu::always_inline]] KrispFollowersWide (Lanes4 envelopes, Lanes4 level, Lanes4 envelopeCoefficients, Lanes4 levelCoefficient) noexcept
            : state (joined (envelopes, level)), coefficients (joined (envelopeCoefficients, levelCoefficient)) {}

        [[gnu::always_inline]] Lanes4 envelopes() const noexcept   { return half<0> (state); }
        [[gnu::always_inline]] Lanes4 level() const noexcept       { return half<1> (state); }

        // Four frames a[j] ({ 0, 1, 0, 1 }): e[j] the envelopes after frame
        // j, u[j] the level average before it.
        [[gnu::always_inline]] void steps (const Lanes4 (&a)[4], Lanes4 (&e)[4], Lanes4 (&u)[4]) noexcept
        {
            for (int j = 0; j < 4; ++j)
            {
                u[j] = half<1> (state);
                state = state + (joined (a[j], a[j]) - state) * coefficients;
                e[j] = half<0> (state);
            }
        }
    };

    // The coefficients of the wide recursions below, lane by lane.
    struct WideCoefficients
    {
        float poles[8], b0[8], b1[8], b2[8], a1[8], a2[8];
    };

    // runRecursions for a step in which all four stages have a run, in the
    // AVX2 version: the recursions of the same form share eight-float
    // vectors, so that each step of them is one operation for all. The
    // one-poles: lanes { Gorm low 0, 1, Mireth low 0, 1, fast 0, 1, slow 0, 1 }
    // (channels 0 and last); the filters: { band 0, 1, band again, high 0, 1,
    // presence 0, 1 }, where the band's second pair runs on Mireth's samples
    // and is never read; the level average alone in four lanes, as before.
    // Each lane still sees exactly the float operations of its recursion.
    // (wide: the coefficients, read from memory as the loop goes, which
    // leaves the registers to the states.)
    // (Built into the AVX2 function below; only references and pointers
    // cross into it, so that no eight-float vector passes between functions
    // built for different targets.)
    [[gnu::always_inline]] inline void runAllRecursions (Recursions& state, const WideCoefficients& wide, RunScratch& scratch,
                                                         Pair g, Pair m, Pair l, Pair k, Pair d) noexcept
    {
        constexpr int n = SignalCore::runLength;
        static_assert (n % 4 == 0);

        auto pairs = [] (Lanes4 a, Lanes4 b) VELMAR_INLINED { return __builtin_shufflevector (a, b, 0, 1, 4, 5); };
        auto load = [] (const float* p) VELMAR_INLINED
        {
            Lanes8 v;
            std::memcpy (&v, p, sizeof v);
            return v;
        };

        Lanes8 poles = joined (pairs (state.gormLow, state.mirethLow), state.envelopes);
        Lanes8 s0 = joined (state.band.s0, state.air.s0), s1 = joined (state.band.s1, state.air.s1);
        Lanes4 level = state.level;
        const Lanes4 levelCoefficient = state.levelCoefficient;

        const float* const dIn[2] = { d[0], d[1] };
        float* const poleRows[2][4] = { { scratch.gormLow[0], scratch.gormLow[1], scratch.mirethLow[0], scratch.mirethLow[1] },
                                        { scratch.krispFast[0], scratch.krispFast[1], scratch.krispSlow[0], scratch.krispSlow[1] } };
        float* const filterRows[2][4] = { { scratch.gormBand[0], scratch.gormBand[1], nullptr, nullptr },
                                          { scratch.lumoHigh[0], scratch.lumoHigh[1], scratch.lumoPresence[0], scratch.lumoPresence[1] } };

        for (int i = 0; i < n; i += 4)
        {
            auto row = [i] (const float* p) VELMAR_INLINED
            {
                Lanes4 v;
                std::memcpy (&v, p + i, sizeof v);
                return v;
            };

            Lanes4 q[4];
            frameLanes (dIn, i, q, [] (Lanes4 x) VELMAR_INLINED { return magnitude (x); });

            // Frames 0 and 1 (h = 0), then 2 and 3 (h = 1). In each half of
            // a vector: { Gorm | Krisp }, { Mireth | Krisp } and { Lumo |
            // Lumo } of those two frames, as { channel 0, 1 of the first,
            // channel 0, 1 of the second }.
            Lanes8 e[4], o[4];
            Lanes4 u[4];
            for (int h = 0; h < 2; ++h)
            {
                const Lanes4 k0 = magnitude (row (k[0])), k1 = magnitude (row (k[1]));
                const Lanes8 gk0 = joined (row (g[0]), k0), gk1 = joined (row (g[1]), k1);
                const Lanes8 mk0 = joined (row (m[0]), k0), mk1 = joined (row (m[1]), k1);
                const Lanes8 ll0 = joined (row (l[0]), row (l[0])), ll1 = joined (row (l[1]), row (l[1]));
                const Lanes8 gk = h == 0 ? alternating<true> (gk0, gk1) : alternating<false> (gk0, gk1);
                const Lanes8 mk = h == 0 ? alternating<true> (mk0, mk1) : alternating<false> (mk0, mk1);
                const Lanes8 ll = h == 0 ? alternating<true> (ll0, ll1) : alternating<false> (ll0, ll1);

                // The filters' samples: Gorm's and Mireth's in the low half, Lumo's in the high one.
                auto lowOf = [] (Lanes8 a, Lanes8 b) VELMAR_INLINED { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 12, 13, 14, 15); };
                const Lanes8 gl = lowOf (gk, ll), ml = lowOf (mk, ll);

                for (int f = 0; f < 2; ++f)
                {
                    const int j = 2 * h + f;
                    const Lanes8 y = f == 0 ? pairsOf<0> (gk, mk) : pairsOf<2> (gk, mk);
                    poles = poles + (y - poles) * load (wide.poles);
                    e[j] = poles;

                    const Lanes8 x = f == 0 ? pairsOf<0> (gl, ml) : pairsOf<2> (gl, ml);
                    const Lanes8 filtered = (load (wide.b0) * x) + s0;
                    s0 = (load (wide.b1) * x) - (load (wide.a1) * filtered) + s1;
                    s1 = (load (wide.b2) * x) - (load (wide.a2) * filtered);
                    o[j] = filtered;

                    u[j] = level;
                    onePoleLanes (level, q[j], levelCoefficient);
                }
            }

            laneRows (e, poleRows, i);
            laneRows (o, filterRows, i);
            storeLaneRows<0> (u, scratch.krispLevel, i);
        }

        auto pairTwice = [] (Lanes4 v, int first) VELMAR_INLINED
        {
            return first == 0 ? __builtin_shufflevector (v, v, 0, 1, 0, 1) : __builtin_shufflevector (v, v, 2, 3, 2, 3);
        };
        state.gormLow = pairTwice (half<0> (poles), 0);
        state.mirethLow = pairTwice (half<0> (poles), 2);
        state.envelopes = half<1> (poles);
        state.level = level;
        state.band.s0 = pairTwice (half<0> (s0), 0);
        state.band.s1 = pairTwice (half<0> (s1), 0);
        state.air.s0 = half<1> (s0);
        state.air.s1 = half<1> (s1);
    }

    __attribute__ ((target ("avx2"), noinline))
    void runAllRecursionsAvx2 (Recursions& state, const WideCoefficients& wide, RunScratch& scratch,
                               Pair g, Pair m, Pair l, Pair k, Pair d) noexcept
    {
        runAllRecursions (state, wide, scratch, g, m, l, k, d);
    }
   #endif

    // A stage whose only recursion is a low-pass and a band filter (Gorm), a
    // low-pass (Mireth) or two filters (Lumo): one frame of it for both channels, y holding the
    // frame's samples as { 0, 1, 0, 1 }. It returns the two outputs of each
    // channel as { first 0, first 1, second 0, second 1 }.
    struct GormRecursion
    {
        Lanes4 low, coefficient;
        BiquadLanes band;

        [[gnu::always_inline]] Lanes4 step (Lanes4 y) noexcept
        {
            onePoleLanes (low, y, coefficient);
            const Lanes4 b = band.processZeroMiddle (y);     // a band-pass: b1 is 0
            return __builtin_shufflevector (low, b, 0, 1, 4, 5);
        }
    };

    struct MirethRecursion
    {
        Lanes4 low, coefficient;     // the low-pass alone: its output as both

        [[gnu::always_inline]] Lanes4 step (Lanes4 y) noexcept
        {
            onePoleLanes (low, y, coefficient);
            return __builtin_shufflevector (low, low, 0, 1, 0, 1);
        }
    };

    struct LumoRecursion
    {
        BiquadLanes air;     // the high-pass in lanes 0 and 1, the presence band in 2 and 3

        [[gnu::always_inline]] Lanes4 step (Lanes4 y) noexcept   { return air.process (y); }
    };

    // The loop of a section alone: a run's frames four at a time through
    // recur (m) (frames m to m + 3, where recurring), each four followed by
    // four frames' worth of the previous run's shaping through shapeLanes
    // (k, i) (Width samples of channel k from i on, where shaping): eight
    // samples of one channel, or four of each, so that the waiting
    // recursion steps leave room for it.
    template <int C, int Width, typename Recur, typename ShapeLanes>
    [[gnu::always_inline]] inline void interleaveRun (bool recurring, bool shaping, Recur&& recur, ShapeLanes&& shapeLanes) noexcept
    {
        for (int i = 0; i < SignalCore::runLength; i += 8)
            for (int h = 0; h < 2; ++h)
            {
                const int m = i + 4 * h;
                if (recurring)
                    recur (m);

                if (shaping && Width == 4)
                    for (int k = 0; k < C; ++k)
                        shapeLanes (k, m);
                else if (shaping && h < C)
                    shapeLanes (h, i);
            }
    }

    // One section with a recursion as the only one (Gorm, Mireth or Lumo
    // alone). Its recursion is a serial chain that leaves most of the
    // processor idle while each frame waits for the one before, so the
    // shaping of the previous run goes in the same loop, Width samples of it
    // (one vector) beside every four frames of recursion. shape (range, y,
    // first, second) is the stage's shaping of one vector (StageMath<Width>),
    // each lane as one sample; withRange (first, count, body) calls body with
    // the range tag that shape takes for the recursion's first outputs of a
    // run (both channels, count values). Every sample still sees the operations of the frame-by-frame
    // description in the same order.
    template <int C, int Width, typename Recursion, typename WithRange, typename Shape>
    [[gnu::always_inline]] inline void recursionAloneRuns (Recursion& recursion, float* const* channels, int numRuns,
                                                           float inGain, float outGain, float (&outputs)[2][2][2][SignalCore::runLength],
                                                           WithRange&& withRange, Shape&& shape) noexcept
    {
        using M = StageMath<Width>;
        constexpr int n = SignalCore::runLength;
        static_assert (n % 8 == 0 && (Width == 4 || Width == 8));
        const int last = C - 1;
        auto r = recursion;

        // One step: the recursion over run step (where Recurring), the
        // shaping of run step - 1 (where Shaping).
        auto runStep = [&] (int step, auto recurring, auto shaping, auto range) VELMAR_INLINED
        {
            constexpr bool Recurring = decltype (recurring)::value, Shaping = decltype (shaping)::value;
            const float* in[2] = { channels[0] + step * n, channels[last] + step * n };
            float (&out)[2][2][n] = outputs[step & 1];
            const float (&previous)[2][2][n] = outputs[(step + 1) & 1];

            if (Recurring && inGain != 1.0f)
                for (int k = 0; k < C; ++k)
                    for (int i = 0; i < n; ++i)
                        channels[k][step * n + i] = inGain * channels[k][step * n + i];

            // The shaping of Width samples of channel k from i on, then the
            // output gain (also where it is 1, which changes no sample: no
            // branch in the loop).
            auto shapeLanes = [&] (int k, int i) VELMAR_INLINED
            {
                float* x = channels[k == 0 ? 0 : last] + (step - 1) * n + i;
                M::store (x, shape (range, M::load (x), M::load (previous[0][k] + i), M::load (previous[1][k] + i)) * outGain);
            };

            // The recursion's state in locals of the step, so that its
            // registers are chosen for this loop alone.
            auto state = r;
            interleaveRun<C, Width> (Recurring, Shaping, [&] (int m) VELMAR_INLINED
            {
                Lanes4 frames[4], e[4];
                frameLanes (in, m, frames, [] (Lanes4 x) VELMAR_INLINED { return x; });
                for (int j = 0; j < 4; ++j)
                    e[j] = state.step (frames[j]);
                storeRows (e, out[0], out[1], m);
            }, shapeLanes);
            r = state;
        };

        using Yes = std::true_type;
        using No = std::false_type;
        auto shapingStep = [&] (int step, auto recurring) VELMAR_INLINED
        {
            const float (&previous)[2][2][n] = outputs[(step + 1) & 1];
            withRange (previous[0][0], C * n, [&] (auto range) VELMAR_INLINED { runStep (step, recurring, Yes {}, range); });
        };

        runStep (0, Yes {}, No {}, dsp::TanhRangeTag<dsp::TanhRange::any> {});
        for (int step = 1; step < numRuns; ++step)
            shapingStep (step, Yes {});
        shapingStep (numRuns, No {});

        recursion = r;
    }
}

// With every ramp at rest the per-frame values are the same for the whole
// call, and each stage's recursion only waits for its own previous frames and
// for the stage before it. The stages are therefore pipelined over whole runs:
// in step r the first stage with a recursion works on run r, the next on run
// r - 1, and so on, all in one loop over the frames, so that the serial
// recursions of different stages (and of both channels, side by side in
// vector lanes) overlap; then each stage's vectorised shaping pass runs over
// its run. Every sample still passes the stages in slot order with the same
// operations; only the schedule differs.
template <int C, int KrispWidth>
inline void SignalCore::processSteadyRuns (Run& run, float* const* channels, int numRuns) noexcept
{
    constexpr int n = runLength;
    computeFrameValues<true> (run);

    const float inGain = run.inGain[0];
    const float outGain = run.outGain[0];
    const bool gorm = run.amount[Slot::gorm][0] > 0.0f;
    const bool mireth = run.amount[Slot::mireth][0] > 0.0f;
    const bool vessa = run.amount[Slot::vessa][0] > 0.0f;
    const bool lumo = run.amount[Slot::lumo][0] > 0.0f;
    const bool krisp = run.amount[Slot::krisp][0] > 0.0f;

    if (krisp && ! gorm && ! mireth && ! vessa && ! lumo)
        return processKrispAloneRuns<C, KrispWidth> (run, channels, numRuns);

    if ((gorm ? 1 : 0) + (mireth ? 1 : 0) + (lumo ? 1 : 0) == 1 && ! vessa && ! krisp)
        return KrispWidth == 8 ? processFilterAloneAvx2<C> (run, channels, numRuns)
                               : processFilterAlonePlain<C> (run, channels, numRuns);

    // Each stage with a recursion lags one run behind the one before it;
    // Vessa, which has none, shapes the run of the stage before it (or takes
    // the first place).
    int depth = 0;
    const int gormLag = gorm ? depth++ : 0;
    const int mirethLag = mireth ? depth++ : 0;
    const int vessaLag = ! vessa ? 0 : depth > 0 ? depth - 1 : depth++;
    const int lumoLag = lumo ? depth++ : 0;
    const int krispLag = krisp ? depth++ : 0;
    const int lastLag = std::max (depth - 1, 0);

    auto& scratch = run.pipeline;
    const auto c = coefficients;
    auto splat = [] (float v) VELMAR_INLINED { return Lanes4 { v, v, v, v }; };

    // Lanes: 0 and 1 channel 0 and 1 (channel 0 twice for mono); Lumo's
    // presence filter and Krisp's slow follower in lanes 2 and 3.
    const int last = C - 1;

    Recursions recursions;
    recursions.gormLow = channelLanes (channelState, &ChannelState::weightLow, last);
    recursions.mirethLow = channelLanes (channelState, &ChannelState::igniteLow, last);
    recursions.level = channelLanes (channelState, &ChannelState::punchLevel, last);
    recursions.envelopes = Lanes4 { channelState[0].punchFast, channelState[(size_t) last].punchFast,
                                    channelState[0].punchSlow, channelState[(size_t) last].punchSlow };
    recursions.band = biquadLanes (weightBand, weightBand, last);
    recursions.air = biquadLanes (airHigh, airPresence, last);
    recursions.gormCoefficient = splat (c.weightLow);
    recursions.mirethCoefficient = splat (c.igniteLow);
    recursions.envelopeCoefficients = Lanes4 { c.punchFast, c.punchFast, c.punchSlow, c.punchSlow };
    recursions.levelCoefficient = splat (c.punchLevel);

   #if VELMAR_AVX2_PATHS
    WideCoefficients wide;
    {
        auto put = [] (float (&lanes)[8], Lanes4 low, Lanes4 high)
        {
            std::memcpy (lanes, &low, sizeof low);
            std::memcpy (lanes + 4, &high, sizeof high);
        };
        put (wide.poles, __builtin_shufflevector (recursions.gormCoefficient, recursions.mirethCoefficient, 0, 1, 4, 5),
             recursions.envelopeCoefficients);
        put (wide.b0, recursions.band.b0, recursions.air.b0);
        put (wide.b1, recursions.band.b1, recursions.air.b1);
        put (wide.b2, recursions.band.b2, recursions.air.b2);
        put (wide.a1, recursions.band.a1, recursions.air.a1);
        put (wide.a2, recursions.band.a2, recursions.air.a2);
    }
   #endif

    // The stateless shaping a set of lanes at a time.
    using M = StageMath<KrispWidth>;
    using Vector = typename M::Lanes;

    const auto gormFrame = run.gorm[0];
    const auto mirethFrame = run.mireth[0];
    const auto vessaFrame = run.vessa[0];
    const auto lumoFrame = run.lumo[0];
    const auto krispFrame = run.krisp[0];

    constexpr int ringRuns = 8;
    static_assert (Slot::count - 2 < ringRuns);

    for (int step = 0; step < numRuns + lastLag; ++step)
    {
        // Where each stage works in this step (null: nowhere).
        auto runAt = [&] (bool on, int lag, int k) VELMAR_INLINED -> float*
        {
            const int r = step - lag;
            return on && r >= 0 && r < numRuns ? channels[k] + r * n : nullptr;
        };

        float* const g0 = runAt (gorm, gormLag, 0);
        float* const g1 = runAt (gorm, gormLag, last);
        float* const m0 = runAt (mireth, mirethLag, 0);
        float* const m1 = runAt (mireth, mirethLag, last);
        float* const l0 = runAt (lumo, lumoLag, 0);
        float* const l1 = runAt (lumo, lumoLag, last);
        float* const k0 = runAt (krisp, krispLag, 0);
        float* const k1 = runAt (krisp, krispLag, last);
        const auto& d = scratch.input[(step - krispLag + ringRuns) % ringRuns];

        if (step < numRuns)
        {
            float* x[2] = { channels[0] + step * n, channels[last] + step * n };

            if (inGain != 1.0f)
                for (int k = 0; k < C; ++k)
                    for (int i = 0; i < n; ++i)
                        x[k][i] = inGain * x[k][i];

            if (krisp)
                for (int k = 0; k < C; ++k)
                    std::copy (x[k], x[k] + n, scratch.input[step % ringRuns][k]);
        }

       #if VELMAR_AVX2_PATHS
        if (KrispWidth == 8 && g0 != nullptr && m0 != nullptr && l0 != nullptr && k0 != nullptr)
            runAllRecursionsAvx2 (recursions, wide, scratch, { g0, g1 }, { m0, m1 }, { l0, l1 }, { k0, k1 }, { d[0], d[last] });
        else
       #endif
        if (g0 != nullptr || m0 != nullptr || l0 != nullptr || k0 != nullptr)
            (KrispWidth == 8 ? runRecursionsAvx2 : runRecursionsPlain) (recursions, scratch, { g0, g1 }, { m0, m1 }, { l0, l1 },
                                                                        { k0, k1 }, { d[0], d[last] });

        // The shaping passes, in slot order, each over its stage's run.
        for (int k = 0; k < C; ++k)
        {
            if (float* x = runAt (gorm, gormLag, k))
            {
                const float* s = scratch.gormLow[k];
                const float* b = scratch.gormBand[k];
                lanePass<M> (x, [&] (int i, Vector y) VELMAR_INLINED
                             { return GormStage::mixLanes<M> (gormFrame, y, M::load (s + i), M::load (b + i)); });
            }

            if (float* x = runAt (mireth, mirethLag, k))
            {
                const float* lp = scratch.mirethLow[k];
                lanePass<M> (x, [&] (int i, Vector y) VELMAR_INLINED
                             { return MirethStage::shapeLanes<M> (mirethFrame, y, M::load (lp + i)); });
            }

            if (float* x = runAt (vessa, vessaLag, k))
                lanePass<M> (x, [&] (int, Vector y) VELMAR_INLINED { return VessaStage::processLanes<M> (vessaFrame, y); });

            if (float* x = runAt (lumo, lumoLag, k))
            {
                const float* h = scratch.lumoHigh[k];
                const float* p = scratch.lumoPresence[k];
                lanePass<M> (x, [&] (int i, Vector y) VELMAR_INLINED
                             { return LumoStage::mixLanes<M> (lumoFrame, y, M::load (h + i), M::load (p + i)); });
            }

            if (float* x = runAt (krisp, krispLag, k))
            {
                krispPass<true, KrispShaping<KrispWidth>> (x, n, &krispFrame, nullptr, d[k], scratch.krispFast[k],
                                                                   scratch.krispSlow[k], scratch.krispLevel[k]);
            }

            if (outGain != 1.0f)
                if (float* x = runAt (true, lastLag, k))
                    for (int i = 0; i < n; ++i)
                        x[i] = x[i] * outGain;
        }
    }

    for (int k = 0; k < C; ++k)
    {
        auto& state = channelState[(size_t) k];
        state.weightLow = recursions.gormLow[k];
        state.igniteLow = recursions.mirethLow[k];
        state.punchFast = recursions.envelopes[k];
        state.punchSlow = recursions.envelopes[2 + k];
        state.punchLevel = recursions.level[k];
        putLane (weightBand[(size_t) k], recursions.band, k);
        putLane (airHigh[(size_t) k], recursions.air, k);
        putLane (airPresence[(size_t) k], recursions.air, 2 + k);
    }
}

// Krisp as the only section: its input is the input-gained sample itself.
// Its followers are serial recursions that leave most of the processor idle
// while each frame waits for the one before, so the shaping of the previous
// run goes in the same loop, a set of lanes of it beside every four frames of
// recursion. Every sample still sees the operations of the frame-by-frame
// description in the same order.
template <int C, int KrispWidth>
inline void SignalCore::processKrispAloneRuns (Run& run, float* const* channels, int numRuns) noexcept
{
    using L = KrispShaping<KrispWidth>;
    constexpr int n = runLength;
    constexpr int width = L::width;
    static_assert (n % 8 == 0);

    const float inGain = run.inGain[0];
    const float outGain = run.outGain[0];
    const bool scaled = outGain != 1.0f;
    const KrispStage::Frame frame = run.krisp[0];
    const int last = C - 1;

    // Lanes 0 and 1: channels 0 and 1 (channel 0 twice for mono); the
    // slow follower in lanes 2 and 3; the level average in lanes 0 and 1
    // of its own (in the AVX2 version all three share one vector, see
    // KrispFollowersWide).
    Lanes4 envelopes { channelState[0].punchFast, channelState[(size_t) last].punchFast,
                       channelState[0].punchSlow, channelState[(size_t) last].punchSlow };
    Lanes4 level { channelState[0].punchLevel, channelState[(size_t) last].punchLevel,
                   channelState[0].punchLevel, channelState[(size_t) last].punchLevel };
    const auto c = coefficients;
    const Lanes4 envelopeCoefficients { c.punchFast, c.punchFast, c.punchSlow, c.punchSlow };
    const Lanes4 levelCoefficient { c.punchLevel, c.punchLevel, c.punchLevel, c.punchLevel };
   #if VELMAR_AVX2_PATHS
    using Followers = std::conditional_t<KrispWidth == 8, KrispFollowersWide, KrispFollowers>;
   #else
    using Followers = KrispFollowers;
   #endif
    Followers recursion (envelopes, level, envelopeCoefficients, levelCoefficient);

    // One step: the recursions over run step (where Recurring), the shaping
    // of run step - 1 (where Shaping). Both are known at compile time, so that
    // the loop of the steps between the first and the last has no branch on
    // them (and the recursions' states keep their registers).
    auto runStep = [&] (int step, auto recurringTag, auto shapingTag) VELMAR_INLINED
    {
        constexpr bool recurring = decltype (recurringTag)::value, shaping = decltype (shapingTag)::value;
        const float* in[2] = { channels[0] + step * n, channels[last] + step * n };
        float (&out)[3][2][n] = run.krispFollowers[step & 1];
        const float (&followers)[3][2][n] = run.krispFollowers[(step + 1) & 1];
        float* shaped[2] = { channels[0] + (step - 1) * n, channels[last] + (step - 1) * n };
        KrispLanes::LevelStretch stretch[2] {};
        typename L::Openings open[2] {};
        if (shaping)
            for (int k = 0; k < C; ++k)
            {
                stretch[k] = L::levelStretch (followers[2][k], n);
                open[k] = L::openings (frame, stretch[k]);
            }

        if (recurring && inGain != 1.0f)
            for (int k = 0; k < C; ++k)
                for (int i = 0; i < n; ++i)
                    channels[k][step * n + i] = inGain * channels[k][step * n + i];

        // The shaping of one set of lanes of channel k from i on, then
        // the output gain.
        auto shapeLanes = [&] (int k, int i) VELMAR_INLINED
        {
            const auto y = L::load (shaped[k] + i);
            const auto x = L::shape (frame, y, y, L::load (followers[0][k] + i), L::load (followers[1][k] + i),
                                     L::load (followers[2][k] + i), stretch[k], open[k]);
            L::store (shaped[k] + i, scaled ? x * outGain : x);
        };

        // Four frames of recursion, then the shaping of four frames' worth.
        // The follower values are stored as four-frame rows per follower
        // and channel.
        interleaveRun<C, width> (recurring, shaping, [&] (int m) VELMAR_INLINED
        {
            Lanes4 a[4], e[4], u[4];
            frameLanes (in, m, a, [] (Lanes4 x) VELMAR_INLINED { return magnitude (x); });
            recursion.steps (a, e, u);
            storeColumns (e, u, out[0], out[1], out[2], m);
        }, shapeLanes);
    };

    using Yes = std::true_type;
    using No = std::false_type;
    runStep (0, Yes {}, No {});
    for (int step = 1; step < numRuns; ++step)
        runStep (step, Yes {}, Yes {});
    runStep (numRuns, No {}, Yes {});

    envelopes = recursion.envelopes();
    level = recursion.level();
    for (int k = 0; k < C; ++k)
    {
        channelState[(size_t) k].punchFast = envelopes[k];
        channelState[(size_t) k].punchSlow = envelopes[2 + k];
        channelState[(size_t) k].punchLevel = level[k];
    }
}

// Gorm, Mireth or Lumo as the only section: the shaping of each run goes in
// the loop of the next run's recursion (see recursionAloneRuns).
template <int C, int Width>
inline void SignalCore::processFilterAloneRuns (Run& run, float* const* channels, int numRuns) noexcept
{
    const float inGain = run.inGain[0];
    const float outGain = run.outGain[0];
    const int last = C - 1;

    using M = StageMath<Width>;
    using Vector = typename M::Lanes;

    // The tanh range of a stage that takes tanh of its first output x scale.
    auto tanhRangeOf = [] (float scale)
    {
        return [scale] (const float* first, int count, auto&& body) VELMAR_INLINED { dsp::withTanhRange (first, scale, count, body); };
    };

    if (run.amount[Slot::gorm][0] > 0.0f)
    {
        const float weightLow = coefficients.weightLow;
        GormRecursion recursion { channelLanes (channelState, &ChannelState::weightLow, last),
                                  Lanes4 { weightLow, weightLow, weightLow, weightLow },
                                  biquadLanes (weightBand, weightBand, last) };
        const GormStage::Frame frame = run.gorm[0];
        recursionAloneRuns<C, Width> (recursion, channels, numRuns, inGain, outGain, run.filterOutputs, tanhRangeOf (3.0f),
                                      [frame] (auto range, Vector y, Vector s, Vector b) VELMAR_INLINED
                                      { return GormStage::mixLanes<M, decltype (range)::value> (frame, y, s, b); });

        for (int k = 0; k < C; ++k)
        {
            channelState[(size_t) k].weightLow = recursion.low[k];
            putLane (weightBand[(size_t) k], recursion.band, k);
        }
    }
    else if (run.amount[Slot::mireth][0] > 0.0f)
    {
        const float igniteLow = coefficients.igniteLow;
        MirethRecursion recursion { channelLanes (channelState, &ChannelState::igniteLow, last),
                                    Lanes4 { igniteLow, igniteLow, igniteLow, igniteLow } };
        const MirethStage::Frame frame = run.mireth[0];
        auto noTanh = [] (const float*, int, auto&& body) VELMAR_INLINED { body (dsp::TanhRangeTag<dsp::TanhRange::any> {}); };
        recursionAloneRuns<C, Width> (recursion, channels, numRuns, inGain, outGain, run.filterOutputs, noTanh,
                                      [frame] (auto, Vector y, Vector lp, Vector) VELMAR_INLINED
                                      { return MirethStage::shapeLanes<M> (frame, y, lp); });

        for (int k = 0; k < C; ++k)
            channelState[(size_t) k].igniteLow = recursion.low[k];
    }
    else
    {
        LumoRecursion recursion { biquadLanes (airHigh, airPresence, last) };
        const LumoStage::Frame frame = run.lumo[0];
        recursionAloneRuns<C, Width> (recursion, channels, numRuns, inGain, outGain, run.filterOutputs, tanhRangeOf (1.4f),
                                      [frame] (auto range, Vector y, Vector h, Vector p) VELMAR_INLINED
                                      { return LumoStage::mixLanes<M, decltype (range)::value> (frame, y, h, p); });

        for (int k = 0; k < C; ++k)
        {
            putLane (airHigh[(size_t) k], recursion.air, k);
            putLane (airPresence[(size_t) k], recursion.air, 2 + k);
        }
    }
}

template <int C>
#if VELMAR_AVX2_PATHS
__attribute__ ((target ("avx2")))
#endif
__attribute__ ((noinline)) void SignalCore::processFilterAloneAvx2 (Run& run, float* const* channels, int numRuns) noexcept
{
    processFilterAloneRuns<C, 8> (run, channels, numRuns);
}

template <int C>
__attribute__ ((noinline)) void SignalCore::processFilterAlonePlain (Run& run, float* const* channels, int numRuns) noexcept
{
    processFilterAloneRuns<C, 4> (run, channels, numRuns);
}

SignalCore::Target SignalCore::selectedTarget() noexcept
{
    return vectorPaths::useAvx2() ? Target::avx2 : Target::plain;
}

// The target is chosen here, on the thread that builds the chain, so that
// processing never meets the first-use guard of the choice.
SignalCore::SignalCore() : run (std::make_unique<Run>()), target (selectedTarget()) {}
SignalCore::~SignalCore() = default;

void SignalCore::process (float* const* channels, int numChannels, int numFrames) noexcept
{
   #if VELMAR_AVX2_PATHS
    if (target == Target::avx2)
        return processAvx2 (channels, numChannels, numFrames);
   #endif
    processPlain (channels, numChannels, numFrames);
}

void SignalCore::processPlain (float* const* channels, int numChannels, int numFrames) noexcept
{
    processFrames<4> (channels, numChannels, numFrames);
}

#if VELMAR_AVX2_PATHS
__attribute__ ((target ("avx2")))
#endif
void SignalCore::processAvx2 (float* const* channels, int numChannels, int numFrames) noexcept
{
    processFrames<8> (channels, numChannels, numFrames);
}

template <int KrispWidth>
inline void SignalCore::processFrames (float* const* channels, int numChannels, int numFrames) noexcept
{
    auto& run = *this->run;

    for (int start = 0; start < numFrames;)
    {
        // Ramps at rest stay at rest for the rest of the call: its whole
        // runs take the pipelined path, the frames after them one more run.
        bool anyMoving = false;
        for (const auto& ramp : slotRamps)
            anyMoving = anyMoving || ramp.isSmoothing();

        if (! anyMoving && numFrames - start >= runLength)
        {
            for (int slot = 0; slot < Slot::count; ++slot)
                run.amount[(size_t) slot][0] = slotRamps[(size_t) slot].getTargetValue();

            const int numRuns = (numFrames - start) / runLength;
            float* pointers[2] = { channels[0] + start, channels[numChannels - 1] + start };
            numChannels == 2 ? processSteadyRuns<2, KrispWidth> (run, pointers, numRuns)
                             : processSteadyRuns<1, KrispWidth> (run, pointers, numRuns);
            start += numRuns * runLength;

            if (start == numFrames)
                break;
        }

        run.length = std::min (runLength, numFrames - start);

        for (int k = 0; k < numChannels; ++k)
            run.x[k] = channels[k] + start;

        // Advance the ramps: a ramp at rest yields its target on every frame.
        bool moving[Slot::count];
        bool steady = true;

        for (int slot = 0; slot < Slot::count; ++slot)
        {
            auto& ramp = slotRamps[(size_t) slot];
            auto& values = run.amount[(size_t) slot];
            moving[slot] = ramp.isSmoothing();

            if (! moving[slot])
            {
                values[0] = ramp.getTargetValue();
                continue;
            }

            steady = false;
            for (int i = 0; i < run.length; ++i)
                values[(size_t) i] = ramp.getNextValue();
        }

        if (! steady)
            for (int slot = 0; slot < Slot::count; ++slot)
                if (! moving[slot])
                    std::fill (run.amount[(size_t) slot].begin() + 1, run.amount[(size_t) slot].begin() + run.length,
                               run.amount[(size_t) slot][0]);

        if (steady)
            numChannels == 2 ? processRun<true, 2, KrispWidth> (run) : processRun<true, 1, KrispWidth> (run);
        else
            numChannels == 2 ? processRun<false, 2, KrispWidth> (run) : processRun<false, 1, KrispWidth> (run);

        start += run.length;
    }
}
