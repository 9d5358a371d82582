#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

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
    // for each, in order, once the sample is stored. MIDI event positions are
    // relative to the host block, whose sample startSample is this chunk's
    // first; midi may be null.
    //
    // While the saturator is on, a run of samples is rendered before their
    // feed calls are made. A feed that wants to watch the voice itself can
    // have a member watchVoice (const SubGenerator&): it is called once per
    // sample, in order, while the members hold that sample's state.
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

        // The saturator's targets only change between chunks, so once it is
        // off and settled it stays so for the rest of this one.
        for (int i = 0; i < numSamples;)
            i = saturator.isOffAndSettled() ? renderClean (chunk, out, feed, i, numSamples)
                                            : renderSaturated (chunk, out, feed, i, numSamples);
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

    // The parameters' atomics, looked up once in prepare.
    struct ParameterValues
    {
        const std::atomic<float>* drive = nullptr;
        const std::atomic<float>* shape = nullptr;
        const std::atomic<float>* threshold = nullptr;
        const std::atomic<float>* level = nullptr;
        const std::atomic<float>* sustain = nullptr;
        const std::atomic<float>* release = nullptr;
        const std::atomic<float>* midiFollow = nullptr;
        const std::atomic<float>* glide = nullptr;
        const std::atomic<float>* frequency = nullptr;
        const std::atomic<float>* humanize = nullptr;
        const std::atomic<float>* polarity = nullptr;
        const std::atomic<float>* tune = nullptr;
    };

    // One run of samples through the saturator: what each sample's output
    // still needs once the decimation filter has run for all of them.
    struct Batch
    {
        float inputLevel[SubSaturator::maxBatchSamples];
        float output[SubSaturator::maxBatchSamples];         // final before polarity, where slot is -1
        int16_t slot[SubSaturator::maxBatchSamples];          // the saturator's slot, or -1
        float fade[SubSaturator::maxBatchSamples];            // fade factor, where fading
        bool fading[SubSaturator::maxBatchSamples];
    };

    template <typename Feed, typename = void>
    struct WatchesVoice : std::false_type {};

    template <typename Feed>
    struct WatchesVoice<Feed, std::void_t<decltype (std::declval<Feed&>().watchVoice (std::declval<const SubGenerator&>()))>>
        : std::true_type {};

    template <typename Feed>
    void watch (Feed& feed) const
    {
        if constexpr (WatchesVoice<Feed>::value)
            feed.watchVoice (*this);
    }

    void beginChunk (Chunk& chunk, juce::AudioBuffer<float>& input, const juce::MidiBuffer* midi, int startSample);
    void takeEventsUpTo (Chunk& chunk, int position) noexcept;
    void handleEvent (const Chunk& chunk, const juce::uint8* data) noexcept;
    float drawHumanizeOffset (int steps) noexcept;

    // One sample of everything but the output: MIDI, pitch, detector and
    // envelope. Returns whether the voice sounds; level is the input level.
    bool stepVoice (Chunk& chunk, int i, float& level) noexcept
    {
        const int position = chunk.startSample + i;

        if (position >= chunk.nextEventPosition)
            takeEventsUpTo (chunk, position);

        // Pitch: a glide moves by an equal ratio per sample and lands exactly
        // on its target; otherwise a 5 ms one-pole smoothing follows the
        // target (a step that has arrived changes nothing, so it is skipped).
        if (glideStepsLeft > 0)
        {
            currentIncrement = currentIncrement * glideRatio;

            if (--glideStepsLeft == 0)
                currentIncrement = targetIncrement;
        }
        else if (currentIncrement != targetIncrement || currentIncrement == 0.0 || ! arrivedPitchStaysPut)
        {
            currentIncrement = currentIncrement + (targetIncrement - currentIncrement) * incrementSmoothing;
        }

        float inputLevel = chunk.input0 != nullptr ? std::abs (chunk.input0[i]) : 0.0f;

        if (chunk.input1 != nullptr)
            inputLevel = std::max (inputLevel, std::abs (chunk.input1[i]));

        level = inputLevel;

        // Detector: re-arms after 10 ms below half the threshold, triggers at
        // the threshold, then ignores the input for a 50 ms hold-off.
        if (holdoff > 0)
            --holdoff;

        if (inputLevel < chunk.halfThreshold)
        {
            if (rearmCount < chunk.rearmLimit)
            {
                if (++rearmCount >= chunk.rearmLimit)
                    armed = true;
            }
            else
            {
                armed = true;
            }
        }
        else
        {
            rearmCount = 0;
        }

        if (armed && holdoff == 0 && inputLevel >= chunk.threshold)
            trigger (chunk);

        // Envelope. A state that is left hands over to the next state's step
        // in the same sample.
        if (envelopeState == idle)
            return false;

        EnvelopeState state = envelopeState;
        bool sounding = true;

        if (state == retrigger)
        {
            envelopeGain = std::min (envelopeGain + retriggerStep, 1.0f);

            if (envelopeGain == 1.0f && inputLevel < chunk.threshold)
                state = sustain;
        }

        if (state == sustain)
        {
            sustainCount += 1.0;

            if (sustainCount >= sustainLength)
            {
                state = release;
                envelopeGain = 1.0f;
            }
        }

        if (state == release)
        {
            envelopeGain = std::max (envelopeGain - releaseStep, 0.0f);

            // Held silent while a loud input goes on, so that it cannot
            // retrigger from idle in the middle of the same hit.
            if (envelopeGain == 0.0f && inputLevel < chunk.threshold)
            {
                state = idle;
                sounding = false;
            }
        }

        envelopeState = state;
        return sounding;
    }

    void trigger (const Chunk& chunk) noexcept;

    // The phase after one more sample: the remainder of x by the table
    // length, as fmod gives it; x is the old phase plus the increment, so one
    // subtraction (exact in that range) nearly always does.
    double wrapPhase (double x) const noexcept
    {
        const auto length = static_cast<double> (wavetableLength);

        if (x >= 0.0 && x < length)
            return x;

        if (x >= length && x < 2.0 * length)
            return x - length;

        return std::fmod (x, length);
    }

    // The end of a Note-Off fade: returns whether y is to be scaled, and by what.
    bool stepFade (float& factor) noexcept
    {
        if (fadeSamplesLeft == 0)
            return false;

        --fadeSamplesLeft;
        factor = static_cast<float> (fadeSamplesLeft) / static_cast<float> (fadeLength);

        if (fadeSamplesLeft == 0)
        {
            envelopeState = idle;
            envelopeGain = 0.0f;
            sustainCount = 0.0;
            saturator.reset();
        }

        return true;
    }

    // The rest of the chunk with the saturator off and settled: the table
    // sine straight into the sub.
    template <typename Feed>
    int renderClean (Chunk& chunk, float* out, Feed& feed, int begin, int end)
    {
        for (int i = begin; i < end; ++i)
        {
            float inputLevel;
            float y;

            if (stepVoice (chunk, i, inputLevel))
            {
                const float s = chunk.table[static_cast<int> (phase)];
                y = chunk.level * s * envelopeGain;
                phase = wrapPhase (currentIncrement + phase);
            }
            else
            {
                saturator.countSilentSample();
                y = 0.0f * chunk.level;
            }

            y = y * chunk.polarity;

            float factor;

            if (stepFade (factor))
                y = y * factor;

            out[i] = y;
            watch (feed);
            feed (inputLevel, y);
        }

        return end;
    }

    // A run of samples with the saturator on, or still fading: the voice and
    // the saturator's sub-samples one sample after the other, then the
    // decimation filter for all of them, then the outputs and the feed.
    // Returns where the run ended.
    template <typename Feed>
    int renderSaturated (Chunk& chunk, float* out, Feed& feed, int begin, int end)
    {
        const double length = static_cast<double> (wavetableLength);
        end = std::min (end, begin + SubSaturator::maxBatchSamples);
        saturator.beginBatch();

        int i = begin;

        for (; i < end && saturator.batchHasRoom() && ! saturator.isOffAndSettled(); ++i)
        {
            const int b = i - begin;
            saturator.smoothParameters();

            float inputLevel;
            int slot = -1;
            float y = 0.0f;

            if (stepVoice (chunk, i, inputLevel))
            {
                const float s = chunk.table[static_cast<int> (phase)];

                if (saturator.active == 0.0f)
                {
                    y = chunk.level * s * envelopeGain;
                }
                else
                {
                    float immediate;
                    slot = saturator.addToBatch (phase / length, currentIncrement / length, s, envelopeGain, immediate);
                    y = immediate * chunk.level;
                }

                phase = wrapPhase (currentIncrement + phase);
            }
            else
            {
                // The saturator drains its filter memory, then returns 0 at once.
                float immediate;
                slot = saturator.addToBatch (phase / length, currentIncrement / length, 0.0f, 0.0f, immediate);
                y = immediate * chunk.level;
            }

            batch.inputLevel[b] = inputLevel;
            batch.slot[b] = static_cast<int16_t> (slot);
            batch.output[b] = y;
            batch.fading[b] = stepFade (batch.fade[b]);
            watch (feed);
        }

        saturator.finishBatch();

        for (int k = begin; k < i; ++k)
        {
            const int b = k - begin;
            const int slot = batch.slot[b];
            float y = slot >= 0 ? saturator.batchResult (slot) * chunk.level : batch.output[b];
            y = y * chunk.polarity;

            if (batch.fading[b])
                y = y * batch.fade[b];

            out[k] = y;
            feed (batch.inputLevel[b], y);
        }

        return i;
    }

    ParameterValues values;
    Batch batch;

    // A smoothing step from the target itself returns it unchanged, unless
    // the increment is 0 (where -0 would turn into +0) or the coefficient is
    // not finite; this holds the latter. Set by prepare.
    bool arrivedPitchStaysPut = false;

    JUCE_DECLARE_NON_COPYABLE (SubGenerator)
};
