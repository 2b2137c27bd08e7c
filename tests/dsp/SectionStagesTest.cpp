/*
 * Puts single samples through four of the section stages and compares the results with numbers
 * worked out beforehand. Each test turns an amount into a frame of weights and applies it to
 * samples given by hand, so ramps and the oversampler stay out of the picture. Only the last test
 * also looks at state kept from one sample to the next.
 */
#include "GormStage.h"
#include "KrispStage.h"
#include "LumoStage.h"
#include "MirethStage.h"
#include "VessaStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Worked single-sample values of the section stages, 32-bit float.

TEST (GormStage, MatchesWorkedValues)
{
    struct Case { float m, y, s, b, expected; };
    // The second row is 0.2 + 0.5 x (0.425 x tanh (0.3) - 0.55 x 0.05) = 0.248154, with the two
    // weights checked below.
    const Case cases[] = {
        { 1.0f, 0.5f, 0.5f, 0.0f, 0.934471f },
        { 0.5f, 0.2f, 0.1f, 0.05f, 0.248154f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (GormStage::mix (GormStage::frame (c.m), c.y, c.s, c.b), c.expected, 1.5e-6f) << "m=" << c.m;

    const auto half = GormStage::frame (0.5f);
    EXPECT_FLOAT_EQ (half.lowWeight, 0.425f);
    EXPECT_FLOAT_EQ (half.bandWeight, 0.55f);
}

TEST (VessaStage, MatchesWorkedValuesAndIsAntisymmetric)
{
    struct Case { float v, y, expected; };
    const Case cases[] = {
        { 1.0f, 0.5f, 0.606222f },
        { 0.5f, 0.5f, 0.579626f },
        { 1.0f, 0.01f, 0.015398f },
        { 1.0f, 2.0f, 0.831415f },
    };
    for (const auto& c : cases)
    {
        const auto f = VessaStage::frame (c.v);
        EXPECT_NEAR (VessaStage::process (f, c.y), c.expected, 1.5e-6f) << "v=" << c.v << " y=" << c.y;
        // Exact equality, with no tolerance: flipping the sign of the input may change nothing but
        // the sign of the result.
        EXPECT_EQ (VessaStage::process (f, -c.y), -VessaStage::process (f, c.y));
    }

    const auto full = VessaStage::frame (1.0f);
    EXPECT_FLOAT_EQ (full.drive, 1.85f);
    EXPECT_FLOAT_EQ (full.makeUp, 1.54f);
    EXPECT_EQ (full.rest, 0.0f);
    // For large inputs tanh reaches 1 and rest is 0, so the output levels off at makeUp / drive =
    // 1.54 / 1.85 = 0.832432.
    EXPECT_LE (std::abs (VessaStage::process (full, 1000.0f)), 0.832433f);
}

TEST (LumoStage, MatchesWorkedValues)
{
    struct Case { float a, y, h, p, highWeight, directWeight, presenceWeight, expected; };
    const Case cases[] = {
        { 1.0f, 0.5f, 0.1f, 0.05f, 0.954f, 0.92f, 0.213f, 0.603344f },
        { 0.1f, 0.5f, 0.1f, 0.05f, 0.0993f, 0.936f, 0.043f, 0.483962f },
    };
    for (const auto& c : cases)
    {
        const auto f = LumoStage::frame (c.a);
        EXPECT_NEAR (f.highWeight, c.highWeight, 1e-6f);
        EXPECT_NEAR (f.directWeight, c.directWeight, 1e-6f);
        EXPECT_NEAR (f.presenceWeight, c.presenceWeight, 1e-6f);
        EXPECT_NEAR (LumoStage::mix (f, c.y, c.h, c.p), c.expected, 1.5e-6f) << "a=" << c.a;
    }

    // The direct weight bottoms out at 0.92 from a = 0.125 on.
    EXPECT_FLOAT_EQ (LumoStage::frame (0.125f).directWeight, 0.92f);
    EXPECT_FLOAT_EQ (LumoStage::frame (0.6f).directWeight, 0.92f);
}

TEST (KrispStage, MatchesWorkedValues)
{
    struct Case { float p, y, d, f, s, U, expected; };
    const Case cases[] = {
        { 1.0f, 0.5f, 0.5f, 0.3f, 0.1f, 0.1f, 1.163956f },
        { 0.5f, 0.2f, 0.2f, 0.05f, 0.05f, 0.05f, 0.2016f },
        { 0.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.2f, 0.568935f },
        { 0.5f, 0.3f, 0.35f, 0.2f, 0.1f, 0.02f, 0.484504f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (KrispStage::shape (KrispStage::frame (c.p), c.y, c.d, c.f, c.s, c.U), c.expected, 2e-6f)
            << "p=" << c.p << " y=" << c.y;
}

TEST (KrispStage, ASteadyQuietSignalGetsTheSmallBoostOnly)
{
    for (float p : { 0.1f, 0.5f, 1.0f })
        for (float q : { 0.01f, 0.1f, 0.29f })
        {
            // All five sample arguments hold the same value, as after a long steady input. The
            // ratio is then the gain alone: p = 0.5 gives 1.008 at each of the three levels.
            const float out = KrispStage::shape (KrispStage::frame (p), q, q, q, q, q);
            EXPECT_NEAR (out / q, 1.0f + 0.016f * p, 2e-6f) << "p=" << p << " q=" << q;
        }
}

TEST (KrispStage, UpdatesItsFollowersFromTheRunningAndTheInputSample)
{
    ChannelState state;
    state.punchLevel = 0.1f;
    const KrispStage::Coefficients k { 0.5f, 0.25f, 0.125f };
    KrispStage::process (KrispStage::frame (0.5f), -0.4f, 0.8f, state, k);
    // The first two followers start at 0 and take the magnitude of the running sample: 0.5 x 0.4 =
    // 0.2 and 0.25 x 0.4 = 0.1. The third takes the input sample instead and goes from 0.1 to 0.1
    // + 0.125 x 0.7 = 0.1875.
    EXPECT_FLOAT_EQ (state.punchFast, 0.2f);
    EXPECT_FLOAT_EQ (state.punchSlow, 0.1f);
    EXPECT_FLOAT_EQ (state.punchLevel, 0.1f + (0.8f - 0.1f) * 0.125f);
}
