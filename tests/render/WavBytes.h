/*
 * Builds a 44-byte header and the samples in memory, then replaces the target file with them in
 * one go.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Hand-made 16-bit PCM WAV files whose header can state any length,
// whatever data follows it.
inline void writeWavBytes (const juce::File& file, int numChannels, std::uint32_t sampleRate,
                           std::uint32_t declaredDataBytes, const std::vector<std::int16_t>& samples,
                           int extraBytes = 0)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = (std::uint16_t) (numChannels * 2);
    out.write ("RIFF", 4);
    // The 36 covers the header after this field: 4 for WAVE, 24 for the format chunk, 8 for the
    // data chunk's head. The sum is unsigned and wraps, so 0xFFFFFFFF declared bytes give 35.
    out.writeInt ((int) (36 + declaredDataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) numChannels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (sampleRate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) declaredDataBytes);
    for (auto s : samples)
        out.writeShort (s);
    // Neither size field counts these bytes.
    for (int i = 0; i < extraBytes; ++i)
        out.writeByte (0x11);
    file.replaceWithData (out.getData(), out.getDataSize());
}
