// Cost of the editor: a full paint of the full edition, and one display tick
// with music flowing through the processor (the tick plus the repaint of the
// areas it marked), each against drawing the pre-scaled backdrop once at the
// same size. Also reports the repainted area per tick as a fraction of the
// window, and the editor's share of one core at 60 ticks a second, for the
// full edition and each single-section edition. Times are the thread's CPU
// time, so other work on a shared machine disturbs them less.

#include "DemoSignal.h"
#include "SectionTable.h"
#include "Torvane.h"
#include "VelmarEditor.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <iomanip>
#include <iostream>
#include <map>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerTick = 800;   // 48 kHz at 60 ticks a second

    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    // Records the areas the editor marks for repainting, as a window would.
    struct DirtyRegion : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { region.add (owner->getLocalBounds()); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { region.add (area); return true; }
        void releaseResources() override {}

        juce::Component* owner = nullptr;
        juce::RectangleList<int> region;
    };

    struct Rig
    {
        Rig (int width, int height, float knobs, int edition = -1)
            : processor (edition, createVelmarEditor),
              music (makeDemoSignal (sampleRate, 12.0))
        {
            // A single-section edition has only its own section's parameters.
            auto set = [this] (const char* id, float value)
            {
                if (auto* parameter = processor.parameters.getParameter (id))
                    parameter->setValueNotifyingHost (value);
            };

            for (const auto& row : sectionTable)
            {
                set (row.knobId, knobs);
                set (row.enableId, 1.0f);
            }

            set (ParameterIds::limiterEnabled, 1.0f);
            processor.prepareToPlay (sampleRate, samplesPerTick);
            editor.reset (static_cast<VelmarEditor*> (processor.createEditor()));
            editor->setSize (width, height);
            editor->setVisible (true);
            dirty = new DirtyRegion();
            dirty->owner = editor.get();
            editor->setCachedComponentImage (dirty);
            now = editor->lastTickMs;
            image = juce::Image (juce::Image::ARGB, width, height, true);

            // Two seconds of music first, so every animation is under way.
            for (int i = 0; i < 120; ++i)
            {
                feedAudio();
                tickAndRepaint();
            }
        }

        void feedAudio()
        {
            juce::AudioBuffer<float> block (2, samplesPerTick);

            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, music, c, position, samplesPerTick);

            juce::MidiBuffer midi;
            processor.processBlock (block, midi);
            position = (position + samplesPerTick) % (music.getNumSamples() - samplesPerTick);
        }

        // One tick and the repaint of what it marked; returns the painted area.
        double tickAndRepaint()
        {
            dirty->region.clear();
            now += 1000.0 / 60.0;
            editor->tick (now, true);

            juce::Graphics g (image);
            g.reduceClipRegion (dirty->region);
            editor->paintEntireComponent (g, false);

            double area = 0.0;
            for (const auto& r : dirty->region)
                area += (double) r.getWidth() * r.getHeight();
            return area;
        }

        Torvane processor;
        juce::AudioBuffer<float> music;
        std::unique_ptr<VelmarEditor> editor;
        DirtyRegion* dirty = nullptr;
        juce::Image image;
        double now = 0.0;
        int position = 0;
    };

    std::map<std::string, double> secondsPerIteration;

    void record (benchmark::State& state, const std::string& name, double seconds)
    {
        secondsPerIteration[name] = seconds / (double) state.iterations();
    }

    void backdrop (benchmark::State& state)
    {
        Rig rig ((int) state.range (0), (int) state.range (1), 0.7f);
        double seconds = 0.0;

        for (auto _ : state)
        {
            const auto start = threadCpuSeconds();
            juce::Graphics g (rig.image);
            g.drawImageAt (rig.editor->scaledBackdrop, 0, 0);
            seconds += threadCpuSeconds() - start;
        }

        record (state, "backdrop " + std::to_string (state.range (0)), seconds);
    }

    // Times paint (Graphics&, Rig&) on the rig's image, built fresh for each
    // iteration as a full paint gets it.
    template <typename Paint>
    void timePaint (benchmark::State& state, Rig& rig, const std::string& label, Paint&& paint)
    {
        double seconds = 0.0;

        for (auto _ : state)
        {
            const auto start = threadCpuSeconds();
            juce::Graphics g (rig.image);
            paint (g);
            seconds += threadCpuSeconds() - start;
        }

        record (state, label, seconds);
    }

    void fullPaint (benchmark::State& state)
    {
        Rig rig ((int) state.range (0), (int) state.range (1), 0.7f);
        timePaint (state, rig, "paint " + std::to_string (state.range (0)),
                   [&] (juce::Graphics& g) { rig.editor->paintEntireComponent (g, false); });
    }

    // The five animated plates alone, as a full paint draws them.
    void platesPaint (benchmark::State& state)
    {
        Rig rig ((int) state.range (0), (int) state.range (1), 0.7f);
        timePaint (state, rig, "plates " + std::to_string (state.range (0)), [&] (juce::Graphics& g)
        {
            for (int s = 0; s < 5; ++s)
                rig.editor->paintPlate (g, s);
        });
    }

    // One plate (range 2: its section-table row) alone, as a full paint draws it.
    void onePlatePaint (benchmark::State& state)
    {
        Rig rig ((int) state.range (0), (int) state.range (1), 0.7f);
        const int s = (int) state.range (2);
        timePaint (state, rig, std::string ("plate ") + sectionTable[(size_t) s].sectionName + " " + std::to_string (state.range (0)),
                   [&] (juce::Graphics& g) { rig.editor->paintPlate (g, s); });
    }

    // A tick with music playing: the audio is fed outside the timed part.
    void playingTick (benchmark::State& state, float knobs, const std::string& name, int edition = -1)
    {
        Rig rig ((int) state.range (0), (int) state.range (1), knobs, edition);
        double seconds = 0.0, area = 0.0;

        for (auto _ : state)
        {
            rig.feedAudio();
            const auto start = threadCpuSeconds();
            area += rig.tickAndRepaint();
            seconds += threadCpuSeconds() - start;
        }

        const double windowArea = (double) rig.editor->getWidth() * rig.editor->getHeight();
        state.counters["area"] = area / (double) state.iterations() / windowArea;
        record (state, name + " " + std::to_string (state.range (0)), seconds);
        secondsPerIteration["area " + name + " " + std::to_string (state.range (0))] = area / (double) state.iterations() / windowArea;
    }

    void tickDefault (benchmark::State& state)  { playingTick (state, 0.0f, "tick-knobs-0"); }
    void tickAnimated (benchmark::State& state) { playingTick (state, 0.7f, "tick-knobs-0.7"); }

    // A single-section edition (range 2: its section-table row) at its default size.
    void tickSingle (benchmark::State& state)
    {
        const int row = (int) state.range (2);
        playingTick (state, 0.7f, std::string ("tick-") + sectionTable[(size_t) row].sectionName, row);
    }
}

BENCHMARK (backdrop)->Args ({ 1200, 400 })->Args ({ 1920, 640 })->Unit (benchmark::kMicrosecond);
BENCHMARK (fullPaint)->Args ({ 1200, 400 })->Args ({ 1920, 640 })->Unit (benchmark::kMicrosecond);
BENCHMARK (platesPaint)->Args ({ 1200, 400 })->Args ({ 1920, 640 })->Unit (benchmark::kMicrosecond);
BENCHMARK (onePlatePaint)->ArgsProduct ({ { 1200 }, { 400 }, { 0, 1, 2, 3, 4 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (tickDefault)->Args ({ 1200, 400 })->Iterations (600)->Unit (benchmark::kMicrosecond);
BENCHMARK (tickAnimated)->Args ({ 1200, 400 })->Args ({ 1920, 640 })->Iterations (600)->Unit (benchmark::kMicrosecond);
BENCHMARK (tickSingle)->ArgsProduct ({ { 330 }, { 440 }, { 0, 1, 2, 3, 4 } })->Iterations (600)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::cout << "\nAgainst drawing the pre-scaled backdrop once at the same size:\n" << std::fixed;

    for (const char* size : { "1200", "1920" })
    {
        const double base = secondsPerIteration[std::string ("backdrop ") + size];

        if (base <= 0.0)
            continue;

        for (const char* what : { "paint", "plates", "tick-knobs-0", "tick-knobs-0.7" })
        {
            const auto key = std::string (what) + " " + size;

            if (secondsPerIteration.count (key) == 0)
                continue;

            const double seconds = secondsPerIteration[key];
            std::cout << "  " << std::setw (16) << std::left << what << " at " << size << " wide: "
                      << std::setprecision (2) << seconds / base << " x";

            if (std::string (what) == "plates")
                std::cout << " (" << std::setprecision (0) << 100.0 * seconds / secondsPerIteration[std::string ("paint ") + size]
                          << " % of a full paint, knobs at 0.7)";
            else if (std::string (what) != "paint")
                std::cout << ", repainted " << std::setprecision (1) << 100.0 * secondsPerIteration["area " + key]
                          << " % of the window a tick, " << std::setprecision (1) << 100.0 * seconds * 60.0
                          << " % of one core at 60 ticks a second";

            std::cout << "\n";
        }
    }

    std::cout << "\nSingle-section editions at 330 wide, knobs at 0.7:\n";

    for (const auto& row : sectionTable)
    {
        const auto key = std::string ("tick-") + row.sectionName + " 330";

        if (secondsPerIteration.count (key) != 0)
            std::cout << "  " << std::setw (8) << std::left << row.sectionName << std::setprecision (1) << "repainted "
                      << 100.0 * secondsPerIteration["area " + key] << " % of the window a tick, "
                      << 100.0 * secondsPerIteration[key] * 60.0 << " % of one core at 60 ticks a second\n";
    }

    return 0;
}
