// velmar-measure: runs an edition's real processor, without a host, on test
// signals and writes what it measured as CSV.

#include "Measurements.h"
#include "OutputFiles.h"
#include "SectionTable.h"
#include "WholeFileOutput.h"
#include "ReleaseVersion.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <set>

namespace
{
    const char* const usage =
        "usage: velmar-measure COMMAND [--edition NAME] [--rate HZ] [--block N] [--set ID=VALUE]...\n"
        "                      [options] --out FILE.csv [--audio FILE.wav]\n"
        "\n"
        "  --edition  Master, Gorm, Vessa, Lumo, Krisp or Mireth (default Mireth)\n"
        "  --rate     host sample rate, 8000 to 384000 Hz (default 48000)\n"
        "  --block    host block size (default 512)\n"
        "  --set      a parameter by ID, in its own units (ignite=0.8, limiter_enabled=on)\n"
        "  --out      the CSV file to write\n"
        "  --audio    also write the (last) stimulus and the output as a 32-bit float stereo WAV\n"
        "  --version  print the version and exit\n"
        "\n"
        "commands and their options:\n"
        "  static     output against steady input levels      --from DB --to DB --step DB --freq HZ (0: DC)\n"
        "                                                      --settle S (before the 0.1 s measured)\n"
        "  response   small-signal magnitude and phase         --level DB --from-hz HZ --per-octave N\n"
        "  harmonics  THD and harmonics 2 to 6 against level   --freq HZ --from DB --to DB --step DB\n"
        "  transient  envelopes of a drum-like burst           --level DB --hits N --interval S --window-ms MS\n"
        "  limiter    the limiter's gain over a loud passage   --quiet DB --loud DB --lead S --hold S --tail S\n"
        "                                                      --freq HZ (0: the demo groove) --window-ms MS\n"
        "  aliasing   output spectrum of a high tone           --freq HZ --level DB --fft-order N\n"
        "                                                      --in FILE (analyse a rendered file instead)\n"
        "  truepeak   the demo groove's true peak and loudness  --from DB --to DB --step DB (input gain \"in\")\n"
        "             against input gain (full edition)        --peak DB (the groove's own) --seconds S\n"
        "\n"
        "limiter needs --edition Master with --set limiter_enabled=on; aliasing --in takes the file as it\n"
        "is, so it refuses --edition, --rate, --block, --set and --audio.\n";

    // The parsed command line. `options` holds the text of command options only, still unchecked,
    // because their ranges can depend on the rate or on one another; `given` also holds the common
    // options, so conflicts can be found even where a value equals its default.
    struct Arguments
    {
        juce::String command;
        Setup setup;
        juce::File output, audio;
        std::map<juce::String, juce::String> options;   // command options, without "--"
        std::set<juce::String> given;                    // every option given, without "--"
    };

    // The commands and the options each accepts, beyond the common ones. parseArguments() refuses
    // a name that is not listed here, so an option that run() reads must be added to its command's
    // set before a user can give it.
    const std::map<juce::String, std::set<juce::String>> commandOptions {
        { "static",    { "from", "to", "step", "freq", "settle" } },
        { "response",  { "level", "from-hz", "per-octave" } },
        { "harmonics", { "freq", "from", "to", "step" } },
        { "transient", { "level", "hits", "interval", "window-ms" } },
        { "limiter",   { "quiet", "loud", "lead", "hold", "tail", "freq", "window-ms" } },
        { "aliasing",  { "freq", "level", "fft-order", "in" } },
        { "truepeak",  { "from", "to", "step", "peak", "seconds" } },
    };

    // Refuses text that is not a number instead of letting getDoubleValue() read as much as it
    // can: "48k" fails on its letter rather than becoming 48, and "-" fails for want of a digit.
    // Surrounding spaces are allowed, and a result that is not finite counts as no number.
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE") || ! trimmed.containsAnyOf ("0123456789"))
            return std::nullopt;
        const double value = trimmed.getDoubleValue();
        return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
    }

    // Both ends of the range are accepted. The failure carries exit code 2, used throughout for a
    // request that cannot be carried out as given.
    double number (const juce::String& text, const juce::String& what, double low, double high)
    {
        const auto value = parseNumber (text);
        if (! value || *value < low || *value > high)
            throw CommandLineFailure { "invalid " + what + " '" + text + "' (" + juce::String (low) + " to "
                                       + juce::String (high) + ")", 2 };
        return *value;
    }

    // Checks the range as a double first, so the cast at the end cannot overflow an int. The test
    // is on the value, not the spelling: "1e3" is accepted as 1000 where the range allows it,
    // while "2.5" is refused.
    int wholeNumber (const juce::String& text, const juce::String& what, int low, int high)
    {
        const double value = number (text, what, low, high);
        if (value != std::floor (value))
            throw CommandLineFailure { "invalid " + what + " '" + text + "' (a whole number)", 2 };
        return (int) value;
    }

    // Relative paths start at the working directory; getChildFile() takes an absolute path as it
    // is.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    Arguments parseArguments (const juce::StringArray& args)
    {
        // A failure with an empty message is how help is asked for: main() prints the usage text
        // for it instead of an error. No arguments at all counts as help, with exit code 0.
        if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
            throw CommandLineFailure { {}, 0 };

        Arguments parsed;
        parsed.command = args[0];
        // Kept for the loop below, which looks up each option it does not know as a common one in
        // this command's set.
        const auto accepted = commandOptions.find (parsed.command);
        if (accepted == commandOptions.end())
            throw CommandLineFailure { "unknown command '" + parsed.command + "' (static, response, harmonics, transient, limiter, aliasing or truepeak)", 2 };

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            if (arg == "--help" || arg == "-h")
                throw CommandLineFailure { {}, 0 };
            if (! arg.startsWith ("--"))
                throw CommandLineFailure { "unexpected argument '" + arg + "'", 2 };
            if (i + 1 >= args.size())
                throw CommandLineFailure { arg + " needs a value", 2 };

            const auto name = arg.substring (2);
            // Takes the next argument whatever it looks like, so negative values work: in "--from
            // -60" the -60 is not mistaken for an option. The increment steps over the value,
            // leaving the loop at the next option.
            const auto value = args[++i];
            parsed.given.insert (name);

            if (name == "edition")
                parsed.setup.editionIndex = editionIndexFor (value);
            else if (name == "rate")
                parsed.setup.sampleRate = number (value, "rate", minimumRate, maximumRate);
            else if (name == "block")
                parsed.setup.blockSize = wholeNumber (value, "block size", 1, 65536);
            else if (name == "set")
                parsed.setup.settings.add (value);
            else if (name == "out")
                parsed.output = resolve (value);
            else if (name == "audio")
                parsed.audio = resolve (value);
            else if (accepted->second.count (name) > 0)
                parsed.options[name] = value;
            else
                throw CommandLineFailure { "unknown option '" + arg + "' for " + parsed.command, 2 };
        }

        // A default-constructed File stands for an option that was not given. The output paths are
        // checked here, before any measuring starts, so a bad one does not cost a whole run.
        if (parsed.output == juce::File())
            throw CommandLineFailure { "no output file given (--out FILE.csv)", 2 };
        checkWritable (parsed.output);
        if (parsed.audio != juce::File())
        {
            if (! parsed.audio.hasFileExtension ("wav"))
                throw CommandLineFailure { "--audio writes a .wav file", 2 };
            checkWritable (parsed.audio);
        }

        // A rendered file is analysed as it is: nothing is run through a
        // processor, and nothing but the table is written.
        if (parsed.given.count ("in") > 0)
            for (const char* name : { "edition", "rate", "block", "set", "audio" })
                if (parsed.given.count (name) > 0)
                    throw CommandLineFailure { juce::String ("--") + name + " has no effect with --in (the file is "
                                               "analysed as it is)", 2 };
        // Only aliasing lists "in" among its options, so for other commands it was refused in the
        // loop. run() relies on this when it takes the presence of "in" to mean that no processor
        // was used.
        return parsed;
    }

    // Reads a command option, or gives its default; a default must lie in
    // the same range as a value given, or the request cannot be met.
    struct OptionReader
    {
        // A reference, so the Arguments must outlive the reader; in run() both are locals and the
        // Arguments come first.
        const Arguments& arguments;

        // The bounds are passed on each call because callers work them out from the rate or from
        // options read earlier.
        double operator() (const char* name, double fallback, double low, double high) const
        {
            const auto found = arguments.options.find (name);
            return found == arguments.options.end() ? checkedDefault (name, fallback, low, high)
                                                    : number (found->second, juce::String ("--") + name, low, high);
        }

        int whole (const char* name, int fallback, int low, int high) const
        {
            const auto found = arguments.options.find (name);
            return found == arguments.options.end() ? (int) checkedDefault (name, fallback, low, high)
                                                    : wholeNumber (found->second, juce::String ("--") + name, low, high);
        }

        // Catches a default that another option has put out of range. With "static --from 20" and
        // no --to, the default 12 lies below the new lower bound of 20, so the user is asked to
        // give --to. The condition is written as a negated "inside" test so that a NaN is refused
        // too.
        static double checkedDefault (const char* name, double fallback, double low, double high)
        {
            if (! (fallback >= low && fallback <= high))
                throw CommandLineFailure { juce::String ("the default --") + name + " " + juce::String (fallback)
                                           + " is outside " + juce::String (low) + " to " + juce::String (high)
                                           + " here; give --" + name, 2 };
            return fallback;
        }
    };

    // The limiter command measures the limiter as set: it refuses an edition
    // without one and a limiter switched off rather than change the settings
    // given (and the plug-in's default, off) behind the user's back.
    void requireLimiterOn (const Setup& setup)
    {
        if (! isFullEdition (setup.editionIndex))
            throw CommandLineFailure { juce::String ("the ") + sectionForEdition (setup.editionIndex).sectionName
                                       + " edition has no limiter (use --edition Master)", 2 };

        // Builds a processor with the user's settings and asks its parameter, so the answer
        // reflects the state that results from them and not the text of a --set.
        const ProcessorRun run (setup);
        const auto* enabled = run.parameter (ParameterIds::limiterEnabled);
        // getValue() is normalised to 0 to 1, so 0.5 divides off from on. A missing parameter is
        // treated as off.
        if (enabled == nullptr || enabled->getValue() < 0.5f)
            throw CommandLineFailure { juce::String ("the limiter is off (add --set ") + ParameterIds::limiterEnabled
                                       + "=on)", 2 };
    }

    // Carries out one command in a fixed order: parse, read the options, measure, write the files,
    // then report. Problems leave as exceptions, so the only value returned is 0.
    int run (const juce::StringArray& args)
    {
        auto arguments = parseArguments (args);
        const OptionReader option { arguments };
        auto& setup = arguments.setup;
        // Frequency options stop at 99% of this, just short of half the rate: at 48000 Hz the
        // highest tone accepted is 23760 Hz.
        const double nyquist = setup.sampleRate / 2.0;

        std::vector<float> lastInput, lastOutput;
        // Each call replaces the buffers, so they end up with the last stimulus and its output.
        // The lambda refers to locals of this function, so `setup` must not be used with it after
        // run() returns.
        if (arguments.audio != juce::File())
            setup.capture = [&] (const std::vector<float>& in, const std::vector<float>& out) { lastInput = in; lastOutput = out; };

        const auto& command = arguments.command;
        Table table;

        if (command == "static" || command == "harmonics")
        {
            const double from = option ("from", -60.0, -200.0, 40.0);
            // `from` is read first because it is the lower bound here: a sweep may be a single
            // level but cannot run downwards.
            const double to = option ("to", 12.0, from, 40.0);
            const double step = option ("step", 1.0, 0.01, 100.0);

            if (command == "static")
            {
                StaticOptions options { from, to, step, option ("freq", 0.0, 0.0, nyquist * 0.99) };
                // The initialiser above leaves settleSeconds at the struct's own default, which is
                // then passed in as the fallback. The other commands do the same, so those
                // defaults are kept in the option structs and not repeated here.
                options.settleSeconds = option ("settle", options.settleSeconds, 0.0, 60.0);
                table = staticCurve (setup, options);
            }
            else
                table = harmonics (setup, { option ("freq", 1000.0, 1.0, nyquist * 0.99), from, to, step });
        }
        else if (command == "response")
        {
            ResponseOptions options;
            options.levelDb = option ("level", options.levelDb, -120.0, 0.0);
            options.fromHz = option ("from-hz", options.fromHz, 1.0, nyquist * 0.99);
            options.perOctave = option.whole ("per-octave", options.perOctave, 1, 96);
            table = frequencyResponse (setup, options);
        }
        else if (command == "transient")
        {
            TransientOptions options;
            options.levelDb = option ("level", options.levelDb, -60.0, 12.0);
            options.hits = option.whole ("hits", options.hits, 1, 100);
            options.intervalSeconds = option ("interval", options.intervalSeconds, 0.05, 10.0);
            // The window cannot be shorter than one sample, about 0.021 ms at 48000 Hz.
            options.windowMs = option ("window-ms", options.windowMs, 1000.0 / setup.sampleRate, 100.0);
            table = transientResponse (setup, options);
        }
        else if (command == "limiter")
        {
            // Comes first, so a missing or disabled limiter is reported before any complaint about
            // the passage's options.
            requireLimiterOn (setup);
            LimiterOptions options;
            options.quietDb = option ("quiet", options.quietDb, -100.0, 40.0);
            options.loudDb = option ("loud", options.loudDb, -100.0, 40.0);
            options.leadSeconds = option ("lead", options.leadSeconds, 0.0, 60.0);
            options.loudSeconds = option ("hold", options.loudSeconds, 0.0, 60.0);
            options.tailSeconds = option ("tail", options.tailSeconds, 0.0, 60.0);
            options.frequency = option ("freq", options.frequency, 0.0, nyquist * 0.99);
            options.windowMs = option ("window-ms", options.windowMs, 0.1, 1000.0);
            table = limiterPassage (setup, options);
        }
        else if (command == "truepeak")
        {
            if (! isFullEdition (setup.editionIndex))
                throw CommandLineFailure { "truepeak sweeps the input gain, which only the full edition has (use --edition Master)", 2 };
            // The sweep supplies its own values for "in", so a fixed one from the user is refused
            // rather than overridden without a word.
            for (const auto& setting : setup.settings.list())
                if (setting.first == "in")
                    throw CommandLineFailure { "truepeak sets the input gain itself; drop --set in=" + setting.second, 2 };

            TruePeakOptions options;
            options.fromDb = option ("from", options.fromDb, -24.0, 24.0);
            // Bounded below by the start just read, so raising --from above the default end makes
            // --to necessary.
            options.toDb = option ("to", options.toDb, options.fromDb, 24.0);
            options.stepDb = option ("step", options.stepDb, 0.1, 48.0);
            options.peakDb = option ("peak", options.peakDb, -60.0, 0.0);
            options.seconds = option ("seconds", options.seconds, 1.0, 60.0);
            table = truePeakCurve (setup, options);
        }
        else
        {
            // A rendered file is analysed at its own rate, from its first channel.
            const auto input = arguments.options.find ("in");
            // The file is read before the options because `rate` sets the upper limit for --freq:
            // at 44100 Hz that is 21829.5 Hz. Without a file the rate is the one set for the
            // processor.
            double rate = setup.sampleRate;
            juce::AudioBuffer<float> rendered;
            if (input != arguments.options.end())
                rendered = readAudio (resolve (input->second), rate);

            AliasingOptions options;
            options.frequency = option ("freq", options.frequency, 1.0, rate / 2.0 * 0.99);
            options.levelDb = option ("level", options.levelDb, -120.0, 40.0);
            options.fftOrder = option.whole ("fft-order", options.fftOrder, 8, 20);

            Spectrum spectrum;
            if (input != arguments.options.end())
            {
                const auto* samples = rendered.getReadPointer (0);
                // The pointer pair spans the whole first channel; other channels are not looked
                // at.
                spectrum = analyseTone ({ samples, samples + rendered.getNumSamples() }, rate, options);
            }
            else
            {
                spectrum = aliasing (setup, options);
            }

            // spurDbc is relative to the tone and negative for a weaker spur, so its sign is
            // turned for the wording: -72.5 prints as 72.5 dB below the tone.
            std::cout << "tone " << options.frequency << " Hz at " << juce::String (spectrum.toneDb, 2)
                      << " dBFS; strongest spur " << juce::String (spectrum.spurHz, 1) << " Hz, "
                      << juce::String (-spectrum.spurDbc, 1) << " dB below the tone\n";
            // Moves only the table out, after the figures above have been printed from the same
            // result.
            table = std::move (spectrum.table);
        }

        // Stays empty unless --audio was given; writeResults() then gets an empty buffer along
        // with an empty File.
        juce::AudioBuffer<float> audio;
        if (arguments.audio != juce::File())
        {
            // The stimulus goes on the left and the output on the right, so they can be compared
            // sample by sample. Both copies use the stimulus's length, so the captured output must
            // hold at least as many samples.
            audio.setSize (2, (int) lastInput.size());
            audio.copyFrom (0, 0, lastInput.data(), audio.getNumSamples());
            audio.copyFrom (1, 0, lastOutput.data(), audio.getNumSamples());
        }

        writeResults (arguments.output, table, arguments.audio, audio, setup.sampleRate);

        // Builds a fresh processor with the same setup just to ask its latency. With --in there
        // was no processor, so there is no latency to report.
        if (arguments.options.count ("in") == 0)
            std::cout << "latency: " << ProcessorRun (setup).getLatency() << " samples at "
                      << setup.sampleRate << " Hz\n";
        // Printed after writeResults() has returned, so an exception from it leaves no claim that
        // a file was written.
        std::cout << "wrote:   " << arguments.output.getFullPathName() << " (" << (int) table.rows.size() << " rows)\n";
        if (arguments.audio != juce::File())
            std::cout << "wrote:   " << arguments.audio.getFullPathName() << " (" << audio.getNumSamples()
                      << " frames)\n";
        return 0;
    }
}

int main (int argc, char* argv[])
{
    if (answerVersionOption ("velmar-measure", argc, argv))
        return 0;

    // Has to run before the first temporary file is created, so that a signal at any later point
    // finds the clean-up in place.
    WholeFileOutput::handleSignalsInTools();
    // Lives until main() returns, so the processors built inside run() have the framework around
    // them for their whole life.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    // Skips the program's own name, so args[0] is the command.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const CommandLineFailure& failure)
    {
        // Usage goes to standard output because it was asked for; real errors go to standard error
        // with the program's name in front.
        if (failure.message.isEmpty())
        {
            std::cout << usage;
            return failure.exitCode;
        }
        std::cerr << "velmar-measure: " << failure.message << std::endl;
        return failure.exitCode;
    }
    catch (const std::exception& e)
    {
        // Failures while working, such as the std::runtime_error that WholeFileOutput throws, end
        // with 1, which lets a script tell them from a bad command line. Unwinding has by then
        // destroyed run()'s locals.
        std::cerr << "velmar-measure: " << e.what() << std::endl;
        return 1;
    }
}
