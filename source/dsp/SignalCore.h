#pragma once

#include "Biquad.h"
#include "ChainSlots.h"
#include "ChannelState.h"
#include "GormStage.h"
#include "KrispStage.h"
#include "LinearRamp.h"
#include "LumoStage.h"
#include "MirethStage.h"
#include "VessaStage.h"

#include <array>
#include <memory>

// The oversampled part of the chain: per frame the seven ramps advance, the
// input gain, the five section stages in slot order and the output gain with
// its loudness compensation run on each channel.
//
// The frames are worked through in short runs. Within a run each stage makes
// one pass over the frames of both channels, and a run in which no ramp moves
// uses one set of per-frame values throughout, so the stateless arithmetic
// vectorises and the one-pole and filter recursions of the two channels
// overlap. Every sample still sees exactly the operations, in exactly the
// order, of the frame-by-frame description (the tests compare the two bit for
// bit).
class SignalCore
{
public:
    static constexpr int runLength = 64;

    SignalCore();
    ~SignalCore();

    struct Coefficients
    {
        float weightLow = 0, igniteLow = 0, punchFast = 0, punchSlow = 0, punchLevel = 0;
    };

    void prepare (double sampleRate);

    // Processes numFrames oversampled frames of numChannels (1 or 2) channels
    // in place. Built twice, for AVX2 and for plain x86-64; both compute the
    // same values (no fused multiply-add).
    void process (float* const* channels, int numChannels, int numFrames) noexcept;

    // The version process() runs: AVX2 where the processor has it, unless
    // the plain one is forced (see VectorPaths.h).
    enum class Target { plain, avx2 };
    static Target selectedTarget() noexcept;
    Target getTarget() const noexcept   { return target; }

    struct RunScratch;

    std::array<LinearRamp, Slot::count> slotRamps {};
    std::array<ChannelState, 2> channelState {};
    std::array<Biquad, 2> weightBand, airHigh, airPresence;
    Coefficients coefficients;

private:
    struct Run;
    std::unique_ptr<Run> run;   // scratch for one run of frames, allocated once
    Target target;

    void processPlain (float* const* channels, int numChannels, int numFrames) noexcept;
    void processAvx2 (float* const* channels, int numChannels, int numFrames) noexcept;
    // KrispWidth: how many samples Krisp's shaping takes side by side, 8 in
    // the AVX2 version, 4 in the plain one.
    template <int KrispWidth>
    [[gnu::always_inline]] inline void processFrames (float* const* channels, int numChannels, int numFrames) noexcept;

    // Inlined into process, so that they are built for each of its targets.
    template <bool Steady, int NumChannels, int KrispWidth>
    [[gnu::always_inline]] inline void processRun (Run& run) noexcept;

    template <bool Steady>
    [[gnu::always_inline]] inline void computeFrameValues (Run& run) noexcept;

    // All ramps at rest: numRuns whole runs from channels, with the stages
    // pipelined over the runs.
    template <int NumChannels, int KrispWidth>
    [[gnu::always_inline]] inline void processSteadyRuns (Run& run, float* const* channels, int numRuns) noexcept;

    // The same with Krisp as the only section.
    template <int NumChannels, int KrispWidth>
    [[gnu::always_inline]] inline void processKrispAloneRuns (Run& run, float* const* channels, int numRuns) noexcept;

    // The same with Gorm, Mireth or Lumo as the only section (Width: the samples of
    // one vector, as KrispWidth). Built into a function of its own for each
    // version, so that its registers are chosen apart from the rest of the
    // core's.
    template <int NumChannels, int Width>
    [[gnu::always_inline]] inline void processFilterAloneRuns (Run& run, float* const* channels, int numRuns) noexcept;
    template <int NumChannels>
    void processFilterAloneAvx2 (Run& run, float* const* channels, int numRuns) noexcept;
    template <int NumChannels>
    void processFilterAlonePlain (Run& run, float* const* channels, int numRuns) noexcept;

    // Per-frame values are pure functions of one ramp value: each is
    // recomputed only when that value changes.
    template <typename Value, Value (*compute) (float)>
    struct Memo
    {
        const Value& operator() (float x) noexcept
        {
            if (! valid || x != input)
            {
                input = x;
                value = compute (x);
                valid = true;
            }
            return value;
        }

        float input = 0.0f;
        Value value {};
        bool valid = false;
    };

    Memo<float, &dsp::decibelsToGain> inGainMemo, outGainMemo;
    Memo<GormStage::Frame, &GormStage::frame> gormMemo;
    Memo<MirethStage::Frame, &MirethStage::frame> mirethMemo;
    Memo<VessaStage::Frame, &VessaStage::frame> vessaMemo;
    Memo<LumoStage::Frame, &LumoStage::frame> lumoMemo;
    Memo<KrispStage::Frame, &KrispStage::frame> krispMemo;
};
