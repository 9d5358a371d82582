#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in state block: JUCE's binary XML form of the parameter tree.
namespace dravone::state
{
    // Writes the parameter tree as JUCE's binary XML block ("VC2!", length,
    // UTF-8 text, zero byte), replacing the block's contents.
    void save (juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destination);

    // Restores the parameters from a block written by save() or by an earlier
    // version with fewer parameters. A block that cannot be used changes
    // nothing. Parsing happens outside the parameter tree's lock; only the
    // final swap of the state takes it.
    void restore (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
}
