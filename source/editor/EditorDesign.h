#pragma once

#include "EditorPictures.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything sits in the editor's 2048 x 683 design space (the
// backdrop's own layout at 2048 units wide). Columns and label bands live in
// PictureLayout, which the picture preparation shares.
namespace EditorDesign
{
    using R = juce::Rectangle<int>;

    // By section-table row (Gorm, Vessa, Lumo, Krisp, Mireth).
    struct SectionRects
    {
        R labelBand;    // where the section name is lettered
        R plate;        // the dark, animated plate
        R knob;         // the knob picture
        R fullDial;     // the dial's bounds in the full edition
    };

    inline const std::array<SectionRects, 5> sections { {
        { { 385, 198, 188, 39 },  { 377, 233, 211, 170 },  { 434, 402, 94, 94 },  { 403, 402, 158, 151 } },
        { { 631, 198, 224, 39 },  { 614, 246, 263, 165 },  { 702, 419, 86, 86 },  { 667, 402, 158, 151 } },
        { { 913, 198, 191, 39 },  { 900, 233, 222, 167 },  { 963, 405, 92, 92 },  { 930, 402, 158, 151 } },
        { { 1155, 198, 205, 39 }, { 1144, 234, 228, 163 }, { 1210, 403, 94, 94 }, { 1178, 402, 158, 151 } },
        { { 1410, 198, 205, 39 }, { 1399, 233, 231, 165 }, { 1468, 403, 94, 94 }, { 1435, 402, 158, 151 } },
    } };

    inline const std::array<const char*, 5> sectionNames { "GORM", "VESSA", "LUMO", "KRISP", "MIRETH" };

    // A section's whole column (y 195, height 364).
    inline R column (int section)
    {
        const auto& c = PictureLayout::columns[section];
        return { c.x, PictureLayout::columnTop, c.width, PictureLayout::columnHeight };
    }

    inline const R inputKnob { 104, 481, 68, 68 };
    inline const R outputKnob { 240, 481, 68, 68 };
    inline const R inputDial { 94, 446, 88, 105 };
    inline const R outputDial { 230, 446, 88, 105 };

    // The limiter panel: three fader columns (threshold, release, and the
    // shorter ceiling with the true-peak switch under it) left of the meter.
    inline const R limiterSwitch { 1891, 203, 60, 30 };
    inline const R thresholdFader { 1666, 285, 78, 253 };
    inline const R releaseFader { 1750, 285, 68, 253 };
    inline const R ceilingFader { 1822, 285, 66, 188 };
    inline const R truePeakSwitch { 1824, 502, 56, 28 };
    inline const R meter { 1893, 253, 61, 281 };
    inline const R limiterPanel { 1662, 196, 302, 362 };
    inline const R thresholdLabel { 1663, 250, 78, 31 };
    inline const R releaseLabel { 1747, 250, 68, 31 };
    inline const R ceilingLabel { 1818, 250, 68, 31 };
    inline const R truePeakLabel { 1820, 477, 70, 22 };

    inline const R cardPanel { 115, 163, 185, 216 };
    inline const R card { 146, 190, 125, 175 };
    inline const R badge { 1447, 580, 136, 30 };
    inline const R badgeMark { 1467, 586, 19, 18 };
    inline const R badgeText { 1490, 583, 72, 24 };
    inline const R badgeLamp { 1561, 587, 16, 16 };
    inline const R ioLamp { 187, 543, 39, 38 };

    inline const std::array<R, 2> reels { R { 617, 249, 125, 125 }, R { 748, 249, 125, 125 } };
    inline const std::array<R, 2> vessaLamps { R { 634, 377, 36, 36 }, R { 823, 377, 36, 36 } };

    // Window sizes.
    inline constexpr int fullWidth = 1200, fullHeight = 400;
    inline constexpr int fullMinWidth = 820, fullMinHeight = 273, fullMaxWidth = 1920, fullMaxHeight = 640;
    inline constexpr int singleWidth = 330, singleHeight = 440;
    inline constexpr int singleMinWidth = 240, singleMinHeight = 320, singleMaxWidth = 660, singleMaxHeight = 880;

    inline constexpr int meterSegments = 14;
}
