/*
 * Turns a bundle path or an edition name into a plug-in instance. load() settles on a bundle,
 * picks the VST3 or LV2 format by its extension and goes through instantiate() to createAnother(),
 * which makes the instance; a failure travels back as a Loaded with no instance and the reason in
 * its error. An instance is not ready for audio until prepare() has run, and that relies on
 * pumpMessages() to let the plug-in's latency notice through.
 */
#include "PluginHost.h"

#include <atomic>

namespace juce
{
    // The framework's own message pump step (defined in juce_events).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace PluginHost
{
namespace
{
    // Case does not matter in what the user types: "mireth" and "MIRETH" both become "Mireth", the
    // spelling the bundle's file name has to match.
    juce::String productNameFor (const juce::String& edition)
    {
        return edition.equalsIgnoreCase ("Master") ? juce::String ("Varno Tesselan Velmar Master")
                                                   : "Varno Tesselan " + edition.substring (0, 1).toUpperCase()
                                                         + edition.substring (1).toLowerCase();
    }

    Loaded fail (const juce::String& message)
    {
        Loaded result;
        result.error = message;
        return result;
    }

    // `identifier` is a bundle path for VST3 and a plug-in URI for LV2.
    Loaded instantiate (std::shared_ptr<juce::AudioPluginFormat> format, const juce::String& identifier,
                        double sampleRate, int blockSize)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, identifier);

        if (types.isEmpty())
            return fail ("no " + format->getName() + " plug-in found in '" + identifier + "'");

        Loaded result;
        // Moved only now, as the scan and its error message above still use `format`;
        // createAnother() reads it from `result`.
        result.format = std::move (format);
        // Copied, because `types` deletes its descriptions on return. If several plug-ins are
        // found, the first is taken.
        result.description = *types.getFirst();
        result.instance = createAnother (result, sampleRate, blockSize, result.error);
        return result;
    }
}

std::unique_ptr<juce::AudioPluginInstance> createAnother (const Loaded& loaded, double sampleRate, int blockSize,
                                                          juce::String& error)
{
    jassert (loaded.format != nullptr);
    auto instance = loaded.format->createInstanceFromDescription (loaded.description, sampleRate, blockSize, error);

    // Callers print the reason, so a null instance must not come back with an empty one.
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";

    return instance;
}

juce::File findInstalledBundle (const juce::String& editionName)
{
    const auto bundleName = productNameFor (editionName) + ".vst3";
    juce::StringArray folders;

    // Folders from the environment are searched first and so win over the standard ones.
    if (const auto* env = std::getenv ("VST3_PATH"))
        folders.addTokens (env, ":", "");

    folders.addArray ({ "~/.vst3", "/usr/local/lib/vst3", "/usr/lib/vst3" });

    for (const auto& folder : folders)
    {
        // A doubled colon in the variable gives an empty entry.
        if (folder.isEmpty())
            continue;

        const auto bundle = juce::File (folder).getChildFile (bundleName);   // File expands a leading "~"

        // The bundle is a folder, so a plain file of the same name is passed over.
        if (bundle.isDirectory())
            return bundle;
    }

    return {};
}

juce::String readLv2Uri (const juce::File& bundle)
{
    // The manifest names the plug-in as the subject of "a lv2:Plugin".
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();

    for (auto line : juce::StringArray::fromLines (manifest))
    {
        line = line.trim();

        // For example, "<urn:example:comp> a lv2:Plugin ;" gives "urn:example:comp".
        if (line.startsWithChar ('<') && line.contains ("lv2:Plugin"))
            return line.fromFirstOccurrenceOf ("<", false, false).upToFirstOccurrenceOf (">", false, false);
    }

    // Subject and type on separate lines.
    const auto index = manifest.indexOf ("lv2:Plugin");

    if (index < 0)
        return {};

    const auto before = manifest.substring (0, index);
    // The nearest angle brackets before the type hold the subject: "<urn:example:comp>", a line
    // break, then "a lv2:Plugin" gives "urn:example:comp". If they are missing or out of order the
    // result is empty, which load() reports as an error.
    const auto open = before.lastIndexOfChar ('<');
    const auto close = before.lastIndexOfChar ('>');
    return open >= 0 && close > open ? before.substring (open + 1, close) : juce::String();
}

Loaded load (const juce::String& pathOrEdition, double sampleRate, int blockSize)
{
    juce::File bundle (juce::File::isAbsolutePath (pathOrEdition)
                           ? juce::File (pathOrEdition)
                           : juce::File::getCurrentWorkingDirectory().getChildFile (pathOrEdition));

    // A bare word is an edition name: "Mireth" is looked up, while "./Mireth" and "Mireth.vst3"
    // stay paths.
    if (! pathOrEdition.endsWithIgnoreCase (".vst3") && ! pathOrEdition.endsWithIgnoreCase (".lv2")
        && ! pathOrEdition.containsChar ('/'))
    {
        bundle = findInstalledBundle (pathOrEdition);

        if (bundle == juce::File())
            return fail ("no installed VST3 edition named '" + pathOrEdition + "' (looked for '"
                         + productNameFor (pathOrEdition) + ".vst3' in ~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3)");
    }

    if (! bundle.exists())
        return fail ("plug-in '" + bundle.getFullPathName() + "' does not exist");

    if (bundle.getFileExtension().equalsIgnoreCase (".vst3"))
    {
        return instantiate (std::make_shared<juce::VST3PluginFormat>(), bundle.getFullPathName(), sampleRate, blockSize);
    }

    if (bundle.getFileExtension().equalsIgnoreCase (".lv2"))
    {
        const auto uri = readLv2Uri (bundle);

        if (uri.isEmpty())
            return fail ("'" + bundle.getFullPathName() + "' has no LV2 plug-in in its manifest");

        auto format = std::make_shared<juce::LV2PluginFormat>();
        // LV2 plug-ins are found by URI, so the format must have read the folder around the bundle
        // before instantiate() asks it for that URI.
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        return instantiate (std::move (format), uri, sampleRate, blockSize);
    }

    return fail ("'" + bundle.getFullPathName() + "' is neither a .vst3 nor an .lv2 bundle");
}

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int maxWaitMs)
{
    // The plug-in reports its latency once it is prepared, and the notice
    // reaches the host side in its own time: a VST3 plug-in asks the host to
    // restart its component through a message on the message thread; an
    // LV2 plug-in writes an output port that is read after each run.
    struct LatencyNotice final : juce::AudioProcessorListener
    {
        // Atomic, since the listener may be called from a thread other than the one waiting.
        std::atomic<bool> arrived { false };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Other changes, such as parameter info, do not end the wait.
            if (details.latencyChanged)
                arrived = true;
        }
    } notice;

    // Added before preparing, so that a notice sent from within prepareToPlay() is not missed.
    instance.addListener (&notice);
    instance.prepareToPlay (sampleRate, blockSize);

    // An LV2 plug-in's latency port only carries a value once the plug-in
    // has run: give it one block of silence.
    if (instance.getPluginDescription().pluginFormatName == "LV2")
    {
        // processBlock() works in place, so one buffer needs room for whichever side has more
        // channels.
        juce::AudioBuffer<float> silence (std::max (instance.getTotalNumInputChannels(),
                                                    instance.getTotalNumOutputChannels()), blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        instance.processBlock (silence, midi);
    }

    // A plug-in without latency has nothing to report; the wait is only a
    // bound for that case.
    pumpMessages (maxWaitMs, [&] { return notice.arrived.load(); });
    // `notice` lives on this stack frame, so the plug-in must let go of it before the return.
    instance.removeListener (&notice);
}

void pumpMessages (int milliseconds, const std::function<bool()>& done)
{
    // Zero or a negative time dispatches nothing.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) std::max (0, milliseconds);

    // `done` is asked before each message, so a condition already met returns at once; without
    // `done` the loop runs its full time. The short sleep when nothing is pending keeps the wait
    // from spinning.
    while (! (done && done()) && juce::Time::getMillisecondCounter() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
}
