/*
 * Turns a seed into settings, a test signal and a sequence of block sizes and events, runs the
 * engine over it and hashes the results. Three generators with different starting states serve the
 * settings, the signal and the run, so an extra draw in one does not shift the others. Within one
 * of them the order of draws is part of the expected result: adding, removing or swapping a draw
 * changes the stream and with it the stored digests. Nothing depends on time or on the library's
 * random generators.
 */
#include "LimiterEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Long streams through the engine in many settings, each reduced to a 64-bit
// digest of every output sample, every meter reading after every block and
// both detector levels. The digests were taken from the engine before its
// gain stages were restructured for speed (one pass per sample, a power
// function per gain): any change of a single bit anywhere shows here.
namespace
{
// The settings and the signal of one stream, all drawn from its seed.
struct StreamPlan
{
    double sampleRate;
    int channels;
    LimiterParam::Values parameters;
    // Largest block the engine is prepared for; the run never passes a longer one.
    std::size_t capacity;
    std::size_t frames;
};

// A small xorshift generator, written out here so that a seed gives the same sequence with every
// standard library.
class Draw
{
public:
    // The product wraps modulo 2^32 and spreads neighbouring seeds far apart. Xorshift can never
    // leave state 0, and the + 1 keeps seed 0 away from it.
    explicit Draw(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}

    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    // Both ends are included: between(0, 5) takes the remainder by 6 and gives 0 to 5. Low must
    // not exceed high, and high - low + 1 must fit an int.
    int between(int low, int high) { return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1)); }
    // Divides by 2^32, so the result stays below 1; a double holds it exactly.
    double unit() { return static_cast<double>(next()) / 4294967296.0; }

private:
    std::uint32_t state;
};

// Depends on the seed alone, so the failure message can call it again and get the settings that
// were run. Ids not set here keep their defaults.
StreamPlan planFor(std::uint32_t seed)
{
    Draw draw(seed);
    static const double rates[] = { 44100.0, 48000.0, 96000.0, 8000.0, 192000.0, 22050.0 };
    // The 1 stands twice, which makes the shortest release come up for about a quarter of the
    // draws.
    static const int releases[] = { 1, 1, 2, 5, 30, 100, 1000, 100000 };
    StreamPlan plan;
    plan.sampleRate = rates[draw.between(0, 5)];
    plan.channels = draw.between(1, 2);
    plan.parameters = LimiterParam::defaults();
    plan.parameters[LimiterParam::threshold] = draw.between(-3000, 0);
    plan.parameters[LimiterParam::release] = releases[draw.between(0, 7)];
    // The first draw decides whether there is a trim at all, and the second is made only if there
    // is. The conditional operator fixes that order.
    plan.parameters[LimiterParam::trim0] = draw.between(0, 3) == 0 ? draw.between(-3000, 0) : 0;
    plan.parameters[LimiterParam::trim1] = draw.between(0, 3) == 0 ? draw.between(-3000, 0) : 0;
    plan.parameters[LimiterParam::ceiling] = draw.between(0, 2) == 0 ? 0 : draw.between(-3000, 0);
    plan.parameters[LimiterParam::reconstruct] = draw.between(0, 3) == 0 ? 1 : 0;
    plan.parameters[LimiterParam::ditherOff] = draw.between(0, 3) == 0 ? 0 : 1;
    plan.capacity = static_cast<std::size_t>(draw.between(1, 1100));
    plan.frames = plan.parameters[LimiterParam::reconstruct] == 1 ? 30000 : 200000;
    return plan;
}

// A programme of stretches: noise, tones, bursts far above the input bound,
// silence, subnormal values and exact bound values, at levels from quiet to loud.
std::vector<float> signalFor(std::uint32_t seed, std::size_t frames, int channels)
{
    Draw draw(seed ^ 0x5bd1e995u);
    const std::size_t k = static_cast<std::size_t>(channels);
    std::vector<float> out(frames * k, 0.0f);
    std::size_t at = 0;
    while (at < frames)
    {
        // At least one frame long, so the loop always moves on, and cut to fit at the end of the
        // signal.
        const std::size_t length = std::min(frames - at, static_cast<std::size_t>(draw.between(1, 4000)));
        const int kind = draw.between(0, 6);
        const double level = std::pow(10.0, draw.unit() * 3.5 - 2.0); // 0.01 to about 30
        const double step = 0.001 + draw.unit() * 0.3;
        for (std::size_t i = 0; i < length; ++i)
            for (std::size_t c = 0; c < k; ++c)
            {
                // Drawn for every sample even where the kind ignores it, as silence does.
                const double noise = draw.unit() * 2.0 - 1.0;
                double v = 0.0;
                switch (kind)
                {
                case 0: v = level * noise; break;
                // The phase runs on the absolute frame number, and the second channel is one
                // radian ahead of the first.
                case 1: v = level * std::sin(step * static_cast<double>(at + i) + static_cast<double>(c)) + 0.1 * level * noise; break;
                // In every 97 frames three reach up to 400 and the other 94 stay within 0.2, so
                // the gain has to drop and recover again and again.
                case 2: v = (i % 97 < 3 ? 400.0 : 0.2) * noise; break;
                case 3: v = 0.0; break;
                // The smallest normal float is about 1.18e-38, so these values become subnormal or
                // zero when stored.
                case 4: v = noise * 1.0e-39; break;
                // The sign flips every frame. As a float, 255.99998 becomes the largest value
                // below 256, so samples lie exactly on 256 or one step under it.
                case 5: v = (i % 2 == 0 ? 1.0 : -1.0) * (draw.between(0, 1) == 0 ? 256.0 : 255.99998); break;
                default: v = level * (c == 0 ? noise : 0.5 * noise); break;
                }
                out[(at + i) * k + c] = static_cast<float>(v);
            }
        at += length;
    }
    return out;
}

// A 64-bit FNV-1a hash. Each byte is mixed into the running value, so the order of the add calls
// matters as much as their content.
class Digest
{
public:
    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
    // Hashes the object's bytes as they lie in memory. T must therefore have no padding, and a
    // pointer passed here would hash the address, not the data. Unlike a comparison with ==, this
    // tells 0.0 from -0.0.
    template <typename T>
    void add(const T& v)
    {
        add(&v, sizeof v);
    }
    std::uint64_t result() const { return value; }

private:
    std::uint64_t value = 0xcbf29ce484222325ull;
};

// Runs the stream of `seed` in blocks of random length up to the capacity,
// with now and then a meter reset, an engine reset or a threshold write
// between blocks, and digests everything the engine reports.
std::uint64_t streamDigest(std::uint32_t seed)
{
    const StreamPlan plan = planFor(seed);
    LimiterEngine engine;
    // Writes every id, so the stream runs on the plan's values and not on whatever a new engine
    // holds.
    for (std::size_t id = 0; id < LimiterParam::count; ++id)
        engine.setParameter(id, plan.parameters[id]);
    engine.prepare(plan.sampleRate, plan.channels, plan.capacity);

    const std::size_t k = static_cast<std::size_t>(plan.channels);
    std::vector<float> signal = signalFor(seed, plan.frames, plan.channels);
    Draw draw(seed ^ 0x9e3779b9u);
    Digest digest;
    std::size_t at = 0;
    while (at < plan.frames)
    {
        const std::size_t block = std::min(plan.frames - at, static_cast<std::size_t>(draw.between(1, static_cast<int>(plan.capacity))));
        // Of the 41 values, 0 resets the engine, 1 moves the threshold, 2 to 19 reset the meters
        // and 20 to 40 do nothing. A moved threshold may leave its range and is then limited by
        // setParameter: -2950 moved by -200 is stored as -3000.
        const int event = draw.between(0, 40);
        if (event == 0)
            engine.reset();
        else if (event == 1)
            engine.setParameter(LimiterParam::threshold, engine.getParameter(LimiterParam::threshold) + draw.between(-200, 200));
        else if (event < 20)
            engine.resetMeters();

        // Both entry points take turns on one engine, so they must carry its state on in the same
        // way for the digest to hold.
        if (draw.between(0, 1) == 0)
            engine.process(signal.data() + at * k, block);
        else
            engine.processChecked(signal.data() + at * k, block);

        // Processing is in place, so these are the output samples. The readings are added after
        // every block, which catches a wrong value even if a later block would overwrite it.
        digest.add(signal.data() + at * k, block * k * sizeof(float));
        digest.add(engine.minGain());
        digest.add(engine.inputPeak());
        digest.add(engine.outputPeak());
        digest.add(engine.mainEnvelope());
        digest.add(engine.kneeEnvelope());
        at += block;
    }
    return digest.result();
}

struct DigestCase
{
    std::uint32_t seed;
    std::uint64_t digest;
};

// A bare digest says little about a failure, so the main settings are worked out again from the
// seed and printed.
void PrintTo(const DigestCase& c, std::ostream* os)
{
    const StreamPlan plan = planFor(c.seed);
    *os << "seed " << c.seed << ": " << plan.sampleRate << " Hz, " << plan.channels << " channels, reconstruct "
        << plan.parameters[LimiterParam::reconstruct] << ", ditherOff " << plan.parameters[LimiterParam::ditherOff];
}

// Any deliberate change to the arithmetic, the draws or the order of digesting needs new values in
// this whole table.
const DigestCase digestCases[] = {
    { 1u, 0x6a857bf8daf289baull },
    { 2u, 0xb30d8b9007521182ull },
    { 3u, 0x1168e8ea23461945ull },
    { 4u, 0xa0038bb770e3717bull },
    { 5u, 0x3ee0844f2c483a41ull },
    { 6u, 0xc660a6a550a96747ull },
    { 7u, 0x6a4f1ac5e93e3767ull },
    { 8u, 0x439324225c656eedull },
    { 9u, 0x970e7cef3275843aull },
    { 10u, 0x4283958720aa6dd4ull },
    { 11u, 0xd825115fdb315d11ull },
    { 12u, 0x34d1f35b41cd90c1ull },
    { 13u, 0x3abd64b69d7ea179ull },
    { 14u, 0x70884b37bca08fa9ull },
    { 15u, 0x3b15064b8c2cbe56ull },
    { 16u, 0xfe7a99766e702b44ull },
    { 17u, 0xad6f92d13bbdf89bull },
    { 18u, 0x1d30ce3e71b5560dull },
    { 19u, 0xc81cfbd9d8ede4c9ull },
    { 20u, 0x8ac3802e1e03dc38ull },
    { 21u, 0xa6e9a16f95e96d8dull },
    { 22u, 0x95e9297f02e08316ull },
    { 23u, 0x6273f4e14f378f62ull },
    { 24u, 0xa3b3955d67c47a46ull },
    { 25u, 0x5f9e0e8ad1d39ed6ull },
    { 26u, 0xae8c38706f9d1ae0ull },
    { 27u, 0x16e39ebb54d3c6fbull },
    { 28u, 0x527adb0656d02a10ull },
    { 29u, 0xe53194855e3c2f10ull },
    { 30u, 0x49af5acbae8e8943ull },
    { 31u, 0xdedd9c403a69fc36ull },
    { 32u, 0xd7c97565a67778dcull },
    { 33u, 0x4f92250c0ce4e28full },
    { 34u, 0x5b0531c6a7e010cfull },
    { 35u, 0xa54ec1d9c4137bc9ull },
    { 36u, 0xad5e67b34912d8dull },
    { 37u, 0xf7e5c675c5fdc438ull },
    { 38u, 0xde8de16cfeb8beacull },
    { 39u, 0x696c24ffbfafa738ull },
    { 40u, 0x2c32fc34576001faull },
    { 41u, 0xc71dbfc09bdf1190ull },
    { 42u, 0x3d8c2adb0de78215ull },
    { 43u, 0xcdd12c7331ca5d4cull },
    { 44u, 0xffb4d1237d2ab6f5ull },
    { 45u, 0x5b400793898c581bull },
    { 46u, 0x85e74e0d9c4485e8ull },
    { 47u, 0xeda40650d9b9db2dull },
    { 48u, 0x180e5f64648fc1dull },
};
} // namespace

class LimiterStreamDigest : public ::testing::TestWithParam<DigestCase>
{
};

TEST_P(LimiterStreamDigest, EveryBitAsBefore)
{
    const DigestCase& c = GetParam();
    const std::uint64_t digest = streamDigest(c.seed);
    // Prints the computed digest in hexadecimal, the form used in the table, since GoogleTest
    // itself would show both numbers in decimal.
    EXPECT_EQ(digest, c.digest) << std::hex << "0x" << digest;
}

// No name function is given, so the tests are numbered from 0 and test 0 is seed 1.
INSTANTIATE_TEST_SUITE_P(Streams, LimiterStreamDigest, ::testing::ValuesIn(digestCases));
