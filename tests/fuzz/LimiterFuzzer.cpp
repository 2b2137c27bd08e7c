// Random sequences of calls on one limiter engine. A refused call must throw
// one of the engine's documented exceptions and leave the engine exactly as
// it was; finite input must always give finite output.

#include "LimiterEngine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{
    // Kept small so that one input runs quickly; the engine's own limit is
    // tried as a refused size below.
    constexpr std::size_t largestPrepared = 4096;

    // abort() ends the process with a signal, which libFuzzer reports as a crash, keeping the
    // input that led to it; an exception thrown here could be mistaken for a refusal.
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "limiter fuzzer: %s\n", what);
        std::abort();
    }

    // The selector's eighth value draws from a range that reaches past both 7999 and 384001, so
    // in-between rates are tried as well as the fixed ones.
    double pickRate (FuzzedDataProvider& in)
    {
        switch (in.ConsumeIntegralInRange (0, 7))
        {
            case 0:  return 44100.0;
            case 1:  return 48000.0;
            case 2:  return 7999.0;
            case 3:  return 384001.0;
            case 4:  return std::numeric_limits<double>::quiet_NaN();
            case 5:  return std::numeric_limits<double>::infinity();
            case 6:  return -48000.0;
            default: return in.ConsumeFloatingPointInRange (7000.0, 400000.0);
        }
    }

    // Selector values 2 and 3 both reach the default, so two of the four give a size from 1 to
    // largestPrepared.
    std::size_t pickMaxFrames (FuzzedDataProvider& in)
    {
        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return 0;
            case 1:  return LimiterEngine::maxFramesLimit + 1;
            default: return in.ConsumeIntegralInRange<std::size_t> (1, largestPrepared);
        }
    }

    float pickSample (FuzzedDataProvider& in, bool allowNonFinite)
    {
        // Without allowNonFinite the selector stops at 3, which puts the NaN and infinity cases
        // out of reach.
        switch (in.ConsumeIntegralInRange (0, allowNonFinite ? 5 : 3))
        {
            case 0:  return in.ConsumeFloatingPointInRange (-1.0f, 1.0f);
            case 1:  return in.ConsumeFloatingPointInRange (-16.0f, 16.0f);
            case 2:  return in.ConsumeFloatingPoint<float>();   // any finite float
            case 3:  return std::numeric_limits<float>::denorm_min();
            case 4:  return std::numeric_limits<float>::quiet_NaN();
            default: return -std::numeric_limits<float>::infinity();
        }
    }

    // count must not exceed samples.size(); a count of 0 gives true.
    bool allFinite (const std::vector<float>& samples, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (! std::isfinite (samples[i]))
                return false;
        return true;
    }

    // Runs one call; a refusal must be a documented exception with no change.
    template <typename Call>
    void attempt (LimiterEngine& engine, Call&& call)
    {
        const LimiterEngine before (engine);

        // The three specific exceptions derive from std::logic_error, so their handlers must stay
        // ahead of its own, or its message check would reject them. Any other exception type
        // leaves attempt uncaught and ends the run.
        try
        {
            call();
        }
        catch (const std::invalid_argument&) { if (engine != before) fail ("refused call changed the engine"); }
        catch (const std::out_of_range&)     { if (engine != before) fail ("refused call changed the engine"); }
        catch (const std::length_error&)     { if (engine != before) fail ("refused call changed the engine"); }
        catch (const std::logic_error& e)
        {
            // The only plain logic_error a caller can provoke.
            if (std::string (e.what()) != "prepare must be called")
                fail (e.what());
            if (engine != before)
                fail ("refused call changed the engine");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Once the bytes run out, the provider's ranged calls return their minimum, so a step begun on
    // the last byte still completes.
    FuzzedDataProvider in (data, size);
    LimiterEngine engine;
    std::vector<float> audio;

    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step)
    {
        switch (in.ConsumeIntegralInRange (0, 4))
        {
            case 0:
            {
                // Each argument is drawn in its own statement because the evaluation order inside
                // a call is unspecified, and a saved input must replay the same way with every
                // compiler.
                const auto rate = pickRate (in);
                const auto channels = in.ConsumeIntegralInRange (-1, 3);
                const auto maxFrames = pickMaxFrames (in);
                attempt (engine, [&] { engine.prepare (rate, channels, maxFrames); });
                break;
            }
            case 1:
            {
                // The range runs two past count - 1, so the ids count and count + 1 are tried too.
                const auto id = in.ConsumeIntegralInRange<std::size_t> (0, LimiterParam::count + 1);
                const auto value = in.ConsumeIntegral<int>();
                attempt (engine, [&] { engine.setParameter (id, value); });
                break;
            }
            case 2:
                attempt (engine, [&] { engine.reset(); });
                break;
            case 3:
            {
                // Goes up to two frames over the prepared size: with maxFrames() at 512, frames
                // can be 514. The buffer is sized from frames, so it has room for the overlong
                // call too.
                const auto frames = in.ConsumeIntegralInRange<std::size_t> (0, engine.maxFrames() + 2);
                const bool allowNonFinite = in.ConsumeIntegralInRange (0, 7) == 0;
                const auto count = frames * engine.channels();
                audio.assign (count, 0.0f);

                for (auto& sample : audio)
                    sample = pickSample (in, allowNonFinite);

                // Must be worked out before process, which writes its output over the same buffer.
                // allowNonFinite can't stand in for it, since samples drawn with it set may still
                // all be finite.
                const bool finiteInput = allFinite (audio, count);
                const bool passNull = in.ConsumeIntegralInRange (0, 31) == 0;
                float* samples = passNull ? nullptr : audio.data();
                attempt (engine, [&] { engine.process (samples, frames); });

                if (finiteInput && ! passNull && ! allFinite (audio, count))
                    fail ("finite input gave non-finite output");
                break;
            }
            default:
                // Called outside attempt, so an exception here is not accepted as a refusal.
                engine.resetMeters();
                break;
        }
    }

    return 0;
}
