/*
 * Steps a linear ramp through short runs and checks the values it returns. reset sets the length
 * in steps, setTargetValue starts a ramp from the current value, and getNextValue advances one
 * step before returning. Nearly equal targets and zero length are the special cases.
 */
#include "LinearRamp.h"

#include <gtest/gtest.h>

#include <limits>

TEST (LinearRamp, ReachesTheTargetExactlyAfterTheRampLength)
{
    LinearRamp ramp;
    ramp.reset (4);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);

    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.25f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.5f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.75f);
    // Compared exactly: the last step must land on the target without rounding residue, and later
    // calls hold it.
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
    EXPECT_EQ (ramp.getNextValue(), 1.0f);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (LinearRamp, ATargetChangeMidwayRestartsAFullLengthRampFromTheCurrentValue)
{
    LinearRamp ramp;
    ramp.reset (4);
    ramp.setTargetValue (1.0f);
    ramp.getNextValue();
    ramp.getNextValue();            // at 0.5
    ramp.setTargetValue (0.0f);     // four steps of -0.125

    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.375f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.25f);
    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.125f);
    EXPECT_EQ (ramp.getNextValue(), 0.0f);
}

TEST (LinearRamp, ANearlyEqualTargetLeavesARunningRampAlone)
{
    LinearRamp ramp;
    ramp.reset (4);
    ramp.setTargetValue (1.0f);
    ramp.getNextValue();
    // A restart here would spread the remaining 0.75 over four new steps, giving 0.4375 next
    // instead of 0.5.
    ramp.setTargetValue (std::nextafter (1.0f, 2.0f));   // within float epsilon

    EXPECT_FLOAT_EQ (ramp.getNextValue(), 0.5f);
    EXPECT_EQ (ramp.getTargetValue(), 1.0f);
}

TEST (LinearRamp, NearEqualityRules)
{
    struct Case { float a, b; bool equal; };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The tolerance scales with the values: at 100 one float step passes, 0.001 does not. Equal
    // infinities cannot be matched by difference, since inf - inf is NaN.
    const Case cases[] = {
        { 0.0f, std::numeric_limits<float>::denorm_min(), true },
        { 0.0f, std::numeric_limits<float>::min(), true },
        { 0.0f, 1e-30f, false },
        { 100.0f, std::nextafter (100.0f, 200.0f), true },
        { 100.0f, 100.001f, false },
        { inf, inf, true },
        { inf, 1e38f, false },
        { nan, nan, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LinearRamp::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST (LinearRamp, ZeroLengthJumpsAtOnce)
{
    LinearRamp ramp;
    // With no steps to take, the target is current before any getNextValue.
    ramp.reset (0);
    ramp.setTargetValue (0.7f);
    EXPECT_EQ (ramp.getCurrentValue(), 0.7f);
    EXPECT_EQ (ramp.getNextValue(), 0.7f);
}
