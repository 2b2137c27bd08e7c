#include "Torvane.h"

#include "ParameterLayout.h"
#include "SectionTable.h"

#include <string_view>

Torvane::Torvane (int edition, EditorFactory factory)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      editionIndex (edition),
      parameters (*this, nullptr, juce::Identifier (stateTypeFor (edition)), createParameterLayout (edition)),
      chain (isFullEdition (edition)),
      editorFactory (factory)
{
    bindSlots();
}

Torvane::~Torvane() = default;

void Torvane::bindSlots()
{
    auto raw = [this] (const char* id) { return parameters.getRawParameterValue (id); };

    if (isFullEdition (editionIndex))
    {
        for (int slot = 0; slot < numSlots; ++slot)
            chain.slotValue[(size_t) slot] = raw (slotParameterIds[(size_t) slot]);

        for (const auto& row : sectionTable)
            chain.slotEnable[(size_t) row.slot] = raw (row.enableId);

        chain.limiterEnabled = raw (ParameterIds::limiterEnabled);
        chain.limiterThreshold = raw (ParameterIds::limiterThreshold);
        chain.limiterRelease = raw (ParameterIds::limiterRelease);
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
    bypass.prepare (latency, getTotalNumOutputChannels());
    setLatencySamples (latency);
}

void Torvane::releaseResources()
{
    chain.release();
}

void Torvane::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    bypass.process (buffer, false, chain, getPlayHead());
}

void Torvane::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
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
    if (index != 0)
        return;

    for (auto* parameter : getParameters())
    {
        const float defaultValue = parameter->getDefaultValue();
        const float value = parameter->getValue();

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

namespace
{
    // A state this processor saved is valid UTF-8 text whose only processing
    // instruction is the XML declaration at its start. The framework's XML
    // reader steps past the end of text that is not valid UTF-8, and loops
    // for ever on a processing instruction inside an element followed by
    // text, so anything else is refused before the reader sees it.
    bool holdsReadableText (const void* data, int sizeInBytes)
    {
        constexpr int headerSize = 8;   // magic number, then the text's length

        if (data == nullptr || sizeInBytes <= headerSize)
            return false;

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return false;

        const std::string_view text (static_cast<const char*> (data) + headerSize,
                                     (size_t) std::min (sizeInBytes - headerSize, length));

        if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
            return false;

        const auto start = text.find_first_not_of (" \t\r\n");
        const auto afterDeclaration = start != std::string_view::npos && text.compare (start, 2, "<?") == 0
                                        ? text.find ("?>", start + 2)
                                        : start;

        return afterDeclaration == std::string_view::npos || text.find ("<?", afterDeclaration) == std::string_view::npos;
    }

    // The XML reader keeps every copy of an attribute named twice, and the
    // tree built from it looks up the first copy but saves the last. Keeping
    // only the first copy makes the saved state restore what was restored.
    juce::ValueTree withFirstOfRepeatedProperties (const juce::ValueTree& tree)
    {
        juce::ValueTree clean (tree.getType());

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);

            if (! clean.hasProperty (name))
                clean.setProperty (name, tree.getProperty (name), nullptr);
        }

        for (const auto& child : tree)
            clean.appendChild (withFirstOfRepeatedProperties (child), nullptr);

        return clean;
    }
}

void Torvane::setStateInformation (const void* data, int sizeInBytes)
{
    if (! holdsReadableText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (withFirstOfRepeatedProperties (juce::ValueTree::fromXml (*xml)));
}

bool Torvane::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}
