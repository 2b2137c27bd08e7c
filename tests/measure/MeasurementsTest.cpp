// The measuring tool against facts known without it.

#include "Measurements.h"
#include "OutputFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Builds the input the measurements below share: an edition looked up by name, a sample rate
    // and "name=value" strings, added in the order given. A parameter that isn't named stays as
    // Setup leaves it, so a test that passes no settings leans on the defaults.
    Setup setupFor (const char* edition, double rate, std::initializer_list<const char*> settings = {})
    {
        Setup setup;
        setup.editionIndex = editionIndexFor (edition);
        setup.sampleRate = rate;
        for (const auto* setting : settings)
            setup.settings.add (setting);
        return setup;
    }

    // Dereferences the iterator straight away, so the vector must not be empty: for an empty
    // column max_element returns end().
    double maxOf (const std::vector<double>& values)
    {
        return *std::max_element (values.begin(), values.end());
    }
}

//==============================================================================
// With every amount at 0 no stage runs: each edition's response is the 4x
// oversampler's round trip alone, flat to 0.4 of the rate, and the same for
// all of them.
struct AmountZero : testing::TestWithParam<double> {};

TEST_P (AmountZero, EveryEditionHasTheOversamplersFlatResponse)
{
    const double rate = GetParam();
    // Mireth at ignite 0 serves as the yardstick: it is first held against 0 dB itself, then the
    // editions below are held against it.
    const auto reference = frequencyResponse (setupFor ("Mireth", rate, { "ignite=0" }), {});
    const auto frequency = reference.column ("frequency_hz");
    const auto magnitude = reference.column ("magnitude_db");

    // The loop stops at the first point beyond 0.4 of the rate, which needs the frequencies in
    // ascending order. At 44100 Hz the checked range ends at 17640 Hz, at 96000 Hz at 38400 Hz.
    for (size_t i = 0; i < frequency.size() && frequency[i] <= 0.4 * rate; ++i)
        EXPECT_NEAR (magnitude[i], 0.0, 0.1) << frequency[i] << " Hz";

    // Each edition is paired with its own amount parameter. Master is given ignite alone, so its
    // match also depends on what its unnamed amounts default to.
    const std::pair<const char*, const char*> editions[] {
        { "Gorm", "weight=0" }, { "Vessa", "heat=0" }, { "Lumo", "air=0" }, { "Krisp", "punch=0" }, { "Master", "ignite=0" }
    };
    for (const auto& [edition, setting] : editions)
    {
        const auto response = frequencyResponse (setupFor (edition, rate, { setting }), {});
        const auto m = response.column ("magnitude_db");
        const auto p = response.column ("phase_deg");
        const auto referencePhase = reference.column ("phase_deg");
        for (size_t i = 0; i < m.size(); ++i)
        {
            // Rows are compared by index, which works because both tables come from the same rate
            // and the same default options. The limit is a thousand times tighter than the 0.1 dB
            // above, as this asks for sameness, not flatness. A failed ASSERT ends the test for
            // this rate, so later editions aren't reached.
            ASSERT_NEAR (m[i], magnitude[i], 1e-4) << edition << " at " << frequency[i] << " Hz";
            ASSERT_NEAR (p[i], referencePhase[i], 1e-3) << edition << " at " << frequency[i] << " Hz";
        }
    }
}

// GoogleTest accepts just letters, digits and underscores in these names. The cast to int gives
// "44100Hz", where to_string of the double would put a decimal point in it.
INSTANTIATE_TEST_SUITE_P (Rates, AmountZero, testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

TEST (FrequencyResponse, FollowsTheSettingsGiven)
{
    // Lumo's air lifts the highs well above the oversampler's flat response.
    const auto response = frequencyResponse (setupFor ("Lumo", 48000.0, { "air=1" }), {});
    const auto frequency = response.column ("frequency_hz");
    const auto magnitude = response.column ("magnitude_db");
    // Binary search for the first point at or above 10 kHz, so the column must be ascending and
    // must reach that far, or the index would lie one past the end.
    const auto at10k = std::lower_bound (frequency.begin(), frequency.end(), 10000.0) - frequency.begin();
    EXPECT_GT (magnitude[(size_t) at10k], 3.0);
}

//==============================================================================
TEST (StaticCurve, MirethPassesThroughItsWorkedSteadyState)
{
    // A steady 0.5 at ignite 1 settles at 0.676981 (the one-pole has caught up
    // with the input, so the emphasis term vanishes).
    StaticOptions options;
    // Equal ends ask for a single level, hence the one row asserted below. 20 * log10 (0.5) is
    // about -6.02 dB, which has to come back as an input of 0.5.
    options.fromDb = options.toDb = 20.0 * std::log10 (0.5);
    const auto curve = staticCurve (setupFor ("Mireth", 48000.0, { "ignite=1" }), options);

    ASSERT_EQ (curve.rows.size(), 1u);
    EXPECT_NEAR (curve.column ("input")[0], 0.5, 1e-9);
    EXPECT_NEAR (curve.column ("output")[0], 0.676981, 2e-5);
}

TEST (StaticCurve, CoversTheRequestedLevelsAndIsUnityAtAmountZero)
{
    // No setting is passed, so the unity gain checked below also pins Gorm's default amount. From
    // -60 to 12 dB is a span of 72 dB, and 73 evenly spaced rows with both ends included are 1 dB
    // apart.
    const auto curve = staticCurve (setupFor ("Gorm", 44100.0), {});
    const auto input = curve.column ("input_dbfs");
    ASSERT_EQ (input.size(), 73u);
    EXPECT_DOUBLE_EQ (input.front(), -60.0);
    EXPECT_DOUBLE_EQ (input.back(), 12.0);
    for (const double gain : curve.column ("gain_db"))
        EXPECT_NEAR (gain, 0.0, 0.01);
}

//==============================================================================
TEST (Harmonics, AnAntisymmetricStageMakesNoEvenHarmonics)
{
    // Vessa is memoryless and odd: the third harmonic grows with level, the
    // second stays at the noise floor.
    HarmonicsOptions options;
    // From -6 to 0 dB in steps of 6 gives two rows, the quieter first, so h3[1] is the louder one.
    options.fromDb = -6.0;
    options.toDb = 0.0;
    options.stepDb = 6.0;
    const auto table = harmonics (setupFor ("Vessa", 48000.0, { "heat=1" }), options);
    const auto h2 = table.column ("h2_dbc");
    const auto h3 = table.column ("h3_dbc");

    ASSERT_EQ (h3.size(), 2u);
    EXPECT_GT (h3[0], -40.0);
    EXPECT_GT (h3[1], h3[0]);
    for (const double even : h2)
        EXPECT_LT (even, -100.0);
}

//==============================================================================
TEST (Limiter, ASineTwelveDecibelsOverFullScaleNeverPassesTheCeiling)
{
    LimiterOptions options;
    options.frequency = 1000.0;
    // With both levels at 12 dB the passage has no quiet part: the sine peaks at about 3.98 times
    // full scale throughout.
    options.quietDb = options.loudDb = 12.0;
    std::vector<float> output;
    auto setup = setupFor ("Master", 48000.0, { "limiter_enabled=on" });
    // The samples are copied into a local captured by reference, so output has to outlive the
    // limiterPassage call that runs this.
    setup.capture = [&] (const std::vector<float>&, const std::vector<float>& out) { output = out; };

    const auto table = limiterPassage (setup, options);

    // Without this, a capture that was never called would look like a perfectly limited peak of 0.
    ASSERT_FALSE (output.empty());
    float peak = 0.0f;
    for (const float x : output)
        peak = std::max (peak, std::abs (x));
    EXPECT_LE (peak, 1.0f);
    // A lower bound as well, since silence would also stay under the ceiling.
    EXPECT_GT (peak, 0.5f);
    EXPECT_LE (maxOf (table.column ("output_peak_dbfs")), 0.0);
    const auto gain = table.column ("limiter_gain_db");
    // Holding a 12 dB overshoot takes about -12 dB of gain. Asking for less than -10 dB shows that
    // the gain reduction does the work, and not a clip alone.
    EXPECT_LT (*std::min_element (gain.begin(), gain.end()), -10.0);
}

TEST (Limiter, OffLetsTheSamePassageThroughUnlimited)
{
    LimiterOptions options;
    options.frequency = 1000.0;
    options.quietDb = options.loudDb = 12.0;
    const auto table = limiterPassage (setupFor ("Master", 48000.0, { "limiter_enabled=off" }), options);
    // The counterpart of the test above: the same 12 dB sine must come out above 11 dBFS, with a
    // reported gain of exactly 0.
    EXPECT_GT (maxOf (table.column ("output_peak_dbfs")), 11.0);
    for (const double gain : table.column ("limiter_gain_db"))
        EXPECT_EQ (gain, 0.0);
}

// The demo groove through the full edition with the limiter at its
// defaults: its clip holds every sample at full scale, but not the peaks
// between them, which grow with the input gain; the loudness grows too.
TEST (TruePeak, TheLimitersClipLetsInterSamplePeaksGrowWithInputGain)
{
    TruePeakOptions options;
    options.fromDb = 0.0;
    options.toDb = 12.0;
    options.stepDb = 6.0;
    options.seconds = 4.0;
    const auto table = truePeakCurve (setupFor ("Master", 48000.0, { "limiter_enabled=on", "weight=0.4", "ignite=0.5",
                                                                      "heat=0.3", "air=0.4", "punch=0.4" }), options);

    ASSERT_EQ (table.rows.size(), 3u);
    EXPECT_EQ (table.column ("input_gain_db"), (std::vector<double> { 0.0, 6.0, 12.0 }));
    const auto truePeak = table.column ("output_true_peak_dbtp");
    const auto loudness = table.column ("output_lufs");
    for (size_t i = 0; i < 3; ++i)
    {
        // Read together with the next check: sample peaks at or below 0 dBFS and a true peak above
        // 0.5 dBTP can both hold just when the excess lies between samples.
        EXPECT_LE (table.column ("output_peak_dbfs")[i], 0.0);
        EXPECT_GT (truePeak[i], 0.5) << "at +" << 6 * i << " dB";
        if (i > 0)
        {
            EXPECT_GT (truePeak[i], truePeak[i - 1]);
            EXPECT_GT (loudness[i], loudness[i - 1] + 1.0);
        }
    }

    // Off, at 0 dB, the groove peaking at -1 dBFS stays under full scale.
    options.toDb = 0.0;
    // Both ends are now 0 dB, so the table has one row. The empty settings leave the limiter and
    // the amounts at their defaults.
    const auto open = truePeakCurve (setupFor ("Master", 48000.0, {}), options);
    EXPECT_LT (open.column ("output_true_peak_dbtp")[0], 0.0);
}

//==============================================================================
TEST (Aliasing, APureToneShowsNoSpurAboveTheWindowsFloor)
{
    // Analysed directly, a float sine has nothing but window leakage and
    // rounding beside it; its level reads as its peak level.
    AliasingOptions options;
    // The tone is exactly one FFT long, 2 to the power of fftOrder samples. Its amplitude is
    // derived from levelDb, so the -3.0 expected below follows that option's default.
    const auto tone = sine (48000.0, options.frequency, std::pow (10.0, options.levelDb / 20.0), 1 << options.fftOrder);
    const auto spectrum = analyseTone (tone, 48000.0, options);
    EXPECT_NEAR (spectrum.toneDb, -3.0, 0.01);
    EXPECT_LT (spectrum.spurDbc, -100.0);
}

TEST (Aliasing, ASaturatingSectionFoldsItsHarmonicsBackAsSpurs)
{
    // The undriven run of the same edition sets the baseline, so the 10 dB margin measures what
    // the drive adds.
    const auto clean = aliasing (setupFor ("Vessa", 48000.0, { "heat=0" }), {});
    const auto driven = aliasing (setupFor ("Vessa", 48000.0, { "heat=1" }), {});
    EXPECT_GT (driven.spurDbc, clean.spurDbc + 10.0);
    EXPECT_LT (driven.spurDbc, 0.0);
}

//==============================================================================
TEST (AudioFiles, FloatWavKeepsEverySampleBeyondFullScale)
{
    juce::AudioBuffer<float> audio (2, 5);
    // Values that a fixed-point format would clip or round away: two well past full scale, one
    // tiny, and two right beside 1.
    const float values[] { 1.5f, -3.25f, 1.0e-9f, 0.999999f, -1.0000001f };
    for (int i = 0; i < 5; ++i)
    {
        audio.setSample (0, i, values[i]);
        // The second channel is a scaled, inverted copy, so swapped or duplicated channels can't
        // pass: -3.25 becomes 22.75.
        audio.setSample (1, i, -values[i] * 7.0f);
    }

    juce::TemporaryFile file (".wav");
    writeFloatWav (file.getFile(), audio, 96000.0);

    // Starts at 0 so that the 96000 below can only have come from the file.
    double rate = 0.0;
    const auto back = readAudio (file.getFile(), rate);
    EXPECT_EQ (rate, 96000.0);
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (back.getSample (ch, i), audio.getSample (ch, i)) << ch << ", " << i;
}
