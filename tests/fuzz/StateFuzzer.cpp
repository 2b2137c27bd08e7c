// Arbitrary bytes as a saved state of one edition: restoring them, processing
// a block and saving again must never crash, hang or leak, and must leave every
// parameter inside its range and the output finite; the state saved after a
// restore must restore the same values again.
//
// Input layout: the first byte picks the edition, the rest is the state.
//
// Each input runs on a thread with a small stack, as hosts restore states on
// threads of their own, so that a reader whose stack grows with the input's
// nesting fails here at a few hundred levels. A restore must also take time
// in proportion to the input's size. tests/fuzz/state.dict gives libFuzzer
// the XML tokens that damaged and crafted states are made of.

#include "Torvane.h"

#include <pthread.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
    constexpr std::array<int, 6> editions { -1, 0, 1, 2, 3, 4 };
    constexpr int blockSize = 64;

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", what);
        std::abort();
    }

    struct Rig
    {
        explicit Rig (int edition) : processor (edition)
        {
            processor.getStateInformation (defaults);
            processor.prepareToPlay (48000.0, blockSize);
        }

        void process()
        {
            // Loud, decorrelated noise that differs from call to call.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);

            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        fail ("non-finite output after a restored state");
        }

        void checkParameters() const
        {
            for (auto* parameter : processor.getParameters())
            {
                const auto value = parameter->getValue();

                if (! (value >= 0.0f && value <= 1.0f))
                    fail ("normalised parameter value outside 0..1");

                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                {
                    const auto& range = ranged->getNormalisableRange();
                    const auto plain = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();

                    if (! (plain >= range.start && plain <= range.end))
                        fail ("parameter value outside its range");
                }
            }
        }

        std::vector<float> values() const
        {
            std::vector<float> result;

            for (auto* parameter : processor.getParameters())
                result.push_back (parameter->getValue());

            return result;
        }

        Torvane processor;
        juce::MemoryBlock defaults;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::Random random { 1 };
    };

    Rig& rigFor (std::uint8_t selector)
    {
        static std::array<std::unique_ptr<Rig>, editions.size()> rigs;
        auto& rig = rigs[selector % editions.size()];

        if (rig == nullptr)
            rig = std::make_unique<Rig> (editions[selector % editions.size()]);

        return *rig;
    }

    constexpr std::size_t stackBytes = 256 * 1024;

    void restoreAndCheck (const std::uint8_t* data, std::size_t size)
    {
        auto& rig = rigFor (data[0]);
        auto& processor = rig.processor;

        // Each input starts from the edition's defaults.
        processor.setStateInformation (rig.defaults.getData(), (int) rig.defaults.getSize());

        const auto start = std::chrono::steady_clock::now();
        processor.setStateInformation (data + 1, (int) (size - 1));
        const auto milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

        // Generous for a sanitizer build on a busy machine, far below what a
        // reader that is quadratic in the input takes at a few hundred kilobytes.
        if (milliseconds > 200.0 + 0.005 * (double) size)
            fail ("restoring the state took longer than its size explains");

        rig.checkParameters();
        const auto restored = rig.values();
        rig.process();

        // What was restored saves, and the saved state restores the same values
        // (to within the rounding of one trip through a parameter's range).
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        rig.checkParameters();
        const auto again = rig.values();

        for (size_t i = 0; i < restored.size(); ++i)
            if (! (std::abs (again[i] - restored[i]) <= 1.0e-6f))
                fail ("the saved state restores other values than were restored");

        rig.process();
    }

    struct Input
    {
        const std::uint8_t* data;
        std::size_t size;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);

    Input input { data, size };
    pthread_t thread;

    if (pthread_create (&thread, &attributes,
                        [] (void* argument) -> void*
                        {
                            const auto& in = *static_cast<Input*> (argument);
                            restoreAndCheck (in.data, in.size);
                            return nullptr;
                        },
                        &input) != 0)
        fail ("cannot start the restoring thread");

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return 0;
}
