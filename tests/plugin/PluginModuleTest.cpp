// Loads the built Mireth edition as a host does, through the framework's
// VST3 and LV2 hosting, and checks what a host sees.

#include "ParameterSettings.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // One plug-in format under test: the label used in test names, and the path of the built
    // bundle, which the build passes in as a macro.
    struct Format
    {
        const char* name;
        const char* bundle;
    };

    // GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
    // Format. Without it a failing case would print the struct as raw bytes.
    void PrintTo (const Format& value, std::ostream* os)   { *os << value.name; }

    // The VST3 entry must stay first, because the MirethVst3 suite is instantiated with
    // formats[0].
    const Format formats[] = {
        { "VST3", VELMAR_MIRETH_VST3 },
        { "LV2", VELMAR_MIRETH_LV2 },
    };

    // Runs each test once per format. The tests load their own instances, so no parameter change
    // or audio history passes from one to the next; only the framework object is shared.
    class MirethModule : public ::testing::TestWithParam<Format>
    {
    protected:
        // The framework has to exist before a plug-in is loaded and outlive the last instance.
        // Tests hold their instances in locals, so these are gone when the suite is torn down.
        static void SetUpTestSuite()    { framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        static void TearDownTestSuite() { framework.reset(); }

        // Returns null after recording a failure. ASSERT_NE cannot be used here because it needs a
        // void function, so callers must check the result before they dereference it.
        std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
        {
            auto loaded = PluginHost::load (GetParam().bundle, rate, block);
            EXPECT_NE (loaded.instance, nullptr) << loaded.error;
            // The move is needed: a member of a local struct is not moved implicitly on return,
            // and a unique_ptr cannot be copied.
            return std::move (loaded.instance);
        }

        // Takes the 0 to 1 value a host works with, not the parameter's own units. A failed
        // assertion leaves only this helper; the calling test carries on.
        static void setParameter (juce::AudioPluginInstance& plugin, const char* id, float normalised)
        {
            auto* parameter = findParameter (plugin, id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (normalised);
        }

        // Runs blocks of a constant and returns the last sample of channel 0.
        static float runConstant (juce::AudioPluginInstance& plugin, float level, int blocks, int block = 512)
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                // processBlock writes its output over the input, so the constant has to be filled
                // in again before every block.
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), level, block);
                plugin.processBlock (buffer, midi);
            }
            // The very last sample is the one furthest from the start, where smoothing and filter
            // transients have had the longest time to die away.
            return buffer.getSample (0, block - 1);
        }

        static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    };

    // Adds nothing to the fixture. A separate type lets the bypass test be instantiated for VST3
    // alone.
    class MirethVst3 : public MirethModule {};
}

TEST_P (MirethModule, ReportsItsNameAndTwoParameters)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Varno Tesselan Mireth");

    auto* ignite = findParameter (*plugin, "ignite");
    auto* enabled = findParameter (*plugin, "mireth_enabled");
    // Fatal checks, because the lines below dereference both pointers.
    ASSERT_NE (ignite, nullptr);
    ASSERT_NE (enabled, nullptr);
    EXPECT_EQ (ignite->getName (100), "Mireth");
    EXPECT_EQ (enabled->getName (100), "Mireth Enabled");
    EXPECT_EQ (ignite->getDefaultValue(), 0.0f);
    EXPECT_EQ (enabled->getDefaultValue(), 1.0f);
    // 0.375 is 3/8, which a float holds exactly, so the expected text does not depend on rounding.
    EXPECT_EQ (ignite->getText (0.375f, 20), "0.375");
    EXPECT_EQ (findParameter (*plugin, "in"), nullptr);

    // "ignite" comes before "mireth_enabled"; anything else is the wrapper's own bypass switch.
    const auto& all = plugin->getParameters();
    EXPECT_LT (all.indexOf (ignite), all.indexOf (enabled));
    for (auto* parameter : all)
        if (parameter != ignite && parameter != enabled)
            EXPECT_TRUE (parameter->getName (100).containsIgnoreCase ("bypass")) << parameter->getName (100);
}

TEST_P (MirethModule, RestoresItsSavedState)
{
    auto source = load();
    ASSERT_NE (source, nullptr);
    setParameter (*source, "ignite", 0.3f);
    setParameter (*source, "mireth_enabled", 0.0f);
    PluginHost::prepare (*source, 48000.0, 512);
    runConstant (*source, 0.0f, 1);   // let the parameter changes reach the processor
    juce::MemoryBlock state;
    source->getStateInformation (state);

    // A fresh instance starts from the defaults, ignite 0 and enabled 1, so finding 0.3 and 0
    // below shows that the values came from the state.
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    PluginHost::prepare (*restored, 48000.0, 512);
    // 0.3 has no exact float form and may shift slightly in conversion, hence the tolerance; 0
    // must come back exactly.
    EXPECT_NEAR (findParameter (*restored, "ignite")->getValue(), 0.3f, 1e-6f);
    EXPECT_EQ (findParameter (*restored, "mireth_enabled")->getValue(), 0.0f);
}

TEST_P (MirethModule, AnImpulseComesOutWhereTheReportedLatencySays)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    PluginHost::prepare (*plugin, 48000.0, 512);
    const int latency = plugin->getLatencySamples();
    ASSERT_GT (latency, 0);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    // Sample 100 leaves room in the block: the peak is found as long as the latency is at most 411
    // samples.
    buffer.setSample (0, 100, 1.0f);
    buffer.setSample (1, 100, 1.0f);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);

    int peakIndex = 0;
    // The strict comparison keeps the earliest of equal peaks. With a latency of 6 the search
    // should end at index 106.
    for (int i = 0; i < 512; ++i)
        if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peakIndex)))
            peakIndex = i;
    EXPECT_EQ (peakIndex, 100 + latency);
}

TEST_P (MirethVst3, BypassedAnImpulseComesOutAtTheSameSample)
{
    // Hosts compensate for the reported latency whether the plug-in is
    // bypassed or not, so bypass must delay by the same amount.
    auto impulseResponse = [this] (bool bypassed)
    {
        auto plugin = load();
        // A non-fatal check, since ASSERT_NE cannot return from a lambda that yields a buffer.
        EXPECT_NE (plugin, nullptr);
        juce::AudioBuffer<float> buffer (2, 512);
        if (plugin == nullptr)
            return buffer;

        auto* bypass = plugin->getBypassParameter();
        EXPECT_NE (bypass, nullptr);
        if (bypassed && bypass != nullptr)
            bypass->setValueNotifyingHost (1.0f);
        PluginHost::prepare (*plugin, 48000.0, 512);

        juce::MidiBuffer midi;
        buffer.clear();
        // This block is silent, so it leaves no signal behind to disturb the impulse measured in
        // the next one.
        plugin->processBlock (buffer, midi);   // the switch reaches the plug-in
        buffer.clear();
        buffer.setSample (0, 200, 1.0f);
        buffer.setSample (1, 200, 1.0f);
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (plugin->getLatencySamples(), 6);
        return buffer;
    };

    const auto active = impulseResponse (false);
    const auto bypassed = impulseResponse (true);

    // Bypass has to be a pure delay: the impulse from sample 200 arrives at 206 with its exact
    // value, and every other sample is exactly zero. Hence no tolerance.
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ (bypassed.getSample (0, i), i == 206 ? 1.0f : 0.0f) << i;
    // The active path may reshape the impulse, so only the place of its positive maximum is fixed,
    // along with a lower bound on its height.
    EXPECT_EQ (active.findMinMax (0, 0, 512).getEnd(), active.getSample (0, 206));
    EXPECT_GT (active.getSample (0, 206), 0.5f);
}

TEST_P (MirethModule, SteadyHalfScaleWithFullIgniteSettlesAtTheStageValue)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    setParameter (*plugin, "ignite", 1.0f);
    PluginHost::prepare (*plugin, 48000.0, 512);
    // 60 blocks of 512 are 30720 samples, or 0.64 s at 48 kHz, time for the output to settle
    // before its last sample is compared.
    EXPECT_NEAR (runConstant (*plugin, 0.5f, 60), 0.676981f, 2e-4f);

    // Switched on the running instance without preparing it again, so this also covers the change
    // from active to disabled, after which the input level must return.
    setParameter (*plugin, "mireth_enabled", 0.0f);
    EXPECT_NEAR (runConstant (*plugin, 0.5f, 60), 0.5f, 2e-4f);
}

// The generator puts the format's name in the test name in place of an index. GoogleTest accepts
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P (Formats, MirethModule, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });

// The bypass switch is the VST3 wrapper's own parameter.
INSTANTIATE_TEST_SUITE_P (Formats, MirethVst3, ::testing::Values (formats[0]),
                          [] (const auto& info) { return std::string (info.param.name); });

// A host may load both formats of an edition, and several editions, into one
// process; each module keeps its own framework objects.
TEST (PluginModules, BothFormatsAndTwoEditionsLoadSideBySide)
{
    // Declared before the instances so that it is destroyed after them. This test has no fixture
    // to supply the framework.
    const juce::ScopedJuceInitialiser_GUI framework;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (const auto* bundle : { VELMAR_MIRETH_VST3, VELMAR_MIRETH_LV2 })
    {
        auto loaded = PluginHost::load (bundle, 48000.0, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        // Keeping every instance in the vector holds all the modules loaded together while each is
        // processed below.
        instances.push_back (std::move (loaded.instance));
    }

    const auto master = juce::File (VELMAR_BINARY_DIR).getChildFile ("VelmarMaster_artefacts/" VELMAR_CONFIG "/LV2/Varno Tesselan Velmar Master.lv2");
    // A bundle is a directory. When the full edition has not been built, the test goes on with the
    // two Mireth formats.
    if (master.isDirectory())
    {
        auto loaded = PluginHost::load (master.getFullPathName(), 48000.0, 512);
        ASSERT_NE (loaded.instance, nullptr) << loaded.error;
        instances.push_back (std::move (loaded.instance));
    }

    for (auto& instance : instances)
    {
        PluginHost::prepare (*instance, 48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        // The magnitude covers the whole block, so the editions may have different latencies as
        // long as the impulse emerges within 512 samples.
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.1f) << instance->getName();
    }
}

// Through the built VST3 module of the full edition: the true-peak switch
// changes the latency the host is told, and an impulse comes out where the
// report says, each time it is switched.
TEST (MasterVst3, TheTruePeakSwitchChangesTheReportedLatency)
{
    const auto bundle = juce::File (VELMAR_BINARY_DIR).getChildFile ("VelmarMaster_artefacts/" VELMAR_CONFIG "/VST3/Varno Tesselan Velmar Master.vst3");
    if (! bundle.isDirectory())
        GTEST_SKIP() << "the full edition is not built";

    const juce::ScopedJuceInitialiser_GUI framework;
    auto loaded = PluginHost::load (bundle.getFullPathName(), 48000.0, 512);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = *loaded.instance;
    PluginHost::prepare (plugin, 48000.0, 512);
    // 6 samples is the baseline with the switch at its default; the loop below tells on from off
    // by comparing with it.
    EXPECT_EQ (plugin.getLatencySamples(), 6);

    auto* truePeak = findParameter (plugin, "limiter_true_peak");
    ASSERT_NE (truePeak, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int onLatency = 0;

    // The third pass repeats the first, to show that switching off and on again gives the same
    // latency.
    for (const bool on : { true, false, true })
    {
        truePeak->setValueNotifyingHost (on ? 1.0f : 0.0f);
        buffer.clear();
        plugin.processBlock (buffer, midi);   // the switch reaches the plug-in
        // The new latency reaches the host side through the message loop, so messages are pumped
        // until the report fits the switch: different from 6 when on, equal to 6 when off.
        PluginHost::pumpMessages (1000, [&] { return (plugin.getLatencySamples() != 6) == on; });

        const int latency = plugin.getLatencySamples();
        if (on)
            EXPECT_GT (latency, 6);
        else
            EXPECT_EQ (latency, 6);
        // Zero means that no earlier pass had the switch on, so the comparison first applies in
        // the third pass.
        if (on && onLatency != 0)
            EXPECT_EQ (latency, onLatency);
        if (on)
            onLatency = latency;

        buffer.clear();
        buffer.setSample (0, 10, 0.5f);
        buffer.setSample (1, 10, 0.5f);
        plugin.processBlock (buffer, midi);
        int peak = 0;
        for (int i = 0; i < 512; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peak)))
                peak = i;
        EXPECT_EQ (peak, 10 + latency) << on;
    }
}
