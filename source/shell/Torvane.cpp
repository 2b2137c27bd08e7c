/*
 * Connects the host to the signal chain for whichever edition the index names. The constructor
 * builds the parameters and hands the chain pointers to their live values, so the chain reads
 * changes without further calls from here. Preparation sizes the chain first and then the bypass
 * delay from the latency it returns; after that, both processing callbacks go through the bypass
 * switch. Saved states pass through the strict reader and are completed with defaults before they
 * replace the current one.
 */
#include "Torvane.h"

#include "ParameterLayout.h"
#include "SavedState.h"
#include "SectionTable.h"

Torvane::Torvane (int edition, EditorFactory factory)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      editionIndex (edition),
      parameters (*this, nullptr, juce::Identifier (stateTypeFor (edition)), createParameterLayout (edition)),
      chain (isFullEdition (edition)),
      editorFactory (factory)
{
    // Needs both the parameters and the chain, which are built by now.
    bindSlots();

    // Twenty checks a second report a new latency within about 50 ms. Single-section editions have
    // no limiter parameters, so no true-peak switch can change theirs.
    if (isFullEdition (edition))
        startTimerHz (20);
}

Torvane::~Torvane()
{
    // The callback uses the chain, so it has to end before the members are destroyed.
    stopTimer();
}

void Torvane::bindSlots()
{
    // The pointers refer to values owned by `parameters`, which is declared before the chain and
    // so outlives it.
    auto raw = [this] (const char* id) { return parameters.getRawParameterValue (id); };

    if (isFullEdition (editionIndex))
    {
        for (int slot = 0; slot < numSlots; ++slot)
            chain.slotValue[(size_t) slot] = raw (slotParameterIds[(size_t) slot]);

        // Indexed by the row's slot, not its position: Vessa is the second row but goes to slot 3.
        for (const auto& row : sectionTable)
            chain.slotEnable[(size_t) row.slot] = raw (row.enableId);

        chain.limiterEnabled = raw (ParameterIds::limiterEnabled);
        chain.limiterThreshold = raw (ParameterIds::limiterThreshold);
        chain.limiterRelease = raw (ParameterIds::limiterRelease);
        chain.limiterCeiling = raw (ParameterIds::limiterCeiling);
        chain.limiterTruePeak = raw (ParameterIds::limiterTruePeak);
    }
    else
    {
        const auto& row = sectionForEdition (editionIndex);
        chain.slotValue[(size_t) row.slot] = raw (row.knobId);
        chain.slotEnable[(size_t) row.slot] = raw (row.enableId);
    }
}

const juce::String Torvane::getName() const
{
    return pluginNameFor (editionIndex);
}

void Torvane::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int latency = chain.prepare (sampleRate, maximumExpectedSamplesPerBlock, getTotalNumOutputChannels());
    // Room for the largest latency lets the delay follow a later true-peak change on the audio
    // thread without allocating.
    bypass.prepare (latency, chain.largestLatency(), getTotalNumOutputChannels());
    setLatencySamples (latency);
}

void Torvane::refreshLatency()
{
    // Until the chain is prepared its latency is not reported.
    if (const int latency = chain.latencyNow(); chain.isPrepared() && latency != getLatencySamples())
        setLatencySamples (latency);
}

void Torvane::releaseResources()
{
    chain.release();
}

void Torvane::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Set before processing so that the bypass delay matches the chain in this very block; telling
    // the host is left to the timer.
    bypass.setLatency (chain.latencyNow());
    bypass.process (buffer, false, chain, getPlayHead());
}

void Torvane::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypass.setLatency (chain.latencyNow());
    // The chain is passed even when bypassed, because the old path plays on for a moment after a
    // switch.
    bypass.process (buffer, true, chain, getPlayHead());
}

juce::AudioProcessorEditor* Torvane::createEditor()
{
    if (editorFactory != nullptr)
        return editorFactory (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

void Torvane::setCurrentProgram (int index)
{
    // Program 0 is the sole program, and choosing it resets the parameters to their defaults.
    if (index != 0)
        return;

    for (auto* parameter : getParameters())
    {
        const float defaultValue = parameter->getDefaultValue();
        const float value = parameter->getValue();

        // Parameters already at their default are skipped, which spares the host needless change
        // notices.
        if (std::isnan (value) || value != defaultValue)
            parameter->setValueNotifyingHost (defaultValue);
    }
}

const juce::String Torvane::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

void Torvane::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void Torvane::setStateInformation (const void* data, int sizeInBytes)
{
    // Another edition's state, or bytes that are not a state at all, leave
    // the parameters as they are.
    auto restored = savedstate::read (data, sizeInBytes);

    // Unreadable bytes give an invalid tree, whose type matches no edition, so this one test
    // covers both cases.
    if (! restored.hasType (parameters.state.getType()))
        return;

    // A state saved before a parameter existed restores it to its default,
    // the value that keeps the sound of the state as it was saved.
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    // Defaults are added in the parameter's own units, not as 0 to 1: a missing limiter threshold
    // is stored as -2, not as 0.933.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! restored.getChildWithProperty (idProperty, ranged->getParameterID()).isValid())
                restored.appendChild (juce::ValueTree (paramType, { { idProperty, ranged->getParameterID() },
                                                                    { valueProperty, ranged->convertFrom0to1 (ranged->getDefaultValue()) } }),
                                      nullptr);

    parameters.replaceState (restored);
}

bool Torvane::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    // Input and output must match, so mono to stereo is refused.
    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}
