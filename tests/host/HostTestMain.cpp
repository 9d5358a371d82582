#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The hosting code and the VST3 state calls run on the message thread:
    // the thread that creates the message manager, this one.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
