#pragma once

#include "DisplaySnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>

// Measures each unprocessed chunk while the editor is showing: a decimated
// peak history, overall level, three band levels, the input-over latch and
// the host's tempo and beat phase.
class DisplayAnalysis
{
public:
    void prepare (double sampleRate);

    // inputGainDb: the current "in" parameter in the full edition, null in the
    // single-section editions (which have no input-over check).
    void analyse (const juce::AudioBuffer<float>& chunk, DisplaySnapshot& snapshot,
                  const std::atomic<float>* inputGainDb, juce::AudioPlayHead* playHead) noexcept;

    int getHistoryStep() const noexcept         { return historyStep; }
    int getHistoryPhase() const noexcept        { return historyPhase; }
    std::uint32_t getHistoryWrites() const noexcept { return historyWrites; }

private:
    enum FilterIndex { highA, highB, lowA, lowB, mid, numFilters };

    std::array<std::array<juce::dsp::IIR::Filter<float>, numFilters>, 2> displayFilters;
    int historyStep = 1;
    int historyPhase = 0;
    std::uint32_t historyWrites = 0;
};
