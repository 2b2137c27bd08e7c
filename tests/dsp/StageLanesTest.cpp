#include "GormStage.h"
#include "LaneMath.h"
#include "LumoStage.h"
#include "MirethStage.h"
#include "VessaStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The stages' shaping in lanes (four, eight, and eight built for AVX2) must
// give the bits of the scalar stage in every lane. The lanes' tanh leaves out
// the series or the exponential where no lane of the set selects it, so the
// sets here are all below 0.625, all at or above it, mixed, and on the edge
// itself, with the special values the scalar code passes through.

#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    constexpr int width = 8;
    using Chunk = std::array<float, width>;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float edge = 0.625f;
    const float belowEdge = std::nextafter (edge, 0.0f);

    // Sample sets (the stage's input y or its tanh argument, as each case
    // uses them), each lane standing for a sample.
    const std::vector<std::pair<const char*, Chunk>> chunks {
        { "all below", { 0.0f, -0.0f, 0.1f, -0.3f, 0.5f, -0.6f, belowEdge, -belowEdge } },
        { "all above", { edge, -edge, 0.9f, -1.5f, 3.0f, -20.0f, 50.0f, -1000.0f } },
        { "mixed", { 0.2f, 0.7f, -0.1f, -2.0f, 0.0f, 1.0f, -0.61f, 0.63f } },
        { "one lane above", { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.05f, 0.8f } },
        { "one lane below", { 0.9f, 1.2f, 0.7f, 2.0f, 0.3f, 1.1f, 5.0f, 0.65f } },
        { "special values", { nan, -nan, inf, -inf, std::numeric_limits<float>::denorm_min(), -1e-30f, 256.0f, -256.0f } },
    };

    // One shaping of a chunk: the lanes' result, computed N lanes at a time.
    // (Inlined into the AVX2 functions below, and free of lambdas, so that
    // all of it is built for AVX2 there.)
    template <int N, bool Avx = false>
    struct Path
    {
        using M = LaneMath::Math<N, Avx>;

        [[gnu::always_inline]] static void tanh (float, const Chunk& x, const Chunk&, float* out)
        {
            for (int i = 0; i < width; i += N)
                M::store (out + i, M::tanh (M::load (x.data() + i)));
        }
        // The band output: a fixed fraction of the low-pass value.
        [[gnu::always_inline]] static void gorm (float m, const Chunk& y, const Chunk& s, float* out)
        {
            const auto f = GormStage::frame (m);
            for (int i = 0; i < width; i += N)
            {
                const auto sv = M::load (s.data() + i);
                M::store (out + i, GormStage::mixLanes<M> (f, M::load (y.data() + i), sv, sv * 0.25f));
            }
        }
        [[gnu::always_inline]] static void mireth (float t, const Chunk& y, const Chunk& lp, float* out)
        {
            const auto f = MirethStage::frame (t);
            for (int i = 0; i < width; i += N)
                M::store (out + i, MirethStage::shapeLanes<M> (f, M::load (y.data() + i), M::load (lp.data() + i)));
        }
        [[gnu::always_inline]] static void vessa (float v, const Chunk& y, const Chunk&, float* out)
        {
            const auto f = VessaStage::frame (v);
            for (int i = 0; i < width; i += N)
                M::store (out + i, VessaStage::processLanes<M> (f, M::load (y.data() + i)));
        }
        // The presence output: a fixed fraction of the high-pass value.
        [[gnu::always_inline]] static void lumo (float a, const Chunk& y, const Chunk& h, float* out)
        {
            const auto f = LumoStage::frame (a);
            for (int i = 0; i < width; i += N)
            {
                const auto hv = M::load (h.data() + i);
                M::store (out + i, LumoStage::mixLanes<M> (f, M::load (y.data() + i), hv, hv * -0.5f));
            }
        }
    };

    // The same operations scalar.
    struct Scalar
    {
        static float tanh (float, float x, float)          { return dsp::tanh (x); }
        static float gorm (float m, float y, float s)      { return GormStage::mix (GormStage::frame (m), y, s, s * 0.25f); }
        static float mireth (float t, float y, float lp)   { return MirethStage::shape (MirethStage::frame (t), y, lp); }
        static float vessa (float v, float y, float)       { return VessaStage::process (VessaStage::frame (v), y); }
        static float lumo (float a, float y, float h)      { return LumoStage::mix (LumoStage::frame (a), y, h, h * -0.5f); }
    };

    using LanePath = void (*) (float, const Chunk&, const Chunk&, float*);
    using ScalarPath = float (*) (float, float, float);

    struct Stage
    {
        const char* name;
        ScalarPath scalar;
        std::vector<std::pair<const char*, LanePath>> lanes;
    };

#if defined (__x86_64__) && defined (__GNUC__)
    // Eight lanes built for AVX2, as the signal core's AVX2 version builds them.
    __attribute__ ((target ("avx2"), noinline)) void tanhAvx2 (float a, const Chunk& x, const Chunk& o, float* out)   { Path<8, true>::tanh (a, x, o, out); }
    __attribute__ ((target ("avx2"), noinline)) void gormAvx2 (float a, const Chunk& x, const Chunk& o, float* out)  { Path<8, true>::gorm (a, x, o, out); }
    __attribute__ ((target ("avx2"), noinline)) void mirethAvx2 (float a, const Chunk& x, const Chunk& o, float* out) { Path<8, true>::mireth (a, x, o, out); }
    __attribute__ ((target ("avx2"), noinline)) void vessaAvx2 (float a, const Chunk& x, const Chunk& o, float* out) { Path<8, true>::vessa (a, x, o, out); }
    __attribute__ ((target ("avx2"), noinline)) void lumoAvx2 (float a, const Chunk& x, const Chunk& o, float* out)   { Path<8, true>::lumo (a, x, o, out); }
    const bool avx2 = __builtin_cpu_supports ("avx2");
#else
    const bool avx2 = false;
#endif

    std::vector<Stage> stages()
    {
        std::vector<Stage> all {
            { "tanh", &Scalar::tanh, { { "four lanes", &Path<4>::tanh }, { "eight lanes", &Path<8>::tanh } } },
            { "Gorm", &Scalar::gorm, { { "four lanes", &Path<4>::gorm }, { "eight lanes", &Path<8>::gorm } } },
            { "Mireth", &Scalar::mireth, { { "four lanes", &Path<4>::mireth }, { "eight lanes", &Path<8>::mireth } } },
            { "Vessa", &Scalar::vessa, { { "four lanes", &Path<4>::vessa }, { "eight lanes", &Path<8>::vessa } } },
            { "Lumo", &Scalar::lumo, { { "four lanes", &Path<4>::lumo }, { "eight lanes", &Path<8>::lumo } } },
        };
#if defined (__x86_64__) && defined (__GNUC__)
        if (avx2)
        {
            const LanePath avx2Paths[] = { &tanhAvx2, &gormAvx2, &mirethAvx2, &vessaAvx2, &lumoAvx2 };
            for (size_t i = 0; i < all.size(); ++i)
                all[i].lanes.push_back ({ "eight AVX2 lanes", avx2Paths[i] });
        }
#endif
        return all;
    }

    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }
}

TEST (StageLanes, EveryLaneGivesTheScalarStagesBits)
{
    // Amounts across each stage's knob travel (the frame values change
    // slope at 0.3, 0.36, 0.4, 0.5 and 0.75).
    const float amounts[] = { 0.05f, 0.38f, 0.6f, 1.0f };

    for (const auto& stage : stages())
        for (const float amount : amounts)
            for (const auto& [chunkName, chunk] : chunks)
                for (const auto& [otherName, other] : chunks)
                    for (const auto& [pathName, path] : stage.lanes)
                    {
                        float lanes[width];
                        path (amount, chunk, other, lanes);
                        for (int i = 0; i < width; ++i)
                        {
                            const float expected = stage.scalar (amount, chunk[(size_t) i], other[(size_t) i]);
                            // A NaN's payload follows the operand order the
                            // compiler picks; any NaN matches a NaN.
                            if (std::isnan (expected) && std::isnan (lanes[i]))
                                continue;
                            ASSERT_EQ (bitsOf (lanes[i]), bitsOf (expected))
                                << stage.name << ", " << pathName << ", amount " << amount << ", " << chunkName
                                << " against " << otherName << ", lane " << i << ": input " << chunk[(size_t) i]
                                << " and " << other[(size_t) i] << " give " << lanes[i] << " instead of " << expected;
                        }
                    }
}
