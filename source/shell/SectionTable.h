#pragma once

#include <array>
#include <cstddef>

// The five character sections, the processing slots they occupy and the
// parameter IDs every edition derives its parameters from.

struct SectionInfo
{
    const char* sectionName;
    const char* knobId;
    const char* enableId;
    int slot;
};

// Table order (Gorm, Vessa, Lumo, Krisp, Mireth) is not processing order;
// the row index is the edition index of the single-section edition.
inline constexpr std::array<SectionInfo, 5> sectionTable { {
    { "Gorm",   "weight", "gorm_enabled",   1 },
    { "Vessa",  "heat",   "vessa_enabled",  3 },
    { "Lumo",   "air",    "lumo_enabled",   4 },
    { "Krisp",  "punch",  "krisp_enabled",  5 },
    { "Mireth", "ignite", "mireth_enabled", 2 },
} };

// Rows of sectionTable by section.
namespace SectionRow
{
    inline constexpr int gorm = 0, vessa = 1, lumo = 2, krisp = 3, mireth = 4;
}

static_assert (sectionTable[SectionRow::gorm].slot == 1 && sectionTable[SectionRow::vessa].slot == 3
               && sectionTable[SectionRow::lumo].slot == 4 && sectionTable[SectionRow::krisp].slot == 5
               && sectionTable[SectionRow::mireth].slot == 2);

inline constexpr int numSlots = 7;
inline constexpr int inputGainSlot = 0;
inline constexpr int outputGainSlot = 6;

// Indexed by processing slot: 0 input gain, 1..5 the sections, 6 output gain.
inline constexpr std::array<const char*, numSlots> slotParameterIds {
    "in", "weight", "ignite", "heat", "air", "punch", "out"
};

inline constexpr std::array<const char*, numSlots> slotDisplayNames {
    "Input (dB)", "Gorm", "Mireth", "Vessa", "Lumo", "Krisp", "Output (dB)"
};

namespace ParameterIds
{
    inline constexpr const char* inputGain        = "in";
    inline constexpr const char* outputGain       = "out";
    inline constexpr const char* limiterEnabled   = "limiter_enabled";
    inline constexpr const char* limiterThreshold = "limiter_threshold";
    inline constexpr const char* limiterRelease   = "limiter_release";
    inline constexpr const char* limiterCeiling   = "limiter_ceiling";
    inline constexpr const char* limiterTruePeak  = "limiter_true_peak";
}

inline constexpr bool isFullEdition (int editionIndex) noexcept { return editionIndex < 0; }

// The table row whose section sits in the given processing slot (1..5).
const SectionInfo& sectionForSlot (int slot);

// The single-section edition's row; only valid for indices 0..4.
const SectionInfo& sectionForEdition (int editionIndex);
