#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Controls and editor live on the message thread: the test thread becomes it.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
