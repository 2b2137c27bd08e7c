#include "AllocationCounter.h"
#include "ChainFixture.h"

// Processing allocates nothing: everything is sized by prepare.

TEST (ChainAllocation, ProcessingAllocatesNothing)
{
    ChainParameters parameters;
    std::atomic<float> limiterOn { 1.0f }, threshold { -6.0f }, release { 100.0f };
    SignalChain chain { true };
    parameters.bindAll (chain);
    chain.limiterEnabled = &limiterOn;
    chain.limiterThreshold = &threshold;
    chain.limiterRelease = &release;
    for (int s = Slot::gorm; s <= Slot::krisp; ++s)
        parameters.value[(size_t) s] = 0.5f;

    chain.prepare (48000.0, 512, 2);
    chain.display.editorShowing = true;

    juce::AudioBuffer<float> buffer (2, 1500);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1500; ++i)
            buffer.setSample (ch, i, random.nextFloat() - 0.5f);

    const auto before = allocationcounter::count();
    for (int block = 0; block < 8; ++block)
    {
        // Moving parameters, a threshold change and the limiter switching.
        parameters.value[Slot::mireth] = 0.1f * (float) block;
        threshold = -6.0f - (float) block;
        limiterOn = block % 3 == 2 ? 0.0f : 1.0f;
        chain.processBlock (buffer, nullptr);
    }
    EXPECT_EQ (allocationcounter::count(), before);
}
