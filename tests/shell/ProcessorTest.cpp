/*
 * Tests the processor as a host meets it: names and bus layouts, saving and loading state, program
 * reset, latency reports and MIDI. Most state tests follow one path: set parameters on a
 * processor, save it to a block, load that block into another processor and compare values. A
 * refused state shows only as values left as they were, so those tests first set the target to a
 * value that is neither the default nor the one in the state. Two listeners count notifications
 * where the number of host callbacks matters.
 */
#include "Torvane.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout layoutOf (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    // Keeps the index of each changed parameter in the order of arrival, so a test can check which
    // parameters were reported, how often and in what order.
    struct NotificationCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<int> changed;
    };

    juce::MemoryBlock saveState (Torvane& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Returns the value in the parameter's own units, not normalised. The ID must exist in the
    // processor's edition, since the tree returns null for an unknown one and the result is
    // dereferenced at once.
    float valueOf (Torvane& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    // Takes the value in the parameter's own units and normalises it for the host call: 3 dB on
    // "out" is sent as (3 + 24) / 48 = 0.5625. As with valueOf, the ID must exist in this edition.
    void set (Torvane& processor, const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

TEST (Processor, HostFacingAnswers)
{
    Torvane processor (4);
    EXPECT_EQ (processor.getName(), "Varno Tesselan Mireth");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (1), "");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Processor, BusLayoutRule)
{
    struct Case { Set in, out; bool supported; };
    // Input and output must match, and be mono or stereo. The 5.1, quadraphonic and fully disabled
    // rows show that matching alone is not enough.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    Torvane processor (4);
    // The check only asks and does not apply the layout, so one processor can serve all cases.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, SavedStateHasTheEditionsRootAndOneChildPerParameter)
{
    Torvane processor (4);
    // 0.625 lies on the 0.001 step and is exact in binary (5/8), which lets the attribute below be
    // compared without a tolerance.
    set (processor, "ignite", 0.625f);
    const auto block = saveState (processor);

    // The framework's binary wrapper: magic, length, XML text, terminating zero.
    ASSERT_GT (block.getSize(), 8u);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VTMireth");
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAM");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "ignite");
    EXPECT_EQ (xml->getChildElement (0)->getDoubleAttribute ("value"), 0.625);
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("id"), "mireth_enabled");
    EXPECT_EQ (xml->getChildElement (1)->getDoubleAttribute ("value"), 1.0);
}

TEST (Processor, StateRoundTrip)
{
    Torvane source (-1);
    set (source, "in", -3.5f);
    set (source, "ignite", 0.25f);
    set (source, "krisp_enabled", 0.0f);
    set (source, "limiter_threshold", -6.5f);
    set (source, "limiter_release", 400.0f);
    const auto block = saveState (source);

    Torvane restored (-1);
    restored.setStateInformation (block.getData(), (int) block.getSize());
    // "heat" was not set on the source, so it shows that an untouched default survives as well.
    // The comparison is with the source's stored value rather than the number passed to set, so
    // rounding to the step cannot disturb it.
    for (auto* id : { "in", "ignite", "krisp_enabled", "limiter_threshold", "limiter_release", "heat" })
        EXPECT_EQ (valueOf (restored, id), valueOf (source, id)) << id;
}

TEST (Processor, IgnoresOtherEditionsGarbageAndTruncatedState)
{
    Torvane mireth (4);
    set (mireth, "ignite", 0.5f);
    const auto mirethState = saveState (mireth);

    Torvane full (-1);
    set (full, "ignite", 0.75f);
    const auto fullState = saveState (full);

    Torvane gorm (0);
    set (gorm, "weight", 0.25f);
    // The state's root is "VTMireth", which is not this edition's root.
    gorm.setStateInformation (mirethState.getData(), (int) mirethState.getSize());
    EXPECT_FLOAT_EQ (valueOf (gorm, "weight"), 0.25f);
    // The full edition has an "ignite" parameter too, so a matching ID is not enough to load the
    // value: the 0.5 in the state must not replace the 0.75. The reverse direction is tried below
    // with the single-section target.
    full.setStateInformation (mirethState.getData(), (int) mirethState.getSize());
    EXPECT_FLOAT_EQ (valueOf (full, "ignite"), 0.75f);

    Torvane target (4);
    set (target, "ignite", 0.125f);
    target.setStateInformation (fullState.getData(), (int) fullState.getSize());
    EXPECT_FLOAT_EQ (valueOf (target, "ignite"), 0.125f);

    const char garbage[] = "not a saved state at all";
    target.setStateInformation (garbage, (int) sizeof (garbage));
    // Half of a valid state has an intact header but text that breaks off. The 6 bytes in the next
    // call are fewer than the 8 of the header itself.
    target.setStateInformation (mirethState.getData(), (int) mirethState.getSize() / 2);
    target.setStateInformation (mirethState.getData(), 6);
    target.setStateInformation (nullptr, 0);
    EXPECT_FLOAT_EQ (valueOf (target, "ignite"), 0.125f);

    // The same target now takes the complete state, which shows that the refusals left it able to
    // load and that it does not simply refuse everything.
    target.setStateInformation (mirethState.getData(), (int) mirethState.getSize());
    EXPECT_FLOAT_EQ (valueOf (target, "ignite"), 0.5f);
}

// Hand-edited state text. Text that is not UTF-8 is refused before the XML
// reader sees it (the reader runs past the end of such text; the fuzz corpus
// holds a case the sanitizer build catches), and so is a processing
// instruction inside an element that text follows (the reader loops for ever
// on it; the test fails by the time limit). Valid UTF-8 beyond ASCII still
// restores: "0.5\u00e9" reads as 0.5. An exponent too long for the framework's
// number parser (undefined behaviour there) reads as infinite.
TEST (Processor, RestoresEditedStateTextOnlyWhenTheReaderCanReadIt)
{
    Torvane source (4);
    set (source, "ignite", 0.5f);
    const auto state = saveState (source);
    // Strips the wrapper: 8 bytes of mark and length in front and one terminating zero behind, 9
    // in all.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);

    const struct
    {
        juce::String edited;
        // 0.125 is the value the target holds beforehand, so it stands for a refused state; the
        // other numbers are values that were loaded. The search patterns leave out the closing
        // quote, so the replacement adds its characters inside the attribute, straight after 0.5.
        float restored;
    } cases[] {
        { text.replace ("value=\"0.5", juce::String::fromUTF8 ("value=\"0.5\xc3\xa9")), 0.5f },
        { text.replace ("</", "<?x?> ,</"), 0.125f },
        { text.replace ("value=\"0.5", "value=\"0.5e8888888888888888"), 1.0f },   // the top of the range
    };

    for (const auto& edit : cases)
    {
        juce::MemoryBlock edited;
        {
            // The stream may grow the block beyond what was written and trims it when destroyed,
            // so this scope must end before the block's size is used.
            juce::MemoryOutputStream out (edited, false);
            out.writeInt (0x21324356);   // the framework's mark for XML state
            // Counts bytes, not characters, as the accented letter takes two in UTF-8; the added
            // one is for the terminating zero.
            out.writeInt ((int) edit.edited.getNumBytesAsUTF8() + 1);
            out << edit.edited;
            out.writeByte (0);
        }

        Torvane target (4);
        set (target, "ignite", 0.125f);
        target.setStateInformation (edited.getData(), (int) edited.getSize());
        EXPECT_FLOAT_EQ (valueOf (target, "ignite"), edit.restored) << edit.edited;
    }
}

// A damaged state can name an attribute twice. The value it restores must be
// the value its saved state restores again, whatever else the element holds.
TEST (Processor, StateWithRepeatedAttributesRestoresWhatItSaves)
{
    // In each repeated pair the first copy must win: "out" reads 2.0 and not 0.0, and the second
    // element belongs to "in", not to "ignite".
    const auto xml = juce::parseXML ("<Torvane>"
                                     "<PARAM id=\"out\" value=\"2.0\" value=\"0.0\"/>"
                                     "<PARAM id=\"in\" id=\"ignite\" value=\"-3.0\"/>"
                                     "</Torvane>");
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    Torvane first (-1);
    first.setStateInformation (damaged.getData(), (int) damaged.getSize());
    EXPECT_NEAR (valueOf (first, "out"), 2.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (first, "in"), -3.0f, 1.0e-4f);

    const auto saved = saveState (first);
    Torvane second (-1);
    second.setStateInformation (saved.getData(), (int) saved.getSize());

    // Goes through the full list, not just the two parameters named in the damaged text, so a
    // value that strayed to another parameter would be carried into the comparison.
    for (auto* parameter : first.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_FLOAT_EQ (valueOf (second, id.toRawUTF8()), valueOf (first, id.toRawUTF8())) << id;
    }
}

TEST (Processor, ProgramZeroResetsChangedParametersWithOneNotificationEach)
{
    Torvane processor (-1);
    set (processor, "ignite", 0.5f);
    set (processor, "out", 3.0f);
    set (processor, "limiter_enabled", 1.0f);

    // Added after the changes above, so only notifications from the program calls are recorded.
    NotificationCounter counter;
    processor.addListener (&counter);

    // There is only one program, so index 1 must change nothing and notify nobody.
    processor.setCurrentProgram (1);
    EXPECT_TRUE (counter.changed.empty());
    EXPECT_FLOAT_EQ (valueOf (processor, "ignite"), 0.5f);

    processor.setCurrentProgram (0);
    // These are the host positions of "ignite", "out" and "limiter_enabled". The other 14
    // parameters already sit at their defaults and must stay silent.
    EXPECT_EQ (counter.changed, (std::vector<int> { 2, 6, 12 }));
    EXPECT_EQ (valueOf (processor, "ignite"), 0.0f);
    EXPECT_NEAR (valueOf (processor, "out"), 0.0f, 1e-5f);
    EXPECT_EQ (valueOf (processor, "limiter_enabled"), 0.0f);

    counter.changed.clear();
    // With everything back at its default, a second reset has nothing to report.
    processor.setCurrentProgram (0);
    EXPECT_TRUE (counter.changed.empty());
    // The counter is destroyed before the processor, which would otherwise keep a pointer to it.
    processor.removeListener (&counter);
}

TEST (Processor, ReportsSixSamplesOfLatencyAndNotifiesOnlyOnChange)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // The callback also reports other kinds of change, such as parameter info or program,
            // which must not be counted.
            if (details.latencyChanged)
                ++latencyChanges;
        }
        int latencyChanges = 0;
    } listener;

    Torvane processor (4);
    processor.addListener (&listener);
    // Varies the rate and, at 44100 Hz, the block size, as neither may affect the latency.
    for (double rate : { 48000.0, 8000.0, 44100.0, 96000.0, 192000.0 })
    {
        processor.prepareToPlay (rate, rate == 44100.0 ? 256 : 512);
        EXPECT_EQ (processor.getLatencySamples(), 6) << rate;
    }
    // The first prepare moves the latency to 6 and notifies; the four later ones set the same
    // number and must not make the host recompute its delay compensation.
    EXPECT_EQ (listener.latencyChanges, 1);
    processor.removeListener (&listener);
}

TEST (Processor, LeavesMidiAlone)
{
    Torvane processor (4);
    processor.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    audio.clear();
    juce::MidiBuffer midi;
    // The processor declares that it takes no MIDI, yet an event a host passes in must still be in
    // the buffer afterwards.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    processor.processBlock (audio, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).getMessage().getNoteNumber(), 60);
}
