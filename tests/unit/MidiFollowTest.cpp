// MIDI Follow: note folding, Note Off fades, glides, event timing across
// chunks; and the humanize offset with its random source.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "SubGeneratorTestRig.h"

using juce::MidiMessage;
using subtest::midiOf;
using subtest::Rig;
using subtest::runs;

namespace
{
    // A voice that sounds for a long time from a hit at sample 0.
    Rig& longNotes (Rig& rig, bool follow = true)
    {
        // The switch under test; callers that pass false get a voice that plays the knob's note
        // and treats MIDI as absent.
        rig.set ("midiFollow", follow ? 1.0f : 0.0f);
        // 3000 is the top of the sustain range, so one kick keeps the voice sounding well past
        // every Note Off these tests send.
        rig.set ("sustain", 3000);
        return rig;
    }

    // One sample at 1.0 and then 20000 silent samples: a single kick at sample 0, with silence
    // long enough to watch fades and glides play out.
    const std::vector<float> oneHit = runs ({ { 1, 1.0f }, { 20000, 0.0f } });
}

TEST (MidiFollowNotes, NoteOnFoldsIntoTheKnobRange)
{
    struct Case { int note; int folded; };
    // Notes move by whole octaves into 39..50, the frequency knob's range: 57 minus 12 gives 45,
    // 63 minus 24 gives 39, 127 minus 84 gives 43, 0 plus 48 gives 48, and 45 already lies inside.
    const Case cases[] = { { 57, 45 }, { 60, 48 }, { 62, 50 }, { 63, 39 }, { 0, 48 }, { 127, 43 }, { 45, 45 }, { 74, 50 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        Rig rig;
        rig.set ("midiFollow", 1.0f);
        // JUCE numbers channels from 1 here and the note arrives at sample 5 of the chunk; there
        // is no kick, so the voice stays idle throughout.
        const auto midi = midiOf ({ { MidiMessage::noteOn (3, c.note, 0.5f), 5 } });
        const auto t = rig.run (runs ({ { 20, 0.0f } }), 512, &midi);

        // The published note is -1 up to the event's own sample and the folded note from that
        // sample on, not from the chunk's start.
        EXPECT_EQ (t.followed[4], -1);
        EXPECT_EQ (t.followed[5], c.folded);
        EXPECT_EQ (rig.gen.followNote, c.folded);
        EXPECT_EQ (rig.gen.lastNoteNumber, c.note);
        EXPECT_EQ (rig.gen.lastNoteChannel, 2) << "channels count from 0";
        EXPECT_EQ (rig.gen.lastBaseHz, rig.gen.frequencyOfNote (c.folded));
        EXPECT_EQ (rig.gen.currentIncrement, rig.incrementFor (rig.gen.frequencyOfNote (c.folded)))
            << "an idle voice takes the pitch at once";

        // The latched note is the voice's note in the following chunks.
        rig.setupOnly();
        EXPECT_EQ (rig.gen.lastBaseHz, rig.gen.frequencyOfNote (c.folded));
    }
}

TEST (MidiFollowNotes, OnlyTheMatchingNoteOffFades)
{
    struct Case { const char* what; MidiMessage off; bool fades; };
    const Case cases[] = {
        { "Note Off, same note and channel", MidiMessage::noteOff (2, 57), true },
        { "Note On with velocity 0", MidiMessage::noteOn (2, 57, (juce::uint8) 0), true },
        { "Note Off on another channel", MidiMessage::noteOff (3, 57), false },
        { "Note Off for another note", MidiMessage::noteOff (2, 69), false },
        { "a controller", MidiMessage::controllerEvent (2, 57, 0), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        longNotes (rig);
        const auto midi = midiOf ({ { MidiMessage::noteOn (2, 57, 0.7f), 0 }, { c.off, 1000 } });
        const auto t = rig.run (oneHit, 512, &midi);

        EXPECT_EQ (t.fadeLeft[999], 0);
        // The fade counts down from 480 samples, so it reads 479 after the first faded sample; 480
        // is 10 ms at 48 kHz.
        EXPECT_EQ (t.fadeLeft[1000], c.fades ? 479 : 0);
        // A Note Off only fades the sound: the folded pitch stays latched for the next kick.
        EXPECT_EQ (rig.gen.followedNote.load(), 45) << "the pitch stays latched";
        // Only a matching Note Off (or a Note On with velocity 0) clears the remembered note
        // number to -1.
        EXPECT_EQ (rig.gen.lastNoteNumber, c.fades ? -1 : 57);
    }
}

TEST (MidiFollowNotes, NoteOffFadesOverTenMillisecondsThenTheNextKickPlaysTheLatchedNote)
{
    const auto input = runs ({ { 1, 1.0f }, { 2999, 0.0f }, { 1, 1.0f }, { 3000, 0.0f } });
    const auto notesOnly = midiOf ({ { MidiMessage::noteOn (1, 62, 0.7f), 0 } });
    // The second Note Off at 1200 falls inside the fade; the note number is already -1 then, so it
    // matches nothing, and the ramp checked below runs on unbroken to 1479.
    const auto withOff = midiOf ({ { MidiMessage::noteOn (1, 62, 0.7f), 0 },
                                   { MidiMessage::noteOff (1, 62), 1000 },
                                   { MidiMessage::noteOff (1, 62), 1200 } });

    // 0.2 is the top of the shape range, so both the plain and the most shaped output are covered.
    for (float shape : { 0.0f, 0.2f })
    {
        SCOPED_TRACE (shape);
        Rig open, faded;

        for (auto* rig : { &open, &faded })
        {
            longNotes (*rig);
            rig->set ("shape", shape);
            rig->prepare (48000.0f);
        }

        const auto a = open.run (input, 512, &notesOnly);
        const auto b = faded.run (input, 512, &withOff);

        // Up to the Note Off both rigs produce bit-identical output.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (b.sub[i], a.sub[i]) << i;

        // The fade is a linear gain of (479 - k) / 480 over the unfaded sound: 479/480 at sample
        // 1000, falling to exactly 0 at sample 1479.
        for (int k = 0; k < 480; ++k)
            ASSERT_EQ (b.sub[1000 + k], a.sub[1000 + k] * (static_cast<float> (479 - k) / 480.0f)) << k;

        EXPECT_EQ (b.sub[1479], 0.0f);
        EXPECT_EQ (b.state[1479], SubGenerator::idle);
        EXPECT_EQ (b.gain[1479], 0.0f);
        EXPECT_EQ (faded.gen.lastNoteNumber, -1);

        // Silent, not just faded: the shaping stage keeps nothing that would ring on after the
        // fade.
        for (int i = 1480; i < 3000; ++i)
            ASSERT_EQ (b.sub[i], 0.0f) << "the fade cleared the saturator: no tail";

        // The next kick starts the latched note afresh from phase 0.
        EXPECT_EQ (b.state[3000], SubGenerator::sustain);
        // With shape on, a cleared filter still lets through at most 1e-6; without it the first
        // sample is exactly zero.
        EXPECT_NEAR (b.sub[3000], 0.0f, shape > 0.0f ? 1e-6f : 0.0f) << "phase 0, and a cleared filter";
        EXPECT_EQ (b.followed[3000], 50);
        // Note 62 folds to 50, whose 73.42 Hz gives the increment; the latch survived the fade.
        EXPECT_EQ (b.increment[3000], faded.incrementFor (73.42));
    }
}

TEST (MidiFollowNotes, HitDuringTheFadeOnlyRestartsTheHoldOff)
{
    Rig rig;
    longNotes (rig);
    // The Note Off at 3000 starts the fade, and the second kick at 3100 lands 100 samples into it.
    const auto midi = midiOf ({ { MidiMessage::noteOn (1, 57, 0.7f), 0 }, { MidiMessage::noteOff (1, 57), 3000 } });
    const auto t = rig.run (runs ({ { 1, 1.0f }, { 3099, 0.0f }, { 1, 1.0f }, { 1000, 0.0f } }), 512, &midi);

    // The kick at 3100 is still detected, but it does not retrigger the voice.
    EXPECT_EQ (t.triggers(), (std::vector<int> { 0, 3100 }));
    EXPECT_EQ (t.state[3100], SubGenerator::sustain) << "no retrigger";
    EXPECT_EQ (t.gain[3100], 1.0f);
    // The hit leaves the fade running: 479 at sample 3000 minus 100 samples gives 379 at 3100.
    EXPECT_EQ (t.fadeLeft[3100], 379);
    EXPECT_EQ (t.state[3479], SubGenerator::idle);
    // The hold-off restarted at 3100 with 2400 samples and has counted down 379 of them by the
    // time the fade ends at 3479.
    EXPECT_EQ (t.holdoff[3479], 2400 - 379);
}

TEST (MidiFollowGlide, NoteOnGlidesOrSmoothsOnASoundingVoiceAndJumpsOnAnIdleOne)
{
    // Increment is Hz times 16384 over the 48 kHz rate: 55 Hz for note 57 folded to 45, and 65.41
    // Hz for note 60 folded to 48.
    const double from = 55.0 * 16384.0 / 48000.0;
    const double to = 65.41 * 16384.0 / 48000.0;
    // The per-sample coefficient of a one-pole smoother with a 240-sample time constant, used when
    // glide is 0 on a sounding voice.
    const double smoothing = 1.0 - std::exp (-1.0 / 240.0);

    struct Case { const char* what; float glideMs; bool sounding; };
    const Case cases[] = {
        { "glide 100 ms, sounding", 100.0f, true },
        { "glide 0, sounding", 0.0f, true },
        { "glide 100 ms, idle", 100.0f, false },
        { "glide 0, idle", 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        longNotes (rig);
        rig.set ("glide", c.glideMs);
        const auto midi = midiOf ({ { MidiMessage::noteOn (1, 57, 0.7f), 0 }, { MidiMessage::noteOn (1, 60, 0.7f), 1000 } });
        // Idle cases get only silence, so no kick ever starts the voice.
        const auto t = rig.run (c.sounding ? oneHit : runs ({ { 8000, 0.0f } }), 512, &midi);

        ASSERT_EQ (t.increment[999], from);

        if (! c.sounding)
        {
            EXPECT_EQ (t.increment[1000], to);
            EXPECT_EQ (t.increment[7999], to);
        }
        else if (c.glideMs > 0.0f)
        {
            // 4800 equal ratio steps from sample 1000 on, landing exactly.
            const double ratio = t.increment[1000] / t.increment[999];
            // A 100 ms glide is 4800 samples at 48 kHz; equal ratios multiply out to to/from, so
            // 4800 times the log of one step equals the log of the whole span.
            EXPECT_NEAR (std::log (ratio) * 4800.0, std::log (to / from), 1e-9);
            EXPECT_NEAR (t.increment[3000] / t.increment[2999], ratio, 1e-12);
            EXPECT_NE (t.increment[5798], to);
            // 1000 plus 4799 is the glide's last step, which lands exactly on the target rather
            // than within rounding of it.
            EXPECT_EQ (t.increment[5799], to);
            EXPECT_EQ (t.increment[7999], to);
        }
        else
        {
            EXPECT_EQ (t.increment[1000], from + (to - from) * smoothing);
            // Twenty time constants later only about e^-20 of the gap remains, well inside 1e-6.
            EXPECT_NEAR (t.increment[1000 + 240 * 20], to, 1e-6);
        }
    }
}

TEST (MidiFollowGlide, SecondNoteOnDuringAGlideStartsFromThePitchReached)
{
    Rig rig;
    longNotes (rig);
    rig.set ("glide", 100.0f);
    const auto midi = midiOf ({ { MidiMessage::noteOn (1, 57, 0.7f), 0 },
                                { MidiMessage::noteOn (1, 60, 0.7f), 1000 },
                                { MidiMessage::noteOn (1, 62, 0.7f), 3400 } });
    const auto t = rig.run (oneHit, 512, &midi);

    const double reached = t.increment[3399];
    const double d2 = 73.42 * 16384.0 / 48000.0;
    // About halfway through the first glide: clear of both 55 Hz and 65.41 Hz by 5 %.
    ASSERT_GT (reached, 55.0 * 16384.0 / 48000.0 * 1.05);
    ASSERT_LT (reached, 65.41 * 16384.0 / 48000.0 * 0.95);

    // The new glide takes 4800 equal ratio steps from the pitch reached, not from the old note's
    // pitch.
    EXPECT_NEAR (t.increment[3400] / reached, std::exp (std::log (d2 / reached) / 4800.0), 1e-12);
    EXPECT_NE (t.increment[3400 + 4798], d2);
    EXPECT_EQ (t.increment[3400 + 4799], d2);
}

TEST (MidiFollowGlide, ChangeOfTuneCancelsARunningGlide)
{
    Rig rig;
    longNotes (rig);
    rig.set ("glide", 100.0f);
    const auto midi = midiOf ({ { MidiMessage::noteOn (1, 57, 0.7f), 0 }, { MidiMessage::noteOn (1, 60, 0.7f), 100 } });
    // The glide that starts at sample 100 has done only 412 of its 4800 steps when the chunk ends
    // at 512.
    rig.run (runs ({ { 1, 1.0f }, { 511, 0.0f } }), 512, &midi);
    ASSERT_GT (rig.gen.glideStepsLeft, 0);

    rig.set ("tune", 50);
    rig.setupOnly();

    EXPECT_EQ (rig.gen.glideStepsLeft, 0);
    // A tune change in setup drops the glide and aims straight at the new tuned target.
    EXPECT_EQ (rig.gen.targetIncrement, rig.incrementFor (65.41, 50));
}

TEST (MidiFollowSwitch, OffPublishesNoNoteAndIgnoresMidi)
{
    const auto midi = midiOf ({ { MidiMessage::noteOn (1, 62, 0.7f), 10 },
                                { MidiMessage::noteOff (1, 62), 2000 },
                                { MidiMessage::noteOn (1, 40, 0.7f), 3000 } });
    Rig plain, withMidi;

    for (auto* rig : { &plain, &withMidi })
        longNotes (*rig, false);

    const auto a = plain.run (oneHit, 256);
    // With the switch off the same MIDI must leave the audio bit-identical and publish no note.
    const auto b = withMidi.run (oneHit, 256, &midi);

    EXPECT_EQ (b.sub, a.sub);
    EXPECT_TRUE (std::all_of (b.followed.begin(), b.followed.end(), [] (int n) { return n == -1; }));
    EXPECT_EQ (withMidi.gen.lastNoteNumber, -1);
}

TEST (MidiFollowSwitch, OnWithoutNotePlaysTheKnobNoteAndOffForgetsTheLatchedNote)
{
    Rig rig;
    rig.set ("midiFollow", 1.0f);
    rig.set ("frequency", 41);
    // Without any note received, following plays the knob's note: frequency 41 gives 43.65 Hz.
    rig.setupOnly();
    EXPECT_EQ (rig.gen.lastBaseHz, 43.65);
    EXPECT_EQ (rig.gen.followedNote.load(), -1);

    const auto midi = midiOf ({ { MidiMessage::noteOn (1, 60, 0.7f), 0 } });
    rig.run (runs ({ { 4, 0.0f } }), 512, &midi);
    EXPECT_EQ (rig.gen.lastBaseHz, 65.41);
    EXPECT_EQ (rig.gen.followedNote.load(), 48);

    rig.set ("midiFollow", 0.0f);
    // Switching off forgets the latch, so switching back on cannot revive note 48.
    rig.setupOnly();
    EXPECT_EQ (rig.gen.followedNote.load(), -1);
    EXPECT_EQ (rig.gen.followNote, -1);
    EXPECT_EQ (rig.gen.lastBaseHz, 43.65) << "back to the knob's note";

    rig.set ("midiFollow", 1.0f);
    rig.setupOnly();
    EXPECT_EQ (rig.gen.lastBaseHz, 43.65) << "the latched note was forgotten";
}

TEST (MidiFollowTiming, EventsAreTakenAtTheirOwnSampleWhateverTheChunking)
{
    const auto midi = midiOf ({ { MidiMessage::noteOn (1, 57, 0.7f), 0 },
                                { MidiMessage::noteOn (1, 60, 0.7f), 255 },
                                { MidiMessage::noteOn (1, 62, 0.7f), 256 },
                                { MidiMessage::noteOn (1, 63, 0.7f), 300 },
                                { MidiMessage::noteOn (1, 40, 0.7f), 1023 } });
    // Each change is taken at its own sample: 60 folds to 48, 62 to 50, 63 to 39, and 40 already
    // lies inside the range.
    const std::vector<std::pair<int, int>> expectedChanges = { { 0, 45 }, { 255, 48 }, { 256, 50 }, { 300, 39 }, { 1023, 40 } };

    // Chunks of 256, 100 and 1 split the events across boundaries, so that 255 and 256 land in
    // different chunks.
    for (int chunk : { 1024, 256, 100, 1 })
    {
        SCOPED_TRACE (chunk);
        Rig rig;
        rig.set ("midiFollow", 1.0f);
        const auto t = rig.run (runs ({ { 1024, 0.0f } }), chunk, &midi);

        std::vector<std::pair<int, int>> changes;
        // Starting from -1 records the first change only if a note arrives, which here happens at
        // sample 0.
        int before = -1;

        for (int i = 0; i < 1024; ++i)
        {
            if (t.followed[i] != before)
                changes.emplace_back (i, t.followed[i]);

            before = t.followed[i];
        }

        EXPECT_EQ (changes, expectedChanges);
    }
}

TEST (MidiFollowTiming, OnlyThreeByteEventsCount)
{
    Rig rig;
    rig.set ("midiFollow", 1.0f);
    juce::MidiBuffer midi;
    // A two-byte Note On, a Note On's bytes inside a SysEx, and a two-byte program change must not
    // latch any note.
    const juce::uint8 truncatedNoteOn[] = { 0x90, 60 };
    midi.addEvent (truncatedNoteOn, 2, 0);
    const juce::uint8 sysex[] = { 0xf0, 0x90, 60, 100, 0xf7 };
    midi.addEvent (sysex, 5, 1);
    midi.addEvent (MidiMessage::programChange (1, 5), 2);
    rig.run (runs ({ { 8, 0.0f } }), 512, &midi);

    EXPECT_EQ (rig.gen.followedNote.load(), -1);
}

TEST (Humanize, BelowTwoStepsThePitchNeverMoves)
{
    // Amounts 0, 1 and 1.99 all give an offset of exactly zero: every sample keeps 55 Hz's
    // increment.
    for (float amount : { 0.0f, 1.0f, 1.99f })
    {
        SCOPED_TRACE (amount);
        Rig rig;
        rig.set ("humanize", amount);
        // The chunks of 64 and the two kicks give many setups and two hits for an offset to show
        // up in.
        const auto t = rig.run (runs ({ { 1, 1.0f }, { 30000, 0.0f }, { 1, 1.0f }, { 30000, 0.0f } }), 64);

        for (size_t i = 0; i < t.size(); ++i)
            ASSERT_EQ (t.increment[i], 55.0 * 16384.0 / 48000.0) << i;

        EXPECT_EQ (rig.gen.lastTargetHz, 55.0);
    }
}

TEST (Humanize, FullAmountSpreadsOverMinusOneToPlusPoint98HzInSteps)
{
    Rig rig;
    rig.set ("humanize", 100.0f);
    std::set<int> steps;

    for (int chunk = 0; chunk < 5000; ++chunk)
    {
        // Each setup draws a new offset, so 5000 calls sample the whole spread.
        rig.setupOnly();
        const auto offset = static_cast<float> (rig.gen.lastTargetHz - rig.gen.lastBaseHz);
        // Offsets lie on a 0.02 Hz grid; rounding gives the step index, and the next line checks
        // that the float is exactly on that step.
        const int k = static_cast<int> (std::lround (offset / 0.02f));
        ASSERT_EQ (offset, static_cast<float> (k) * 0.02f);
        steps.insert (k);
    }

    // Steps -50 to 49 make 100 values, from -1.00 Hz to +0.98 Hz, and all of them appear.
    EXPECT_EQ (steps.size(), 100u);
    EXPECT_EQ (*steps.begin(), -50);
    EXPECT_EQ (*steps.rbegin(), 49);
}

TEST (Humanize, SoundingNoteKeepsItsPitchAndEachHitTakesAFreshOffset)
{
    Rig rig;
    rig.set ("humanize", 100.0f);
    // Short sustain and release let the voice fall idle within the first 3000 samples, long before
    // the second kick at 10000.
    rig.set ("sustain", 50);
    rig.set ("release", 20);
    const auto t = rig.run (runs ({ { 1, 1.0f }, { 9999, 0.0f }, { 1, 1.0f }, { 9999, 0.0f } }), 64);

    // From the hit until the voice falls idle the pitch holds still.
    std::set<double> whileSounding;

    for (size_t i = 0; i < 3000; ++i)
        whileSounding.insert (t.increment[i]);

    EXPECT_EQ (whileSounding.size(), 1u);
    // The increment at the second kick differs from the first, so this hit drew a new offset.
    EXPECT_NE (t.increment[0], t.increment[10000]) << "the next hit got another offset";
}

TEST (Humanize, RandomSourceCoversZeroTo32767)
{
    HumanizeRandom random;
    int lo = HumanizeRandom::maxValue, hi = 0;
    double sum = 0.0;
    const int draws = 1000000;

    for (int i = 0; i < draws; ++i)
    {
        const int r = random.next();
        ASSERT_GE (r, 0);
        ASSERT_LE (r, 32767);
        lo = std::min (lo, r);
        hi = std::max (hi, r);
        sum += r;
    }

    EXPECT_EQ (lo, 0);
    EXPECT_EQ (hi, 32767);
    // A uniform spread over 0..32767 averages 16383.5.
    EXPECT_NEAR (sum / draws, 16383.5, 100.0);

    HumanizeRandom again;
    // Two fresh instances give the same first value, so runs repeat.
    EXPECT_EQ (again.next(), HumanizeRandom().next()) << "a fixed start";
}
