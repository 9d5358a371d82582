#pragma once

#include <atomic>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/SubSaturator.h"

struct NoteInfo
{
    int noteNumber;
    double hz;
};

// A stand-in for the C library's rand() for the humanize offset: values
// 0..32767 from a fixed start, but per instance and lock-free (glibc's rand
// takes a lock and has a wider range). A 32-bit linear congruential step; the
// top bits are used because the low bits of such a generator repeat quickly.
class HumanizeRandom
{
public:
    static constexpr int maxValue = 32767;

    int next() noexcept
    {
        state = state * 1103515245u + 12345u;
        return static_cast<int> ((state >> 16) & 0x7fffu);
    }

private:
    uint32_t state = 1;
};

// The sub voice: watches the input for kicks, runs one envelope and writes a
// tuned sine (or the saturated sine-saw blend) under each hit. With MIDI
// Follow on, MIDI sets the pitch and a Note Off fades the voice out.
//
// prepare() runs on a host thread with audio stopped; process() on the audio
// thread, once per chunk. The editor reads only notes (fixed after
// construction) and followedNote (atomic). The state is public plain data so
// that it can be inspected; nothing but the generator itself writes it.
class SubGenerator
{
public:
    enum EnvelopeState : int32_t
    {
        idle = 0,
        sustain = 1,
        release = 2,
        retrigger = 3
    };

    static constexpr int numNotes = 14;
    static constexpr double defaultNoteHz = 55.0;

    SubGenerator();

    void prepare (float sampleRate, juce::AudioProcessorValueTreeState& parameters);

    // Reads the chunk's parameters, then writes input.getNumSamples() sub
    // samples into channel 0 of sub and calls feed (inputLevel, subSample)
    // after each. MIDI event positions are relative to the host block, whose
    // sample startSample is this chunk's first; midi may be null.
    template <typename Feed>
    void process (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& sub, Feed feed,
                  const juce::MidiBuffer* midi, int startSample)
    {
        Chunk chunk;
        beginChunk (chunk, input, midi, startSample);

        const int numSamples = input.getNumSamples();

        if (numSamples <= 0)
            return;

        float* out = sub.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
        {
            float inputLevel;
            const float y = renderSample (chunk, i, inputLevel);
            out[i] = y;
            feed (inputLevel, y);
        }
    }

    void setFrequency (double baseHz, int tuneCents, float offsetHz, float glideMs);

    // The frequency of a note of the table; 55 Hz for any other note.
    double frequencyOfNote (int noteNumber) const noexcept;

    NoteInfo notes[numNotes];
    std::atomic<int> followedNote { -1 };
    float humanizeStepHz = 0.02f;
    EnvelopeState envelopeState = idle;
    uint32_t wavetableLength = 16384;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    double lastTargetHz = 0.0;
    double lastBaseHz = 0.0;
    float lastTune = 0.0f;
    float sampleRate = 44100.0f;
    bool armed = true;
    int32_t rearmCount = 0;
    int32_t holdoff = 0;
    double sustainCount = 0.0;
    double sustainLength = 0.0;
    float envelopeGain = 1.0f;
    float releaseStep = 0.0f;
    float retriggerStep = 0.0f;
    SubSaturator saturator;
    juce::AudioBuffer<float> wavetable;
    double phase = 0.0;
    bool followEnabled = false;
    int32_t followNote = -1;
    int32_t lastNoteNumber = -1;
    int32_t lastNoteChannel = -1;
    int32_t fadeSamplesLeft = 0;
    int32_t fadeLength = 1;
    double targetIncrement = 0.0;
    double incrementSmoothing = 0.0;
    int32_t glideStepsLeft = 0;
    double glideRatio = 1.0;
    double currentIncrement = 0.0;
    HumanizeRandom random;

private:
    // What stays fixed for one chunk.
    struct Chunk
    {
        const float* input0 = nullptr;
        const float* input1 = nullptr;
        const float* table = nullptr;
        float threshold = 1.0f;
        float halfThreshold = 0.5f;
        float level = 0.0f;
        float polarity = 1.0f;
        int32_t rearmLimit = 0;
        int32_t holdoffLength = 0;
        bool follow = false;
        int tuneCents = 0;
        float humanizeHz = 0.0f;
        float glideMs = 0.0f;
        int startSample = 0;
        int nextEventPosition = 0;
        juce::MidiBufferIterator nextEvent;
        juce::MidiBufferIterator endOfEvents;
    };

    void beginChunk (Chunk& chunk, juce::AudioBuffer<float>& input, const juce::MidiBuffer* midi, int startSample);
    float renderSample (Chunk& chunk, int i, float& inputLevel) noexcept;
    void takeEventsUpTo (Chunk& chunk, int position) noexcept;
    void handleEvent (const Chunk& chunk, const juce::uint8* data) noexcept;
    float drawHumanizeOffset (int steps) noexcept;

    JUCE_DECLARE_NON_COPYABLE (SubGenerator)
};
