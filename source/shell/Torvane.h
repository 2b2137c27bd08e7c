#pragma once

#include "BypassSwitch.h"
#include "SignalChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's audio processor: one class for all six editions. The edition
// index decides the parameter set, the slot binding, the saved state's name
// and the reported name; the signal work lives in SignalChain.
class Torvane : public juce::AudioProcessor,
                private juce::Timer
{
public:
    // Builds the processor's editor; the plug-in passes the real editor's
    // factory, while a processor made without one shows the framework's
    // generic editor (the shell itself knows nothing of the GUI).
    using EditorFactory = juce::AudioProcessorEditor* (*) (Torvane&);

    explicit Torvane (int editionIndex, EditorFactory editorFactory = nullptr);
    ~Torvane() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // Bypassed audio keeps the reported latency.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override    { return 0.0; }
    bool acceptsMidi() const override               { return false; }
    bool producesMidi() const override              { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                 { return true; }

    int getNumPrograms() override                   { return 1; }
    int getCurrentProgram() override                { return 0; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Reports the chain's latency to the host when it has changed (the
    // true-peak switch adds or removes the stage's look-ahead). Runs on the
    // message thread, from a timer of the full edition.
    void refreshLatency();

    const int editionIndex;
    juce::AudioProcessorValueTreeState parameters;
    SignalChain chain;

private:
    void bindSlots();
    void timerCallback() override   { refreshLatency(); }

    const EditorFactory editorFactory;
    BypassSwitch bypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Torvane)
};
