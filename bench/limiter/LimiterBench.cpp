/*
 * Measures the CPU cost of the limiter engine and of the true-peak stage that follows it, on one
 * stretch of loud synthetic stereo cycled in 512-frame blocks. Each stage has a driver that
 * selects an instruction set, skips the run if that set was not taken, prepares the stage and then
 * times a copy plus in-place processing; the small benchmark functions only choose the settings. A
 * stage keeps its state from block to block, but the material is copied in afresh, so it never
 * takes its own output as input.
 */
#include "LimiterEngine.h"
#include "TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::size_t channels = 2;
constexpr std::size_t blockFrames = 512;
constexpr std::size_t sourceBlocks = 64; // about 0.7 s of material, cycled

// Loud stereo material: two detuned tones, a low thump and noise, peaking well above 0 dBFS.
std::vector<float> loudMaterial()
{
    const double pi = 3.141592653589793;
    std::vector<float> out(sourceBlocks * blockFrames * channels);
    std::uint32_t state = 1u;
    for (std::size_t i = 0; i < sourceBlocks * blockFrames; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        for (std::size_t c = 0; c < channels; ++c)
        {
            // Unsigned wrap-around serves as the modulus of this generator, and the fixed seed
            // makes every run time the same samples. It steps once per channel, so left and right
            // get different noise.
            state = state * 1664525u + 1013904223u;
            // Maps the 32-bit state to the range from -1 to just under 1: state 0 gives -1,
            // 2147483648 gives 0.
            const double noise = static_cast<double>(state) / 2147483648.0 - 1.0;
            const double tone = std::sin(2.0 * pi * (220.0 + 3.0 * c) * t) + 0.6 * std::sin(2.0 * pi * 1870.0 * t);
            // Loud for the first 0.1 s of each half second, so the 0.68 s loop holds two bursts,
            // starting at 0 and 0.5 s.
            const double thump = std::sin(2.0 * pi * 55.0 * t) * (std::fmod(t, 0.5) < 0.1 ? 1.2 : 0.2);
            // The sum cannot exceed 0.9 * 1.6 + 1.2 + 0.3 = 2.94, about 9.4 dB over full scale.
            out[i * channels + c] = static_cast<float>(0.9 * tone + thump + 0.3 * noise);
        }
    }
    return out;
}

void runLimiter(benchmark::State& state, bool reconstructWithDither, int threshold = -200, int release = 1,
                float level = 1.0f, LimiterEngine::InstructionSet set = LimiterEngine::InstructionSet::avx2)
{
    std::vector<float> source = loudMaterial();
    for (float& v : source)
        v *= level;
    std::vector<float> block(blockFrames * channels);

    LimiterEngine engine;
    engine.setInstructionSet(set);
    // Reading the choice back turns a set that was not taken into a skipped run, not a timing
    // under the wrong name.
    if (engine.instructionSet() != set)
    {
        state.SkipWithError("instruction set not available");
        return;
    }
    engine.prepare(sampleRate, static_cast<int>(channels), blockFrames);
    engine.setParameter(LimiterParam::threshold, threshold);
    engine.setParameter(LimiterParam::release, release);
    // One flag drives both switches, the second inverted: true means reconstruction on and dither
    // on, false means both off.
    engine.setParameter(LimiterParam::reconstruct, reconstructWithDither ? 1 : 0);
    engine.setParameter(LimiterParam::ditherOff, reconstructWithDither ? 0 : 1);

    std::size_t next = 0;
    for (auto _ : state)
    {
        // At the last block, next = 63, the offset is 64512 floats and the copy ends at 65536,
        // exactly the size of source.
        const float* from = source.data() + next * blockFrames * channels;
        std::copy(from, from + block.size(), block.data());
        engine.resetMeters();
        engine.process(block.data(), blockFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
        next = (next + 1) % sourceBlocks;
    }
    // Audio seconds processed per CPU second.
    state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(blockFrames) / sampleRate,
                                                           benchmark::Counter::kIsIterationInvariantRate);
    state.counters["min_gain"] = engine.minGain();
}

// Fast detector: it sits above the knee point.
void BM_LimiterNormal(benchmark::State& state)
{
    runLimiter(state, false);
}

void BM_LimiterNormalPlain(benchmark::State& state)
{
    // Repeats the defaults only to reach the last argument, so this differs from BM_LimiterNormal
    // in the instruction set alone.
    runLimiter(state, false, -200, 1, 1.0f, LimiterEngine::InstructionSet::plain);
}

// As the full edition drives it by default: threshold -8 dB, release 100, a
// programme peaking around 0 dBFS.
void BM_LimiterChainSettings(benchmark::State& state)
{
    runLimiter(state, false, -800, 100, 0.4f);
}

void BM_LimiterReconstructDither(benchmark::State& state)
{
    runLimiter(state, true);
}
// The true-peak stage after the engine, on the engine's output, with the
// detector's AVX2 version (where the processor has it) or the plain one.
void runTruePeakStage(benchmark::State& state, TruePeakLimiter::InstructionSet set)
{
    std::vector<float> source = loudMaterial();
    LimiterEngine engine;
    engine.prepare(sampleRate, static_cast<int>(channels), source.size() / channels);
    // The whole source goes through in one call, hence the large frame count given to prepare
    // above. It is overwritten with the engine's output before any timing starts.
    engine.process(source.data(), source.size() / channels);

    TruePeakLimiter truePeak;
    truePeak.setInstructionSet(set);
    if (truePeak.instructionSet() != set)
    {
        state.SkipWithError("instruction set not available");
        return;
    }
    truePeak.prepare(sampleRate, static_cast<int>(channels), blockFrames);
    truePeak.setCeilingDb(-1.0f);
    std::vector<float> block(blockFrames * channels);

    std::size_t next = 0;
    for (auto _ : state)
    {
        const float* from = source.data() + next * blockFrames * channels;
        std::copy(from, from + block.size(), block.data());
        truePeak.process(block.data(), blockFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
        next = (next + 1) % sourceBlocks;
    }
    // A block is 512 / 48000 s, about 10.67 ms of audio, so 10.67 us of CPU time per iteration
    // would read as 1000.
    state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(blockFrames) / sampleRate,
                                                           benchmark::Counter::kIsIterationInvariantRate);
    state.counters["min_gain"] = truePeak.minGain();
}

void BM_TruePeakStage(benchmark::State& state)
{
    runTruePeakStage(state, TruePeakLimiter::InstructionSet::avx2);
}

void BM_TruePeakStagePlain(benchmark::State& state)
{
    runTruePeakStage(state, TruePeakLimiter::InstructionSet::plain);
}
} // namespace

BENCHMARK(BM_TruePeakStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TruePeakStagePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LimiterNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LimiterNormalPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LimiterChainSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LimiterReconstructDither)->Unit(benchmark::kMicrosecond);
