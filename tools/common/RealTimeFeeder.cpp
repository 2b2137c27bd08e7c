/*
 * Plays a programme through a processor at the pace of the clock. The constructor installs the
 * play head and then starts a thread, whose loop waits until the next block is due, copies it from
 * the source, updates the play head and processes the block in place. The processor and the source
 * are held by reference, so both must outlive the feeder.
 */
#include "RealTimeFeeder.h"

#include <chrono>
#include <pthread.h>
#include <time.h>

RealTimeFeeder::RealTimeFeeder (juce::AudioProcessor& p, const juce::AudioBuffer<float>& programme,
                                double sampleRate, double tempo, int blockSize, double startMs)
    : processor (p), source (programme), rate (sampleRate), start (startMs),
      buffer (programme.getNumChannels(), blockSize)
{
    playHead.tempo = tempo;
    playHead.sampleRate = sampleRate;
    processor.setPlayHead (&playHead);
    thread = std::thread ([this] { run(); });
}

RealTimeFeeder::~RealTimeFeeder()
{
    running = false;
    // Joining comes before detaching the play head, as a block may still be running and asking it
    // for the position.
    thread.join();
    processor.setPlayHead (nullptr);
}

double RealTimeFeeder::threadCpuSeconds() const
{
    clockid_t clock {};
    timespec t {};

    if (pthread_getcpuclockid (const_cast<std::thread&> (thread).native_handle(), &clock) != 0
        || clock_gettime (clock, &t) != 0)
        return 0.0;

    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RealTimeFeeder::SteadyPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (tempo);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds ((double) samplePosition / sampleRate);
    info.setPpqPosition ((double) samplePosition / sampleRate * tempo / 60.0);
    return info;
}

void RealTimeFeeder::run()
{
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    const int length = source.getNumSamples();
    const int blockSize = buffer.getNumSamples();

    while (running.load())
    {
        // Due times follow from the total position, so delays do not add up: at 48000 Hz, position
        // 1440 is due 30 ms after start. Late blocks run back to back until the feeder has caught
        // up.
        const double due = start + 1000.0 * (double) position / rate;
        const double wait = due - juce::Time::getMillisecondCounterHiRes();

        if (wait > 0.0)
        {
            std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (wait * 1000.0)));
            continue;
        }

        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, source.getSample (c, (int) ((position + i) % length)));

        playHead.samplePosition = position;
        processor.processBlock (buffer, midi);
        position += blockSize;
    }
}
