/*
 * Builds the parameter set and the two names that depend on the edition. A negative index gives
 * the full chain: a knob for each slot, the section switches and the limiter's controls. An index
 * from 0 to 4 picks one row of the section table and gives just that section's knob and switch.
 * The state name must stay stable, since a processor accepts only saved states that carry it.
 */
#include "ParameterLayout.h"

#include "SectionTable.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    void addFloat (Layout& layout, const char* id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                                 name, range, defaultValue));
    }

    void addBool (Layout& layout, const char* id, const juce::String& name, bool defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 },
                                                                name, defaultValue));
    }

    const juce::NormalisableRange<float> amountRange { 0.0f, 1.0f, 0.001f, 1.0f };
    const juce::NormalisableRange<float> gainRange { -24.0f, 24.0f, 0.001f, 1.0f };
}

Layout createParameterLayout (int editionIndex)
{
    Layout layout;

    if (! isFullEdition (editionIndex))
    {
        // The IDs come from the same row the full edition uses, so a section's knob and switch
        // have equal IDs in both.
        const auto& row = sectionForEdition (editionIndex);
        addFloat (layout, row.knobId, row.sectionName, amountRange, 0.0f);
        addBool (layout, row.enableId, juce::String (row.sectionName) + " Enabled", true);
        return layout;
    }

    for (int slot = 0; slot < numSlots; ++slot)
    {
        // The default of 0 fits both ranges: it is the bottom of an amount and the middle of a
        // gain.
        const bool isGain = slot == inputGainSlot || slot == outputGainSlot;
        addFloat (layout, slotParameterIds[(size_t) slot], slotDisplayNames[(size_t) slot],
                  isGain ? gainRange : amountRange, 0.0f);
    }

    // The switches in processing order: Gorm, Mireth, Vessa, Lumo, Krisp.
    for (int slot = 1; slot <= 5; ++slot)
    {
        // Looked up by slot because the rows stand in another order: slot 2 is Mireth, the last
        // row.
        const auto& row = sectionForSlot (slot);
        addBool (layout, row.enableId, juce::String (row.sectionName) + " Enabled", true);
    }

    addBool (layout, ParameterIds::limiterEnabled, "Limiter Enabled", false);
    addFloat (layout, ParameterIds::limiterThreshold, "Limiter Threshold", { -30.0f, 0.0f, 0.01f, 1.0f }, -2.0f);
    // The skew of 0.35 gives short releases more of the travel: the midpoint is 1 + 999 *
    // 0.5^(1/0.35), about 139.
    addFloat (layout, ParameterIds::limiterRelease, "Limiter Release", { 1.0f, 1000.0f, 1.0f, 0.35f }, 100.0f);

    // Added later, after everything before them; their defaults keep the
    // sound and the latency of a state saved without them.
    addFloat (layout, ParameterIds::limiterCeiling, "Limiter Ceiling", { -6.0f, 0.0f, 0.1f, 1.0f }, 0.0f);
    addBool (layout, ParameterIds::limiterTruePeak, "Limiter True Peak", false);
    return layout;
}

juce::String stateTypeFor (int editionIndex)
{
    return isFullEdition (editionIndex) ? juce::String ("Torvane")
                                        : "VT" + juce::String (sectionForEdition (editionIndex).sectionName);
}

juce::String pluginNameFor (int editionIndex)
{
    return isFullEdition (editionIndex) ? juce::String ("Varno Tesselan Velmar Master")
                                        : "Varno Tesselan " + juce::String (sectionForEdition (editionIndex).sectionName);
}
