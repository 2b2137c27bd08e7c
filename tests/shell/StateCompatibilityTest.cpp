// Every edition restores the states that earlier builds saved, to exactly
// the values recorded with them (tests/states/processor).

#include "StateFixtures.h"
#include "Torvane.h"

#include <gtest/gtest.h>

namespace
{
    using namespace statefixtures;

    // Sets parameters by their position in the processor's list: `value` gets the index and
    // returns the normalised 0 to 1 value.
    void moveParameters (Torvane& processor, float (*value) (int))
    {
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (value (i));
    }

    // Reads the current values in plain units, keyed by parameter ID, so a comparison does not
    // depend on the order of the parameters.
    Values plainValues (Torvane& processor)
    {
        Values values;
        for (auto* parameter : processor.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
            values[id] = processor.parameters.getRawParameterValue (id)->load();
        }
        return values;
    }

    // A variant other than "moved" keeps the values a new processor starts with. State and values
    // come from the same instance, so they describe the same settings.
    Fixture saveFromThisBuild (int edition, const juce::String& variant)
    {
        Torvane processor (edition);
        if (variant == "moved")
            moveParameters (processor, movedValue);

        Fixture fixture;
        processor.getStateInformation (fixture.state);
        fixture.values = plainValues (processor);
        return fixture;
    }
}

TEST (StateCompatibility, EveryEditionRestoresTheStatesEarlierBuildsSaved)
{
    for (const auto& edition : editions)
        for (const juce::String variant : variants)
        {
            const auto name = juce::String (edition.name) + "-" + variant;
            Fixture fixture;

            // A missing fixture ends the test unless adding is switched on. A new one is read
            // back, so the checks below use what was stored.
            if (! read ("processor", name, fixture))
            {
                ASSERT_TRUE (addingMissing()) << "missing fixture " << name << " (VELMAR_ADD_STATE_FIXTURES=1 adds it)";
                ASSERT_TRUE (add ("processor", name, saveFromThisBuild (edition.index, variant))) << name;
                ASSERT_TRUE (read ("processor", name, fixture)) << name;
            }

            Torvane processor (edition.index);
            // Start from values other than the variant's own, so a restore that changes nothing
            // does not pass by luck.
            moveParameters (processor, variant == "moved" ? otherValue : movedValue);
            processor.setStateInformation (fixture.state.getData(), (int) fixture.state.getSize());

            // Parameters added after the fixture was saved take their defaults.
            const auto restored = plainValues (processor);
            // Going by the saved IDs catches a parameter that has since been removed or renamed.
            // The count is asserted first because `at` throws on an unknown ID.
            for (const auto& [id, value] : fixture.values)
            {
                ASSERT_EQ (restored.count (id), 1u) << name << " " << id;
                EXPECT_EQ (restored.at (id), (float) value) << name << " " << id;
            }

            for (auto* parameter : processor.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                // The parameters were moved before the restore, so this holds only if restoring
                // resets what the state lacks. The default is normalised and has to be converted
                // before comparing.
                if (fixture.values.count (ranged->getParameterID()) == 0)
                    EXPECT_EQ (restored.at (ranged->getParameterID()), ranged->convertFrom0to1 (ranged->getDefaultValue()))
                        << name << " " << ranged->getParameterID();
            }
        }
}
