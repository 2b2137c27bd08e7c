#pragma once

#include "ParameterSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Measurements of an edition's real processor, run without a host: each one
// builds the stimulus, runs it through a freshly prepared processor and
// reduces the result to a table of numbers.

// Rows of numbers under named columns; NaN marks a value that does not exist
// (a harmonic above the Nyquist frequency, a level of silence).
struct Table
{
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows;

    // The values of one column; throws std::out_of_range for an unknown name.
    std::vector<double> column (const std::string& name) const;
};

// Which processor to measure, and how it is set.
struct Setup
{
    int editionIndex = 4;
    double sampleRate = 48000.0;
    int blockSize = 512;
    ParameterSettings settings;

    // Called after every run with its input and its aligned output.
    std::function<void (const std::vector<float>& input, const std::vector<float>& output)> capture;
};

inline constexpr double minimumRate = 8000.0;
inline constexpr double maximumRate = 384000.0;

// Runs mono signals through both channels of an edition's processor. Every
// run starts from a fresh preparation, and its output is taken from channel 0
// with the reported latency removed, so output sample i belongs to input
// sample i.
class ProcessorRun
{
public:
    // Throws CommandLineFailure for a setting the edition does not accept.
    explicit ProcessorRun (const Setup& setup);
    ~ProcessorRun();

    int getLatency() const noexcept     { return latency; }

    // The processor's parameter with this ID, as set; null when the edition
    // has none.
    const juce::AudioProcessorParameter* parameter (const juce::String& id) const;

    // afterBlock, when given, is called after each host block with the
    // block's first input sample index (before latency removal), its length,
    // and the limiter's gain reduction published for it (0 to 1).
    using BlockObserver = std::function<void (int start, int length, float limiterReduction)>;
    std::vector<float> run (const std::vector<float>& input, const BlockObserver& afterBlock = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    int latency = 0;
};

//==============================================================================
// Static curve: steady input levels (DC, or a sine given by its peak level)
// from `fromDb` to `toDb` dBFS; the output level is the settled DC value, or
// the sine's RMS times sqrt 2 (its peak level if it were still a sine); the
// output's sample peak is given too.
struct StaticOptions
{
    double fromDb = -60.0, toDb = 12.0, stepDb = 1.0;
    double frequency = 0.0;                 // 0 means DC
    double settleSeconds = 0.5, windowSeconds = 0.1;
};
Table staticCurve (const Setup&, const StaticOptions&);

// Small-signal frequency response from an impulse of `levelDb` dBFS:
// magnitude in dB and phase in degrees (latency removed) at `perOctave`
// points per octave from `fromHz` up to the Nyquist frequency.
struct ResponseOptions
{
    double levelDb = -60.0, fromHz = 10.0, seconds = 1.0;
    int perOctave = 24;
};
Table frequencyResponse (const Setup&, const ResponseOptions&);

// A sine of `frequency` at input peak levels from `fromDb` to `toDb`: the
// fundamental's level, THD (every harmonic below the Nyquist frequency) and
// harmonics 2 to 6 relative to the fundamental.
struct HarmonicsOptions
{
    double frequency = 1000.0;
    double fromDb = -60.0, toDb = 12.0, stepDb = 1.0;
    double settleSeconds = 0.3, windowSeconds = 0.5;
};
Table harmonics (const Setup&, const HarmonicsOptions&);

// A drum-like burst (a falling sine with a noise click) repeated `hits`
// times every `intervalSeconds`; the peak envelopes of input and output in
// windows of `windowMs`, over the last hit, with time from its onset.
struct TransientOptions
{
    double levelDb = -6.0, intervalSeconds = 0.5, windowMs = 1.0;
    int hits = 4;
};
Table transientResponse (const Setup&, const TransientOptions&);
std::vector<float> drumBursts (double sampleRate, const TransientOptions&);

// A passage that is quiet, then loud, then quiet again (the demo groove, or
// a sine when `frequency` is above 0), with per-window input and output
// peaks and the limiter's gain (0 dB when it does not act).
struct LimiterOptions
{
    double quietDb = -12.0, loudDb = 6.0;    // peak levels of the passage
    double leadSeconds = 1.0, loudSeconds = 3.0, tailSeconds = 2.0;
    double frequency = 0.0;                  // 0: the demo groove
    double windowMs = 5.0;
};
Table limiterPassage (const Setup&, const LimiterOptions&);

// The demo groove's left channel, peaking at `peakDb` dBFS, through the
// processor at input gains ("in") from `fromDb` to `toDb`: the output's
// true peak (the EBU R128 meter's, libebur128), its sample peak and its
// integrated loudness, over the whole groove.
struct TruePeakOptions
{
    double fromDb = -12.0, toDb = 18.0, stepDb = 1.0;
    double peakDb = -1.0, seconds = 12.0;
};
Table truePeakCurve (const Setup&, const TruePeakOptions&);

// The output spectrum of a steady tone: Blackman-Harris windowed, levels in
// dBFS (a sine of peak 1 on a bin reads 0) and in dB relative to the tone,
// with the strongest spur anywhere outside the tone's own lobe.
struct AliasingOptions
{
    double frequency = 13700.0, levelDb = -3.0, settleSeconds = 0.2;
    int fftOrder = 16;
};
struct Spectrum
{
    Table table;
    double toneDb = 0.0;                     // dBFS
    double spurHz = 0.0, spurDbc = 0.0;      // dB relative to the tone
};
Spectrum aliasing (const Setup&, const AliasingOptions&);
Spectrum analyseTone (const std::vector<float>& signal, double sampleRate, const AliasingOptions&);

//==============================================================================
// Helpers shared by the measurements and their tests.
std::vector<float> sine (double sampleRate, double frequency, double peak, int length);
double gainToDb (double gain) noexcept;     // NaN for 0
