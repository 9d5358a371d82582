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

    // The number a stored value's text stands for, read as JUCE's text reader
    // reads it on Linux (leading whitespace, a sign, "nan" or "inf" in any
    // case, then the longest decimal number; anything else reads as 0), but
    // correctly rounded on every platform. A NaN reads as 0.
    double readStoredNumber (const juce::String& text);
}
