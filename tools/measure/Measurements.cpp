/*
 * Puts an audio processor through test signals and reduces what comes back to tables of levels,
 * gains, phases and spectra. Each measuring function builds an input, hands it to
 * ProcessorRun::run(), and reads the output, which is already shifted back by the latency so that
 * input and output share one index. Sweeps repeat this for each level and add one row per level.
 * Where the processor needs time to settle, the input is made longer and the first part of the
 * output is skipped. Levels pass through dbToGain() on the way in and gainToDb() on the way out,
 * so a level that has no logarithm becomes NaN in the table.
 */
#include "Measurements.h"

#include "DemoSignal.h"
#include "SignalMeter.h"
#include "Torvane.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

namespace
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    double dbToGain (double dB) noexcept { return std::pow (10.0, dB / 20.0); }

    // The result is at least 1, even for a time of 0, because callers divide by windows and fades
    // of this length and step loops by it.
    int samplesFor (double seconds, double sampleRate) { return std::max (1, (int) std::lround (seconds * sampleRate)); }

    // Levels from `from` to `to` in steps, with the end point included
    // despite rounding.
    std::vector<double> levelSteps (double from, double to, double step)
    {
        std::vector<double> levels;
        // The 1e-9 keeps the last step when the division falls just short: 0 to 0.3 in steps of
        // 0.1 gives 2.9999999999999996, which would otherwise floor to 2 and lose the end point.
        // When `to` lies a step or more below `from`, the count is negative and the list stays
        // empty.
        const int count = (int) std::floor ((to - from) / step + 1e-9);
        for (int i = 0; i <= count; ++i)
            levels.push_back (from + i * step);
        return levels;
    }

    // The complex amplitude of one frequency over a stretch: 2/N times the
    // sum of x[n] e^(-j w (n - reference)). A sine of whole periods over the
    // stretch comes out as its peak amplitude and phase.
    std::complex<double> amplitudeAt (const float* x, int n, double frequency, double sampleRate, double reference = 0.0)
    {
        const double w = twoPi * frequency / sampleRate;
        const std::complex<double> rotation (std::cos (-w), std::sin (-w));
        // Starting at angle w * reference makes the phasor reach angle 0 at n = reference, so
        // phases are measured from that sample, which need not be sample 0.
        std::complex<double> phasor = std::polar (1.0, w * reference);
        std::complex<double> sum;

        for (int i = 0; i < n; ++i)
        {
            sum += (double) x[i] * phasor;
            phasor *= rotation;
            // Repeated multiplication lets the phasor's length drift from 1 by rounding, so it is
            // scaled back after every 1024 samples.
            if ((i & 1023) == 1023)
                phasor /= std::abs (phasor);
        }
        // The sum is returned unscaled. harmonics() multiplies it by 2 / window to get a sine's
        // peak, while frequencyResponse() needs the plain sum, because that is already the
        // transform of an impulse response.
        return sum;
    }

    double peakOf (const float* x, int n)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (x[i]));
        return peak;
    }

    double rmsOf (const float* x, int n)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * x[i];
        // Divides by n, so the stretch must hold at least one sample; windows sized by
        // samplesFor() do.
        return std::sqrt (sum / n);
    }

    double meanOf (const float* x, int n)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += x[i];
        return sum / n;
    }

    // The demo groove's left channel, at peak 1.
    std::vector<float> normalisedGroove (double sampleRate, int length)
    {
        // Asks for 10 ms more than needed, so that rounding of the duration does not cut the end
        // short. The copy below takes at most `length` samples and the resize pads with silence,
        // so the result has exactly `length` samples either way.
        const auto groove = makeDemoSignal (sampleRate, (double) length / sampleRate + 0.01);
        std::vector<float> out (groove.getReadPointer (0), groove.getReadPointer (0) + std::min (length, groove.getNumSamples()));
        out.resize ((size_t) length, 0.0f);
        const double peak = peakOf (out.data(), length);
        // The floor of 1e-12 avoids a division by zero when the groove is silent.
        for (auto& x : out)
            x = (float) (x / std::max (peak, 1e-12));
        return out;
    }
}

//==============================================================================
std::vector<double> Table::column (const std::string& name) const
{
    // The first column with a matching name wins. The cells are then read by position without a
    // check, so every row must have a cell for that column.
    const auto found = std::find (columns.begin(), columns.end(), name);
    if (found == columns.end())
        throw std::out_of_range ("no column " + name);

    const auto index = (size_t) (found - columns.begin());
    std::vector<double> values;
    for (const auto& row : rows)
        values.push_back (row[index]);
    return values;
}

double gainToDb (double gain) noexcept
{
    // Zero, negative and NaN gains all fail the comparison and give NaN instead of minus infinity.
    // A gain of 0.5 gives about -6.02 dB.
    return gain > 0.0 ? 20.0 * std::log10 (gain) : notANumber;
}

std::vector<float> sine (double sampleRate, double frequency, double peak, int length)
{
    std::vector<float> out ((size_t) length);
    // The phase is computed from i each time instead of being accumulated, so rounding errors do
    // not build up over a long signal. The sine starts at 0 with a rising slope.
    for (int i = 0; i < length; ++i)
        out[(size_t) i] = (float) (peak * std::sin (twoPi * frequency * i / sampleRate));
    return out;
}

//==============================================================================
struct ProcessorRun::Impl
{
    explicit Impl (const Setup& s) : setup (s), processor (s.editionIndex) {}

    // Must stay declared before the processor: members are built in this order and destroyed in
    // reverse, so JUCE is initialised before the processor exists and shut down only after it is
    // gone.
    juce::ScopedJuceInitialiser_GUI framework;
    Setup setup;
    Torvane processor;
};

// The settings go in before prepareToPlay(), and the latency is read after it, so that the value
// belongs to the processor as set and prepared. run() relies on this one reading, so the
// parameters and the block size must not change afterwards.
ProcessorRun::ProcessorRun (const Setup& setup) : impl (std::make_unique<Impl> (setup))
{
    for (const auto& [id, value] : setup.settings.list())
        applyParameterSetting (impl->processor, id, value);

    impl->processor.prepareToPlay (setup.sampleRate, setup.blockSize);
    latency = impl->processor.getLatencySamples();
}

// Defaulted here, where Impl is a complete type, because std::unique_ptr needs that to delete it.
ProcessorRun::~ProcessorRun() = default;

const juce::AudioProcessorParameter* ProcessorRun::parameter (const juce::String& id) const
{
    return findParameter (impl->processor, id);
}

// Feeds the input block by block to both channels, followed by `latency` samples of silence that
// push the delayed end of the signal out. With 1000 input samples, a latency of 100 and blocks of
// 512, the total is 1100 and the blocks are 512, 512 and 76 samples long. The returned vector is
// as long as the input.
std::vector<float> ProcessorRun::run (const std::vector<float>& input, const BlockObserver& afterBlock)
{
    auto& processor = impl->processor;
    const int block = impl->setup.blockSize;
    const int length = (int) input.size();
    const int total = length + latency;

    // Prepares again on every call, so that the levels of a sweep, which share one ProcessorRun,
    // do not carry on from the run before.
    processor.prepareToPlay (impl->setup.sampleRate, block);

    std::vector<float> output ((size_t) length, 0.0f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        // The last block may be shorter. The final argument lets the buffer keep its allocation,
        // and the old contents need not survive because both channels are filled completely below.
        buffer.setSize (2, n, false, false, true);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                samples[i] = start + i < length ? input[(size_t) (start + i)] : 0.0f;
        }

        processor.processBlock (buffer, midi);

        const auto* samples = buffer.getReadPointer (0);
        // Skips the output that comes before the delayed first input sample. With a latency of 600
        // and blocks of 512, the first block copies nothing, and the second starts at i = 88,
        // which lands at output[0].
        for (int i = std::max (0, latency - start); i < n && start + i - latency < length; ++i)
            output[(size_t) (start + i - latency)] = samples[i];

        // The reduction is read straight after processBlock(), before another block can replace
        // it. The observer is called for the blocks of trailing silence too.
        if (afterBlock)
            afterBlock (start, n, processor.chain.limiterReduction.load());
    }

    if (impl->setup.capture)
        impl->setup.capture (input, output);

    return output;
}

//==============================================================================
Table staticCurve (const Setup& setup, const StaticOptions& options)
{
    ProcessorRun processor (setup);
    const int settle = samplesFor (options.settleSeconds, setup.sampleRate);
    const int window = samplesFor (options.windowSeconds, setup.sampleRate);
    const bool dc = options.frequency <= 0.0;

    Table table { { "input_dbfs", "input", "output", "output_dbfs", "gain_db", "output_peak_dbfs" }, {} };

    for (const double levelDb : levelSteps (options.fromDb, options.toDb, options.stepDb))
    {
        const double level = dbToGain (levelDb);
        const auto input = dc ? std::vector<float> ((size_t) (settle + window), (float) level)
                              : sine (setup.sampleRate, options.frequency, level, settle + window);
        const auto output = processor.run (input);
        const float* measured = output.data() + settle;
        // The mean keeps the sign of a DC output, which is why the dB columns below take its
        // absolute value. For a sine, RMS times sqrt 2 gives back the peak: a peak of 0.5 has an
        // RMS of about 0.3536.
        const double out = dc ? meanOf (measured, window) : rmsOf (measured, window) * std::sqrt (2.0);

        table.rows.push_back ({ levelDb, level, out, gainToDb (std::abs (out)), gainToDb (std::abs (out)) - levelDb,
                                gainToDb (peakOf (measured, window)) });
    }
    return table;
}

// Sends one impulse and transforms the output at each wanted frequency directly, so the points can
// be spaced evenly in octaves instead of on FFT bins.
Table frequencyResponse (const Setup& setup, const ResponseOptions& options)
{
    ProcessorRun processor (setup);
    const int length = samplesFor (options.seconds, setup.sampleRate);
    const int onset = 64;   // room for any response ahead of the latency-corrected impulse
    const double level = dbToGain (options.levelDb);

    std::vector<float> input ((size_t) (length + onset), 0.0f);
    input[(size_t) onset] = (float) level;
    const auto output = processor.run (input);

    std::vector<double> frequencies;
    const double nyquist = setup.sampleRate / 2.0;
    // Each frequency is computed from k, so no error accumulates. From 10 Hz at 24 points per
    // octave and a rate of 48000, k runs from 0 to 269. The comparison is strict, so the Nyquist
    // frequency added below appears once, as the last row.
    for (int k = 0; options.fromHz * std::pow (2.0, (double) k / options.perOctave) < nyquist; ++k)
        frequencies.push_back (options.fromHz * std::pow (2.0, (double) k / options.perOctave));
    frequencies.push_back (nyquist);

    Table table { { "frequency_hz", "magnitude_db", "phase_deg" }, {} };
    for (const double f : frequencies)
    {
        // Taking the onset as reference removes the impulse's own delay from the phase, and
        // dividing by its level leaves the processor's gain. The phase is wrapped to within 180
        // degrees either side of 0.
        const auto h = amplitudeAt (output.data(), (int) output.size(), f, setup.sampleRate, onset) / level;
        table.rows.push_back ({ f, gainToDb (std::abs (h)), std::arg (h) * 180.0 / juce::MathConstants<double>::pi });
    }
    return table;
}

Table harmonics (const Setup& setup, const HarmonicsOptions& options)
{
    ProcessorRun processor (setup);
    const double f = options.frequency;
    const double nyquist = setup.sampleRate / 2.0;
    const int settle = samplesFor (options.settleSeconds, setup.sampleRate);
    // A whole number of periods (exactly so when the rate allows), so that
    // no harmonic leaks into another.
    const double periods = std::max (1.0, std::round (f * options.windowSeconds));
    // 1000 Hz over 0.5 s is 500 periods, or 24000 samples at a rate of 48000.
    const int window = (int) std::lround (periods * setup.sampleRate / f);
    // The highest harmonic strictly below the Nyquist frequency. At a rate of 48000, 1000 Hz gives
    // 24 - 1 = 23, leaving out the 24th, which lies exactly on it; 7000 Hz gives 4 - 1 = 3.
    const int highest = (int) std::ceil (nyquist / f) - 1;

    Table table { { "input_dbfs", "fundamental_dbfs", "gain_db", "thd_percent", "thd_db",
                    "h2_dbc", "h3_dbc", "h4_dbc", "h5_dbc", "h6_dbc" }, {} };

    for (const double levelDb : levelSteps (options.fromDb, options.toDb, options.stepDb))
    {
        const auto output = processor.run (sine (setup.sampleRate, f, dbToGain (levelDb), settle + window));
        const float* measured = output.data() + settle;

        // Indexed by harmonic number, with index 0 unused. There is room up to at least 6 because
        // the row always lists h2 to h6; those above `highest` stay NaN and pass through
        // gainToDb() as NaN.
        std::vector<double> amplitude ((size_t) std::max (highest, 6) + 1, notANumber);
        for (int k = 1; k <= highest; ++k)
            amplitude[(size_t) k] = 2.0 * std::abs (amplitudeAt (measured, window, k * f, setup.sampleRate)) / window;

        double harmonicPower = 0.0;
        for (int k = 2; k <= highest; ++k)
            harmonicPower += amplitude[(size_t) k] * amplitude[(size_t) k];

        const double fundamental = amplitude[1];
        // A ratio of amplitudes: harmonics of 0.03 and 0.04 beside a fundamental of 1 give 0.05,
        // which is 5 percent or about -26 dB. With no harmonic in range the sum is 0, so the
        // percentage is 0 and the dB value NaN.
        const double thd = std::sqrt (harmonicPower) / fundamental;
        std::vector<double> row { levelDb, gainToDb (fundamental), gainToDb (fundamental) - levelDb,
                                  100.0 * thd, gainToDb (thd) };
        for (int k = 2; k <= 6; ++k)
            row.push_back (gainToDb (amplitude[(size_t) k] / fundamental));
        table.rows.push_back (row);
    }
    return table;
}

// Computes a single hit and repeats it, so all hits are identical sample for sample. The noise has
// a fixed seed, so the same options and rate give the same signal each time.
std::vector<float> drumBursts (double sampleRate, const TransientOptions& options)
{
    const int interval = samplesFor (options.intervalSeconds, sampleRate);
    std::vector<float> hit ((size_t) interval);
    juce::Random noise (1770);
    double phase = 0.0;

    // A kick-like body falling from 140 Hz to 50 Hz under a short noise click.
    for (int i = 0; i < interval; ++i)
    {
        const double t = i / sampleRate;
        // The frequency changes from sample to sample, so the phase has to be accumulated;
        // computing it as frequency times time would give a different sweep.
        phase += twoPi * (50.0 + 90.0 * std::exp (-t * 30.0)) / sampleRate;
        // The last factor starts at 0 and rises within about a millisecond, so the body fades in
        // quickly and the click stands out at the onset.
        const double body = std::sin (phase) * std::exp (-t * 14.0) * (1.0 - std::exp (-t * 3000.0));
        const double click = (noise.nextDouble() * 2.0 - 1.0) * std::exp (-t * 500.0);
        hit[(size_t) i] = (float) (0.8 * body + 0.35 * click);
    }

    // Scales by the peak of body and click together, so the finished hit peaks at levelDb.
    const double scale = dbToGain (options.levelDb) / peakOf (hit.data(), interval);
    std::vector<float> out;
    for (int h = 0; h < options.hits; ++h)
        for (const float x : hit)
            out.push_back ((float) (x * scale));
    return out;
}

// The earlier hits bring the processor into its repeating state, and only the last one is
// tabulated. `hits` must be at least 1, because the input length is divided by it.
Table transientResponse (const Setup& setup, const TransientOptions& options)
{
    ProcessorRun processor (setup);
    const auto input = drumBursts (setup.sampleRate, options);
    const auto output = processor.run (input);
    const int interval = (int) input.size() / options.hits;
    const int lastHit = interval * (options.hits - 1);
    const int window = samplesFor (options.windowMs / 1000.0, setup.sampleRate);

    Table table { { "time_ms", "input_dbfs", "output_dbfs", "gain_db" }, {} };
    // Only complete windows count, so a remainder at the end of the hit is dropped. With the
    // default options at 48000, the last hit starts at sample 72000 and gives 500 windows of 48
    // samples.
    for (int start = lastHit; start + window <= (int) input.size(); start += window)
    {
        const double in = gainToDb (peakOf (input.data() + start, window));
        const double out = gainToDb (peakOf (output.data() + start, window));
        table.rows.push_back ({ 1000.0 * (start - lastHit) / setup.sampleRate, in, out, out - in });
    }
    return table;
}

Table limiterPassage (const Setup& setup, const LimiterOptions& options)
{
    // One host block per window, so that each window has its own reading of
    // the limiter's gain.
    Setup windowed = setup;
    // Changes the copy only; the caller's setup keeps its block size. 5 ms at a rate of 48000
    // makes blocks of 240 samples.
    windowed.blockSize = samplesFor (options.windowMs / 1000.0, setup.sampleRate);
    const int window = windowed.blockSize;

    const double rate = setup.sampleRate;
    const int lead = samplesFor (options.leadSeconds, rate);
    const int loud = samplesFor (options.loudSeconds, rate);
    const int length = lead + loud + samplesFor (options.tailSeconds, rate);
    const int fade = samplesFor (0.01, rate);

    auto input = options.frequency > 0.0 ? sine (rate, options.frequency, 1.0, length) : normalisedGroove (rate, length);
    for (int i = 0; i < length; ++i)
    {
        // The level moves between quiet and loud over 10 ms, in dB.
        const double into = std::clamp ((double) (i - lead) / fade, 0.0, 1.0);
        const double outOf = std::clamp ((double) (i - lead - loud) / fade, 0.0, 1.0);
        // `into` rises from 0 to 1 after the lead and `outOf` does the same after the loud part,
        // so their difference goes 0, 1, 0. From -12 to 6 dB, the middle of the first fade has a
        // difference of 0.5 and a level of -3 dB.
        const double levelDb = options.quietDb + (options.loudDb - options.quietDb) * (into - outOf);
        input[(size_t) i] = (float) (input[(size_t) i] * dbToGain (levelDb));
    }

    ProcessorRun processor (windowed);
    std::vector<float> reduction;
    // Collects one reading per block, in order, so reduction[w] belongs to the block starting at w
    // * window. Latency can add blocks after the input, so there are at least as many readings as
    // complete windows.
    const auto output = processor.run (input, [&] (int, int, float r) { reduction.push_back (r); });

    Table table { { "time_s", "input_peak_dbfs", "output_peak_dbfs", "limiter_gain_db" }, {} };
    for (int w = 0; (w + 1) * window <= length; ++w)
    {
        const int start = w * window;
        table.rows.push_back ({ start / rate, gainToDb (peakOf (input.data() + start, window)),
                                gainToDb (peakOf (output.data() + start, window)),
                                gainToDb (1.0 - reduction[(size_t) w]) });
    }
    return table;
}

Spectrum analyseTone (const std::vector<float>& signal, double sampleRate, const AliasingOptions& options)
{
    const int size = 1 << options.fftOrder;
    if ((int) signal.size() < size)
        throw CommandLineFailure { "the signal is shorter than the " + juce::String (size) + "-point analysis", 1 };

    // The last `size` samples, under a seven-term Blackman-Harris window
    // (side lobes below -180 dB, so that leakage never reads as a spur).
    static constexpr double terms[] { 0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                      0.01081174209837, -0.00077658482522, 0.00001388721735 };
    const float* x = signal.data() + signal.size() - (size_t) size;
    // JUCE's frequency-only transform works in place and needs twice the FFT size as room; the
    // second half starts as zeros.
    std::vector<float> data ((size_t) (2 * size), 0.0f);
    double windowSum = 0.0, windowPower = 0.0;
    for (int i = 0; i < size; ++i)
    {
        double w = 0.0;
        // The signs are already in the terms, so they are simply added. Dividing by size, not size
        // - 1, makes the window periodic over the FFT length.
        for (int t = 0; t < 7; ++t)
            w += terms[t] * std::cos (twoPi * t * i / size);
        data[(size_t) i] = (float) (x[i] * w);
        // The two sums serve different scales: windowSum turns a single bin into a peak level, and
        // windowPower turns the summed power of a lobe into one.
        windowSum += w;
        windowPower += w * w;
    }

    juce::dsp::FFT fft (options.fftOrder);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    // Bin levels read a sine centred on a bin as its peak level.
    const int bins = size / 2 + 1;
    const double binHz = sampleRate / size;
    std::vector<double> levelDb ((size_t) bins);
    for (int b = 0; b < bins; ++b)
        levelDb[(size_t) b] = gainToDb (2.0 * data[(size_t) b] / windowSum);

    // The tone is the strongest bin near its frequency, its level the power
    // of its whole main lobe (so it does not depend on where between two
    // bins it falls); spurs are everything outside that lobe and away from DC.
    const int lobe = 10;
    // With 13700 Hz, a rate of 48000 and 65536 points, a bin is about 0.732 Hz wide and the
    // expected bin is 18705. The clamp below keeps the starting index valid when the frequency
    // lies outside the spectrum.
    const int expected = (int) std::lround (options.frequency / binHz);
    int toneBin = std::clamp (expected, 0, bins - 1);
    for (int b = std::max (0, expected - lobe); b <= std::min (bins - 1, expected + lobe); ++b)
        if (levelDb[(size_t) b] > levelDb[(size_t) toneBin])
            toneBin = b;

    double lobePower = 0.0;
    for (int b = std::max (0, toneBin - lobe); b <= std::min (bins - 1, toneBin + lobe); ++b)
        lobePower += (double) data[(size_t) b] * data[(size_t) b];

    Spectrum spectrum;
    // By Parseval's theorem, a windowed sine of peak A puts about A * A * size * windowPower / 4
    // into its positive-frequency lobe, so this expression gives back A.
    spectrum.toneDb = gainToDb (2.0 * std::sqrt (lobePower / (size * windowPower)));
    // Starts at minus infinity so that the first finite candidate replaces it. Bins of NaN level
    // fail the comparison and are passed over; with no candidate at all, spurHz stays 0.
    spectrum.spurDbc = -std::numeric_limits<double>::infinity();

    spectrum.table.columns = { "frequency_hz", "level_dbfs", "level_dbc" };
    for (int b = 0; b < bins; ++b)
    {
        const double level = levelDb[(size_t) b];
        spectrum.table.rows.push_back ({ b * binHz, level, level - spectrum.toneDb });

        if (std::abs (b - toneBin) > lobe && b > lobe && level - spectrum.toneDb > spectrum.spurDbc)
        {
            spectrum.spurDbc = level - spectrum.toneDb;
            spectrum.spurHz = b * binHz;
        }
    }
    return spectrum;
}

Spectrum aliasing (const Setup& setup, const AliasingOptions& options)
{
    ProcessorRun processor (setup);
    // analyseTone() reads only the last FFT length of the output, so the samples added here for
    // settling fall outside the analysis. The defaults at 48000 give 9600 + 65536 = 75136 samples.
    const int length = samplesFor (options.settleSeconds, setup.sampleRate) + (1 << options.fftOrder);
    const auto output = processor.run (sine (setup.sampleRate, options.frequency, dbToGain (options.levelDb), length));
    return analyseTone (output, setup.sampleRate, options);
}

// Uses one groove at a fixed peak for the whole sweep and varies only the processor's input gain.
// Settings are applied in ProcessorRun's constructor, so each gain needs a new one.
Table truePeakCurve (const Setup& setup, const TruePeakOptions& options)
{
    const int length = samplesFor (options.seconds, setup.sampleRate);
    auto input = normalisedGroove (setup.sampleRate, length);
    for (auto& x : input)
        x = (float) (x * dbToGain (options.peakDb));

    Table table { { "input_gain_db", "output_true_peak_dbtp", "output_peak_dbfs", "output_lufs" }, {} };

    for (const double gainDb : levelSteps (options.fromDb, options.toDb, options.stepDb))
    {
        // The input gain is the processor's own, set as a host sets it.
        Setup withGain = setup;
        // Added to a fresh copy of the setup in each pass, so gains from earlier passes do not
        // pile up in the list. Three decimals turn -12 into "in=-12.000".
        withGain.settings.add ("in=" + juce::String (gainDb, 3));
        const auto output = ProcessorRun (withGain).run (input);

        juce::AudioBuffer<float> buffer (1, (int) output.size());
        buffer.copyFrom (0, 0, output.data(), (int) output.size());
        // A new meter for each gain keeps the peaks and the loudness of one row out of the next.
        SignalMeter meter (1, setup.sampleRate);
        meter.add (buffer, 0, buffer.getNumSamples());

        const double lufs = meter.integratedLoudness();
        // A loudness that is not finite is stored as NaN, the table's mark for a missing value.
        table.rows.push_back ({ gainDb, gainToDb (meter.truePeak()), gainToDb (meter.samplePeak()),
                                std::isfinite (lufs) ? lufs : notANumber });
    }
    return table;
}
