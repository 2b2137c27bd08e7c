#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace limitertest
{
constexpr double pi = 3.141592653589793;

// What a call is expected to throw: the exact dynamic type and message.
struct Refusal
{
    std::type_index type;
    std::string message;
};

template <typename Exception>
Refusal refusal(const char* message)
{
    return Refusal { std::type_index(typeid(Exception)), message };
}

// Runs `call` and checks that it throws exactly `expected`.
inline void expectRefusal(const std::function<void()>& call, const Refusal& expected)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected \"" << expected.message << "\"";
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(std::type_index(typeid(e)), expected.type) << "thrown: " << typeid(e).name();
        EXPECT_EQ(std::string(e.what()), expected.message);
    }
}

// Interleaved sine of `frames` frames; channel c has amplitude amplitudes[c].
inline std::vector<float> sine(std::size_t frames, std::size_t channels, double frequency, double sampleRate,
                               std::vector<double> amplitudes)
{
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<float>(
                amplitudes[c] * std::sin(2.0 * pi * frequency * static_cast<double>(i) / sampleRate));
    return out;
}

// Reproducible uniform noise in [-amplitude, amplitude).
inline std::vector<float> noise(std::size_t count, double amplitude, std::uint32_t seed = 12345u)
{
    std::vector<float> out(count);
    std::uint32_t state = seed;
    for (float& v : out)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(amplitude * (static_cast<double>(state) / 2147483648.0 - 1.0));
    }
    return out;
}

inline float largestMagnitude(const std::vector<float>& values)
{
    float m = 0.0f;
    for (float v : values)
        m = std::max(m, std::fabs(v));
    return m;
}

// Channel c of an interleaved block.
inline std::vector<float> channel(const std::vector<float>& interleaved, std::size_t channels, std::size_t c)
{
    std::vector<float> out;
    for (std::size_t i = c; i < interleaved.size(); i += channels)
        out.push_back(interleaved[i]);
    return out;
}

// Amplitude of the component at `frequency` (Hz), by projection on sine and cosine.
inline double toneAmplitude(const std::vector<float>& signal, double frequency, double sampleRate)
{
    double s = 0.0;
    double c = 0.0;
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double>(i) / sampleRate;
        s += signal[i] * std::sin(phase);
        c += signal[i] * std::cos(phase);
    }
    return 2.0 * std::sqrt(s * s + c * c) / static_cast<double>(signal.size());
}
} // namespace limitertest
