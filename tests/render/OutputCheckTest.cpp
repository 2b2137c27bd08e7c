/*
 * Feeds small stereo blocks to an OutputCheck and looks at its two results: an exception for a
 * sample that is not finite, and a running count of samples beyond full scale.
 */
#include "OutputCheck.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // The left list sets the frame count, so the right list must hold just as many values.
    juce::AudioBuffer<float> stereoBlock (std::initializer_list<float> left, std::initializer_list<float> right)
    {
        juce::AudioBuffer<float> block (2, (int) left.size());
        int i = 0;
        for (auto x : left)
            block.setSample (0, i++, x);
        i = 0;
        for (auto x : right)
            block.setSample (1, i++, x);
        return block;
    }
}

TEST (OutputCheck, ANonFiniteSampleIsAnErrorNamingWhereItIs)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (const float x : bad)
    {
        OutputCheck check (false);
        // This finite block must pass; a throw here is outside the try and fails the test.
        check.check (stereoBlock ({ 0.1f, 0.2f, 0.3f }, { 0.1f, 0.2f, 0.3f }), 3, 0);

        try
        {
            // The bad sample is at index 1 of a block starting at frame 1000, hence frame 1001;
            // channels count from 1.
            check.check (stereoBlock ({ 0.0f, 0.0f, 0.0f }, { 0.0f, x, 0.0f }), 3, 1000);
            FAIL() << x << " passed";
        }
        catch (const std::runtime_error& e)
        {
            const std::string message = e.what();
            EXPECT_NE (message.find ("channel 2 at frame 1001"), std::string::npos) << message;
        }
    }
}

TEST (OutputCheck, CountsSamplesBeyondFullScaleForIntegerFormatsOnly)
{
    const auto block = stereoBlock ({ 1.0f, 1.0001f, -1.5f, 0.5f }, { -1.0f, 2.0f, 0.0f, 1.0f });

    OutputCheck integer (true);
    integer.check (block, 4, 0);
    integer.check (block, 2, 4);   // only the first two frames count
    // Exactly 1.0 and -1.0 don't count: 1.0001, -1.5 and 2.0 give 3, then 1.0001 and 2.0 again
    // give 2.
    EXPECT_EQ (integer.clippedSamples(), 5);
    const auto warning = integer.clippingWarning (16);
    EXPECT_TRUE (warning.contains ("5 samples")) << warning;
    EXPECT_TRUE (warning.contains ("16-bit")) << warning;

    OutputCheck floating (false);
    floating.check (block, 4, 0);
    EXPECT_EQ (floating.clippedSamples(), 0);
    EXPECT_TRUE (floating.clippingWarning (32).isEmpty());
}
