/*
 * Renders one job to a file, either once or as often as a loudness search asks. Request::make
 * checks the plug-in's parameters beforehand and adds the limiter settings a target needs. For
 * each attempt renderOnce opens the input afresh and makes its own plug-in instance and writer, so
 * nothing carries over from the attempt before. render keeps only the latest attempt, and finished
 * closes its writer and hands it over with the outcome.
 */
#include "FileRender.h"

#include "LoudnessSearch.h"
#include "ParameterSettings.h"
#include "RenderOptions.h"

#include <cmath>

namespace FileRender
{
namespace
{
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // A parameter's value as a number in its own units, read from its text.
    std::optional<double> valueOf (juce::AudioProcessorParameter* parameter, float normalised)
    {
        if (parameter == nullptr)
            return std::nullopt;
        const auto text = parameter->getText (normalised, 64).trim();
        // Text with no digit, such as "Off", would otherwise be read as 0 and pass for a real
        // value.
        if (! text.containsAnyOf ("0123456789"))
            return std::nullopt;
        return text.getDoubleValue();
    }

    std::optional<double> currentValue (juce::AudioProcessor& processor, const juce::String& id)
    {
        auto* parameter = findParameter (processor, id);
        return parameter != nullptr ? valueOf (parameter, parameter->getValue()) : std::nullopt;
    }

    juce::String loudnessText (double lufs)
    {
        return std::isfinite (lufs) ? juce::String (lufs, 2) + " LUFS" : juce::String ("silence");
    }

    // Keeps the unfinished writer beside the figures, so that an attempt the search rejects can be
    // dropped without being finished.
    struct Rendered
    {
        Outcome outcome;
        std::unique_ptr<WholeFileWriter> writer;
    };

    // One render of the job at the given settings, written into a temporary
    // file beside the destination.
    Rendered renderOnce (const Request& request, const Job& job, const PluginInstances::Settings& settings,
                         const std::function<void (juce::int64)>& progress)
    {
        auto input = openInput (job.input);
        const double rate = input->sampleRate();
        const int channels = input->numChannels();

        Rendered rendered;
        auto& outcome = rendered.outcome;
        outcome.destination = job.destination;
        outcome.name = job.input.isEmpty() ? juce::String ("demo groove") : resolve (job.input).getFileName();

        // Lives until this function returns, so each attempt starts with a fresh instance. Without
        // a plug-in it stays empty and the pass is given a null pointer.
        PluginInstances::Instance instance;
        if (request.plugin != nullptr)
        {
            instance = request.plugin->create (rate, request.pass.blockSize, channels, settings);
            outcome.latency = instance->getLatencySamples();
            outcome.inputGainDb = currentValue (*instance, "in");
        }

        // Made only after the input has opened and the instance exists, so a failure in either
        // leaves no output begun.
        rendered.writer = std::make_unique<WholeFileWriter> (job.destination, rate, channels, request.pass.bits);
        outcome.figures = request.pass.run (*input, instance.get(), outcome.latency, rendered.writer.get(), progress);
        outcome.renders = 1;
        return rendered;
    }

    // The writer is finished before the outcome takes ownership of it; if finishing throws, no
    // outcome is returned.
    Outcome finished (Rendered&& rendered)
    {
        rendered.writer->finish();
        rendered.outcome.output = std::move (rendered.writer);
        return std::move (rendered.outcome);
    }
}

Request Request::make (PluginInstances* plugin, const PluginInstances::Settings& settings, const RenderPass& pass,
                       std::optional<double> targetLufs)
{
    Request request;
    request.plugin = plugin;
    request.settings = settings;
    request.pass = pass;
    request.targetLufs = targetLufs;

    if (! targetLufs)
        return request;

    auto* const probe = plugin != nullptr ? &plugin->probe() : nullptr;
    auto* const gain = probe != nullptr ? findParameter (*probe, "in") : nullptr;

    if (gain == nullptr || findParameter (*probe, "limiter_true_peak") == nullptr
        || findParameter (*probe, "limiter_ceiling") == nullptr)
        throw CommandLineFailure { "--target-lufs needs the full edition (--plugin Master), which has the input gain "
                                   "and the true-peak ceiling; " + (probe != nullptr ? "'" + probe->getName() + "' has not"
                                                                                      : juce::String ("none is loaded")) };

    // The normalised ends 0 and 1, read back as text, give the range the search may use. The
    // negated comparison also refuses values that do not compare, such as NaN.
    const auto low = valueOf (gain, 0.0f), high = valueOf (gain, 1.0f);
    if (! low || ! high || ! (*low < *high))
        throw CommandLineFailure { "'" + probe->getName() + "' does not say the range of its input gain" };
    request.lowestGainDb = *low;
    request.highestGainDb = *high;

    // The ceiling as given, checked against its range by setting it on the
    // probe, or -1 dB.
    bool ceilingGiven = false;
    // When the ceiling is given more than once, each value is applied in turn, so the probe ends
    // up holding the last.
    for (const auto& [id, value] : settings)
        if (id == "limiter_ceiling")
        {
            applyParameterSetting (*probe, id, value);
            ceilingGiven = true;
        }

    if (! ceilingGiven)
        request.settings.emplace_back ("limiter_ceiling", "-1.0");
    request.settings.emplace_back ("limiter_enabled", "on");
    request.settings.emplace_back ("limiter_true_peak", "on");
    // Read back from the probe, so the later check uses the value as the parameter shows it, which
    // may be rounded.
    request.ceilingDb = ceilingGiven ? currentValue (*probe, "limiter_ceiling").value_or (-1.0) : -1.0;
    return request;
}

juce::String describeGain (double gainDb)
{
    // 3.5 gives "+3.500 dB"; zero gets no sign.
    return (gainDb > 0.0 ? "+" : "") + juce::String (gainDb, 3) + " dB";
}

std::unique_ptr<AudioInput> openInput (const juce::String& path)
{
    if (path.isEmpty())
        return AudioInput::demo (48000.0, 12.0);

    const auto file = resolve (path);
    if (! file.existsAsFile())
        throw CommandLineFailure { "input file '" + file.getFullPathName() + "' does not exist" };

    auto input = AudioInput::openFile (file);
    const auto rate = input->sampleRate();

    // Written as a negated range test so that a NaN rate is refused too.
    if (! (rate >= lowestRenderRate && rate <= highestRenderRate))
        throw CommandLineFailure { "'" + file.getFileName() + "' is at " + juce::String (rate) + " Hz; the plug-in "
                                   "renders properly at " + juce::String (lowestRenderRate) + " to "
                                   + juce::String (highestRenderRate) + " Hz" };
    return input;
}

Outcome render (const Request& request, const Job& job, const std::function<void (juce::int64)>& progress)
{
    if (! request.targetLufs)
        return finished (renderOnce (request, job, request.settings, progress));

    const double target = *request.targetLufs;
    LoudnessSearch search;
    search.target = target;
    search.tolerance = searchTolerance;
    search.lowestGain = request.lowestGainDb;
    search.highestGain = request.highestGainDb;

    // The render of the last gain tried: the one that lands, when one does.
    Rendered last;
    // Each try adds its gain to a new copy of the settings, so gains do not pile up. The gain goes
    // in as text with three decimals: 4.56789 is rendered as 4.568. The new render is complete
    // before it replaces the previous one, so for a moment both writers exist. No progress is
    // reported during a search.
    const auto result = search.run ([&] (double gainDb)
    {
        auto settings = request.settings;
        settings.emplace_back ("in", juce::String (gainDb, 3));
        last = renderOnce (request, job, settings, {});
        return last.outcome.figures.output->integratedLoudness();
    });

    const auto targetText = juce::String (target, 1) + " LUFS";
    const auto& best = result.best;

    // Every case but found throws while the last render is still unfinished, so a missed target
    // yields no outcome.
    switch (result.outcome)
    {
        case LoudnessSearch::Outcome::found:
            break;
        case LoudnessSearch::Outcome::tooQuiet:
            throw CommandLineFailure { "cannot reach " + targetText + ": at the largest input gain (" + describeGain (best.gain)
                                       + ") the output is " + loudnessText (best.loudness) + " with its true peak at "
                                       + juce::String (request.ceilingDb, 1) + " dBTP or under" };
        case LoudnessSearch::Outcome::tooLoud:
            throw CommandLineFailure { "cannot reach " + targetText + ": at the smallest input gain (" + describeGain (best.gain)
                                       + ") the output is already " + loudnessText (best.loudness) };
        case LoudnessSearch::Outcome::notFound:
            throw CommandLineFailure { "found no input gain for " + targetText + " within "
                                       + juce::String (searchTolerance, 2) + " LU in " + juce::String ((int) result.tried.size())
                                       + " renders (closest: " + loudnessText (best.loudness) + " at " + describeGain (best.gain) + ")" };
    }

    auto outcome = finished (std::move (last));
    // Replaces the 1 set by renderOnce with the number of gains tried.
    outcome.renders = (int) result.tried.size();

    const auto& output = *outcome.figures.output;
    // Judged on the measured output, with its own tolerance and not the search's. The true peak
    // must also stay at or under the ceiling: with -1.0 dB, a peak of -0.9 dB means the target is
    // not met however close the loudness is.
    outcome.meetsTarget = std::abs (output.integratedLoudness() - target) <= targetTolerance
                          && output.truePeakDb() <= request.ceilingDb;
    return outcome;
}
}
