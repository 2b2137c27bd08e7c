// editor_cpu_bench: the editor's share of one core as a host shows it. Each
// edition's real editor sits in a window of its own with its 60 Hz timer,
// while the processor plays the demo groove in real time on a thread of its
// own with every section switched on and moving (or, for a quiet window,
// stays at its defaults with no audio). The user and system CPU time of the
// whole program over the measured seconds, less the audio thread's own, is
// the editor's cost. Runs under a display (xvfb-run).
//
// Two reference windows of the single-section size follow: an empty window
// (the framework's own cost for any window on this display) and an empty
// window with a 60 Hz timer that repaints nothing (the floor under an editor
// that ticks at 60 Hz).
//
//   editor_cpu_bench [--seconds S] [--rounds R] [--only TEXT]
//
// --only keeps the cases whose name holds TEXT ("Master", "1920x640", "quiet").
//
// Every case runs once per round, the rounds interleaved, and the median of
// the rounds is reported.

#include "DemoSignal.h"
#include "ParameterSettings.h"
#include "RealTimeFeeder.h"
#include "SectionTable.h"
#include "Torvane.h"
#include "VelmarEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sys/resource.h>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double tempo = 112.0;     // the demo groove's
    constexpr int blockSize = 512;
    constexpr double warmUpSeconds = 2.0;

    struct Case
    {
        const char* edition;
        int width, height;
        bool music;
        std::vector<double> shares {}, audioShares {};
    };

    // The reference windows: what the framework costs with no editor in it.
    constexpr const char* bareWindow = "bare window";
    constexpr const char* bareWindowTicking = "bare window, 60 Hz timer";

    bool isReference (const Case& c)
    {
        return juce::String (c.edition).startsWith ("bare");
    }

    // An opaque window of the editor's size whose only work is the
    // framework's own (its display refresh timer) and, when ticking, a 60 Hz
    // timer that repaints nothing: the floor under every figure above it.
    struct BareWindow : juce::Component, private juce::Timer
    {
        explicit BareWindow (bool ticking)
        {
            setOpaque (true);
            if (ticking)
                startTimerHz (60);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void timerCallback() override { ++ticks; }

        int ticks = 0;
    };

    std::vector<Case> allCases()
    {
        std::vector<Case> cases { { "Master", 1200, 400, true }, { "Master", 1920, 640, true },
                                  { "Master", 1200, 400, false } };
        for (const char* edition : { "Mireth", "Gorm", "Vessa", "Lumo", "Krisp" })
            cases.push_back ({ edition, 330, 440, true });
        cases.push_back ({ "Mireth", 330, 440, false });
        cases.push_back ({ bareWindow, 330, 440, false });
        cases.push_back ({ bareWindowTicking, 330, 440, false });
        return cases;
    }

    double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1e-6 * (double) t.tv_usec; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    }

    // One case on screen: the processor, its editor in a window and, with
    // music, the audio thread.
    struct Showing
    {
        Showing (const Case& c, const juce::AudioBuffer<float>& music)
            : processor (editionIndexFor (isReference (c) ? "Mireth" : c.edition), createVelmarEditor)
        {
            if (isReference (c))
            {
                window = std::make_unique<BareWindow> (juce::String (c.edition) == bareWindowTicking);
                window->setSize (c.width, c.height);
                window->setTopLeftPosition (20, 20);
                window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                window->setVisible (true);
                return;
            }

            if (c.music)
            {
                auto set = [this] (const char* id, float value)
                {
                    if (auto* parameter = processor.parameters.getParameter (id))
                        parameter->setValueNotifyingHost (value);
                };

                for (const auto& row : sectionTable)
                {
                    set (row.knobId, 0.7f);
                    set (row.enableId, 1.0f);
                }
                set (ParameterIds::limiterEnabled, 1.0f);
            }

            processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            editor.reset (processor.createEditorIfNeeded());
            editor->setSize (c.width, c.height);
            editor->setTopLeftPosition (20, 20);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);

            if (c.music)
                feeder = std::make_unique<RealTimeFeeder> (processor, music, sampleRate, tempo, blockSize,
                                                           juce::Time::getMillisecondCounterHiRes());
        }

        ~Showing()
        {
            feeder.reset();
            window.reset();
            editor.reset();
            processor.releaseResources();
        }

        double audioCpuSeconds() const { return feeder != nullptr ? feeder->threadCpuSeconds() : 0.0; }

        Torvane processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<BareWindow> window;
        std::unique_ptr<RealTimeFeeder> feeder;
    };

    // Steps through the cases, round after round, from the message thread.
    class Session : private juce::Timer
    {
    public:
        Session (std::vector<Case> c, int r, double s, std::function<void()> whenDone)
            : cases (std::move (c)), rounds (r), seconds (s), done (std::move (whenDone)),
              music (makeDemoSignal (sampleRate, 12.0))
        {
            startNext();
            startTimer (250);   // seldom, so that it adds little to what is measured
        }

    private:
        void startNext()
        {
            showing = std::make_unique<Showing> (cases[index], music);
            shownAtMs = juce::Time::getMillisecondCounterHiRes();
            measuring = false;
        }

        void timerCallback() override
        {
            const double now = juce::Time::getMillisecondCounterHiRes();

            if (! measuring)
            {
                if (now - shownAtMs < 1000.0 * warmUpSeconds)
                    return;

                measuring = true;
                startMs = now;
                startCpu = processCpuSeconds();
                startAudio = showing->audioCpuSeconds();
                return;
            }

            if (now - startMs < 1000.0 * seconds)
                return;

            const double wall = 0.001 * (now - startMs);
            const double audio = showing->audioCpuSeconds() - startAudio;
            auto& c = cases[index];
            c.shares.push_back (100.0 * (processCpuSeconds() - startCpu - audio) / wall);
            c.audioShares.push_back (100.0 * audio / wall);
            std::cout << "  round " << round + 1 << ": " << name (c) << std::fixed << std::setprecision (1)
                      << "  editor " << c.shares.back() << " %  (audio " << c.audioShares.back() << " %)" << std::endl;
            showing.reset();

            if (++index == cases.size())
            {
                index = 0;
                if (++round == rounds)
                {
                    stopTimer();
                    report();
                    done();
                    return;
                }
            }

            startNext();
        }

    public:
        static std::string name (const Case& c)
        {
            if (isReference (c))
                return std::string (c.edition) + " " + std::to_string (c.width) + "x" + std::to_string (c.height);

            return std::string (c.edition) + " " + std::to_string (c.width) + "x" + std::to_string (c.height)
                   + (c.music ? " music" : " quiet");
        }

    private:
        void report() const
        {
            std::cout << "\nEditor CPU, % of one core (median of " << rounds << " rounds of " << seconds << " s):\n";
            for (const auto& c : cases)
                std::cout << "  " << std::left << std::setw (34) << name (c) << std::right << std::fixed
                          << std::setprecision (1) << std::setw (6) << median (c.shares) << " %   (audio thread "
                          << median (c.audioShares) << " %)\n";
        }

        std::vector<Case> cases;
        const int rounds;
        const double seconds;
        const std::function<void()> done;
        const juce::AudioBuffer<float> music;
        std::unique_ptr<Showing> showing;
        size_t index = 0;
        int round = 0;
        bool measuring = false;
        double shownAtMs = 0.0, startMs = 0.0, startCpu = 0.0, startAudio = 0.0;
    };

    class BenchmarkApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override    { return "editor_cpu_bench"; }
        const juce::String getApplicationVersion() override { return "1.0"; }
        bool moreThanOneInstanceAllowed() override          { return true; }

        void initialise (const juce::String&) override
        {
            try
            {
                const auto args = getCommandLineParameterArray();
                int rounds = 3;
                double seconds = 5.0;
                juce::String only;

                for (int i = 0; i < args.size(); ++i)
                {
                    const auto next = [&] { if (i + 1 >= args.size()) throw CommandLineFailure { args[i] + " needs a value", 2 }; return args[++i]; };

                    if (args[i] == "--rounds")
                        rounds = juce::jlimit (1, 100, next().getIntValue());
                    else if (args[i] == "--seconds")
                        seconds = juce::jlimit (1.0, 600.0, next().getDoubleValue());
                    else if (args[i] == "--only")
                        only = next();
                    else
                        throw CommandLineFailure { "usage: editor_cpu_bench [--seconds S] [--rounds R] [--only TEXT]", 2 };
                }

                if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
                    throw CommandLineFailure { "no display to put the editor on (run it under xvfb-run)" };

                auto cases = allCases();
                if (only.isNotEmpty())
                {
                    cases.erase (std::remove_if (cases.begin(), cases.end(),
                                                 [&] (const Case& c) { return ! juce::String (Session::name (c)).contains (only); }),
                                 cases.end());
                    if (cases.empty())
                        throw CommandLineFailure { "no case matches '" + only + "'", 2 };
                }

                session = std::make_unique<Session> (std::move (cases), rounds, seconds, [this] { quit(); });
            }
            catch (const CommandLineFailure& failure)
            {
                std::cerr << "editor_cpu_bench: " << failure.message << std::endl;
                setApplicationReturnValue (failure.exitCode);
                quit();
            }
        }

        void shutdown() override                             { session.reset(); }
        void systemRequestedQuit() override                  { quit(); }
        void anotherInstanceStarted (const juce::String&) override {}

    private:
        std::unique_ptr<Session> session;
    };
}

START_JUCE_APPLICATION (BenchmarkApplication)
