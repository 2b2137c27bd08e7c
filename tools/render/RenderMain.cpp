// velmar-render: runs a sound file (or a built-in demo) through a built
// plug-in, loaded as a host loads it, and writes the result. The audio
// streams through block by block, so memory use does not grow with the
// file's length.

#include "AudioInput.h"
#include "OutputCheck.h"
#include "ParameterSettings.h"
#include "PluginHost.h"
#include "ReleaseVersion.h"
#include "SignalMeter.h"
#include "WholeFileWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
    const char* const usage =
        "usage: velmar-render [--plugin PATH|EDITION] [--set ID=VALUE]... [--block N] [--bits 16|24|32]\n"
        "                     [--in FILE] --out FILE\n"
        "\n"
        "  --plugin  a .vst3 or .lv2 bundle, or an installed edition name\n"
        "            (Mireth, Gorm, Vessa, Lumo, Krisp, Master), or none to pass the\n"
        "            audio through unchanged; default Mireth\n"
        "  --set     a parameter by ID, in its own units (ignite=0.8, mireth_enabled=on)\n"
        "  --in      a mono or stereo WAV or FLAC file at 8000 to 384000 Hz;\n"
        "            without it a 12-second demo groove at 48 kHz\n"
        "  --out     the file to write (.wav or .flac)\n"
        "  --block   host block size, 1 to 65536 (default 512)\n"
        "  --bits    output bit depth (default 24; 32 writes float WAV)\n"
        "  --version print the version and exit\n";

    // The rates the plug-in's filters, oversampler and limiter are designed for.
    constexpr double lowestRate = 8000.0, highestRate = 384000.0;
    constexpr int largestBlock = 65536;

    struct Options
    {
        juce::String plugin = "Mireth";
        ParameterSettings settings;
        juce::String input, output;
        int blockSize = 512;
        int bits = 24;
    };

    int parsePositiveInt (const juce::String& text, const juce::String& what)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9 || text.getIntValue() <= 0)
            throw CommandLineFailure { "invalid " + what + " '" + text + "'", 2 };
        return text.getIntValue();
    }

    Options parseArguments (const juce::StringArray& args)
    {
        Options options;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            auto next = [&]() -> juce::String
            {
                if (i + 1 >= args.size())
                    throw CommandLineFailure { arg + " needs a value", 2 };
                return args[++i];
            };

            if (arg == "--help" || arg == "-h")
                throw CommandLineFailure { {}, 0 };
            else if (arg == "--plugin")
                options.plugin = next();
            else if (arg == "--in")
                options.input = next();
            else if (arg == "--out")
                options.output = next();
            else if (arg == "--block")
            {
                options.blockSize = parsePositiveInt (next(), "block size");
                if (options.blockSize > largestBlock)
                    throw CommandLineFailure { "block size must be at most " + juce::String (largestBlock), 2 };
            }
            else if (arg == "--bits")
            {
                options.bits = parsePositiveInt (next(), "bit depth");
                if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                    throw CommandLineFailure { "bit depth must be 16, 24 or 32", 2 };
            }
            else if (arg == "--set")
                options.settings.add (next());
            else
                throw CommandLineFailure { "unknown argument '" + arg + "'", 2 };
        }

        if (options.output.isEmpty())
            throw CommandLineFailure { "no output file given (--out FILE)", 2 };

        return options;
    }

    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    class ProgressBar
    {
    public:
        ProgressBar (juce::int64 total, bool enabled) : total (total), enabled (enabled) {}

        void update (juce::int64 done)
        {
            if (! enabled)
                return;
            const int percent = (int) (100 * done / std::max<juce::int64> (total, 1));
            if (percent == last)
                return;
            last = percent;
            const int filled = percent * 40 / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                          std::string ((size_t) (40 - filled), '.').c_str(), percent);
            std::fflush (stderr);
        }

        void finish()
        {
            if (enabled && last >= 0)
                std::fprintf (stderr, "\n");
        }

    private:
        juce::int64 total;
        bool enabled;
        int last = -1;
    };

    std::unique_ptr<AudioInput> openInput (const Options& options)
    {
        if (options.input.isEmpty())
            return AudioInput::demo (48000.0, 12.0);

        const auto file = resolve (options.input);
        if (! file.existsAsFile())
            throw CommandLineFailure { "input file '" + file.getFullPathName() + "' does not exist" };

        auto input = AudioInput::openFile (file);
        const auto rate = input->sampleRate();

        if (! (rate >= lowestRate && rate <= highestRate))
            throw CommandLineFailure { "'" + file.getFileName() + "' is at " + juce::String (rate) + " Hz; the plug-in "
                                       "renders properly at " + juce::String (lowestRate) + " to "
                                       + juce::String (highestRate) + " Hz" };
        return input;
    }

    int run (const juce::StringArray& args)
    {
        const auto options = parseArguments (args);
        const auto destination = resolve (options.output);

        if (options.input.isNotEmpty() && resolve (options.input) == destination)
            throw CommandLineFailure { "the output would overwrite the input" };

        WholeFileWriter::checkDestination (destination, options.bits);

        auto input = openInput (options);
        const double sampleRate = input->sampleRate();
        const int numChannels = input->numChannels();

        // "none" runs the file through the same reading, blocks and writing
        // with no plug-in: the baseline for timing a plug-in.
        PluginHost::Loaded loaded;
        int latency = 0;

        if (options.plugin != "none")
        {
            loaded = PluginHost::load (options.plugin, sampleRate, options.blockSize);
            if (loaded.instance == nullptr)
                throw CommandLineFailure { "cannot load plug-in '" + options.plugin + "': " + loaded.error };

            auto& plugin = *loaded.instance;
            const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);

            if (! plugin.setBusesLayout (layout))
                throw CommandLineFailure { "'" + plugin.getName() + "' does not accept " + set.getDescription() + " audio" };

            for (const auto& [id, value] : options.settings.list())
                applyParameterSetting (plugin, id, value);

            plugin.setNonRealtime (true);
            PluginHost::prepare (plugin, sampleRate, options.blockSize);
            latency = plugin.getLatencySamples();
        }
        else if (! options.settings.list().empty())
        {
            throw CommandLineFailure { "--set needs a plug-in", 2 };
        }

        auto* const plugin = loaded.instance.get();

        // The file runs through, then the latency's worth of silence; the
        // first `latency` output frames are dropped so that the result lines
        // up with the input.
        WholeFileWriter output (destination, sampleRate, numChannels, options.bits);
        SignalMeter inputMeter (numChannels, sampleRate), outputMeter (numChannels, sampleRate);
        OutputCheck outputCheck (options.bits != 32);
        juce::AudioBuffer<float> block (numChannels, options.blockSize);
        juce::MidiBuffer midi;
        ProgressBar progress (input->declaredLength(),
                              isatty (STDERR_FILENO) && input->declaredLength() > 10 * sampleRate);

        juce::int64 inputFrames = 0, outputFrames = 0, toDrop = latency, tailLeft = latency;

        while (true)
        {
            block.clear();
            int n = input->read (block, options.blockSize);
            inputMeter.add (block, 0, n);
            inputFrames += n;

            if (n < options.blockSize)
            {
                // Past the end of the input: silence until the tail is out.
                const auto tail = (int) std::min<juce::int64> (options.blockSize - n, tailLeft);
                tailLeft -= tail;
                n += tail;
            }

            if (n == 0)
                break;

            midi.clear();
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, n);
            if (plugin != nullptr)
                plugin->processBlock (view, midi);

            const auto skip = (int) std::min<juce::int64> (toDrop, n);
            toDrop -= skip;
            const int keep = n - skip;

            if (keep > 0)
            {
                juce::AudioBuffer<float> kept (view.getArrayOfWritePointers(), numChannels, skip, keep);
                outputCheck.check (kept, keep, outputFrames);
                outputMeter.add (kept, 0, keep);
                output.write (kept, keep);
                outputFrames += keep;
            }

            progress.update (inputFrames);
        }

        progress.finish();
        if (plugin != nullptr)
            plugin->releaseResources();

        if (const auto mismatch = input->headerMismatch(); mismatch.isNotEmpty())
        {
            if (inputFrames == 0)
                throw CommandLineFailure { mismatch + "; there is no audio to render" };
            std::cerr << "velmar-render: " << mismatch << "; rendered what is there" << std::endl;
        }

        output.commit();

        if (const auto warning = outputCheck.clippingWarning (options.bits); warning.isNotEmpty())
            std::cerr << "velmar-render: " << warning << std::endl;

        std::cout << "plug-in: " << (plugin != nullptr ? plugin->getName() + " (" + loaded.description.pluginFormatName + ")"
                                                       : juce::String ("none (pass-through)")) << "\n"
                  << "latency: " << latency << " samples\n"
                  << "input:   " << inputMeter.describeLevel() << "\n"
                  << "         " << inputMeter.describeLoudness() << "\n"
                  << "output:  " << outputMeter.describeLevel() << "\n"
                  << "         " << outputMeter.describeLoudness() << "\n"
                  << "wrote:   " << destination.getFullPathName() << " ("
                  << juce::String ((double) outputFrames / sampleRate, 2) << " s, " << sampleRate << " Hz, "
                  << numChannels << " ch, " << options.bits << "-bit)" << std::endl;
        return 0;
    }
}

int main (int argc, char* argv[])
{
    if (answerVersionOption ("velmar-render", argc, argv))
        return 0;

    // Past a file-size limit, let writes fail with an error the tool reports
    // rather than the process being killed halfway through a file.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const CommandLineFailure& failure)
    {
        if (failure.exitCode == 0)
        {
            std::cout << usage;
            return 0;
        }
        std::cerr << "velmar-render: " << failure.message << std::endl;
        if (failure.exitCode == 2)
            std::cerr << usage;
        return failure.exitCode;
    }
    catch (const std::exception& e)
    {
        std::cerr << "velmar-render: " << e.what() << std::endl;
        return 1;
    }
}
