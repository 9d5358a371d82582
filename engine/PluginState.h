#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in state block: JUCE's binary XML form of the parameter tree.
namespace dravone::state
{
    void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);
    void restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
}
