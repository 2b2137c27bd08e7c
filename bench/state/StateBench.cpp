// Time of restoring a saved state through the processor: the states it writes
// and hostile ones of up to a megabyte, which must all be done in linear time.
//
//   build/bench/state/state_bench

#include "HostileStates.h"
#include "Torvane.h"

#include <benchmark/benchmark.h>

namespace
{
    void restore (benchmark::State& state, const juce::MemoryBlock& block)
    {
        Torvane processor (-1);

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        state.counters["bytes"] = (double) block.getSize();
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    }

    juce::MemoryBlock savedState()
    {
        Torvane processor (-1);
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.3f);

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    const bool registered = []
    {
        benchmark::RegisterBenchmark ("restore/saved full edition state", restore, savedState())->Unit (benchmark::kMicrosecond);

        for (const auto& [what, text] : hostile::hostileStates())
            benchmark::RegisterBenchmark ((std::string ("restore/") + what).c_str(), restore, hostile::binary (text))
                ->Unit (benchmark::kMillisecond);

        // Inputs of about a megabyte that the reader walks to the end.
        const auto megabyte = 1000 * 1000;
        benchmark::RegisterBenchmark ("restore/value of a million digits", restore,
                                      hostile::binary ("<Torvane><PARAM id=\"in\" value=\"" + std::string (megabyte, '9') + "\"/></Torvane>"))
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("restore/a million spaces before the end tag", restore,
                                      hostile::binary ("<Torvane><PARAM id=\"in\" value=\"1\"/>" + std::string (megabyte, ' ') + "</Torvane>"))
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ("restore/1000 parameters", restore,
                                      hostile::binary ("<Torvane>" + hostile::repeated ("<PARAM id=\"out\" value=\"1\"/>", 1000) + "</Torvane>"))
            ->Unit (benchmark::kMillisecond);
        return true;
    }();
}
