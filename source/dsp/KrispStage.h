#pragma once

#include "ChannelState.h"
#include "DspMath.h"

// "punch": a transient shaper. A fast and a slow envelope of the running
// sample give the transient measure; the channel's input level before the
// sections opens further terms; large boosts are softened by a knee.
namespace KrispStage
{
    struct Frame
    {
        float p, E, cubeHigh, cubeLow, S, Z, j, knee;
        float quiet;      // S x quietWeight
        float sustain;    // sustainWeight x S x openness
        float dip;        // S x 0.78, the first factor of the dip in D
    };

    inline Frame frame (float p) noexcept
    {
        Frame f;
        f.p = p;
        f.E = dsp::clamp01 ((p - 0.4f) / 0.35f);
        f.cubeHigh = p * 5.0f * p * p;
        f.cubeLow = p * 2.2f * p * p;
        f.S = dsp::clamp01 ((p - 0.25f) / 0.35f);
        f.Z = 1.0f - dsp::clamp01 ((p - 0.22f) / 0.53f) * 0.42f;
        f.j = (1.0f - f.Z) * 0.45f;
        const float quietWeight = p * 0.65f;
        f.knee = (f.E * 0.75f * f.E * f.E + 0.25f) * f.E * 0.82f;
        const float openness = 1.0f - f.E;
        const float sustainWeight = p * 0.7f;
        f.quiet = f.S * quietWeight;
        f.sustain = sustainWeight * f.S * openness;
        f.dip = f.S * 0.78f;
        return f;
    }

    struct Coefficients
    {
        float fast, slow, level;
    };

    // The three ramps of the level average U before its update: each is
    // clamp01 (x / width) of a distance x of U from an edge.
    struct LevelRamp
    {
        float edge, width;
        bool falling;   // x = edge - U, else x = U - edge

        float distance (float U) const noexcept    { return falling ? edge - U : U - edge; }
        float operator() (float U) const noexcept  { return dsp::clamp01 (distance (U) / width); }
    };

    inline constexpr LevelRamp rampW { 0.068f, 0.019f, true };
    inline constexpr LevelRamp rampY { 0.033f, 0.02f, true };
    inline constexpr LevelRamp rampX { 0.16f, 0.055f, false };

    struct LevelTerms
    {
        float W, Y, X;
    };

    inline LevelTerms levelTerms (float U) noexcept    { return { rampW (U), rampY (U), rampX (U) }; }

    // y is the running sample, d the channel's input-gained sample, fast and
    // slow the updated envelopes, and W, Y, X the ramps of the level average.
    [[gnu::always_inline]] inline float shape (const Frame& f, float y, float d, float fast, float slow, const LevelTerms& level) noexcept
    {
        using dsp::clamp01;

        const float T = dsp::clampUpper ((fast - slow) / (slow + 0.04f), 1.2f);
        const float over = std::max (T - 0.65f, 0.0f);
        const float spike = f.cubeHigh * over * over;
        const float q = std::abs (d);
        const float R = clamp01 ((q - 0.42f) / 0.1f);
        const float Qq = clamp01 ((q - 0.435f) / 0.055f);
        const float W = level.W;
        const float Y = level.Y;
        const float X = level.X;
        const float D = (1.0f - f.dip * Qq * W) * (f.cubeLow * R * std::min (T + T, 1.0f));
        const float core = ((1.0f - f.j) * (T * 1.65f) + 0.016f) * f.p + f.Z * spike + ((1.0f - W) * f.j + f.Z) * D;
        const float B = f.quiet * Y * (clamp01 ((0.48f - q) / 0.045f) * clamp01 ((q - 0.3f) / 0.1f)) + core;
        const float e = std::max (B - 0.55f, 0.0f);
        const float soft = (e / (e + 0.24f)) * (f.knee * e);
        const float aa = clamp01 ((q - 0.32f) / 0.12f);
        const float factor = f.sustain * X * aa + ((B + 1.0f) - soft);
        return y * factor;
    }

    // As above, with U the level average before its update.
    inline float shape (const Frame& f, float y, float d, float fast, float slow, float U) noexcept
    {
        return shape (f, y, d, fast, slow, levelTerms (U));
    }

    inline float process (const Frame& f, float y, float d, ChannelState& state,
                          const Coefficients& coefficients) noexcept
    {
        const float a = std::abs (y);
        const float fast = dsp::onePole (state.punchFast, a, coefficients.fast);
        const float slow = dsp::onePole (state.punchSlow, a, coefficients.slow);
        const float U = state.punchLevel;
        dsp::onePole (state.punchLevel, std::abs (d), coefficients.level);
        return shape (f, y, d, fast, slow, U);
    }
}
