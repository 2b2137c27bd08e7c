// velmar-render: runs a sound file (or a built-in demo) through a built
// plug-in, loaded as a host loads it, and writes the result; or several
// files at once into a folder (an album); optionally at the input gain that
// brings the output to a loudness target. The audio streams through block by
// block, so memory use does not grow with the file's length.

#include "AlbumRender.h"
#include "FileRender.h"
#include "ReleaseVersion.h"
#include "RenderOptions.h"
#include "WholeFileOutput.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>
#include <set>
#include <unistd.h>

namespace
{
    // An absolute path comes back as it is; a relative one is taken from the working directory.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // A text bar on stderr, redrawn in place with a carriage return, and only when the whole
    // percentage changes, so that frequent updates cost few writes.
    class ProgressBar
    {
    public:
        ProgressBar (juce::int64 total, bool enabled) : total (total), enabled (enabled) {}

        void update (juce::int64 done)
        {
            if (! enabled)
                return;
            // Rounded down: 44100 of 88200 frames gives 50. Counting the total as at least 1
            // avoids a division by zero for an empty input.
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
        // Starts at -1 so that 0% is drawn too, and so that finish() ends the line only if a bar
        // was drawn.
        int last = -1;
    };

    // The jobs: one file (or the demo) to --out, or every --in file into
    // --out-dir under its own name. Every input is opened and checked, and
    // every destination too, before anything renders.
    std::vector<FileRender::Job> planJobs (const RenderOptions& options)
    {
        std::vector<FileRender::Job> jobs;

        if (! options.isAlbum())
        {
            jobs.push_back ({ options.inputs[0], resolve (options.output) });
        }
        else
        {
            const auto folder = resolve (options.outputFolder);
            if (! folder.isDirectory())
                throw CommandLineFailure { "output folder '" + folder.getFullPathName() + "' does not exist" };

            // Inputs from different folders can share a file name: a/x.wav and b/x.wav would both
            // become x.wav in the output folder.
            std::set<juce::String> names;
            for (const auto& input : options.inputs)
            {
                const auto name = resolve (input).getFileName();
                if (! names.insert (name).second)
                    throw CommandLineFailure { "two --in files are named '" + name + "'; their outputs would collide in '"
                                               + folder.getFullPathName() + "'" };
                jobs.push_back ({ input, folder.getChildFile (name) });
            }
        }

        for (const auto& job : jobs)
        {
            // In an album this catches an output folder that is also an input's own folder:
            // a/x.wav rendered into a would land on itself.
            for (const auto& input : options.inputs)
                if (resolve (input) == job.destination)
                    throw CommandLineFailure { "the output would overwrite the input '" + input + "'" };

            WholeFileWriter::checkDestination (job.destination, options.bits);
            // Opened only for the checks it makes; the reader is dropped at once and the render
            // opens the file again.
            FileRender::openInput (job.input);
        }

        return jobs;
    }

    void printSingle (const FileRender::Outcome& outcome, const FileRender::Request& request,
                      const juce::String& pluginName, int bits)
    {
        const auto& figures = outcome.figures;
        const auto& written = outcome.destination;
        // Turns frames into seconds below: 441000 frames at 44100 Hz print as 10.00 s.
        const double rate = figures.sampleRate;

        std::cout << "plug-in: " << pluginName << "\n"
                  << "latency: " << outcome.latency << " samples\n";
        // The gain can be read without a check, because Request::make() accepts a target only for
        // a plug-in that has an input gain.
        if (request.targetLufs)
            std::cout << "gain:    " << FileRender::describeGain (*outcome.inputGainDb) << " input gain for "
                      << juce::String (*request.targetLufs, 1) << " LUFS with the true-peak ceiling at "
                      << juce::String (request.ceilingDb, 1) << " dBTP (" << outcome.renders << " renders)\n";
        // Dither is mentioned for 16-bit output only; other depths print just the bit count.
        std::cout << "input:   " << figures.input->describeLevel() << "\n"
                  << "         " << figures.input->describeLoudness() << "\n"
                  << "output:  " << figures.output->describeLevel() << "\n"
                  << "         " << figures.output->describeLoudness() << "\n"
                  << "wrote:   " << written.getFullPathName() << " ("
                  << juce::String ((double) figures.outputFrames / rate, 2) << " s, " << rate << " Hz, "
                  << figures.numChannels << " ch, " << bits << "-bit"
                  << (bits == 16 ? (request.pass.dither ? ", TPDF dither" : ", no dither") : "") << ")" << std::endl;
    }

    // Carries out the whole command: plan the jobs, load the plug-in, render, publish the files,
    // then report. Returns 0 or throws, leaving the exit code for a failure to main().
    int run (const juce::StringArray& args)
    {
        auto options = RenderOptions::parse (args);
        // An empty path stands for the demo, so planJobs() and the code below can count on at
        // least one input.
        if (options.inputs.isEmpty())
            options.inputs.add ({});   // the demo groove

        // Exit code 2 makes main() print the usage text after the message.
        if (options.plugin == "none" && ! options.settings.list().empty())
            throw CommandLineFailure { "--set needs a plug-in", 2 };

        // Planned before the plug-in is loaded, so a wrong path fails without that wait.
        const auto jobs = planJobs (options);

        // The plug-in is loaded here, on the message thread, at the first
        // input's rate; every render makes a fresh instance of it.
        std::unique_ptr<PluginInstances> plugin;
        if (options.plugin != "none")
        {
            // Opened just to learn the sample rate, and closed again at the end of this block.
            const auto first = FileRender::openInput (jobs.front().input);
            plugin = std::make_unique<PluginInstances> (options.plugin, first->sampleRate(), options.blockSize);
        }
        else if (options.targetLufs)
        {
            throw CommandLineFailure { "--target-lufs needs the full edition (--plugin Master)" };
        }

        RenderPass pass;
        pass.blockSize = options.blockSize;
        pass.bits = options.bits;
        pass.dither = options.dither;
        // The request keeps a bare pointer to the plug-in, so `plugin` must outlive it; declared
        // earlier, it is destroyed later. With "none" the pointer is null and audio passes
        // through.
        const auto request = FileRender::Request::make (plugin.get(), options.settings.list(), pass, options.targetLufs);

        std::vector<FileRender::Outcome> outcomes;

        if (options.isAlbum())
        {
            outcomes = AlbumRender::renderAll (request, jobs);
        }
        else
        {
            // A single plain render shows its progress on a terminal.
            const auto input = FileRender::openInput (jobs.front().input);
            const auto length = input->declaredLength();
            // No bar with a target, where one job can take several renders, nor when stderr is not
            // a terminal, nor for inputs of ten seconds or less: at 44100 Hz the length must
            // exceed 441000 frames.
            ProgressBar progress (length, ! options.targetLufs && isatty (STDERR_FILENO) && length > 10 * input->sampleRate());
            outcomes.push_back (FileRender::render (request, jobs.front(), [&] (juce::int64 done) { progress.update (done); }));
            // Ends the bar's line before any note is printed to the same stream.
            progress.finish();
        }

        // Files are published only after the rendering step has returned for the whole run, so an
        // exception thrown by it leaves the destinations as they were.
        for (auto& outcome : outcomes)
            outcome.output->moveIntoPlace();

        for (const auto& outcome : outcomes)
        {
            // Notes go to stderr and the report to stdout, so the report can be redirected on its
            // own. In an album the prefix also names the file, as notes from several files follow
            // one another.
            const auto prefix = juce::String ("velmar-render: ") + (options.isAlbum() ? "'" + outcome.name + "': " : "");
            if (outcome.figures.headerNote.isNotEmpty())
                std::cerr << prefix << outcome.figures.headerNote << std::endl;
            if (outcome.figures.clippingWarning.isNotEmpty())
                std::cerr << prefix << outcome.figures.clippingWarning << std::endl;
        }

        const auto pluginName = plugin != nullptr ? plugin->describe() : juce::String ("none (pass-through)");

        if (! options.isAlbum())
        {
            printSingle (outcomes.front(), request, pluginName, options.bits);
            return 0;
        }

        // An album gets one shared heading and a table with the figures, in place of the block
        // that printSingle() writes for a single file.
        std::cout << "plug-in: " << pluginName << "\n"
                  << "threads: " << AlbumRender::threadsFor ((int) jobs.size()) << " for " << jobs.size() << " files\n"
                  << "wrote:   " << resolve (options.outputFolder).getFullPathName() << " (" << options.bits << "-bit"
                  << (options.bits == 16 ? (options.dither ? ", TPDF dither" : ", no dither") : "") << ")\n\n"
                  << AlbumRender::table (outcomes, request) << std::flush;
        return 0;
    }
}

// Sets up the process, hands the arguments to run() and turns whatever it throws into a message
// and an exit code.
int main (int argc, char* argv[])
{
    // Answered before signal handling and the framework are set up, as neither is needed for it.
    if (answerVersionOption ("velmar-render", argc, argv))
        return 0;

    // A file-size limit fails a write rather than killing the tool, and an
    // interrupted render removes its temporary files.
    WholeFileOutput::handleSignalsInTools();

    // Makes this thread the message thread, on which run() loads the plug-in; it must stay alive
    // until run() has returned and its instances are gone.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;
    // Skips the program name, and reads arguments as UTF-8 so that file names with accents
    // survive.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const CommandLineFailure& failure)
    {
        // A failure with exit code 0 is no error: the usage text is the answer, so it goes to
        // stdout.
        if (failure.exitCode == 0)
        {
            std::cout << RenderOptions::usage;
            return 0;
        }
        std::cerr << "velmar-render: " << failure.message << std::endl;
        // Code 2 marks a wrongly written command, such as --set without a plug-in, where the usage
        // text helps; other failures print their message alone.
        if (failure.exitCode == 2)
            std::cerr << RenderOptions::usage;
        return failure.exitCode;
    }
    catch (const std::exception& e)
    {
        // Other standard exceptions, such as the one for a non-finite sample, end with exit code
        // 1.
        std::cerr << "velmar-render: " << e.what() << std::endl;
        return 1;
    }
}
