#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravone::parameters
{
    // The order is the host-visible parameter order and must never change.
    inline constexpr const char* ids[] = { "frequency", "level", "dry", "threshold", "sustain", "release",
                                           "tune", "humanize", "midiFollow", "polarity", "output",
                                           "bassReduce", "bassFrequency", "shape", "drive", "glide" };
    inline constexpr int count = 16;

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // Lock-free read of a parameter's value in its own units: one map lookup
    // by ID and one atomic load.
    inline float read (juce::AudioProcessorValueTreeState& tree, const char* id) noexcept
    {
        return tree.getRawParameterValue (id)->load (std::memory_order_relaxed);
    }

    // For the audio thread: the value's atomic, looked up once beforehand, so
    // that each read is the atomic load alone.
    inline float read (const std::atomic<float>* value) noexcept
    {
        return value->load (std::memory_order_relaxed);
    }
}
