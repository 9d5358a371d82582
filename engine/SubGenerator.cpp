/*
 * Turns loud hits in the input into a tuned sub voice. prepare caches the parameter atomics,
 * builds a one-cycle sine table and resets the detector, envelope and pitch state, so it must run
 * before any chunk. beginChunk reads every parameter once per chunk, picks the note from MIDI or
 * the note knob, and re-tunes only when the base frequency or tune changed, or between hits for a
 * new humanize offset. As the per-sample loop reaches each MIDI position, takeEventsUpTo hands
 * note events to handleEvent. trigger starts or renews the envelope whenever the detector fires.
 */
#include "engine/SubGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Parameters.h"

namespace
{
    constexpr double pi = 3.141592653589793238462643383279502884;

    // With ties going to even, 2.5 gives 2 and 3.5 gives 4; fade and glide sample counts use this.
    int roundHalfToEven (float x) noexcept
    {
        // The default floating-point rounding mode rounds ties to even.
        return static_cast<int> (std::nearbyint (x));
    }
}

SubGenerator::SubGenerator()
    : notes { { 38, 36.71 }, { 39, 38.89 }, { 40, 41.2 }, { 41, 43.65 }, { 42, 46.25 },
              { 43, 49.0 },  { 44, 51.91 }, { 45, 55.0 }, { 46, 58.27 }, { 47, 61.74 },
              { 48, 65.41 }, { 49, 69.3 },  { 50, 73.42 }, { 51, 77.78 } }
{
}

// A linear search of the note table; any note outside it, such as 60, falls back to defaultNoteHz.
double SubGenerator::frequencyOfNote (int noteNumber) const noexcept
{
    for (const auto& note : notes)
        if (note.noteNumber == noteNumber)
            return note.hz;

    return defaultNoteHz;
}

void SubGenerator::prepare (float newSampleRate, juce::AudioProcessorValueTreeState& tree)
{
    parameters = &tree;
    sampleRate = newSampleRate;

    followNote = -1;
    lastNoteNumber = -1;
    lastNoteChannel = -1;
    fadeSamplesLeft = 0;
    followEnabled = false;
    // 10 ms of samples, 441 at 44100 Hz; the floor of 1 keeps stepFade's divisor above zero at
    // very low rates.
    fadeLength = std::max (1, roundHalfToEven (sampleRate * 0.01f));
    followedNote.exchange (-1);

    // Forces a re-tune, by a jump since the voice is idle, in the first chunk.
    lastTargetHz = 0.0;
    lastBaseHz = 0.0;
    glideStepsLeft = 0;

    // A one-pole coefficient with a 5 ms time constant; at 44100 Hz it is about 0.0045 per sample.
    incrementSmoothing = 1.0 - std::exp (-1.0 / (static_cast<double> (sampleRate) * 0.005));
    arrivedPitchStaysPut = std::isfinite (incrementSmoothing);
    phase = 0.0;

    const auto length = static_cast<int> (wavetableLength);
    wavetable.setSize (1, length);
    float* table = wavetable.getWritePointer (0);

    // One sine cycle; the voice reads it at the integer part of phase, which wrapPhase keeps below
    // the length.
    for (int i = 0; i < length; ++i)
        table[i] = static_cast<float> (std::sin (2.0 * pi * i / static_cast<double> (length)));

    values.drive = tree.getRawParameterValue ("drive");
    values.shape = tree.getRawParameterValue ("shape");
    values.threshold = tree.getRawParameterValue ("threshold");
    values.level = tree.getRawParameterValue ("level");
    values.sustain = tree.getRawParameterValue ("sustain");
    values.release = tree.getRawParameterValue ("release");
    values.midiFollow = tree.getRawParameterValue ("midiFollow");
    values.glide = tree.getRawParameterValue ("glide");
    values.frequency = tree.getRawParameterValue ("frequency");
    values.humanize = tree.getRawParameterValue ("humanize");
    values.polarity = tree.getRawParameterValue ("polarity");
    values.tune = tree.getRawParameterValue ("tune");

    // prepare on the saturator copies these targets into its smoothed values, so the first chunk
    // does not glide in from other settings.
    const float drive = dravone::parameters::read (values.drive);
    const float shape = dravone::parameters::read (values.shape);
    saturator.prepare (static_cast<double> (sampleRate), shape, drive, 1.0f);

    envelopeState = idle;
    sustainCount = 0.0;
    envelopeGain = 0.0f;
    armed = true;
    rearmCount = 0;
    holdoff = 0;
}

void SubGenerator::setFrequency (double baseHz, int tuneCents, float offsetHz, float glideMs)
{
    const double target = baseHz + static_cast<double> (offsetHz);
    lastBaseHz = baseHz;
    lastTargetHz = target;
    lastTune = static_cast<float> (tuneCents);

    // The increment is the number of table entries advanced per sample: 55 Hz at 0 cents, with
    // 16384 entries at 44100 Hz, gives 55 * 16384 / 44100 ≈ 20.43.
    const double increment = std::pow (2.0, static_cast<double> (tuneCents) / 1200.0) * target
                             * static_cast<double> (wavetableLength) / static_cast<double> (sampleRate);

    // Nothing is sounding, so the pitch jumps and any glide is dropped.
    if (envelopeState == idle)
    {
        currentIncrement = increment;
        targetIncrement = increment;
        glideStepsLeft = 0;
    }
    else if (increment != targetIncrement)
    {
        targetIncrement = increment;

        if (glideMs > 0.0f && currentIncrement > 0.0)
        {
            glideStepsLeft = std::max (1, roundHalfToEven (sampleRate * glideMs / 1000.0f));
            // The ratio is (increment / currentIncrement)^(1/steps), so multiplying by it once per
            // sample reaches the target after the last step; 100 ms at 44100 Hz gives 4410 steps.
            // The log needs currentIncrement above 0, which the condition checks.
            glideRatio = std::exp (std::log (increment / currentIncrement) / static_cast<double> (glideStepsLeft));
        }
        else
        {
            glideStepsLeft = 0;
        }
    }

    // A zero glide also cancels a glide already running when the increment did not change, and
    // stepVoice's 5 ms smoothing takes over.
    if (glideMs == 0.0f)
        glideStepsLeft = 0;
}

float SubGenerator::drawHumanizeOffset (int steps) noexcept
{
    if (steps < 1)
        return 0.0f;

    const int r = random.next();
    // r runs from 0 to 32767, so with 5 steps r % 5 - 2 lies in -2..2, giving -0.04..+0.04 Hz.
    // With 0 or 1 steps the offset is 0. A draw is made every chunk, whether or not the offset is
    // then used.
    return static_cast<float> ((r % steps) - steps / 2) * humanizeStepHz;
}

void SubGenerator::beginChunk (Chunk& chunk, juce::AudioBuffer<float>& input, const juce::MidiBuffer* midi,
                               int startSample)
{
    using dravone::parameters::read;

    const float drive = read (values.drive);
    const float shape = read (values.shape);
    saturator.setParameters (shape, drive, 1.0f);

    const int channels = input.getNumChannels();
    // With no input channels the level stays 0, so the detector never fires.
    chunk.input0 = channels > 0 ? input.getReadPointer (0) : nullptr;
    chunk.input1 = channels > 1 ? input.getReadPointer (1) : nullptr;
    chunk.table = wavetable.getReadPointer (0);

    const float threshold = read (values.threshold);
    const float level = read (values.level);
    const float sustainMs = read (values.sustain);
    const float releaseMs = read (values.release);
    const float midiFollow = read (values.midiFollow);
    const float glideMs = read (values.glide);

    const bool follow = midiFollow > 0.5f;
    followEnabled = follow;

    // Turning follow off drops the latched note, so the knob's note is used from this chunk on.
    if (! follow)
    {
        glideStepsLeft = 0;
        followNote = -1;
        lastNoteNumber = -1;
        lastNoteChannel = -1;
        followedNote.exchange (-1);
    }

    const float frequency = read (values.frequency);
    const float humanize = read (values.humanize);
    const float polarity = read (values.polarity);
    const float tune = read (values.tune);

    const float offsetHz = drawHumanizeOffset (static_cast<int> (humanize));
    const int note = (follow && followNote >= 0) ? followNote : static_cast<int> (frequency);
    const double baseHz = frequencyOfNote (note);
    const int tuneCents = static_cast<int> (tune);

    // A changed note or tune re-tunes with no glide: a sounding voice then reaches the new pitch
    // through the 5 ms smoothing.
    if (baseHz != lastBaseHz || tune != lastTune)
    {
        setFrequency (baseHz, tuneCents, offsetHz, 0.0f);
    }
    else if (envelopeState == idle && glideStepsLeft == 0 && lastTargetHz != baseHz + static_cast<double> (offsetHz))
    {
        // A fresh humanize offset is taken only between hits, so each hit
        // starts at its own offset and a sounding note never wanders: were it
        // re-tuned here while it sounds, its pitch would jitter at a rate set
        // by the host's block size. Under MIDI Follow every Note On already
        // carries its chunk's offset. With humanize below 2 the offset is
        // always 0, so this only brings back the plain note frequency after
        // humanize was turned down.
        setFrequency (baseHz, tuneCents, offsetHz, 0.0f);
    }

    const float samplesPerMs = sampleRate / 1000.0f;
    // Per-sample gain steps: a 100 ms release at 44100 Hz is 1/4410. A release of 0 gives an
    // infinite step, and the gain falls to 0 in one sample.
    releaseStep = 1.0f / (samplesPerMs * releaseMs);
    retriggerStep = 1.0f / (samplesPerMs * 10.0f);
    sustainLength = static_cast<double> (samplesPerMs * sustainMs);

    chunk.threshold = threshold;
    chunk.halfThreshold = threshold * 0.5f;
    chunk.level = level;
    chunk.polarity = polarity != 0.0f ? -1.0f : 1.0f;
    // At 44100 Hz the re-arm needs 441 quiet samples, and the hold-off lasts 2205 samples, both
    // truncated.
    chunk.rearmLimit = static_cast<int32_t> (sampleRate * 0.01f);
    chunk.holdoffLength = static_cast<int32_t> (sampleRate * 0.05f);
    chunk.follow = follow;
    chunk.tuneCents = tuneCents;
    chunk.humanizeHz = offsetHz;
    chunk.glideMs = glideMs;
    chunk.startSample = startSample;

    // Events before this chunk were taken by the chunks before it.
    if (midi != nullptr)
    {
        chunk.nextEvent = midi->findNextSamplePosition (startSample);
        chunk.endOfEvents = midi->cend();
    }

    // INT_MAX keeps stepVoice from ever calling takeEventsUpTo when no events are left.
    chunk.nextEventPosition = chunk.nextEvent != chunk.endOfEvents ? (*chunk.nextEvent).samplePosition : INT_MAX;
}

void SubGenerator::takeEventsUpTo (Chunk& chunk, int position) noexcept
{
    // Takes every event at or before position, including several on the same sample, in buffer
    // order. Events that are not three bytes, or that arrive with follow off, are consumed and
    // then ignored.
    while (chunk.nextEvent != chunk.endOfEvents)
    {
        const auto event = *chunk.nextEvent;

        if (event.samplePosition > position)
            break;

        ++chunk.nextEvent;

        if (chunk.follow && event.numBytes == 3)
            handleEvent (chunk, event.data);
    }

    chunk.nextEventPosition = chunk.nextEvent != chunk.endOfEvents ? (*chunk.nextEvent).samplePosition : INT_MAX;
}

void SubGenerator::handleEvent (const Chunk& chunk, const juce::uint8* data) noexcept
{
    const int status = data[0];
    const int noteNumber = data[1];
    const int velocity = data[2];
    // A Note On with velocity 0 fails the first test and is handled like a Note Off below.
    const int channel = status & 0x0f;
    const bool noteOnStatus = status >= 0x90 && status <= 0x9f;
    const bool noteOffStatus = status >= 0x80 && status <= 0x8f;

    if (noteOnStatus && velocity > 0)
    {
        lastNoteNumber = noteNumber;
        lastNoteChannel = channel;

        // Any octave folds into D#1..D2, the range of the note knob.
        const int folded = ((noteNumber + 9) % 12) + 39;
        followNote = folded;
        followedNote.exchange (folded);

        setFrequency (frequencyOfNote (folded), chunk.tuneCents, chunk.humanizeHz, chunk.glideMs);
    }
    else if ((noteOffStatus || noteOnStatus) && noteNumber == lastNoteNumber && channel == lastNoteChannel)
    {
        lastNoteNumber = -1;
        lastNoteChannel = -1;

        // The note stays latched: the next kick plays it again.
        if (envelopeState != idle && fadeSamplesLeft == 0)
            fadeSamplesLeft = fadeLength;
    }
}

void SubGenerator::trigger (const Chunk& chunk) noexcept
{
    armed = false;
    // Each hit restarts the hold-off and disarms the detector until 10 ms of quiet input re-arm
    // it.
    holdoff = chunk.holdoffLength;

    if (fadeSamplesLeft != 0)
    {
        // A fading voice finishes its fade; the hit only restarts the hold-off.
    }
    else if (envelopeState == idle)
    {
        envelopeState = sustain;
        phase = 0.0;

        // A glide left over from the previous hit is finished at once, so the new hit starts on
        // its target pitch.
        if (glideStepsLeft > 0)
        {
            currentIncrement = targetIncrement;
            glideStepsLeft = 0;
        }

        // Clears the saturator's filter history, so the tail of the last hit does not leak into
        // this one.
        saturator.reset();
        sustainCount = 0.0;
        envelopeGain = 1.0f;
    }
    else
    {
        // Renewed while sounding: the phase runs on, the gain climbs back.
        sustainCount = 0.0;
        // The retrigger ramp lifts the gain from wherever the release left it, by retriggerStep
        // per sample, over about 10 ms.
        envelopeState = retrigger;
    }
}
