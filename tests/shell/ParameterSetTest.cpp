/*
 * Pins down what each edition shows the host: parameter IDs, names, order, ranges, steps and
 * defaults, plus the processor name and the type of its state tree. Host sessions and saved states
 * refer to these, so a failure here usually means that existing sessions would load differently.
 * Expected tables are compared with the processor's own list position by position. The last test
 * then checks that the audio chain's slots point at the very values the parameter tree owns, so
 * that a parameter change reaches the chain without a copy.
 */
#include "ParameterLayout.h"
#include "SectionTable.h"
#include "Torvane.h"

#include <gtest/gtest.h>

namespace
{
    struct Expected
    {
        // Both strings are borrowed pointers, so whatever they point to must live until
        // expectParameters returns.
        const char* id;
        const char* name;
        bool isBool;
        // For switches the range fields are not compared and stand as 0; only defaultValue counts,
        // as 0 or 1.
        float start, end, step, defaultValue;
    };

    void expectParameters (Torvane& processor, const std::vector<Expected>& expected)
    {
        const auto& parameters = processor.getParameters();
        // Stops before the loop indexes past the shorter list. An ASSERT here leaves only this
        // helper; the calling test carries on with its own checks.
        ASSERT_EQ (parameters.size(), (int) expected.size());

        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
            ASSERT_NE (withId, nullptr);
            SCOPED_TRACE (e.id);
            // The left side is a juce::String, so this compares the text and not the pointers.
            EXPECT_EQ (withId->getParameterID(), e.id);
            EXPECT_EQ (withId->getName (100), e.name);
            EXPECT_EQ (withId->getLabel(), "");
            EXPECT_EQ (withId->getVersionHint(), 1);
            EXPECT_TRUE (withId->isAutomatable());

            if (e.isBool)
            {
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
                // A switch's normalised default is exactly 0 or 1, so no tolerance is needed,
                // unlike the float defaults below.
                EXPECT_EQ (withId->getDefaultValue(), e.defaultValue);
            }
            else
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (withId);
                ASSERT_NE (f, nullptr);
                EXPECT_EQ (f->range.start, e.start);
                EXPECT_EQ (f->range.end, e.end);
                EXPECT_EQ (f->range.interval, e.step);
                // The framework stores the default normalised and maps it back
                // onto the step grid, so 0 dB on a -24..24 range reads 2e-6.
                EXPECT_NEAR (f->get(), e.defaultValue, 1e-5f);
            }
        }
    }
}

TEST (ParameterSet, SingleSectionEditions)
{
    const char* names[] = { "Gorm", "Vessa", "Lumo", "Krisp", "Mireth" };
    const char* knobs[] = { "weight", "heat", "air", "punch", "ignite" };
    const char* switches[] = { "gorm_enabled", "vessa_enabled", "lumo_enabled", "krisp_enabled", "mireth_enabled" };

    // The edition number indexes all three arrays, so their order is the edition numbering:
    // edition 4 pairs "ignite" with "Mireth" and "mireth_enabled".
    for (int edition = 0; edition < 5; ++edition)
    {
        SCOPED_TRACE (names[edition]);
        Torvane processor (edition);
        // The table keeps only the pointer from toRawUTF8, so this string is held in a local that
        // outlives the call.
        const auto enabledName = juce::String (names[edition]) + " Enabled";
        expectParameters (processor, {
            { knobs[edition], names[edition], false, 0.0f, 1.0f, 0.001f, 0.0f },
            { switches[edition], enabledName.toRawUTF8(), true, 0, 0, 0, 1.0f },
        });
        EXPECT_EQ (processor.getName(), "Varno Tesselan " + juce::String (names[edition]));
        EXPECT_EQ (processor.parameters.state.getType().toString(), "VT" + juce::String (names[edition]));
    }
}

TEST (ParameterSet, FullEditionInHostOrder)
{
    Torvane processor (-1);
    // The order is part of the check, since hosts may address parameters by index. It differs from
    // the edition numbering: Mireth comes right after Gorm here, though it is edition 4. The
    // program reset test in the processor tests relies on these positions too, with "ignite" at 2,
    // "out" at 6 and "limiter_enabled" at 12.
    expectParameters (processor, {
        { "in", "Input (dB)", false, -24.0f, 24.0f, 0.001f, 0.0f },
        { "weight", "Gorm", false, 0.0f, 1.0f, 0.001f, 0.0f },
        { "ignite", "Mireth", false, 0.0f, 1.0f, 0.001f, 0.0f },
        { "heat", "Vessa", false, 0.0f, 1.0f, 0.001f, 0.0f },
        { "air", "Lumo", false, 0.0f, 1.0f, 0.001f, 0.0f },
        { "punch", "Krisp", false, 0.0f, 1.0f, 0.001f, 0.0f },
        { "out", "Output (dB)", false, -24.0f, 24.0f, 0.001f, 0.0f },
        { "gorm_enabled", "Gorm Enabled", true, 0, 0, 0, 1.0f },
        { "mireth_enabled", "Mireth Enabled", true, 0, 0, 0, 1.0f },
        { "vessa_enabled", "Vessa Enabled", true, 0, 0, 0, 1.0f },
        { "lumo_enabled", "Lumo Enabled", true, 0, 0, 0, 1.0f },
        { "krisp_enabled", "Krisp Enabled", true, 0, 0, 0, 1.0f },
        { "limiter_enabled", "Limiter Enabled", true, 0, 0, 0, 0.0f },
        { "limiter_threshold", "Limiter Threshold", false, -30.0f, 0.0f, 0.01f, -2.0f },
        { "limiter_release", "Limiter Release", false, 1.0f, 1000.0f, 1.0f, 100.0f },
        { "limiter_ceiling", "Limiter Ceiling", false, -6.0f, 0.0f, 0.1f, 0.0f },
        { "limiter_true_peak", "Limiter True Peak", true, 0, 0, 0, 0.0f },
    });
    EXPECT_EQ (processor.getName(), "Varno Tesselan Velmar Master");
    EXPECT_EQ (processor.parameters.state.getType().toString(), "Torvane");
    // Another negative edition number gives the full edition's name as well.
    EXPECT_EQ (Torvane (-7).getName(), "Varno Tesselan Velmar Master");
}

TEST (ParameterSet, LimiterRangesSnapAndSkew)
{
    Torvane processor (-1);
    auto& threshold = *processor.parameters.getParameter ("limiter_threshold");
    auto& release = *processor.parameters.getParameter ("limiter_release");

    EXPECT_FLOAT_EQ (threshold.convertFrom0to1 (0.0f), -30.0f);
    EXPECT_FLOAT_EQ (threshold.convertFrom0to1 (1.0f), 0.0f);
    EXPECT_NEAR (threshold.convertFrom0to1 (threshold.convertTo0to1 (-6.513f)), -6.51f, 1e-5f);
    EXPECT_EQ (release.convertFrom0to1 (release.convertTo0to1 (99.6f)), 100.0f);

    EXPECT_EQ (release.convertFrom0to1 (0.5f), 139.0f);               // 1 + 999 x 0.5^(1/0.35) = 138.87
    // The inverse of the skew above: (99 / 999)^0.35 = 0.4453.
    EXPECT_NEAR (release.convertTo0to1 (100.0f), 0.4453f, 1e-4f);
    // The text carries as many decimals as the step: two for 0.01, none for 1.
    EXPECT_EQ (threshold.getText (threshold.convertTo0to1 (-2.0f), 20), "-2.00");
    EXPECT_EQ (release.getText (release.convertTo0to1 (100.0f), 20), "100");
}

TEST (ParameterSet, SlotBinding)
{
    Torvane mireth (4);
    // In a single-section edition just the one section's slot is bound; a null pointer marks the
    // slots that the edition lacks.
    for (int slot = 0; slot < Slot::count; ++slot)
    {
        EXPECT_EQ (mireth.chain.slotValue[(size_t) slot] != nullptr, slot == Slot::mireth) << slot;
        EXPECT_EQ (mireth.chain.slotEnable[(size_t) slot] != nullptr, slot == Slot::mireth) << slot;
    }
    // Compares addresses: the chain must hold the same atomic that the parameter tree updates, not
    // one that happens to have an equal value.
    EXPECT_EQ (mireth.chain.slotValue[Slot::mireth], mireth.parameters.getRawParameterValue ("ignite"));
    EXPECT_EQ (mireth.chain.slotEnable[Slot::mireth], mireth.parameters.getRawParameterValue ("mireth_enabled"));

    Torvane full (-1);
    for (int slot = 0; slot < Slot::count; ++slot)
        EXPECT_EQ (full.chain.slotValue[(size_t) slot], full.parameters.getRawParameterValue (slotParameterIds[(size_t) slot]));
    for (const auto& row : sectionTable)
        EXPECT_EQ (full.chain.slotEnable[(size_t) row.slot], full.parameters.getRawParameterValue (row.enableId)) << row.sectionName;
    // The two gain slots have a value but no switch, so their enable pointers stay null even in
    // the full edition.
    EXPECT_EQ (full.chain.slotEnable[Slot::inputGain], nullptr);
    EXPECT_EQ (full.chain.slotEnable[Slot::outputGain], nullptr);
}
