#include "MirethStage.h"

#include <gtest/gtest.h>

namespace
{
    struct WorkedValue
    {
        float t, y, lp, expected;
    };

    // One sample with the updated low-pass state lp given: a coefficient of 1
    // makes the one-pole land on y, a coefficient of 0 keeps it where it was.
    float runWithLowPass (float t, float y, float lp)
    {
        float state = lp;
        const float coefficient = lp == y ? 1.0f : 0.0f;
        return MirethStage::process (MirethStage::frame (t), y, state, coefficient);
    }
}

TEST (MirethStage, MatchesWorkedValues)
{
    const WorkedValue cases[] = {
        { 1.0f,  0.5f,  0.5f,  0.676981f },
        { 1.0f, -0.5f, -0.5f, -0.676981f },
        { 1.0f,  1.0f,  1.0f,  0.938345f },
        { 0.5f,  0.2f,  0.2f,  0.275541f },
        { 0.3f,  0.1f,  0.1f,  0.118051f },
        { 0.3f,  0.1f,  0.0f,  0.120023f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (runWithLowPass (c.t, c.y, c.lp), c.expected, 1.5e-6f)
            << "t=" << c.t << " y=" << c.y << " lp=" << c.lp;
}

TEST (MirethStage, FrameValuesFollowTheKnobTravel)
{
    const auto full = MirethStage::frame (1.0f);
    EXPECT_FLOAT_EQ (full.L, 1.0f);
    EXPECT_FLOAT_EQ (full.N, 1.0f);
    EXPECT_FLOAT_EQ (full.c, 1.0f);
    EXPECT_NEAR (full.H, 0.6f, 1e-7f);
    EXPECT_NEAR (full.trim, 0.651628f, 1e-6f);
    EXPECT_NEAR (full.drive, 1.042176f, 1e-6f);

    const auto half = MirethStage::frame (0.5f);
    EXPECT_NEAR (half.trim, 0.931108f, 1e-6f);
    EXPECT_NEAR (half.drive, 0.594875f, 1e-6f);

    const auto low = MirethStage::frame (0.3f);
    EXPECT_EQ (low.N, 0.0f);
    EXPECT_EQ (low.trim, 1.0f);
    EXPECT_NEAR (low.L, 0.164317f, 1e-6f);
    EXPECT_NEAR (low.drive, 0.218541f, 1e-6f);

    // Up to 0.4 there is no trim at all.
    EXPECT_EQ (MirethStage::frame (0.4f).trim, 1.0f);
}

TEST (MirethStage, LowPassFollowsTheStageInputNotTheLiftedSample)
{
    float state = 0.0f;
    const float coefficient = 0.25f;
    MirethStage::process (MirethStage::frame (1.0f), 0.5f, state, coefficient);
    EXPECT_FLOAT_EQ (state, 0.125f);
}

TEST (MirethStage, FullScaleAndBeyondPassTheLiftUnchanged)
{
    // w = 0 at |y| >= 1, so v = y; the emphasis term vanishes with lp = y.
    const auto f = MirethStage::frame (1.0f);
    for (float y : { 1.0f, 1.5f, -3.0f })
    {
        float state = y;
        const float out = MirethStage::process (f, y, state, 1.0f);
        EXPECT_FLOAT_EQ (out, y * ((f.loudness * 1.0f + 1.0f) * f.trim)) << y;
    }
}
