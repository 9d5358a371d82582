// The sub voice: note table, pitch, kick detector, envelope, output and the
// per-chunk contract with the processor's block loop.

#include <gtest/gtest.h>

#include <cmath>

#include "SubGeneratorTestRig.h"

using subtest::Rig;
using subtest::runs;

namespace
{
    // Int copies of the envelope states, compared below with the per-sample state column of a
    // run's trace.
    constexpr int idleState = SubGenerator::idle;
    constexpr int sustainState = SubGenerator::sustain;
    constexpr int releaseState = SubGenerator::release;
    constexpr int retriggerState = SubGenerator::retrigger;
}

// Notes from 38 upward are looked up in the table. Every note outside it, here 37, 52, -1 and 0,
// gets 55 Hz, which is also the table value of note 45. EXPECT_EQ demands the table's values
// exactly.
TEST (SubGeneratorNotes, LookupFindsTableNotesAndFallsBackTo55Hz)
{
    SubGenerator gen;
    struct Case { int note; double hz; };
    const Case cases[] = { { 38, 36.71 }, { 39, 38.89 }, { 45, 55.0 }, { 48, 65.41 }, { 50, 73.42 },
                           { 51, 77.78 }, { 37, 55.0 },  { 52, 55.0 }, { -1, 55.0 },  { 0, 55.0 } };

    for (const auto& c : cases)
        EXPECT_EQ (gen.frequencyOfNote (c.note), c.hz) << "note " << c.note;

    // Each table entry's note number is 38 plus its index, so the table is contiguous and starts
    // at 38.
    for (int i = 0; i < SubGenerator::numNotes; ++i)
        EXPECT_EQ (gen.notes[i].noteNumber, 38 + i);
}

TEST (SubGeneratorPitch, IncrementFollowsNoteTuneAndRate)
{
    struct Case { float rate; float note; float tune; double expected; };
    // Each case expects Hz times 16384 over the rate, that is, table steps per sample, scaled by 2
    // to the power tune/1200, so tune is in cents. For example, 55 Hz at 48 kHz gives 901120 /
    // 48000 ≈ 18.773, and tune 100 raises it one semitone to about 19.89.
    const Case cases[] = {
        { 48000.0f, 45, 0, 55.0 * 16384.0 / 48000.0 },
        { 48000.0f, 45, 100, 55.0 * 16384.0 / 48000.0 * std::pow (2.0, 1.0 / 12.0) },
        { 48000.0f, 45, -100, 55.0 * 16384.0 / 48000.0 / std::pow (2.0, 1.0 / 12.0) },
        { 44100.0f, 39, 0, 38.89 * 16384.0 / 44100.0 },
        { 96000.0f, 50, 37, 73.42 * 16384.0 / 96000.0 * std::pow (2.0, 37.0 / 1200.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, note " << c.note << ", tune " << c.tune);
        Rig rig (c.rate);
        rig.set ("frequency", c.note);
        rig.set ("tune", c.tune);
        rig.setupOnly();

        // The first chunk after preparation tunes an idle voice: a jump.
        EXPECT_NEAR (rig.gen.currentIncrement, c.expected, 1e-12 * c.expected);
        // An idle voice takes its target at once, so the target and current increments match with
        // no glide left.
        EXPECT_EQ (rig.gen.targetIncrement, rig.gen.currentIncrement);
        EXPECT_EQ (rig.gen.lastTune, c.tune);
    }

    Rig rig;
    rig.setupOnly();
    // With tune 0 the expectation is bit-exact, so no tolerance is allowed here, unlike the
    // detuned cases above.
    EXPECT_EQ (rig.gen.currentIncrement, 55.0 * 16384.0 / 48000.0) << "tune 0 is exact";
}

TEST (SubGeneratorVoice, HitFromSilencePlaysA55HzSineFromPhaseZero)
{
    Rig rig;
    const int hitAt = 100;
    // One full-scale sample at index 100 between silences, processed in 256-sample chunks, so the
    // trigger falls inside the first chunk.
    const auto trace = rig.run (runs ({ { hitAt, 0.0f }, { 1, 1.0f }, { 2000, 0.0f } }), 256);

    for (int i = 0; i < hitAt; ++i)
        ASSERT_EQ (trace.sub[i], 0.0f) << i;

    EXPECT_EQ (trace.triggers(), std::vector<int> { hitAt });
    EXPECT_EQ (trace.sub[hitAt], 0.0f) << "phase 0 at the trigger sample";
    EXPECT_EQ (trace.gain[hitAt], 1.0f) << "full level from the trigger on";

    // The table is read without interpolation, so the sine is exact to
    // within one table step.
    for (int k = 0; k < 2000; ++k)
    {
        // The reference starts at phase 0 on the trigger sample. A 16384-entry table read without
        // interpolation can miss by up to 2π/16384 ≈ 3.8e-4, which is inside the 1e-3 tolerance.
        const double expected = std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * k / 48000.0);
        ASSERT_NEAR (trace.sub[hitAt + k], expected, 1e-3) << k;
    }
}

TEST (SubGeneratorDetector, ThresholdHoldOffAndRearm)
{
    Rig probe;
    const float thr = probe.get ("threshold");
    const float half = thr * 0.5f;
    // nextafter towards zero gives the largest float below the value, so these cases test each
    // comparison exactly at its boundary.
    const float justBelowThr = std::nextafter (thr, 0.0f);
    const float justBelowHalf = std::nextafter (half, 0.0f);
    const float loudish = 0.9f * thr; // above half, below the threshold

    struct Case
    {
        const char* what;
        float rate;
        std::vector<float> input;
        std::vector<int> triggers;
    };

    // Hold-off is 50 ms: 2400 samples at 48 kHz and 2205 at 44.1 kHz. With the first hit at 0, a
    // second hit at 2399 is ignored and one at 2400 triggers. Re-arming needs 10 ms in a row
    // strictly below half the threshold, 480 or 441 samples, so after 3000 loudish samples, 480
    // zeros put the next hit at 3481. A sample at exactly half restarts that count, and 2879
    // loudish samples keep the detector disarmed past the hold-off.
    const Case cases[] = {
        { "exactly at the threshold", 48000.0f, runs ({ { 10, 0.0f }, { 1, thr }, { 10, 0.0f } }), { 10 } },
        { "just below the threshold", 48000.0f, runs ({ { 10, 0.0f }, { 1, justBelowThr }, { 10, 0.0f } }), {} },
        { "hold-off 2400 at 48k, one short", 48000.0f, runs ({ { 1, 1.0f }, { 2398, 0.0f }, { 1, 1.0f }, { 10, 0.0f } }), { 0 } },
        { "hold-off 2400 at 48k, run out", 48000.0f, runs ({ { 1, 1.0f }, { 2399, 0.0f }, { 1, 1.0f }, { 10, 0.0f } }), { 0, 2400 } },
        { "hold-off 2205 at 44.1k, one short", 44100.0f, runs ({ { 1, 1.0f }, { 2203, 0.0f }, { 1, 1.0f }, { 10, 0.0f } }), { 0 } },
        { "hold-off 2205 at 44.1k, run out", 44100.0f, runs ({ { 1, 1.0f }, { 2204, 0.0f }, { 1, 1.0f }, { 10, 0.0f } }), { 0, 2205 } },
        { "second hit 30 ms later", 48000.0f, runs ({ { 1, 1.0f }, { 1439, 0.0f }, { 1, 1.0f }, { 10, 0.0f } }), { 0 } },
        { "second hit 60 ms later after silence", 48000.0f, runs ({ { 1, 1.0f }, { 2879, 0.0f }, { 1, 1.0f }, { 10, 0.0f } }), { 0, 2880 } },
        { "second hit 60 ms later, never quiet", 48000.0f, runs ({ { 1, 1.0f }, { 2879, loudish }, { 1, 1.0f }, { 10, 0.0f } }), { 0 } },
        { "re-arm 480 at 48k, one short", 48000.0f, runs ({ { 1, 1.0f }, { 3000, loudish }, { 479, 0.0f }, { 1, 1.0f } }), { 0 } },
        { "re-arm 480 at 48k, reached", 48000.0f, runs ({ { 1, 1.0f }, { 3000, loudish }, { 480, 0.0f }, { 1, 1.0f } }), { 0, 3481 } },
        { "re-arm 441 at 44.1k, one short", 44100.0f, runs ({ { 1, 1.0f }, { 3000, loudish }, { 440, 0.0f }, { 1, 1.0f } }), { 0 } },
        { "re-arm 441 at 44.1k, reached", 44100.0f, runs ({ { 1, 1.0f }, { 3000, loudish }, { 441, 0.0f }, { 1, 1.0f } }), { 0, 3442 } },
        { "exactly half does not re-arm", 48000.0f, runs ({ { 1, 1.0f }, { 3000, half }, { 1, 1.0f } }), { 0 } },
        { "just below half re-arms", 48000.0f, runs ({ { 1, 1.0f }, { 3000, justBelowHalf }, { 1, 1.0f } }), { 0, 3001 } },
        { "exactly half restarts the count", 48000.0f,
          runs ({ { 1, 1.0f }, { 3000, loudish }, { 479, 0.0f }, { 1, half }, { 479, 0.0f }, { 1, 1.0f } }), { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each case runs in chunks of 512 and of 7, neither dividing the counts above, so the
        // hold-off and re-arm counters must carry across chunk boundaries.
        for (int chunk : { 512, 7 })
        {
            Rig rig (c.rate);
            EXPECT_EQ (rig.run (c.input, chunk).triggers(), c.triggers) << "chunk " << chunk;
        }
    }
}

TEST (SubGeneratorDetector, MonoReadsOnlyChannelZeroAndStereoTakesTheLouder)
{
    struct Case { const char* what; int viewChannels; bool hitOnChannel0; bool hitOnChannel1; bool triggers; };
    const Case cases[] = {
        { "mono, hit on channel 0", 1, true, false, true },
        { "mono, channel 1 beyond the view", 1, false, true, false },
        { "stereo, hit on channel 1 only", 2, false, true, true },
        { "stereo, hit on channel 0 only", 2, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        juce::AudioBuffer<float> storage (2, 64);
        storage.clear();
        storage.setSample (0, 10, c.hitOnChannel0 ? -1.0f : 0.0f);
        storage.setSample (1, 10, c.hitOnChannel1 ? -1.0f : 0.0f);
        // The view borrows storage's channel pointers but exposes only viewChannels of them, so in
        // mono the hit written to channel 1 lies outside what process can see.
        juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), c.viewChannels, 0, 64);
        juce::AudioBuffer<float> sub (1, 64);
        std::vector<float> levels;

        // The callback records the level it is given for each sample; index 10 is where the hit
        // sits.
        rig.gen.process (view, sub, [&] (float level, float) { levels.push_back (level); }, nullptr, 0);

        EXPECT_EQ (rig.gen.envelopeState != SubGenerator::idle, c.triggers);
        EXPECT_EQ (levels[10], c.triggers ? 1.0f : 0.0f) << "the level is the absolute value";
    }
}

TEST (SubGeneratorEnvelope, SustainThenLinearReleaseToIdle)
{
    Rig rig;
    rig.set ("sustain", 50);  // 2400 samples
    rig.set ("release", 20);  // 960 samples
    const auto t = rig.run (runs ({ { 1, 1.0f }, { 4000, 0.0f } }));

    EXPECT_EQ (t.state[2398], sustainState);
    EXPECT_EQ (t.gain[2398], 1.0f);
    EXPECT_EQ (t.state[2399], releaseState) << "the sustain count reaches 2400 here";
    EXPECT_EQ (t.gain[2399], 1.0f - 1.0f / 960.0f) << "the release step runs in the same sample";

    const int idleAt = static_cast<int> (std::find (t.state.begin(), t.state.end(), idleState) - t.state.begin());
    // Release falls 1/960 per sample from sample 2399, so idle is expected near 3359; the 2-sample
    // slack allows for rounding in the ramp.
    EXPECT_NEAR (idleAt, 2399 + 960, 2);
    EXPECT_EQ (t.gain[idleAt], 0.0f);
    EXPECT_EQ (t.sub[idleAt], 0.0f);

    for (size_t i = static_cast<size_t> (idleAt); i < t.size(); ++i)
        ASSERT_EQ (t.sub[i], 0.0f) << "silent once idle, without the saturator";
}

TEST (SubGeneratorEnvelope, RetriggerDuringReleaseClimbsBackWithoutPhaseJump)
{
    struct Case { const char* what; int hitLength; };
    const Case cases[] = { { "short hit", 1 }, { "hit held above the threshold", 1500 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        rig.set ("sustain", 50);
        rig.set ("release", 200);
        // A 200 ms release is 9600 samples, so 4800 samples into it, at 7200, the gain is about
        // 0.5.
        const int hitAt = 2400 + 4800; // half way down the release
        // The input puts the second hit exactly at hitAt: one sample, then hitAt - 1 zeros.
        const auto t = rig.run (runs ({ { 1, 1.0f }, { hitAt - 1, 0.0f }, { c.hitLength, 1.0f }, { 6000, 0.0f } }));

        ASSERT_EQ (t.triggers(), (std::vector<int> { 0, hitAt }));
        EXPECT_EQ (t.state[hitAt - 1], releaseState);
        EXPECT_NEAR (t.gain[hitAt - 1], 0.5f, 0.01f);
        EXPECT_EQ (t.state[hitAt], retriggerState);

        // The oscillator runs straight through the hit.
        EXPECT_EQ (t.phase[hitAt], std::fmod (t.increment[hitAt] + t.phase[hitAt - 1], 16384.0));

        // Back to full within 10 ms (480 samples).
        int fullAt = hitAt;
        while (t.gain[static_cast<size_t> (fullAt)] < 1.0f)
            ++fullAt;

        EXPECT_LE (fullAt - hitAt, 480);
        EXPECT_NEAR (fullAt - hitAt, 240, 2) << "the climb from half takes half of 10 ms";

        // Held at full while the input stays loud, then the whole sustain again.
        const int quietAt = hitAt + c.hitLength;
        // Sustain starts once the gain is full and the input has fallen. For the 1-sample hit,
        // fullAt (about 7440) comes after quietAt (7201). For the 1500-sample hit, quietAt (8700)
        // comes later, and the voice holds retrigger at gain 1 until then.
        const int sustainFrom = std::max (fullAt, quietAt);

        for (int i = fullAt; i < sustainFrom; ++i)
        {
            ASSERT_EQ (t.state[i], retriggerState) << i;
            ASSERT_EQ (t.gain[i], 1.0f) << i;
        }

        // From sustainFrom the full 2400-sample sustain runs again: offset 2398 is still sustain
        // and 2399 turns to release, the same offsets as after the first hit.
        EXPECT_EQ (t.state[sustainFrom], sustainState);
        EXPECT_EQ (t.state[sustainFrom + 2398], sustainState);
        EXPECT_EQ (t.state[sustainFrom + 2399], releaseState);
    }
}

TEST (SubGeneratorEnvelope, LoudInputHoldsTheReleaseSilentAtZero)
{
    Rig rig;
    rig.set ("sustain", 50);
    rig.set ("release", 20);
    // 6000 loud samples: the envelope reaches zero by about 3359 (2399 + 960) but stays in release
    // rather than idle while the input stays loud.
    const auto t = rig.run (runs ({ { 6000, 1.0f }, { 10, 0.0f } }));

    EXPECT_EQ (t.triggers(), std::vector<int> { 0 });

    for (int i = 2399 + 960; i < 6000; ++i)
    {
        ASSERT_EQ (t.state[i], releaseState) << i;
        ASSERT_EQ (t.gain[i], 0.0f) << i;
        ASSERT_EQ (t.sub[i], 0.0f) << i;
    }

    EXPECT_NE (t.phase[5999], t.phase[5998]) << "the oscillator keeps running";
    EXPECT_EQ (t.state[6000], idleState) << "idle as soon as the input falls";
}

TEST (SubGeneratorOutput, PolarityNegatesEverySampleIncludingTheSaturatorTail)
{
    struct Case { float shape; float drive; };
    // Three settings: no saturation, saw blend only, and blend with drive. Only the last two are
    // expected to leave a tail.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.2f, 0.0f }, { 0.1f, 12.0f } };

    const auto input = runs ({ { 1, 1.0f }, { 20000, 0.0f } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << ", drive " << c.drive);
        Rig plain, inverted;

        for (auto* rig : { &plain, &inverted })
        {
            rig->set ("shape", c.shape);
            rig->set ("drive", c.drive);
            rig->set ("sustain", 50);
            rig->set ("release", 20);
            // Both rigs are prepared after the same settings, so they differ only in polarity,
            // which is set afterwards.
            rig->prepare (48000.0f);
        }

        inverted.set ("polarity", 1.0f);
        const auto a = plain.run (input);
        const auto b = inverted.run (input);

        int tailSamples = 0;

        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ (b.sub[i], -a.sub[i]) << i;

            if (a.state[i] == idleState && a.sub[i] != 0.0f)
                ++tailSamples;
        }

        EXPECT_EQ (tailSamples > 0, c.shape > 0.0f || c.drive > 0.0f) << "a tail only from the saturator";
    }
}

TEST (SubGeneratorOutput, SaturatorTailDrainsThenStopsAfterTheVoiceFallsIdle)
{
    Rig rig;
    rig.set ("shape", 0.2f);
    rig.set ("sustain", 50);
    rig.set ("release", 20);
    rig.prepare (48000.0f);
    // One hit with 50 ms sustain and 20 ms release goes idle near sample 3359, leaving over 4000
    // samples in which to watch the tail.
    const auto t = rig.run (runs ({ { 1, 1.0f }, { 8000, 0.0f } }));

    const int idleAt = static_cast<int> (std::find (t.state.begin(), t.state.end(), idleState) - t.state.begin());
    ASSERT_LT (idleAt, 4000);

    EXPECT_NE (t.sub[idleAt + 5], 0.0f) << "the decimation filter still drains";

    // The idle samples are counted by the saturator from the first on.
    const int tailEnd = idleAt + rig.gen.saturator.tailLimit;

    // From tailEnd on, the output must be exactly zero. At 48 kHz tailLimit is 1952, so with idle
    // near 3359 the silence starts near 5311.
    for (int i = tailEnd; i < 8001; ++i)
        ASSERT_EQ (t.sub[i], 0.0f) << i;

    for (int i = tailEnd - 50; i < tailEnd; ++i)
        ASSERT_LT (std::abs (t.sub[i]), 1e-6f) << "drained by the end of the tail";
}

TEST (SubGeneratorChunks, ZeroLengthChunkRunsOnlyTheSetup)
{
    Rig rig;
    rig.setupOnly();
    // The note changes after setup, so only the setup step of the next process call can apply it.
    rig.set ("frequency", 48);

    juce::AudioBuffer<float> input (2, 4);
    input.clear();
    // A buffer view of zero samples over input's two channels, the shape of an empty chunk.
    juce::AudioBuffer<float> empty (input.getArrayOfWritePointers(), 2, 0, 0);
    juce::AudioBuffer<float> sub (1, 4);

    // The sub buffer is filled with 7 so that any write by process would show.
    for (int i = 0; i < 4; ++i)
        sub.setSample (0, i, 7.0f);

    int feedCalls = 0;
    rig.gen.process (empty, sub, [&] (float, float) { ++feedCalls; }, nullptr, 0);

    EXPECT_EQ (feedCalls, 0);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (sub.getSample (0, i), 7.0f);

    // Note 48 is 65.41 Hz in the table. The increment matches the rig's computed value with no
    // glide, because the voice is idle.
    EXPECT_EQ (rig.gen.lastBaseHz, 65.41) << "the re-tune still ran";
    EXPECT_EQ (rig.gen.currentIncrement, rig.incrementFor (65.41));
}

TEST (SubGeneratorChunks, ChunkingAndANullMidiBufferChangeNothing)
{
    // Silence, a short near-full burst, a long low stretch, a second burst and a long silence, so
    // chunk edges fall at many different points of the envelope and the tail.
    const auto input = runs ({ { 37, 0.0f }, { 3, 0.95f }, { 9000, 0.1f }, { 2, 1.0f }, { 12000, 0.0f } });
    Rig reference;
    reference.set ("shape", 0.05f);
    reference.set ("drive", 3.0f);
    reference.prepare (48000.0f);
    const juce::MidiBuffer emptyMidi;
    // The reference runs in 4096-sample chunks with an empty MidiBuffer. Chunk sizes 1, 13 and 512
    // with no MidiBuffer at all must give exactly the same output.
    const auto expected = reference.run (input, 4096, &emptyMidi);

    for (int chunk : { 1, 13, 512 })
    {
        Rig rig;
        rig.set ("shape", 0.05f);
        rig.set ("drive", 3.0f);
        rig.prepare (48000.0f);
        EXPECT_EQ (rig.run (input, chunk, nullptr).sub, expected.sub) << "chunk " << chunk;
    }
}

TEST (SubGeneratorPrepare, SilencesRearmsAndForgetsTheFollowedNote)
{
    Rig rig;
    rig.set ("midiFollow", 1.0f);
    // A note-on for 60 at offset 0 while following MIDI; the followed note is then expected to
    // read 48.
    const auto midi = subtest::midiOf ({ { juce::MidiMessage::noteOn (1, 60, 0.8f), 0 } });
    rig.run (runs ({ { 1, 1.0f }, { 100, 0.9f } }), 512, &midi);
    ASSERT_NE (rig.gen.envelopeState, SubGenerator::idle);
    ASSERT_EQ (rig.gen.followedNote.load(), 48);
    // After the trigger the detector is disarmed, so the re-arm done by prepare is observable
    // below.
    ASSERT_FALSE (rig.gen.armed);

    rig.prepare (44100.0f);

    EXPECT_EQ (rig.gen.envelopeState, SubGenerator::idle);
    EXPECT_EQ (rig.gen.envelopeGain, 0.0f);
    EXPECT_TRUE (rig.gen.armed);
    EXPECT_EQ (rig.gen.holdoff, 0);
    EXPECT_EQ (rig.gen.followedNote.load(), -1);
    EXPECT_EQ (rig.gen.followNote, -1);
    // At 44.1 kHz a 10 ms fade is 441 samples.
    EXPECT_EQ (rig.gen.fadeLength, 441);
    EXPECT_EQ (rig.gen.phase, 0.0);
    // The wavetable holds one 16384-sample period. Entry 4096 is a quarter period, where the sine
    // peaks at 1.
    EXPECT_EQ (rig.gen.wavetable.getNumSamples(), 16384);
    EXPECT_EQ (rig.gen.wavetable.getSample (0, 4096), 1.0f);
    // The increment smoother is a one-pole coefficient for a 5 ms time constant: 1 - exp(-1 /
    // 220.5) at 44.1 kHz.
    EXPECT_EQ (rig.gen.incrementSmoothing, 1.0 - std::exp (-1.0 / (44100.0 * 0.005)));
}
