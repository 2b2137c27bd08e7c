#include "Oversampler.h"
#include "VectorPaths.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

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

    // One sample through the stage's allpass cascade in every lane:
    // output = alpha x input + state, state = input - alpha x output.
    template <typename Stage>
    [[gnu::always_inline]] inline Vec cascade (Stage& stage, Vec x) noexcept
    {
        for (size_t n = 0; n < (size_t) Stage::sections; ++n)
        {
            const Vec output = stage.alpha[n] * x + stage.state[n];
            stage.state[n] = x - stage.alpha[n] * output;
            // Lanes 1 and 3 have no section here: their sample passes unchanged.
            x = n < (size_t) Stage::delayedSections ? output : shuffle<0, 5, 2, 7> (output, x);
        }
        return x;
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

    template <int Channels>
    [[gnu::always_inline]] inline void up (Oversampler::State& s, const float* in0, const float* in1,
                                           float* out0, float* out1, size_t numSamples) noexcept
    {
        const auto before = s;
        auto first = s.upFirst;
        auto second = s.upSecond;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const float a = in0[i];
            const float b = Channels == 2 ? in1[i] : a;

            // Lanes: channel 0 at 2x samples 2i, 2i + 1; channel 1 likewise.
            const Vec x1 = cascade (first, Vec { a, a, b, b });

            // Each 2x sample through the second stage: two 4x samples per channel.
            const Vec even = cascade (second, shuffle<0, 0, 2, 2> (x1));
            const Vec odd = cascade (second, shuffle<1, 1, 3, 3> (x1));

            store (out0 + 4 * i, shuffle<0, 1, 4, 5> (even, odd));
            if (Channels == 2)
                store (out1 + 4 * i, shuffle<2, 3, 6, 7> (even, odd));
        }

        s.upFirst = first;
        s.upSecond = second;
        finishBlock (s.upFirst, before.upFirst, Channels == 1);
        finishBlock (s.upSecond, before.upSecond, Channels == 1);
    }

    template <int Channels>
    [[gnu::always_inline]] inline void down (Oversampler::State& s, const float* in0, const float* in1,
                                             float* out0, float* out1, size_t numSamples) noexcept
    {
        const auto before = s;
        auto second = s.downSecond;
        auto first = s.downFirst;
        Vec thiranInput = s.thiranInput, thiranOutput = s.thiranOutput;
        const Vec thiranAlpha = s.thiranAlpha;
        const Vec half { 0.5f, 0.5f, 0.5f, 0.5f };

        for (size_t i = 0; i < numSamples; ++i)
        {
            const Vec p = load (in0 + 4 * i);
            const Vec q = Channels == 2 ? load (in1 + 4 * i) : p;

            // 4x to 2x: the direct path takes the even sample, the delayed
            // path the odd one; the output is (last delayed + direct) x 0.5
            // (lanes 0 and 2).
            const Vec z0 = cascade (second, shuffle<0, 1, 4, 5> (p, q));
            const Vec w0 = (shuffle<1, 1, 3, 3> (second.previous) + z0) * half;
            const Vec z1 = cascade (second, shuffle<2, 3, 6, 7> (p, q));
            const Vec w1 = (shuffle<1, 1, 3, 3> (z0) + z1) * half;
            second.previous = z1;

            // 2x to the host rate, likewise.
            const Vec z = cascade (first, shuffle<0, 4, 2, 6> (w0, w1));
            Vec y = (shuffle<1, 1, 3, 3> (first.previous) + z) * half;
            first.previous = z;

            // The fractional delay: a first-order Thiran allpass.
            if (s.fractionalDelayOn)
            {
                const Vec output = thiranInput + thiranAlpha * (y - thiranOutput);
                thiranOutput = output;
                thiranInput = y;
                y = output;
            }

            out0[i] = y[0];
            if (Channels == 2)
                out1[i] = y[2];
        }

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

    template <int Channels>
    __attribute__ ((target ("avx2"))) void upAvx2 (Oversampler::State& s, const float* in0, const float* in1,
                                                   float* out0, float* out1, size_t n) noexcept
    {
        up<Channels> (s, in0, in1, out0, out1, n);
    }

    template <int Channels>
    __attribute__ ((target ("avx2"))) void downAvx2 (Oversampler::State& s, const float* in0, const float* in1,
                                                     float* out0, float* out1, size_t n) noexcept
    {
        down<Channels> (s, in0, in1, out0, out1, n);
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
