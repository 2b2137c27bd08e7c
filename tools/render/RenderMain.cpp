// velmar-render: runs a sound file (or a built-in demo) through a built
// plug-in, loaded as a host loads it, and writes the result.

#include "DemoSignal.h"
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>
#include <vector>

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
        "  --in      a WAV or FLAC file; without it a 12-second demo groove at 48 kHz\n"
        "  --out     the file to write (.wav or .flac)\n"
        "  --block   host block size (default 512)\n"
        "  --bits    output bit depth (default 24; 32 writes float WAV)\n";

    struct Failure
    {
        juce::String message;
        int exitCode = 1;
    };

    struct Options
    {
        juce::String plugin = "Mireth";
        std::vector<std::pair<juce::String, juce::String>> settings;   // ID and value, in the order given
        juce::String input, output;
        int blockSize = 512;
        int bits = 24;
    };

    int parsePositiveInt (const juce::String& text, const juce::String& what)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9 || text.getIntValue() <= 0)
            throw Failure { "invalid " + what + " '" + text + "'", 2 };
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
                    throw Failure { arg + " needs a value", 2 };
                return args[++i];
            };

            if (arg == "--help" || arg == "-h")
                throw Failure { {}, 0 };
            else if (arg == "--plugin")
                options.plugin = next();
            else if (arg == "--in")
                options.input = next();
            else if (arg == "--out")
                options.output = next();
            else if (arg == "--block")
                options.blockSize = parsePositiveInt (next(), "block size");
            else if (arg == "--bits")
            {
                options.bits = parsePositiveInt (next(), "bit depth");
                if (options.bits != 16 && options.bits != 24 && options.bits != 32)
                    throw Failure { "bit depth must be 16, 24 or 32", 2 };
            }
            else if (arg == "--set")
            {
                const auto setting = next();
                const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto value = setting.fromFirstOccurrenceOf ("=", false, false).trim();

                if (! setting.containsChar ('=') || id.isEmpty() || value.isEmpty())
                    throw Failure { "--set takes ID=VALUE, not '" + setting + "'", 2 };

                options.settings.emplace_back (id, value);
            }
            else
                throw Failure { "unknown argument '" + arg + "'", 2 };
        }

        if (options.output.isEmpty())
            throw Failure { "no output file given (--out FILE)", 2 };

        return options;
    }

    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    std::optional<float> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE") || ! trimmed.containsAnyOf ("0123456789"))
            return std::nullopt;
        const auto value = trimmed.getFloatValue();
        return std::isfinite (value) ? std::optional<float> (value) : std::nullopt;
    }

    // Sets one parameter from text in its own units, refusing values outside
    // the parameter's range.
    void applySetting (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& text)
    {
        auto* parameter = PluginHost::findParameter (plugin, id);

        if (parameter == nullptr)
        {
            juce::StringArray names;
            for (auto* p : plugin.getParameters())
                names.add ("\"" + p->getName (64) + "\"");
            throw Failure { "'" + plugin.getName() + "' has no parameter with ID '" + id
                            + "' (its parameters are named " + names.joinIntoString (", ") + ")" };
        }

        // A VST3 host sees a switch as a parameter with two steps.
        if (parameter->isBoolean() || parameter->getNumSteps() == 2)
        {
            const auto lower = text.toLowerCase();
            const bool on = lower == "on" || lower == "true" || lower == "1";
            const bool off = lower == "off" || lower == "false" || lower == "0";

            if (! on && ! off)
                throw Failure { "value '" + text + "' for '" + id + "' must be on or off" };

            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
            return;
        }

        const auto value = parseNumber (text);
        if (! value)
            throw Failure { "value '" + text + "' for '" + id + "' is not a number" };

        const auto low = parseNumber (parameter->getText (0.0f, 64));
        const auto high = parseNumber (parameter->getText (1.0f, 64));

        if (low && high && (*value < std::min (*low, *high) || *value > std::max (*low, *high)))
            throw Failure { "value " + text + " for '" + id + "' is out of range (" + juce::String (*low)
                            + " to " + juce::String (*high) + ")" };

        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    struct Level
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 count = 0;

        void add (const juce::AudioBuffer<float>& buffer, int start, int length)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const float* samples = buffer.getReadPointer (ch, start);
                for (int i = 0; i < length; ++i)
                {
                    peak = std::max (peak, std::abs (samples[i]));
                    sumOfSquares += (double) samples[i] * samples[i];
                }
                count += length;
            }
        }

        juce::String describe() const
        {
            const double rms = count > 0 ? std::sqrt (sumOfSquares / (double) count) : 0.0;
            auto dB = [] (double x) { return x > 0.0 ? juce::String (20.0 * std::log10 (x), 2) + " dBFS" : juce::String ("-inf dBFS"); };
            return "peak " + dB (peak) + " (" + juce::String (peak, 4) + "), RMS " + dB (rms) + " (" + juce::String (rms, 4) + ")";
        }
    };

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

    juce::AudioBuffer<float> readInput (const Options& options, double& sampleRate)
    {
        if (options.input.isEmpty())
        {
            sampleRate = 48000.0;
            return makeDemoSignal (sampleRate, 12.0);
        }

        const auto file = resolve (options.input);
        if (! file.existsAsFile())
            throw Failure { "input file '" + file.getFullPathName() + "' does not exist" };

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            throw Failure { "cannot read '" + file.getFullPathName() + "' as WAV or FLAC audio" };
        if (reader->numChannels < 1 || reader->numChannels > 2)
            throw Failure { "'" + file.getFileName() + "' has " + juce::String (reader->numChannels)
                            + " channels; only mono and stereo are supported" };
        if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
            throw Failure { "'" + file.getFileName() + "' has no usable audio length" };

        sampleRate = reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        if (! reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true))
            throw Failure { "cannot read the audio of '" + file.getFileName() + "'" };
        return buffer;
    }

    std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
    {
        if (file.hasFileExtension ("wav"))
            return std::make_unique<juce::WavAudioFormat>();
        if (file.hasFileExtension ("flac"))
            return std::make_unique<juce::FlacAudioFormat>();
        return nullptr;
    }

    // Writes next to the destination first and moves the file into place
    // only when it is complete, so a failure never leaves half a file behind.
    void checkOutput (const juce::File& destination, int bits)
    {
        if (formatFor (destination) == nullptr)
            throw Failure { "unsupported output format '" + destination.getFileExtension() + "' (use .wav or .flac)" };
        if (bits == 32 && destination.hasFileExtension ("flac"))
            throw Failure { "FLAC holds at most 24 bits" };
        if (! destination.getParentDirectory().isDirectory())
            throw Failure { "output folder '" + destination.getParentDirectory().getFullPathName() + "' does not exist" };
    }

    void writeOutput (const juce::File& destination, const juce::AudioBuffer<float>& audio,
                      double sampleRate, int bits)
    {
        checkOutput (destination, bits);
        auto format = formatFor (destination);

        juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);
        {
            auto stream = temporary.getFile().createOutputStream();
            if (stream == nullptr || stream->failedToOpen())
                throw Failure { "cannot write to '" + destination.getParentDirectory().getFullPathName() + "'" };

            std::unique_ptr<juce::OutputStream> out (std::move (stream));
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
                out.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));

            if (writer == nullptr)
                throw Failure { "cannot write " + juce::String (bits) + "-bit " + format->getFormatName()
                                + " at " + juce::String (sampleRate) + " Hz" };

            out.release();   // the writer owns the stream now

            if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                throw Failure { "writing '" + destination.getFullPathName() + "' failed" };
        }

        if (! temporary.overwriteTargetFileWithTemporary())
            throw Failure { "cannot move the result to '" + destination.getFullPathName() + "'" };
    }

    int run (const juce::StringArray& args)
    {
        const auto options = parseArguments (args);
        const auto destination = resolve (options.output);

        if (options.input.isNotEmpty() && resolve (options.input) == destination)
            throw Failure { "the output would overwrite the input" };

        checkOutput (destination, options.bits);

        double sampleRate = 0.0;
        auto audio = readInput (options, sampleRate);
        const int numChannels = audio.getNumChannels();
        const int length = audio.getNumSamples();

        // "none" runs the file through the same reading, blocks and writing
        // with no plug-in: the baseline for timing a plug-in.
        PluginHost::Loaded loaded;
        int latency = 0;

        if (options.plugin != "none")
        {
            loaded = PluginHost::load (options.plugin, sampleRate, options.blockSize);
            if (loaded.instance == nullptr)
                throw Failure { "cannot load plug-in '" + options.plugin + "': " + loaded.error };

            auto& plugin = *loaded.instance;
            const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);

            if (! plugin.setBusesLayout (layout))
                throw Failure { "'" + plugin.getName() + "' does not accept " + set.getDescription() + " audio" };

            for (const auto& [id, value] : options.settings)
                applySetting (plugin, id, value);

            plugin.setNonRealtime (true);
            PluginHost::prepare (plugin, sampleRate, options.blockSize);
            latency = plugin.getLatencySamples();
        }
        else if (! options.settings.empty())
        {
            throw Failure { "--set needs a plug-in", 2 };
        }

        auto* const plugin = loaded.instance.get();

        // Run the file plus the latency's worth of silence, and drop the
        // first `latency` output samples so the result lines up with the input.
        const int total = length + latency;
        juce::AudioBuffer<float> output (numChannels, length);
        juce::AudioBuffer<float> block (numChannels, options.blockSize);
        juce::MidiBuffer midi;
        Level inputLevel, outputLevel;
        inputLevel.add (audio, 0, length);
        ProgressBar progress (total, isatty (STDERR_FILENO) && length > 10 * sampleRate);

        for (int start = 0; start < total; start += options.blockSize)
        {
            const int n = std::min (options.blockSize, total - start);
            block.setSize (numChannels, n, false, false, true);
            block.clear();

            for (int ch = 0; ch < numChannels; ++ch)
                if (start < length)
                    block.copyFrom (ch, 0, audio, ch, start, std::min (n, length - start));

            midi.clear();
            if (plugin != nullptr)
                plugin->processBlock (block, midi);

            // Output sample j of this block is output position start + j - latency.
            const int from = std::max (0, latency - start);
            const int to = std::min (n, length + latency - start);
            for (int ch = 0; ch < numChannels && from < to; ++ch)
                output.copyFrom (ch, start + from - latency, block, ch, from, to - from);

            progress.update (start + n);
        }

        progress.finish();
        if (plugin != nullptr)
            plugin->releaseResources();
        outputLevel.add (output, 0, length);

        writeOutput (destination, output, sampleRate, options.bits);

        std::cout << "plug-in: " << (plugin != nullptr ? plugin->getName() + " (" + loaded.description.pluginFormatName + ")"
                                                       : juce::String ("none (pass-through)")) << "\n"
                  << "latency: " << latency << " samples\n"
                  << "input:   " << inputLevel.describe() << "\n"
                  << "output:  " << outputLevel.describe() << "\n"
                  << "wrote:   " << destination.getFullPathName() << " ("
                  << juce::String (length / sampleRate, 2) << " s, " << sampleRate << " Hz, "
                  << numChannels << " ch, " << options.bits << "-bit)" << std::endl;
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const Failure& failure)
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
