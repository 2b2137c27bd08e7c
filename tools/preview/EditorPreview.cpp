// editor-preview: shows an edition's editor in motion without a host. The
// processor runs a sound file (or the demo groove) in real time on its own
// thread, with a play head that reports tempo and position, while the editor
// sits on screen; at the chosen times the window's own pixels are written
// to PNG files.

#include "DemoSignal.h"
#include "ParameterSettings.h"
#include "RealTimeFeeder.h"
#include "ReleaseVersion.h"
#include "Torvane.h"
#include "VelmarEditor.h"
#include "WholeFileOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace
{
    const char* const usage =
        "usage: editor-preview --edition Mireth|Gorm|Vessa|Lumo|Krisp|Master [--in FILE] [--set ID=VALUE]...\n"
        "                      [--size WxH] --at SECONDS[,SECONDS...] --out FOLDER\n"
        "\n"
        "  --edition  which edition's processor and editor to show\n"
        "  --in       a WAV or FLAC file, looped; without it the demo groove (112 BPM)\n"
        "  --set      a parameter by ID, in its own units (ignite=0.8, mireth_enabled=on)\n"
        "  --size     the editor's size in pixels (default: the edition's own)\n"
        "  --at       the times, in seconds from the start, at which to capture the window\n"
        "  --out      the folder for the PNG files, named <edition>-<seconds>.png\n"
        "  --version  print the version and exit\n";

    // The processor is prepared for this block size and the feeder is given the same one; change
    // both together by changing it here.
    constexpr int blockSize = 512;
    constexpr double demoTempo = 112.0;
    // No tempo is read from a sound file, so the feeder is told 120 BPM whatever the music's real
    // tempo.
    constexpr double fileTempo = 120.0;

    struct Options
    {
        juce::String edition, input, output;
        ParameterSettings settings;
        int width = 0, height = 0;
        std::vector<std::pair<double, juce::String>> times;   // seconds and their text
    };

    // Walks the arguments once and throws on the first mistake with exit code 2. A request for
    // help is thrown as well, with an empty message and code 0, which initialise takes as the sign
    // to print the usage. The required options are checked after the loop, so flags may come in
    // any order.
    Options parseArguments (const juce::StringArray& args)
    {
        Options options;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            // Takes the following argument and moves i past it, so the loop does not read the
            // value again as a flag. The value is taken as it stands: in "--in --out" the input
            // becomes "--out".
            auto next = [&]() -> juce::String
            {
                if (i + 1 >= args.size())
                    throw CommandLineFailure { arg + " needs a value", 2 };
                return args[++i];
            };

            if (arg == "--help" || arg == "-h")
                throw CommandLineFailure { {}, 0 };
            else if (arg == "--edition")
                options.edition = next();
            else if (arg == "--in")
                options.input = next();
            else if (arg == "--out")
                options.output = next();
            else if (arg == "--set")
                options.settings.add (next());
            else if (arg == "--size")
            {
                const auto text = next();
                // "1280x720" splits into "1280" and "720", with a capital X accepted too. Without
                // an x the width is the whole text and the height is empty, and in "1x2x3" the
                // height is "2x3"; the test below refuses both. Five digits at most keep
                // getIntValue within an int.
                const auto w = text.upToFirstOccurrenceOf ("x", false, true);
                const auto h = text.fromFirstOccurrenceOf ("x", false, true);

                if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty()
                    || w.length() > 5 || h.length() > 5)
                    throw CommandLineFailure { "--size takes WIDTHxHEIGHT, not '" + text + "'", 2 };

                options.width = w.getIntValue();
                options.height = h.getIntValue();
            }
            else if (arg == "--at")
            {
                for (const auto& part : juce::StringArray::fromTokens (next(), ",", {}))
                {
                    const auto text = part.trim();

                    // The first and last dot are at the same index when there is one dot, and both
                    // are -1 when there is none, so "1.5" and "3" pass while "1.2.3" does not. An
                    // empty piece, as in "1,,2", is refused as well.
                    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.length() > 8
                        || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
                        throw CommandLineFailure { "--at takes times in seconds, not '" + text + "'", 2 };

                    // The text is kept beside the number because it becomes part of the file name:
                    // "2.50" gives a name ending in "-2.50.png", not "-2.5.png".
                    options.times.emplace_back (text.getDoubleValue(), text);
                }
            }
            else
                throw CommandLineFailure { "unknown argument '" + arg + "'", 2 };
        }

        if (options.edition.isEmpty())
            throw CommandLineFailure { "no edition given (--edition NAME)", 2 };
        if (options.times.empty())
            throw CommandLineFailure { "no capture times given (--at SECONDS)", 2 };
        if (options.output.isEmpty())
            throw CommandLineFailure { "no output folder given (--out FOLDER)", 2 };

        // timerCallback looks only at the next time in the list, so they must ascend: "5,1.5" is
        // captured as 1.5, then 5. Equal times are ordered by their text.
        std::sort (options.times.begin(), options.times.end());
        return options;
    }

    // A relative path is taken from the working directory; getChildFile returns an absolute path
    // unchanged.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // The audio to be fed and the rate and tempo that go with it. The defaults suit the demo
    // groove; loading a file replaces all three.
    struct Programme
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 48000.0;
        double tempo = demoTempo;
    };

    // Loads everything into memory before playback starts, so the disk is not read while the
    // processor runs. An empty path gives twelve seconds of demo groove, 576000 frames at 48000
    // Hz.
    Programme loadProgramme (const juce::String& input)
    {
        Programme programme;

        if (input.isEmpty())
        {
            programme.audio = makeDemoSignal (programme.sampleRate, 12.0);
            return programme;
        }

        const auto file = resolve (input);

        if (! file.existsAsFile())
            throw CommandLineFailure { "cannot read '" + input + "': no such file" };

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            throw CommandLineFailure { "cannot read '" + input + "': not a WAV or FLAC file" };

        // A minute is plenty for a preview; longer files are cut, shorter ones loop.
        const auto length = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) (reader->sampleRate * 60.0));
        // A file with more than two channels is previewed by its first two. The count also sets
        // the processor's inputs and outputs, so a mono file runs it in mono.
        const int channels = (int) juce::jlimit (1u, 2u, reader->numChannels);

        if (length <= 0 || reader->sampleRate <= 0.0)
            throw CommandLineFailure { "cannot read '" + input + "': it holds no audio" };

        programme.audio.setSize (channels, length);

        if (! reader->read (&programme.audio, 0, length, 0, true, channels > 1))
            throw CommandLineFailure { "cannot read '" + input + "': the audio data is damaged" };

        programme.sampleRate = reader->sampleRate;
        programme.tempo = fileTempo;
        return programme;
    }

    // Makes the folder if needed and proves it can be written to.
    juce::File prepareOutputFolder (const juce::String& path)
    {
        const auto folder = resolve (path);

        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            throw CommandLineFailure { "cannot create the output folder '" + path + "'" };

        // Creating a file is the test, under a name not yet in use so that nothing already in the
        // folder is touched. It runs before playback, so an unwritable folder is reported at once
        // and not at the first capture time, perhaps a minute later.
        const auto probe = folder.getNonexistentChildFile (".editor-preview", ".probe", false);

        if (! probe.create().wasOk())
            throw CommandLineFailure { "cannot write to the output folder '" + path + "'" };

        probe.deleteFile();
        return folder;
    }

    // Writes the PNG whole or not at all.
    void writeFrame (const juce::Image& frame, const juce::File& file)
    {
        WholeFileOutput output (file);
        bool encoded = false;
        {
            juce::PNGImageFormat png;
            encoded = png.writeImageToStream (frame, *output.createStream());
        }
        // Encoding is checked before commit, so that a half-encoded image is not committed under
        // the final name.
        if (! encoded)
            output.fail ("cannot encode '" + file.getFileName() + "' as PNG");
        output.commit();
    }

    // One preview: the processor fed in real time, its editor on screen, and
    // the frames captured at the chosen times. Calls done with the exit code
    // when the last frame is written or a write fails (removing the frames
    // already written).
    class PreviewSession : private juce::Timer
    {
    public:
        // The initialisers run in the order the members are declared: options must come first
        // because processor, programme and folder are built from it. A throw anywhere in here
        // leaves the destructor unrun, and the members already made are then destroyed in reverse
        // order.
        PreviewSession (const Options& o, std::function<void (int)> whenDone)
            : options (o),
              done (std::move (whenDone)),
              processor (editionIndexFor (options.edition), createVelmarEditor),
              programme (loadProgramme (options.input)),
              folder (prepareOutputFolder (options.output))
        {
            if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
                throw CommandLineFailure { "no display to put the editor on (run it under xvfb-run)" };

            // Parameters are set before prepareToPlay and before the editor exists, so both start
            // from the chosen values.
            for (const auto& [id, value] : options.settings.list())
                applyParameterSetting (processor, id, value);

            const int channels = programme.audio.getNumChannels();
            processor.setPlayConfigDetails (channels, channels, programme.sampleRate, blockSize);
            processor.prepareToPlay (programme.sampleRate, blockSize);

            editor.reset (processor.createEditorIfNeeded());

            if (options.width > 0)
                resizeEditor();

            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);

            // One reading of the clock serves as zero for both the feeder and the capture times,
            // so "--at 2.5" means 2.5 seconds into the playback. It is taken after the window is
            // up, so loading and opening do not count.
            start = juce::Time::getMillisecondCounterHiRes();
            feeder = std::make_unique<RealTimeFeeder> (processor, programme.audio, programme.sampleRate, programme.tempo,
                                                        blockSize, start);
            startTimer (2);
        }

        // The order matters: the feeder goes first, so its thread no longer uses the processor
        // when the rest is taken down. The editor must be deleted before its processor, and
        // resources are released once nothing is playing.
        ~PreviewSession() override
        {
            stopTimer();
            feeder.reset();
            editor.reset();
            processor.releaseResources();
        }

    private:
        // Checks the size against the editor's own limits, both ends included, because setSize
        // does not apply the constrainer itself. An impossible size is thus an error and not a
        // picture of some other size.
        void resizeEditor()
        {
            auto* c = editor->getConstrainer();
            auto size = [] (int w, int h) { return juce::String (w) + "x" + juce::String (h); };

            if (options.width < c->getMinimumWidth() || options.width > c->getMaximumWidth()
                || options.height < c->getMinimumHeight() || options.height > c->getMaximumHeight())
                throw CommandLineFailure { "size " + size (options.width, options.height) + " is outside "
                                           + size (c->getMinimumWidth(), c->getMinimumHeight()) + " to "
                                           + size (c->getMaximumWidth(), c->getMaximumHeight()), 2 };

            editor->setSize (options.width, options.height);
        }

        // Runs on the message thread, as painting the editor requires. Each tick handles one
        // capture at most; when two times are due together, the second waits for the next tick.
        // The index stays in range because the timer is stopped once the last frame is written.
        void timerCallback() override
        {
            const auto& [seconds, text] = options.times[next];

            // Seconds become milliseconds on the same clock as start: 2.5 is due at start + 2500.
            // The capture happens on the first tick at or after that, so a busy message thread
            // makes it late, never early.
            if (juce::Time::getMillisecondCounterHiRes() < start + 1000.0 * seconds)
                return;

            // Paints the component into an image at scale 1, so an editor of 800 by 500 gives a
            // PNG of 800 by 500 on a high-density display too. The title bar is not part of it.
            const auto frame = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = folder.getChildFile (options.edition + "-" + text + ".png");

            try
            {
                writeFrame (frame, file);
                written.push_back (file);
                std::cout << "wrote: " << file.getFullPathName() << std::endl;
            }
            catch (const std::runtime_error& failure)
            {
                // The file that failed is not in the list, since it is added only after writeFrame
                // returns.
                for (const auto& w : written)
                    w.deleteFile();

                stopTimer();
                std::cerr << "editor-preview: " << failure.what() << std::endl;
                done (1);
                return;
            }

            if (++next == options.times.size())
            {
                stopTimer();
                done (0);
            }
        }

        // A copy, because the options that initialise parsed are gone once its try block ends.
        const Options options;
        const std::function<void (int)> done;
        // Declared before editor and feeder, which depend on it, so that it outlives them even
        // when the constructor throws.
        Torvane processor;
        const Programme programme;
        const juce::File folder;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<RealTimeFeeder> feeder;
        double start = 0.0;
        size_t next = 0;
        std::vector<juce::File> written;
    };

    // An application of its own, so the framework sets the windowing system
    // up as for any desktop program.
    class PreviewApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override    { return "editor-preview"; }
        const juce::String getApplicationVersion() override { return VELMAR_RELEASE_VERSION; }
        // Lets several previews run side by side, for instance one for each edition.
        bool moreThanOneInstanceAllowed() override          { return true; }

        void initialise (const juce::String&) override
        {
            if (getCommandLineParameterArray().contains ("--version"))
            {
                printVersion ("editor-preview");
                finish (0);
                return;
            }
            WholeFileOutput::handleSignalsInTools();

            try
            {
                const auto options = parseArguments (getCommandLineParameterArray());
                // The timer cannot fire before session is assigned, since its callbacks need the
                // message thread, which is busy here until initialise returns.
                session = std::make_unique<PreviewSession> (options, [this] (int code) { finish (code); });
            }
            catch (const CommandLineFailure& failure)
            {
                if (failure.message.isEmpty())
                    std::cout << usage;
                else
                    std::cerr << "editor-preview: " << failure.message << std::endl;

                finish (failure.exitCode);
            }
        }

        // Destroys the session while the framework is still running, as the window and the timer
        // need.
        void shutdown() override                             { session.reset(); }
        // Being asked to quit before the last capture counts as failure, but frames already
        // written stay in the folder.
        void systemRequestedQuit() override                  { finish (1); }
        void anotherInstanceStarted (const juce::String&) override {}

    private:
        // Only asks the message loop to end, so callers carry on after it and must return by
        // themselves. The session therefore survives the timer callback that reports completion
        // and is destroyed later, in shutdown.
        void finish (int code)
        {
            setApplicationReturnValue (code);
            quit();
        }

        std::unique_ptr<PreviewSession> session;
    };
}

START_JUCE_APPLICATION (PreviewApplication)
