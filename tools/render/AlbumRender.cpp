/*
 * Renders a list of files in parallel and lays out their figures as text. The workers draw job
 * numbers from one atomic counter, and each writes only to the slots of the job it drew, so the
 * results need no lock and keep the order of the jobs. The calling thread pumps messages until the
 * last worker has counted itself out, joins them all, and only then reads the slots.
 */
#include "AlbumRender.h"

#include "ParameterSettings.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

namespace AlbumRender
{
// Never below one: 12 files on 8 cores give 8 threads, 3 files give 3, and no files still give
// one, which finds nothing to do and ends.
int threadsFor (int files)
{
    return std::max (1, std::min (files, juce::SystemStats::getNumCpus()));
}

std::vector<FileRender::Outcome> renderAll (const FileRender::Request& request, const std::vector<FileRender::Job>& jobs)
{
    const int count = (int) jobs.size();
    std::vector<std::optional<FileRender::Outcome>> outcomes ((size_t) count);
    std::vector<juce::String> failures ((size_t) count);
    std::atomic<int> nextJob { 0 }, workersLeft { threadsFor (count) };
    std::atomic<bool> failed { false };

    auto work = [&]
    {
        // The increment is atomic, so no two workers get the same job. A failure elsewhere stops
        // new jobs only; a render under way runs to its end.
        for (int i = nextJob++; i < count && ! failed; i = nextJob++)
        {
            // An exception that left the thread's function would end the whole program, so it is
            // kept as text and thrown again on the calling thread.
            try
            {
                outcomes[(size_t) i] = FileRender::render (request, jobs[(size_t) i]);
                continue;
            }
            catch (const CommandLineFailure& failure) { failures[(size_t) i] = failure.message; }
            catch (const std::exception& e)           { failures[(size_t) i] = e.what(); }
            failed = true;
        }
        --workersLeft;
    };

    std::vector<std::thread> workers;
    for (int t = threadsFor (count); --t >= 0;)
        workers.emplace_back (work);

    // The workers have plug-in instances created and destroyed here.
    while (workersLeft > 0)
        PluginHost::pumpMessages (100, [&] { return workersLeft == 0; });

    for (auto& worker : workers)
        worker.join();

    for (int i = 0; i < count; ++i)
        if (failures[(size_t) i].isNotEmpty())
            throw CommandLineFailure { "'" + (jobs[(size_t) i].input) + "': " + failures[(size_t) i] };

    std::vector<FileRender::Outcome> done;
    // Without a failure every job was drawn and rendered, so each optional holds a value here.
    for (auto& outcome : outcomes)
        done.push_back (std::move (*outcome));
    return done;
}

juce::String table (const std::vector<FileRender::Outcome>& outcomes, const FileRender::Request& request)
{
    const auto decibels = [] (double value, int decimals, const char* unit)
    {
        return std::isfinite (value) ? juce::String (value, decimals) + " " + unit : juce::String ("-inf ") + unit;
    };

    // Starts at the length of the heading "file", then grows to the longest name.
    int nameWidth = 4;
    for (const auto& outcome : outcomes)
        nameWidth = std::max (nameWidth, outcome.name.length());

    const auto row = [nameWidth] (const juce::String& name, const juce::String& gain, const juce::String& loudness,
                                  const juce::String& range, const juce::String& peak, const juce::String& meets)
    {
        return name.paddedRight (' ', nameWidth) + "  " + gain.paddedLeft (' ', 11) + "  " + loudness.paddedLeft (' ', 11)
               + "  " + range.paddedLeft (' ', 7) + "  " + peak.paddedLeft (' ', 10) + "  " + meets + "\n";
    };

    const auto targetHeading = request.targetLufs ? "meets " + juce::String (*request.targetLufs, 1) + " LUFS, "
                                                        + juce::String (request.ceilingDb, 1) + " dBTP"
                                                  : juce::String ("target");
    auto text = row ("file", "input gain", "loudness", "range", "true peak", targetHeading);

    for (const auto& outcome : outcomes)
    {
        const auto& meter = *outcome.figures.output;
        const auto gain = outcome.inputGainDb ? FileRender::describeGain (*outcome.inputGainDb) : juce::String ("-");
        text += row (outcome.name, gain, decibels (meter.integratedLoudness(), 2, "LUFS"),
                     juce::String (meter.loudnessRange(), 1) + " LU", decibels (meter.truePeakDb(), 2, "dBTP"),
                     request.targetLufs ? (outcome.meetsTarget ? "yes" : "no") : "-");
    }

    return text;
}
}
