/*
 * Makes and destroys plug-in instances on the message thread for callers on any thread. The
 * constructor loads the plug-in once; create() makes further instances from what was loaded, and
 * Deleter takes them down again. Both go through onMessageThread(), which blocks the caller until
 * the work has run and hands back its result or exception. That wait has no time limit, so the
 * message thread must keep dispatching meanwhile.
 */
#include "PluginInstances.h"

#include "ParameterSettings.h"

#include <exception>
#include <optional>

namespace
{
    // Runs `work` on the message thread and returns what it returns (or
    // throws what it throws); directly when already there.
    template <typename Work>
    auto onMessageThread (Work&& work) -> decltype (work())
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            return work();

        using Value = decltype (work());
        std::optional<Value> value;
        std::exception_ptr failure;
        juce::WaitableEvent done;

        // Capturing locals by reference holds because the caller stays in wait() until signal(),
        // the callback's last step.
        const bool posted = juce::MessageManager::callAsync ([&]
        {
            try { value.emplace (work()); }
            catch (...) { failure = std::current_exception(); }
            done.signal();
        });

        if (! posted)
            throw std::runtime_error ("the message thread is not running");

        done.wait();
        if (failure != nullptr)
            std::rethrow_exception (failure);
        return std::move (*value);
    }
}

PluginInstances::PluginInstances (const juce::String& pathOrEdition, double sampleRate, int blockSize)
    : loaded (PluginHost::load (pathOrEdition, sampleRate, blockSize))
{
    if (loaded.instance == nullptr)
        throw CommandLineFailure { "cannot load plug-in '" + pathOrEdition + "': " + loaded.error };
}

PluginInstances::~PluginInstances()
{
    loaded.instance.reset();
}

juce::String PluginInstances::describe() const
{
    return loaded.instance->getName() + " (" + loaded.description.pluginFormatName + ")";
}

void PluginInstances::Deleter::operator() (juce::AudioPluginInstance* instance) const
{
    onMessageThread ([instance]
    {
        instance->releaseResources();
        delete instance;
        // onMessageThread() keeps the result in an optional, which cannot hold void, so some value
        // has to be returned.
        return true;
    });
}

PluginInstances::Instance PluginInstances::create (double sampleRate, int blockSize, int numChannels,
                                                   const Settings& settings)
{
    return onMessageThread ([&]
    {
        juce::String error;
        // Owned by Deleter from here on: a throw below still destroys the instance, directly, as
        // this already is the message thread.
        Instance instance (PluginHost::createAnother (loaded, sampleRate, blockSize, error).release());
        if (instance == nullptr)
            throw CommandLineFailure { "cannot load plug-in '" + loaded.description.name + "': " + error };

        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! instance->setBusesLayout (layout))
            throw CommandLineFailure { "'" + instance->getName() + "' does not accept " + set.getDescription() + " audio" };

        for (const auto& [id, value] : settings)
            applyParameterSetting (*instance, id, value);

        // Set before prepare(), because VST3 hands over the processing mode during setup.
        instance->setNonRealtime (true);
        PluginHost::prepare (*instance, sampleRate, blockSize);
        return instance;
    });
}
