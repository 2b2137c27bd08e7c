// Cost of each edition's processor on 48 kHz stereo in 512-sample blocks,
// against the bare 4x oversampler round trip every edition pays for: the
// framework's juce::dsp::Oversampling and the chain's own, which computes the
// same samples.

#include "Oversampler.h"
#include "SectionTable.h"
#include "Torvane.h"
#include "TruePeakLimiter.h"
#include "VectorPaths.h"

#include <benchmark/benchmark.h>

#include <iomanip>
#include <iostream>
#include <map>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The generator is seeded afresh on each call, so all calls return identical samples and the
    // benchmarks share one input. The peak stays within 0.4 + 0.1 = 0.5, and the channels are one
    // radian apart.
    juce::AudioBuffer<float> programme()
    {
        juce::Random random (42);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.4f * std::sin (0.031f * (float) i + (float) ch) + 0.2f * (random.nextFloat() - 0.5f));
        return buffer;
    }

    // Takes the value in the parameter's own units, such as -8 for a threshold in dB, and converts
    // it to the 0 to 1 scale the host call expects. The id must name a parameter this edition has,
    // as the pointer is used directly.
    void setValue (Torvane& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Accepts either oversampler, since both offer the same three calls, so the two floors are
    // timed by identical code. Setting up and filling the buffer stay outside the timed loop.
    template <typename Oversampling>
    void roundTrip (benchmark::State& state, Oversampling& oversampler)
    {
        oversampler.initProcessing (blockSize);
        const auto source = programme();
        auto buffer = source;

        for (auto _ : state)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            auto up = oversampler.processSamplesUp (block);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            // Writes the result back over buffer, so the next iteration starts from this output
            // and not from source.
            oversampler.processSamplesDown (block);
            benchmark::ClobberMemory();
        }
        // Counts frames, not samples per channel pair: 48 million items a second would be 1000
        // times real time.
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void frameworkFloor (benchmark::State& state)
    {
        // The second 2 is an exponent: two halving or doubling stages, 2^2 = 4x. The last two
        // arguments ask for the maximum filter quality and a whole-sample latency.
        juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        roundTrip (state, oversampler);
    }

    void ownFloor (benchmark::State& state, Oversampler::InstructionSet set)
    {
        Oversampler oversampler (2);
        if (! Oversampler::isAvailable (set))
        {
            state.SkipWithError ("instruction set not available");
            return;
        }
        oversampler.setInstructionSet (set);
        roundTrip (state, oversampler);
    }

    // Used both to register the two floors and to look their times up in RatioReporter, so the
    // ratio table depends on registration and lookup sharing these strings.
    const char* const frameworkFloorName = "Framework oversampler";
    const char* const ownFloorName = "Own oversampler";

    // An index of -1 is the full edition, 0 to 4 a single section. The limiter and true-peak flags
    // are read only for the full edition.
    void edition (benchmark::State& state, int editionIndex, bool limiterOn, bool truePeakOn = false)
    {
        // Declared before the processor so that it is destroyed after it, keeping the framework up
        // for the processor's whole life.
        juce::ScopedJuceInitialiser_GUI framework;
        Torvane processor (editionIndex);

        if (isFullEdition (editionIndex))
        {
            for (int slot = 1; slot <= 5; ++slot)
                setValue (processor, slotParameterIds[(size_t) slot], 0.6f);
            // Written in both cases, so the limiter-off run does not depend on the parameter's
            // default.
            setValue (processor, "limiter_enabled", limiterOn ? 1.0f : 0.0f);
            setValue (processor, "limiter_threshold", -8.0f);
            if (truePeakOn)
            {
                setValue (processor, "limiter_true_peak", 1.0f);
                setValue (processor, "limiter_ceiling", -1.0f);
            }
        }
        else
        {
            setValue (processor, sectionForEdition (editionIndex).knobId, 0.6f);
        }

        processor.prepareToPlay (sampleRate, blockSize);
        const auto source = programme();
        auto buffer = source;
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            // processBlock works in place, so the input is restored each time. The sizes match and
            // true avoids reallocating, so the timed loop pays for a copy but no allocation.
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    // The full edition's true-peak stage alone, on what reaches it in the
    // edition with the limiter on: the programme through the chain and the
    // limiter, interleaved, in the same 512-sample blocks.
    void truePeakStage (benchmark::State& state)
    {
        // Lives outside the inner scope so that the processor and the framework are gone before
        // the stage is timed.
        std::vector<float> limited;
        {
            juce::ScopedJuceInitialiser_GUI framework;
            Torvane processor (-1);
            // These settings mirror the limiter-on case of edition(); change both together, or the
            // stage is timed on different input from what it gets there.
            for (int slot = 1; slot <= 5; ++slot)
                setValue (processor, slotParameterIds[(size_t) slot], 0.6f);
            setValue (processor, "limiter_enabled", 1.0f);
            setValue (processor, "limiter_threshold", -8.0f);
            processor.prepareToPlay (sampleRate, blockSize);
            auto buffer = programme();
            juce::MidiBuffer midi;
            // Four passes over the same block, 2048 samples or about 43 ms, let the chain run in;
            // only the output of the last pass is kept.
            for (int warmUp = 0; warmUp < 4; ++warmUp)
            {
                buffer.makeCopyOf (programme(), true);
                processor.processBlock (buffer, midi);
            }
            // Interleaves as frame * 2 + channel, so frame 3 of the right channel lands at index
            // 7, 1024 values in all.
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    limited.push_back (buffer.getSample (ch, i));
        }

        // The detector's code path as the chain picks it (VELMAR_SIGNAL_CORE=plain forces the plain one).
        TruePeakLimiter stage;
        stage.setInstructionSet (vectorPaths::useAvx2() ? TruePeakLimiter::InstructionSet::avx2
                                                        : TruePeakLimiter::InstructionSet::plain);
        stage.prepare (sampleRate, 2, blockSize);
        stage.setCeilingDb (-1.0f);
        auto block = limited;
        for (auto _ : state)
        {
            std::copy (limited.begin(), limited.end(), block.begin());
            stage.process (block.data(), blockSize);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed (state.iterations() * blockSize);
        state.counters["min_gain"] = stage.minGain();
    }

    // Prints every time per block as a ratio to both round trips: the
    // framework's (the old floor) and the chain's own (the new floor).
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        // Keeps one CPU time per benchmark name and passes over aggregates such as mean or median;
        // a repeated name overwrites its earlier time. The times are per iteration in each
        // benchmark's own unit, so the ratios hold only while all are registered with the same
        // unit.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            // A name filter on the command line can leave out either floor; without both, and
            // without times above zero to divide by, no table is printed.
            const auto framework = times.find (frameworkFloorName);
            const auto own = times.find (ownFloorName);
            if (framework == times.end() || own == times.end() || framework->second <= 0.0 || own->second <= 0.0)
                return;

            std::cout << "\nCost relative to the 4x oversampler round trip:\n  " << std::left << std::setw (30) << ""
                      << std::right << std::setw (12) << "framework's" << std::setw (10) << "own" << "\n";
            // With 20 us for the framework's floor and 10 us for the own one, a 40 us edition
            // prints 2.00 x and 4.00 x. Rows come in the map's alphabetical order, and each floor
            // shows 1.00 against itself.
            for (const auto& [name, time] : times)
                std::cout << "  " << std::left << std::setw (30) << name << std::right << std::fixed << std::setprecision (2)
                          << std::setw (10) << time / framework->second << " x" << std::setw (8) << time / own->second << " x\n";
        }

    private:
        std::map<std::string, double> times;
    };
}

// Options that add a suffix to the reported name, such as Iterations or Args, would stop the
// lookup in Finalize from finding a floor.
BENCHMARK (frameworkFloor)->Name (frameworkFloorName);
// Falls back to the plain path where AVX2 is not available, so this floor is timed on every
// machine.
BENCHMARK_CAPTURE (ownFloor, Default, Oversampler::isAvailable (Oversampler::InstructionSet::avx2) ? Oversampler::InstructionSet::avx2 : Oversampler::InstructionSet::plain)->Name (ownFloorName);
BENCHMARK_CAPTURE (ownFloor, Plain, Oversampler::InstructionSet::plain)->Name ("Own oversampler (plain x86-64)");
// The number selects the edition and the name is only a label, so the two have to be kept matched
// by hand.
BENCHMARK_CAPTURE (edition, Mireth, 4, false)->Name ("Mireth");
BENCHMARK_CAPTURE (edition, Gorm, 0, false)->Name ("Gorm");
BENCHMARK_CAPTURE (edition, Vessa, 1, false)->Name ("Vessa");
BENCHMARK_CAPTURE (edition, Lumo, 2, false)->Name ("Lumo");
BENCHMARK_CAPTURE (edition, Krisp, 3, false)->Name ("Krisp");
BENCHMARK_CAPTURE (edition, Master, -1, false)->Name ("Master (limiter off)");
BENCHMARK_CAPTURE (edition, MasterLimiter, -1, true)->Name ("Master (limiter on)");
BENCHMARK_CAPTURE (edition, MasterTruePeak, -1, true, true)->Name ("Master (limiter and true peak on)");
BENCHMARK (truePeakStage)->Name ("True-peak stage alone");

// A main of its own is needed to hand in the reporter, which collects times during the runs and
// prints the ratios at the end.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
