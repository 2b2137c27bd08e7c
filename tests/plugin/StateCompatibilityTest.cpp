// Every built edition, loaded as a host loads it, restores the states that
// hosts saved from earlier builds through the VST3 and the LV2 wrapper
// (tests/states/vst3, tests/states/lv2) to the values recorded with them;
// and a hostile state reaching the module through the host's VST3 state
// leaves the plug-in as it was.

#include "HostileStates.h"
#include "ParameterSettings.h"
#include "PluginHost.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    using namespace statefixtures;

    juce::String productName (const juce::String& edition)
    {
        return edition == "Master" ? "Varno Tesselan Velmar Master" : "Varno Tesselan " + edition;
    }

    juce::File bundle (const juce::String& edition, const juce::String& format)
    {
        return juce::File (VELMAR_BINARY_DIR)
            .getChildFile ("Velmar" + edition + "_artefacts/" VELMAR_CONFIG)
            .getChildFile (format.toUpperCase())
            .getChildFile (productName (edition) + "." + format);
    }

    // The edition's own parameters, without the wrapper's bypass switch.
    juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* parameter : plugin.getParameters())
            if (parameter != plugin.getBypassParameter())
                result.add (parameter);
        return result;
    }

    juce::String hostedId (juce::AudioProcessorParameter* parameter)
    {
        return dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter)->getParameterID();
    }

    void moveParameters (juce::AudioPluginInstance& plugin, float (*value) (int))
    {
        const auto parameters = ownParameters (plugin);
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (value (i));
    }

    // Lets parameter changes and restored values reach both sides of the wrapper.
    void settle (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        PluginHost::pumpMessages (20);
    }

    Values normalisedValues (juce::AudioPluginInstance& plugin)
    {
        Values values;
        for (auto* parameter : ownParameters (plugin))
            values[hostedId (parameter)] = parameter->getValue();
        return values;
    }

    struct Case
    {
        juce::String edition, format;
    };

    void PrintTo (const Case& c, std::ostream* os)   { *os << c.edition << " " << c.format; }

    std::vector<Case> builtCases()
    {
        std::vector<Case> cases;
        for (const auto& edition : juce::StringArray::fromTokens (VELMAR_BUILT_EDITIONS, ",", {}))
            for (const auto* format : { "vst3", "lv2" })
                cases.push_back ({ edition, format });
        return cases;
    }

    class HostedState : public ::testing::TestWithParam<Case>
    {
    protected:
        static void SetUpTestSuite()    { framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        static void TearDownTestSuite() { framework.reset(); }

        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            auto loaded = PluginHost::load (bundle (GetParam().edition, GetParam().format).getFullPathName(), 48000.0, 512);
            EXPECT_NE (loaded.instance, nullptr) << loaded.error;
            if (loaded.instance != nullptr)
                PluginHost::prepare (*loaded.instance, 48000.0, 512);
            return std::move (loaded.instance);
        }

        Fixture saveFromThisBuild (const juce::String& variant)
        {
            Fixture fixture;
            auto plugin = load();
            if (plugin == nullptr)
                return fixture;

            if (variant == "moved")
                moveParameters (*plugin, movedValue);

            settle (*plugin);
            plugin->getStateInformation (fixture.state);

            // The host side keeps a switch moved to 0.617 as 0.617 until it
            // reads the plug-in's values again, so the values recorded are
            // those that this build's plug-in shows a host after a restore.
            auto restored = load();
            if (restored == nullptr)
                return fixture;

            restored->setStateInformation (fixture.state.getData(), (int) fixture.state.getSize());
            settle (*restored);
            fixture.values = normalisedValues (*restored);
            return fixture;
        }

        static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    };

    // The host's VST3 state holds the component's bytes as they are; the
    // host's LV2 state is text that the LV2 library parses first.
    class HostedVst3State : public HostedState {};

    std::vector<Case> builtVst3Cases()
    {
        auto cases = builtCases();
        cases.erase (std::remove_if (cases.begin(), cases.end(), [] (const Case& c) { return c.format != "vst3"; }), cases.end());
        return cases;
    }
}

TEST_P (HostedState, RestoresTheStatesHostsSavedFromEarlierBuilds)
{
    for (const juce::String variant : variants)
    {
        const auto name = GetParam().edition + "-" + variant;
        Fixture fixture;

        if (! read (GetParam().format, name, fixture))
        {
            ASSERT_TRUE (addingMissing()) << "missing fixture " << GetParam().format << "/" << name << " (VELMAR_ADD_STATE_FIXTURES=1 adds it)";
            ASSERT_TRUE (add (GetParam().format, name, saveFromThisBuild (variant))) << name;
            ASSERT_TRUE (read (GetParam().format, name, fixture)) << name;
        }

        // Every parameter to the end of its range farthest from the value
        // to restore: an end is a value every parameter takes as it is, so
        // both sides of the wrapper agree on it before the restore.
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        for (auto* parameter : ownParameters (*plugin))
        {
            const auto recorded = fixture.values.find (hostedId (parameter));
            const double target = recorded != fixture.values.end() ? recorded->second : parameter->getDefaultValue();
            parameter->setValueNotifyingHost (target < 0.5 ? 1.0f : 0.0f);
        }
        settle (*plugin);

        plugin->setStateInformation (fixture.state.getData(), (int) fixture.state.getSize());
        settle (*plugin);

        const auto restored = normalisedValues (*plugin);
        for (const auto& [id, value] : fixture.values)
        {
            ASSERT_EQ (restored.count (id), 1u) << name << " " << id;
            EXPECT_NEAR (restored.at (id), value, 1.0e-6) << name << " " << id;
        }

        // Parameters added after the fixture was saved take their defaults.
        for (auto* parameter : ownParameters (*plugin))
            if (fixture.values.count (hostedId (parameter)) == 0)
                EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6) << name << " " << hostedId (parameter);
    }
}

// The host's VST3 state holds the component's bytes; crafted ones must be
// refused inside the module and leave every parameter as it was.
TEST_P (HostedVst3State, RefusesHostileStatesInsideTheModule)
{
    // Ends of the ranges, which both sides of the wrapper hold alike.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    moveParameters (*plugin, [] (int i) { return movedValue (i) < 0.5f ? 1.0f : 0.0f; });
    settle (*plugin);
    const auto before = normalisedValues (*plugin);

    for (const auto& [what, text] : hostile::hostileStates())
    {
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (hostile::binary (text).toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (hostState, block);

        plugin->setStateInformation (block.getData(), (int) block.getSize());
        settle (*plugin);

        for (const auto& [id, value] : normalisedValues (*plugin))
            EXPECT_NEAR (value, before.at (id), 1.0e-6) << what << " " << id;
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, HostedState, ::testing::ValuesIn (builtCases()),
                          [] (const auto& info) { return (info.param.edition + "_" + info.param.format).toStdString(); });
INSTANTIATE_TEST_SUITE_P (Editions, HostedVst3State, ::testing::ValuesIn (builtVst3Cases()),
                          [] (const auto& info) { return info.param.edition.toStdString(); });
