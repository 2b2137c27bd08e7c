#include "SignalCore.h"
#include "VectorPaths.h"

#include <cmath>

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

    // Krisp's ramps of the level average.
    float rampW[2][runLength], rampY[2][runLength], rampX[2][runLength];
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

    // One of Krisp's level ramps over a run. The level average moves slowly,
    // so over a whole run it mostly stays where the ramp is flat; the values
    // are then the same without the divisions.
    [[gnu::always_inline]] inline void levelRampPass (float* out, const float* U, int n,
                                                      const KrispStage::LevelRamp& ramp) noexcept
    {
        int sloped = 0;
        for (int i = 0; i < n; ++i)
            sloped |= ramp.isFlat (U[i]) ? 0 : 1;

        if (sloped == 0)
            for (int i = 0; i < n; ++i)
                out[i] = ramp.flatValue (U[i]);
        else
            for (int i = 0; i < n; ++i)
                out[i] = ramp (U[i]);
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

template <bool Steady, int C>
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
                               [s, b] (const GormStage::Frame& f, int i, float y) { return GormStage::mix (f, y, s[i], b[i]); });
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
                               [lp] (const MirethStage::Frame& f, int i, float y) { return MirethStage::shape (f, y, lp[i]); });
        }
    }

    if (anyActive (Slot::vessa))
    {
        for (int k = 0; k < C; ++k)
            shapePass<Steady> (x[k], n, run.vessa.data(), run.amount[Slot::vessa].data(),
                               [] (const VessaStage::Frame& f, int, float y) { return VessaStage::process (f, y); });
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
                               [h, p] (const LumoStage::Frame& f, int i, float y) { return LumoStage::mix (f, y, h[i], p[i]); });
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
        {
            levelRampPass (run.rampW[k], run.third[k], n, KrispStage::rampW);
            levelRampPass (run.rampY[k], run.third[k], n, KrispStage::rampY);
            levelRampPass (run.rampX[k], run.third[k], n, KrispStage::rampX);
        }

        for (int k = 0; k < C; ++k)
        {
            const float* d = run.d[k];
            const float* fast = run.first[k];
            const float* slow = run.second[k];
            const float* W = run.rampW[k];
            const float* Y = run.rampY[k];
            const float* X = run.rampX[k];
            shapePass<Steady> (x[k], n, run.krisp.data(), run.amount[Slot::krisp].data(),
                               [d, fast, slow, W, Y, X] (const KrispStage::Frame& f, int i, float y)
                               { return KrispStage::shape (f, y, d[i], fast[i], slow[i], KrispStage::LevelTerms { W[i], Y[i], X[i] }); });
        }
    }

    // Output gain with the loudness compensation.
    if (! Steady || run.outGain[0] != 1.0f)
        for (int k = 0; k < C; ++k)
            for (int i = 0; i < n; ++i)
                x[k][i] = x[k][i] * run.outGain[(size_t) index (i)];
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
    processFrames (channels, numChannels, numFrames);
}

#if VELMAR_AVX2_PATHS
__attribute__ ((target ("avx2")))
#endif
void SignalCore::processAvx2 (float* const* channels, int numChannels, int numFrames) noexcept
{
    processFrames (channels, numChannels, numFrames);
}

inline void SignalCore::processFrames (float* const* channels, int numChannels, int numFrames) noexcept
{
    auto& run = *this->run;

    for (int start = 0; start < numFrames; start += runLength)
    {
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
            numChannels == 2 ? processRun<true, 2> (run) : processRun<true, 1> (run);
        else
            numChannels == 2 ? processRun<false, 2> (run) : processRun<false, 1> (run);
    }
}

