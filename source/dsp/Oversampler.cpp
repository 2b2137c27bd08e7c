#include "Oversampler.h"
#include "VectorPaths.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

// The AVX2 versions' 32-byte vectors pass by value only between always-inlined helpers.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    using Vec = Oversampler::Vec;
    using Lanes = int __attribute__ ((vector_size (16)));
    using Design = juce::dsp::FilterDesign<float>;
    using Structure = Design::IIRPolyphaseAllpassStructure;

    //==============================================================================
    // Design, as the framework's oversampler sets up its stages at maximum quality.

    // Stage n (0 = host rate to 2x): transition width and stop-band level.
    struct StageDesign
    {
        float widthUp, levelUp, widthDown, levelDown;
    };

    StageDesign stageDesign (int n)
    {
        const auto widthUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto widthDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        return { widthUp, -90.0f + 10.0f * (float) n, widthDown, -75.0f + 10.0f * (float) n };
    }

    // The single high-order transfer function of the two allpass paths; its
    // phase near 0 Hz gives the group delay.
    juce::dsp::IIR::Coefficients<float> transferFunction (const Structure& structure)
    {
        using Polynomial = juce::dsp::Polynomial<float>;
        constexpr float one = 1.0f;

        auto multiply = [] (const auto& path, Polynomial& numerator, Polynomial& denominator)
        {
            for (auto* section : path)
            {
                const auto* c = section->getRawCoefficients();

                if (section->getFilterOrder() == 1)
                {
                    numerator = numerator.getProductWith (Polynomial ({ c[0], c[1] }));
                    denominator = denominator.getProductWith (Polynomial ({ one, c[2] }));
                }
                else
                {
                    numerator = numerator.getProductWith (Polynomial ({ c[0], c[1], c[2] }));
                    denominator = denominator.getProductWith (Polynomial ({ one, c[3], c[4] }));
                }
            }
        };

        Polynomial numerator1 ({ one }), denominator1 ({ one }), numerator2 ({ one }), denominator2 ({ one });
        multiply (structure.directPath, numerator1, denominator1);
        multiply (structure.delayedPath, numerator2, denominator2);

        auto numerator = numerator1.getProductWith (denominator2).getSumWith (numerator2.getProductWith (denominator1));
        auto denominator = denominator1.getProductWith (denominator2);

        juce::dsp::IIR::Coefficients<float> result;
        result.coefficients.clear();
        const auto inversion = one / denominator[0];

        for (int i = 0; i <= numerator.getOrder(); ++i)
            result.coefficients.add (numerator[i] * inversion);

        for (int i = 1; i <= denominator.getOrder(); ++i)
            result.coefficients.add (denominator[i] * inversion);

        return result;
    }

    float groupDelay (const Structure& structure)
    {
        const auto phase = transferFunction (structure).getPhaseForFrequency (0.0001, 1.0);
        return static_cast<float> (-phase / (0.0001 * juce::MathConstants<double>::twoPi));
    }

    // Lane coefficients of one stage: the direct path's sections in lanes 0
    // and 2, the delayed path's (after its leading unit delay) in 1 and 3.
    template <typename Stage>
    void setCoefficients (Stage& stage, const Structure& structure)
    {
        const int direct = structure.directPath.size();
        const int delayed = structure.delayedPath.size() - 1;

        if (direct != Stage::sections || delayed != Stage::delayedSections)
            throw std::logic_error ("unexpected half-band design: "
                                    + std::to_string (direct) + " direct and " + std::to_string (delayed) + " delayed sections");

        for (int n = 0; n < Stage::sections; ++n)
        {
            const float a = structure.directPath.getObjectPointer (n)->coefficients[0];
            const float b = n < delayed ? structure.delayedPath.getObjectPointer (n + 1)->coefficients[0] : 0.0f;
            stage.alpha[(size_t) n] = Vec { a, b, a, b };
        }
    }

    //==============================================================================
    // Processing. Inlined into each instruction-set variant below.

    #define VELMAR_INLINED __attribute__ ((always_inline))

    template <int A, int B, int C, int D>
    [[gnu::always_inline]] inline Vec shuffle (Vec x, Vec y) noexcept
    {
       #if defined (__clang__)
        return __builtin_shufflevector (x, y, A, B, C, D);
       #else
        return __builtin_shuffle (x, y, Lanes { A, B, C, D });
       #endif
    }

    template <int A, int B, int C, int D>
    [[gnu::always_inline]] inline Vec shuffle (Vec x) noexcept
    {
       #if defined (__clang__)
        return __builtin_shufflevector (x, x, A, B, C, D);
       #else
        return __builtin_shuffle (x, Lanes { A, B, C, D });
       #endif
    }

    // One sample through allpass section N of a stage in every lane:
    // output = alpha x input + state, state = input - alpha x output. Lanes 1
    // and 3 pass their sample on unchanged where the delayed path has no
    // section N.
    template <size_t N, typename Stage>
    [[gnu::always_inline]] inline Vec section (Stage& stage, Vec x) noexcept
    {
        static_assert (N < (size_t) Stage::sections);
        const Vec output = stage.alpha[N] * x + stage.state[N];
        stage.state[N] = x - stage.alpha[N] * output;
        return N < (size_t) Stage::delayedSections ? output : shuffle<0, 5, 2, 7> (output, x);
    }

    // The loops below are skewed: in step t, section after section takes the
    // sample that the section before it finished in step t - 1 (each section
    // works one host-rate sample behind the one before it). Every section
    // still takes its samples in order, with the same operations, so the
    // values are those of running each sample through all the sections in
    // turn; but the work of one step no longer waits on itself, so the
    // processor overlaps the sections' recursions instead of filling up with
    // operations that wait on a long chain. The first and last steps of a
    // block run only the sections that have a sample there.
    template <typename Step>
    [[gnu::always_inline]] inline void skewed (long numSamples, long depth, Step&& step) noexcept
    {
        const long fill = std::min (depth, numSamples + depth);
        long t = 0;
        for (; t < fill; ++t)
            step (t, std::true_type {});
        for (; t < numSamples; ++t)
            step (t, std::false_type {});
        for (; t < numSamples + depth; ++t)
            step (t, std::true_type {});
    }

    // The framework flushes each section state below 1e-8 in magnitude to 0
    // after every block.
    [[gnu::always_inline]] inline Vec snapToZero (Vec x) noexcept
    {
        const Vec limit { 1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f };
        const Lanes keep = (x < -limit) | (x > limit);
        return keep ? x : Vec {};
    }

    // After a mono block, channel 1's lanes (2 and 3) return to what they held.
    [[gnu::always_inline]] inline Vec keepChannelOne (Vec processed, Vec before) noexcept
    {
        return shuffle<0, 1, 6, 7> (processed, before);
    }

    template <typename Stage>
    [[gnu::always_inline]] inline void finishBlock (Stage& stage, const Stage& before, bool mono) noexcept
    {
        for (size_t n = 0; n < (size_t) Stage::sections; ++n)
        {
            auto s = snapToZero (stage.state[n]);
            stage.state[n] = mono ? keepChannelOne (s, before.state[n]) : s;
        }

        if (mono)
            stage.previous = keepChannelOne (stage.previous, before.previous);
    }

    inline void store (float* destination, Vec x) noexcept  { std::memcpy (destination, &x, sizeof (Vec)); }
    inline Vec load (const float* source) noexcept          { Vec x; std::memcpy (&x, source, sizeof (Vec)); return x; }

    // The fractional delay: a first-order Thiran allpass, on the lanes of y.
    template <typename V>
    [[gnu::always_inline]] inline V thiran (V y, V& input, V& output, V alpha) noexcept
    {
        output = input + alpha * (y - output);
        input = y;
        return output;
    }

    template <int Channels>
    [[gnu::always_inline]] inline void up (Oversampler::State& s, const float* in0, const float* in1,
                                           float* out0, float* out1, size_t numSamples) noexcept
    {
        static_assert (decltype (s.upFirst)::sections == 4 && decltype (s.upSecond)::sections == 3);
        const auto before = s;
        auto first = s.upFirst;
        auto second = s.upSecond;
        const long n = (long) numSamples;

        // What the last step left: the outputs of the first stage's sections 1
        // and 3, and of the second stage's section 0 for the even and the odd
        // 2x sample.
        Vec a1 {}, a3 {}, even0 {}, odd0 {};

        skewed (n, 3, [&] (long t, auto edge) VELMAR_INLINED
        {
            auto on = [t, n] (long lag) VELMAR_INLINED { return ! decltype (edge)::value || (t - lag >= 0 && t - lag < n); };

            // The sections in groups, from the last group to the first, so
            // that each group reads what the one before it left in the last
            // step.
            if (on (3))
            {
                // Each 2x sample through the second stage gives two 4x samples per channel.
                const Vec even1 = section<1> (second, even0);
                const Vec odd1 = section<1> (second, odd0);
                const Vec even = section<2> (second, even1);
                const Vec odd = section<2> (second, odd1);
                const long i = t - 3;
                store (out0 + 4 * i, shuffle<0, 1, 4, 5> (even, odd));
                if (Channels == 2)
                    store (out1 + 4 * i, shuffle<2, 3, 6, 7> (even, odd));
            }

            if (on (2))
            {
                // Lanes of a3: channel 0 at 2x samples 2i, 2i + 1; channel 1 likewise.
                even0 = section<0> (second, shuffle<0, 0, 2, 2> (a3));
                odd0 = section<0> (second, shuffle<1, 1, 3, 3> (a3));
            }

            if (on (1))
                a3 = section<3> (first, section<2> (first, a1));

            if (on (0))
            {
                const float a = in0[t];
                const float b = Channels == 2 ? in1[t] : a;
                a1 = section<1> (first, section<0> (first, Vec { a, a, b, b }));
            }
        });

        s.upFirst = first;
        s.upSecond = second;
        finishBlock (s.upFirst, before.upFirst, Channels == 1);
        finishBlock (s.upSecond, before.upSecond, Channels == 1);
    }

    template <int Channels>
    [[gnu::always_inline]] inline void down (Oversampler::State& s, const float* in0, const float* in1,
                                             float* out0, float* out1, size_t numSamples) noexcept
    {
        static_assert (decltype (s.downSecond)::sections == 2 && decltype (s.downFirst)::sections == 3);
        const auto before = s;
        auto second = s.downSecond;
        auto first = s.downFirst;
        Vec thiranInput = s.thiranInput, thiranOutput = s.thiranOutput;
        const Vec thiranAlpha = s.thiranAlpha;
        const bool fractionalDelayOn = s.fractionalDelayOn;
        const Vec half { 0.5f, 0.5f, 0.5f, 0.5f };
        const long n = (long) numSamples;

        // What the last step left: the 4x to 2x stage's section 0 outputs for
        // the first and the second pair of 4x samples, the 2x samples that
        // stage made, and the 2x to host-rate stage's section 0 and 1 outputs.
        Vec u0 {}, u1 {}, w {}, v0 {}, v1 {};

        skewed (n, 4, [&] (long t, auto edge) VELMAR_INLINED
        {
            auto on = [t, n] (long lag) VELMAR_INLINED { return ! decltype (edge)::value || (t - lag >= 0 && t - lag < n); };

            if (on (4))
            {
                // 2x to the host rate: the output is (last delayed + direct) x 0.5 (lanes 0 and 2).
                const Vec z = section<2> (first, v1);
                Vec y = (shuffle<1, 1, 3, 3> (first.previous) + z) * half;
                first.previous = z;

                if (fractionalDelayOn)
                    y = thiran (y, thiranInput, thiranOutput, thiranAlpha);

                out0[t - 4] = y[0];
                if (Channels == 2)
                    out1[t - 4] = y[2];
            }

            if (on (3))  v1 = section<1> (first, v0);
            if (on (2))  v0 = section<0> (first, w);

            if (on (1))
            {
                // 4x to 2x: the direct path takes the even sample, the delayed
                // path the odd one; the output is (last delayed + direct) x 0.5
                // (lanes 0 and 2).
                const Vec z0 = section<1> (second, u0);
                const Vec w0 = (shuffle<1, 1, 3, 3> (second.previous) + z0) * half;
                const Vec z1 = section<1> (second, u1);
                const Vec w1 = (shuffle<1, 1, 3, 3> (z0) + z1) * half;
                second.previous = z1;
                w = shuffle<0, 4, 2, 6> (w0, w1);
            }

            if (on (0))
            {
                const Vec p = load (in0 + 4 * t);
                const Vec q = Channels == 2 ? load (in1 + 4 * t) : p;
                u0 = section<0> (second, shuffle<0, 1, 4, 5> (p, q));
                u1 = section<0> (second, shuffle<2, 3, 6, 7> (p, q));
            }
        });

        s.downSecond = second;
        s.downFirst = first;
        const bool mono = Channels == 1;
        s.thiranInput = mono ? keepChannelOne (thiranInput, before.thiranInput) : thiranInput;
        s.thiranOutput = mono ? keepChannelOne (thiranOutput, before.thiranOutput) : thiranOutput;
        finishBlock (s.downSecond, before.downSecond, mono);
        finishBlock (s.downFirst, before.downFirst, mono);
    }

    using Kernel = void (*) (Oversampler::State&, const float*, const float*, float*, float*, size_t) noexcept;

    struct Kernels
    {
        Kernel up[2], down[2];     // by channel count - 1
    };

    constexpr Kernels plainKernels { { &up<1>, &up<2> }, { &down<1>, &down<2> } };

   #if VELMAR_AVX2_PATHS
    //==============================================================================
    // The AVX2 versions put two sections of a stage side by side in one
    // eight-float vector, so that one operation steps both: per half, the
    // direct and delayed lanes of the first section, then those of the
    // second; channel 0 in the low half, channel 1 in the high one:
    // { n d0, n l0, m d0, m l0 | n d1, n l1, m d1, m l1 }. The second section
    // takes what the first one gave in the step before (the skew above), so
    // handing a sample on is a shuffle within each half, off the sections'
    // own recursions. Every lane still sees the operations of the scalar
    // cascade, in the same order.
    using Wide = float __attribute__ ((vector_size (32)));

    [[gnu::always_inline]] inline Wide paired (Vec n, Vec m) noexcept
    {
        return __builtin_shufflevector (n, m, 0, 1, 4, 5, 2, 3, 6, 7);
    }

    // The first (Slot 0) or second section of a pair, in the lanes of Vec.
    template <int Slot>
    [[gnu::always_inline]] inline Vec slot (Wide x) noexcept
    {
        return __builtin_shufflevector (x, x, 2 * Slot, 2 * Slot + 1, 2 * Slot + 4, 2 * Slot + 5);
    }

    // Per half: lanes A and B of x, then lanes C and D of y.
    template <int A, int B, int C, int D>
    [[gnu::always_inline]] inline Wide take (Wide x, Wide y) noexcept
    {
        return __builtin_shufflevector (x, y, A, B, C + 8, D + 8, A + 4, B + 4, C + 12, D + 12);
    }

    // Per half: lane 3 of y, the other lanes of x.
    [[gnu::always_inline]] inline Wide withLastOf (Wide x, Wide y) noexcept
    {
        return __builtin_shufflevector (x, y, 0, 1, 2, 11, 4, 5, 6, 15);
    }

    [[gnu::always_inline]] inline Wide allpass (Wide alpha, Wide& state, Wide x) noexcept
    {
        const Wide output = alpha * x + state;
        state = x - alpha * output;
        return output;
    }

    // A pair's step where only some of its sections have a sample (the first
    // and last steps of a block): the others keep their state.
    [[gnu::always_inline]] inline Wide allpass (Wide alpha, Wide& state, Wide x, bool firstOn, bool secondOn) noexcept
    {
        const Wide before = state;
        const Wide output = allpass (alpha, state, x);
        if (! firstOn)
            state = __builtin_shufflevector (state, before, 8, 9, 2, 3, 12, 13, 6, 7);
        if (! secondOn)
            state = __builtin_shufflevector (state, before, 0, 1, 10, 11, 4, 5, 14, 15);
        return output;
    }

    // Stores lanes 0 to 3 of x.
    inline void store (float* destination, Wide x) noexcept    { std::memcpy (destination, &x, sizeof (Vec)); }

    // The two kernels below order each step for the processor's scheduler:
    // the pairs on the longest recursion (the stage next to the 4x rate,
    // whose sections take two samples per host sample) come first, and what
    // depends on their results reads those of a step or two before, which
    // are done by the time it is issued, so that it does not wait in the
    // scheduler in front of the next step's work on the recursion.
    template <int Channels>
    [[gnu::always_inline]] inline void upWide (Oversampler::State& s, const float* in0, const float* in1,
                                               float* out0, float* out1, size_t numSamples) noexcept
    {
        static_assert (decltype (s.upFirst)::sections == 4 && decltype (s.upFirst)::delayedSections == 3
                       && decltype (s.upSecond)::sections == 3 && decltype (s.upSecond)::delayedSections == 2);
        const auto before = s;
        auto& first = s.upFirst;
        auto& second = s.upSecond;
        const long n = (long) numSamples;

        // The host-rate stage's sections 0 and 1 (a) and 2 and 3 (b); the 2x
        // stage's sections 0 and 1 (c), and its section 2 (d) in the second
        // slot beside an idle first one (alpha 0, never stored).
        const Wide alphaA = paired (first.alpha[0], first.alpha[1]), alphaB = paired (first.alpha[2], first.alpha[3]);
        const Wide alphaC = paired (second.alpha[0], second.alpha[1]), alphaD = paired (Vec {}, second.alpha[2]);
        Wide stateA = paired (first.state[0], first.state[1]), stateB = paired (first.state[2], first.state[3]);
        Wide stateC = paired (second.state[0], second.state[1]), stateD = paired (Vec {}, second.state[2]);

        // What the last step left: the outputs of a, of b (section 3's lanes
        // 3 and 7 replaced by its input, which it passes on), of c at the even
        // and the odd 2x sample, and the four 4x samples per channel of d.
        Wide outA {}, outB {}, evenC {}, oddC {}, samples {};

        skewed (n, 7, [&] (long t, auto edge) VELMAR_INLINED
        {
            auto on = [t, n] (long lag) VELMAR_INLINED { return ! decltype (edge)::value || (t - lag >= 0 && t - lag < n); };

            if (on (7))
            {
                store (out0 + 4 * (t - 7), samples);
                if (Channels == 2)
                    store (out1 + 4 * (t - 7), __builtin_shufflevector (samples, samples, 4, 5, 6, 7, 0, 1, 2, 3));
            }

            if (on (4) || on (5) || on (6))
            {
                // The 2x stage: section 0 on the two 2x samples of host sample
                // t - 4 (lanes 2 and 3 of b), section 1 on those of t - 5,
                // section 2 on those of t - 6.
                const Wide even = allpass (alphaC, stateC, take<2, 2, 0, 1> (outB, evenC), on (4), on (5));
                const Wide odd = allpass (alphaC, stateC, take<3, 3, 0, 1> (outB, oddC), on (4), on (5));
                const Wide evenOut = allpass (alphaD, stateD, evenC, true, on (6));
                const Wide oddOut = allpass (alphaD, stateD, oddC, true, on (6));

                // Section 2 has no delayed section: lanes 3 and 7 pass its
                // input on. Each 2x sample gives two 4x samples per channel.
                if (on (6))
                    samples = take<2, 3, 2, 3> (withLastOf (evenOut, evenC), withLastOf (oddOut, oddC));

                evenC = even;
                oddC = odd;
            }

            if (on (2) || on (3))
            {
                const Wide x = take<2, 3, 0, 1> (outA, outB);
                outB = withLastOf (allpass (alphaB, stateB, x, on (2), on (3)), x);
            }

            if (on (0) || on (1))
            {
                Wide x {};
                if (on (0))
                {
                    const float a = in0[t];
                    const float b = Channels == 2 ? in1[t] : a;
                    x = Wide { a, a, a, a, b, b, b, b };
                }

                outA = allpass (alphaA, stateA, take<0, 0, 0, 1> (x, outA), on (0), on (1));
            }
        });

        first.state = { slot<0> (stateA), slot<1> (stateA), slot<0> (stateB), slot<1> (stateB) };
        second.state = { slot<0> (stateC), slot<1> (stateC), slot<1> (stateD) };
        finishBlock (s.upFirst, before.upFirst, Channels == 1);
        finishBlock (s.upSecond, before.upSecond, Channels == 1);
    }

    template <int Channels>
    [[gnu::always_inline]] inline void downWide (Oversampler::State& s, const float* in0, const float* in1,
                                                 float* out0, float* out1, size_t numSamples) noexcept
    {
        static_assert (decltype (s.downSecond)::sections == 2 && decltype (s.downSecond)::delayedSections == 2
                       && decltype (s.downFirst)::sections == 3 && decltype (s.downFirst)::delayedSections == 3);
        const auto before = s;
        auto& second = s.downSecond;
        auto& first = s.downFirst;
        const bool fractionalDelayOn = s.fractionalDelayOn;
        const long n = (long) numSamples;
        const Wide half { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

        // The 4x stage's two sections (e); the 2x stage's sections 0 and 1
        // (f), and its section 2 (g) in the first slot beside an idle second
        // one. The outputs and the fractional delay's values are in lanes 0
        // and 4.
        const Wide alphaE = paired (second.alpha[0], second.alpha[1]);
        const Wide alphaF = paired (first.alpha[0], first.alpha[1]), alphaG = paired (first.alpha[2], Vec {});
        const Wide thiranAlpha = paired (s.thiranAlpha, s.thiranAlpha);
        Wide stateE = paired (second.state[0], second.state[1]);
        Wide stateF = paired (first.state[0], first.state[1]), stateG = paired (first.state[2], Vec {});
        Wide thiranInput = paired (s.thiranInput, Vec {}), thiranOutput = paired (s.thiranOutput, Vec {});

        // What the last two steps left: the outputs of e at the even and the
        // odd 2x sample and of f; lastOdd is e's output for the last 2x
        // sample that went on to f (its section 1's delayed lanes 3 and 7 are
        // used next), lastG g's last output.
        Wide evenE {}, oddE {}, evenE2 {}, oddE2 {}, outF {}, outF2 {};
        Wide lastOdd = paired (Vec {}, second.previous), lastG = paired (first.previous, Vec {});

        skewed (n, 6, [&] (long t, auto edge) VELMAR_INLINED
        {
            auto on = [t, n] (long lag) VELMAR_INLINED { return ! decltype (edge)::value || (t - lag >= 0 && t - lag < n); };

            // The 4x stage: section 0 on the two pairs of 4x samples of host
            // sample t (the direct path takes the even sample, the delayed
            // path the odd one), section 1 on those of t - 1.
            Wide even {}, odd {};
            if (on (0) || on (1))
            {
                Wide x {};
                if (on (0))
                {
                    const Vec p = load (in0 + 4 * t);
                    const Vec q = Channels == 2 ? load (in1 + 4 * t) : p;
                    x = __builtin_shufflevector (p, q, 0, 1, 2, 3, 4, 5, 6, 7);
                }

                even = allpass (alphaE, stateE, take<0, 1, 0, 1> (x, evenE), on (0), on (1));
                odd = allpass (alphaE, stateE, take<2, 3, 0, 1> (x, oddE), on (0), on (1));
            }

            if (on (6))
            {
                // Section 2 of the 2x stage on host sample t - 6; the output is
                // (last delayed + direct) x 0.5.
                const Wide z = allpass (alphaG, stateG, take<2, 3, 2, 3> (outF2, outF2));
                Wide y = (take<1, 1, 1, 1> (lastG, lastG) + z) * half;
                lastG = z;

                if (fractionalDelayOn)
                    y = thiran (y, thiranInput, thiranOutput, thiranAlpha);

                out0[t - 6] = y[0];
                if (Channels == 2)
                    out1[t - 6] = y[4];
            }

            outF2 = outF;
            if (on (3) || on (4))
            {
                // The 2x samples of host sample t - 3 (lanes 0 and 2):
                // (last delayed + direct) x 0.5. Section 0 of the 2x stage
                // takes them, section 1 those of t - 4.
                Wide w {};
                if (on (3))
                {
                    w = (take<3, 3, 3, 3> (lastOdd, evenE2) + take<2, 2, 2, 2> (evenE2, oddE2)) * half;
                    lastOdd = oddE2;
                }

                outF = allpass (alphaF, stateF, take<0, 2, 0, 1> (w, outF), on (3), on (4));
            }

            evenE2 = evenE;
            oddE2 = oddE;
            evenE = even;
            oddE = odd;
        });

        second.state = { slot<0> (stateE), slot<1> (stateE) };
        second.previous = slot<1> (lastOdd);
        first.state = { slot<0> (stateF), slot<1> (stateF), slot<0> (stateG) };
        first.previous = slot<0> (lastG);

        const bool mono = Channels == 1;
        s.thiranInput = mono ? keepChannelOne (slot<0> (thiranInput), before.thiranInput) : slot<0> (thiranInput);
        s.thiranOutput = mono ? keepChannelOne (slot<0> (thiranOutput), before.thiranOutput) : slot<0> (thiranOutput);
        finishBlock (s.downSecond, before.downSecond, mono);
        finishBlock (s.downFirst, before.downFirst, mono);
    }

    // The AVX2 builds of the two kernels above. (Only references and
    // pointers cross into them, so that no eight-float vector passes between
    // functions built for different targets.)
    template <int Channels>
    __attribute__ ((target ("avx2"))) void upAvx2 (Oversampler::State& s, const float* in0, const float* in1,
                                                   float* out0, float* out1, size_t n) noexcept
    {
        upWide<Channels> (s, in0, in1, out0, out1, n);
    }

    template <int Channels>
    __attribute__ ((target ("avx2"))) void downAvx2 (Oversampler::State& s, const float* in0, const float* in1,
                                                     float* out0, float* out1, size_t n) noexcept
    {
        downWide<Channels> (s, in0, in1, out0, out1, n);
    }

    constexpr Kernels avx2Kernels { { &upAvx2<1>, &upAvx2<2> }, { &downAvx2<1>, &downAvx2<2> } };
   #endif

    const Kernels& kernelsFor (Oversampler::InstructionSet set) noexcept
    {
       #if VELMAR_AVX2_PATHS
        if (set == Oversampler::InstructionSet::avx2)
            return avx2Kernels;
       #endif
        juce::ignoreUnused (set);
        return plainKernels;
    }
}

//==============================================================================
Oversampler::Oversampler (size_t numChannels)
    : bufferChannels (std::clamp<size_t> (numChannels, 1, 2))
{
    float total = 0.0f;
    size_t order = 1;

    for (int n = 0; n < 2; ++n)
    {
        const auto d = stageDesign (n);
        const auto structureUp = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (d.widthUp, d.levelUp);
        const auto structureDown = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (d.widthDown, d.levelDown);

        float stageLatency = groupDelay (structureUp);
        stageLatency += groupDelay (structureDown);
        order *= 2;
        total += stageLatency / static_cast<float> (order);

        if (n == 0)
        {
            setCoefficients (state.upFirst, structureUp);
            setCoefficients (state.downFirst, structureDown);
        }
        else
        {
            setCoefficients (state.upSecond, structureUp);
            setCoefficients (state.downSecond, structureDown);
        }
    }

    // The whole-sample latency: a fractional delay between 0.618 and 1.618
    // samples (a Thiran allpass is poor below that) makes up the rest.
    uncompensatedLatency = total;
    fractionalDelay = 1.0f - (total - std::floor (total));

    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    latency = total + fractionalDelay;

    // The allpass's fraction, as a delay line of whole and fractional parts
    // keeps it: at least 0.618, with the whole part 0 in this range.
    state.fractionalDelayOn = fractionalDelay > 0.0f;
    const float delay = juce::jlimit (0.0f, 8.0f, fractionalDelay);
    int whole = static_cast<int> (std::floor (delay));
    float fraction = delay - static_cast<float> (whole);

    if (fraction < 0.618f && whole >= 1)
    {
        ++fraction;
        --whole;
    }

    if (state.fractionalDelayOn && whole != 0)
        throw std::logic_error ("fractional delay outside the Thiran allpass range");

    const float alpha = (1 - fraction) / (1 + fraction);
    state.thiranAlpha = Vec { alpha, alpha, alpha, alpha };

    instructionSet = vectorPaths::useAvx2() ? InstructionSet::avx2 : InstructionSet::plain;
}

bool Oversampler::isAvailable (InstructionSet set) noexcept
{
    if (set == InstructionSet::plain)
        return true;

    return vectorPaths::processorHasAvx2();
}

void Oversampler::setInstructionSet (InstructionSet set) noexcept
{
    if (isAvailable (set))
        instructionSet = set;
}

void Oversampler::initProcessing (size_t maxSamples)
{
    maxOversampledSamples = maxSamples * (size_t) factor;
    buffer.assign (bufferChannels * maxOversampledSamples, 0.0f);
    channelPointers = { buffer.data(), buffer.data() + (bufferChannels - 1) * maxOversampledSamples };
    reset();
}

void Oversampler::reset() noexcept
{
    auto clear = [] (auto& stage)
    {
        stage.state.fill (Vec {});
        stage.previous = Vec {};
    };

    clear (state.upFirst);
    clear (state.upSecond);
    clear (state.downSecond);
    clear (state.downFirst);
    state.thiranInput = Vec {};
    state.thiranOutput = Vec {};
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

juce::dsp::AudioBlock<float> Oversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const size_t numSamples = block.getNumSamples();
    const size_t channels = std::min<size_t> (block.getNumChannels(), bufferChannels);
    jassert (numSamples * (size_t) factor <= maxOversampledSamples);

    if (channels > 0 && numSamples > 0)
    {
        const float* in0 = block.getChannelPointer (0);
        const float* in1 = block.getChannelPointer (channels - 1);
        kernelsFor (instructionSet).up[channels - 1] (state, in0, in1, channelPointers[0], channelPointers[1], numSamples);
    }

    return juce::dsp::AudioBlock<float> (channelPointers.data(), std::max<size_t> (channels, 1), numSamples * (size_t) factor);
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    const size_t numSamples = block.getNumSamples();
    const size_t channels = std::min<size_t> (block.getNumChannels(), bufferChannels);
    jassert (numSamples * (size_t) factor <= maxOversampledSamples);

    if (channels == 0 || numSamples == 0)
        return;

    const float* in0 = channelPointers[0];
    const float* in1 = channelPointers[channels - 1];
    kernelsFor (instructionSet).down[channels - 1] (state, in0, in1, block.getChannelPointer (0),
                                                      block.getChannelPointer (channels - 1), numSamples);
}
