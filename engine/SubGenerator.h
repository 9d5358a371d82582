#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

struct NoteInfo
{
    int noteNumber;
    double hz;
};

// Placeholder interface; the full voice replaces it.
class SubGenerator
{
public:
    SubGenerator() = default;

    void prepare (float sampleRate, juce::AudioProcessorValueTreeState& tree)
    {
        (void) sampleRate;
        parameters = &tree;
    }

    template <typename Feed>
    void process (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& sub, Feed feed,
                  const juce::MidiBuffer* midi, int startSample)
    {
        (void) midi;
        (void) startSample;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            sub.setSample (0, i, 0.0f);
            feed (std::abs (input.getSample (0, i)), 0.0f);
        }
    }

    std::atomic<int> followedNote { -1 };
    juce::AudioProcessorValueTreeState* parameters = nullptr;
};
