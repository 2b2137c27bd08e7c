#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// What the audio thread publishes for the editor's animation. Every field is
// an atomic so that the two threads never race; the values themselves are
// written with relaxed stores, and `sequence` is incremented last (sequentially
// consistent) to announce a complete set. A reader may still see fields of
// two consecutive publications mixed, which only affects the picture.
struct DisplaySnapshot
{
    static constexpr int historySize = 256;

    std::atomic<bool> editorShowing { false };  // written by the editor's timer
    std::atomic<float> level { 0.0f };
    std::atomic<float> highBand { 0.0f };
    std::atomic<float> tempo { 0.0f };
    std::atomic<float> beatPhase { -1.0f };
    std::atomic<float> lowBand { 0.0f };
    std::atomic<float> midBand { 0.0f };
    std::atomic<bool> inputOver { false };      // set by the analysis, taken by the editor
    std::atomic<std::int32_t> sequence { 0 };
    std::atomic<std::int32_t> historyCount { 0 };
    std::array<std::atomic<float>, historySize> history {};

    // The editor's read-and-clear of the latched over flag.
    bool takeInputOver() noexcept   { return inputOver.exchange (false); }
};
