// The processor's block loop: the mix, the chunking of long blocks, the MIDI
// it consumes, and what preparation leaves behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

namespace
{
    // All signals and preparations use 48 kHz. At this rate the 48-sample burst in kickSignal
    // lasts 1 ms.
    constexpr double sampleRate = 48000.0;

    // A quiet 1 kHz tone (well below half the default threshold, so it never
    // triggers nor blocks re-arming) with full-scale 1 ms bursts at the kicks.
    juce::AudioBuffer<float> kickSignal (int channels, int length, std::initializer_list<int> kicks)
    {
        // Channel 0 gets a 0.2 tone and a +0.95 burst, while the other channels get 0.15 and -0.9.
        // A mix that copied or swapped channels would therefore change the compared samples.
        juce::AudioBuffer<float> buffer (channels, length);

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (c == 0 ? 0.2f : 0.15f)
                                            * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate));

            // Each burst overwrites the tone for 48 samples starting at k, clipped at the buffer
            // end. A kick at 2600 in a 3200-sample buffer covers 2600 to 2647, and a kick at or
            // past the length writes nothing.
            for (int k : kicks)
                for (int i = k; i < std::min (length, k + 48); ++i)
                    buffer.setSample (c, i, c == 0 ? 0.95f : -0.9f);
        }

        return buffer;
    }

    // The comparison is exact, so any denormal or tiny residue counts as non-zero.
    bool anyNonZero (const float* data, int length)
    {
        for (int i = 0; i < length; ++i)
            if (data[i] != 0.0f)
                return true;
        return false;
    }

    struct Rig
    {
        DravoneAudioProcessor processor;

        // Two channels keep the default stereo layout. Any other count requests the canonical set
        // of that size on both buses. A refused layout is reported by EXPECT_TRUE, but the rig
        // still goes on to prepare.
        explicit Rig (int channels, int blockSize = 512)
        {
            if (channels != 2)
            {
                juce::AudioProcessor::BusesLayout layout;
                const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
                layout.inputBuses.add (set);
                layout.outputBuses.add (set);
                EXPECT_TRUE (processor.setBusesLayout (layout));
            }
            processor.prepareToPlay (sampleRate, blockSize);
        }

        // The value is given in the parameter's own units and converted to the normalised range
        // before setting. The change goes through setValueNotifyingHost, as a host edit would.
        void set (const char* id, float value)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // This reads the value the processor itself will use, so expectations are built from the
        // stored value rather than from the number passed to set.
        float raw (const char* id) { return dravone::parameters::read (processor.parameters, id); }

        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processor.processBlock (buffer, midi); }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
    };
}

// ASSERT_EQ demands bit-exact float equality. The single sub in channel 0 of subBuffer must be
// added unchanged to every output channel, for both mono and stereo.
TEST (ProcessorMix, OutputIsInputPlusSubAtDefaults)
{
    // Both layouts: the same sub goes to every channel, and with no bass
    // reduction, original level 1 and 0 dB output nothing else touches the input.
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        constexpr int length = 1024;
        Rig rig (channels, length);
        const auto input = kickSignal (channels, length, { 100 });
        auto buffer = input;

        rig.process (buffer);

        const float* sub = rig.processor.subBuffer.getReadPointer (0);
        EXPECT_TRUE (anyNonZero (sub, length)) << "a kick must produce a sub";

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i) + sub[i]) << "channel " << c << ", sample " << i;
    }
}

TEST (ProcessorMix, OriginalLevelAndOutputGain)
{
    struct Case { float dry; float outputDb; };
    // The cases cover a fully muted original (0 with -24 dB) and a near-silent original with the
    // maximum gain tested (0.0001 with +24 dB), so both terms of the mix are exercised alone.
    const Case cases[] = { { 1.0f, 0.0f }, { 0.5f, 0.0f }, { 2.0f, 6.0f }, { 0.0f, -24.0f }, { 1.3f, -7.5f }, { 0.0001f, 24.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dry) + " x original, " + juce::String (c.outputDb) + " dB");
        constexpr int length = 600;
        Rig rig (2, length);
        rig.set ("dry", c.dry);
        rig.set ("output", c.outputDb);

        const auto input = kickSignal (2, length, { 50 });
        auto buffer = input;
        rig.process (buffer);

        // Single precision, in this order, exactly as the mix is defined.
        const float dry = rig.raw ("dry");
        // Decibels become a linear factor as 10^(0.05·dB). For example, 6 dB gives about 1.995 and
        // -24 dB about 0.063.
        const float gain = std::pow (10.0f, 0.05f * rig.raw ("output"));
        const float* sub = rig.processor.subBuffer.getReadPointer (0);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), (dry * input.getSample (ch, i) + sub[i]) * gain)
                    << "channel " << ch << ", sample " << i;
    }
}

TEST (ProcessorChunks, LongBlocksMatchBlocksOfThePreparedSize)
{
    // A host block longer than the prepared size is cut into chunks; the
    // result must not depend on where the cuts fall, MIDI included.
    struct Setting { const char* what; bool busy; bool editorOpen; };
    const Setting settings[] = {
        { "defaults", false, false },
        { "MIDI Follow, glide, reduction, saturation", true, false },
        { "the same with the editor open", true, true },
    };
    const int preparedSizes[] = { 0, 7, 64, 500 };

    constexpr int length = 3200;
    const auto input = kickSignal (2, length, { 100, 2600 });

    juce::MidiBuffer midi;
    // Events at 1300 and 1301 land at different offsets depending on the chunk size. With a size
    // of 7 they sit at offsets 5 and 6 of the chunk starting at 1295.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), 1300);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 1301);
    midi.addEvent (juce::MidiMessage::noteOff (1, 50), 2900);

    // The reference rig is always configured with the editor closed. The editor-open setting is
    // therefore checked against a closed-editor result, not against itself.
    auto configure = [] (Rig& rig, const Setting& s)
    {
        rig.processor.editorOpen = s.editorOpen;
        if (! s.busy)
            return;
        rig.set ("midiFollow", 1.0f);
        rig.set ("glide", 40.0f);
        rig.set ("sustain", 50.0f);
        rig.set ("release", 20.0f);
        rig.set ("bassReduce", 24.0f);
        rig.set ("bassFrequency", 120.0f);
        rig.set ("shape", 0.1f);
        rig.set ("drive", 6.0f);
        // Values set before preparation reach the filter and saturator there.
        rig.processor.prepareToPlay (sampleRate, rig.processor.subBuffer.getNumSamples());
    };

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.what);

        // Prepared for the full 3200 samples, the reference processes the block as a single chunk.
        Rig reference (2, length);
        configure (reference, { s.what, s.busy, false });
        auto expected = input;
        // Each run gets its own copy of the MIDI, because processing empties the buffer it is
        // given.
        auto referenceMidi = midi;
        reference.process (expected, referenceMidi);

        if (s.busy)
        {
            // A busy setting that produced silence would make the equality checks below pass
            // trivially, so non-zero output is required first.
            ASSERT_TRUE (anyNonZero (expected.getReadPointer (0), length));
        }

        for (int prepared : preparedSizes)
        {
            SCOPED_TRACE ("prepared for " + juce::String (prepared));
            Rig rig (2, prepared);
            configure (rig, s);
            ASSERT_EQ (rig.processor.subBuffer.getNumSamples(), std::max (1, prepared));

            auto buffer = input;
            auto chunkMidi = midi;
            rig.process (buffer, chunkMidi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
        }
    }
}

TEST (ProcessorBlock, MidiIsConsumedByEveryBlock)
{
    // The cases cover a block equal to the prepared size, a shorter block, a block split into
    // several chunks, and a zero-length block.
    struct Case { const char* what; int prepared; int length; };
    const Case cases[] = {
        { "one chunk", 512, 512 },
        { "shorter than prepared", 512, 100 },
        { "several chunks", 64, 300 },
        { "empty block", 512, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (2, c.prepared);
        rig.set ("midiFollow", 1.0f);

        auto buffer = kickSignal (2, c.length, { 0 });
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 0);
        // For the empty block, length / 2 is 0, so the note-off shares sample 0 with the note-on.
        // The events at c.length and beyond then lie at or past the end.
        midi.addEvent (juce::MidiMessage::noteOff (1, 40), c.length / 2);
        // Events at or past the block's end and ones the voice ignores.
        midi.addEvent (juce::MidiMessage::noteOn (2, 41, (juce::uint8) 90), c.length);
        midi.addEvent (juce::MidiMessage::noteOn (2, 42, (juce::uint8) 90), c.length + 1000);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 3);
        const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x01, 0x02, 0xf7 };
        midi.addEvent (sysex, (int) sizeof (sysex), 5);

        rig.process (buffer, midi);
        // Every event must be removed, including those past the block's end, the pitch wheel and
        // the sysex message.
        EXPECT_TRUE (midi.isEmpty());
    }
}

TEST (ProcessorBlock, EmptyBlockStillTakesTheFilterTargets)
{
    Rig rig (2, 256);
    // Before any block, the target gain is 1, meaning no reduction.
    ASSERT_EQ (rig.processor.bassReduction.targetGain, 1.0);

    rig.set ("bassReduce", 30.0f);
    rig.set ("bassFrequency", 120.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 0);
    rig.process (empty, midi);

    EXPECT_TRUE (midi.isEmpty());
    // Even a zero-length block must copy the parameters into the filter targets. For example, -30
    // dB gives 10^(-1.5), about 0.0316.
    EXPECT_NEAR (rig.processor.bassReduction.targetGain, std::pow (10.0, -30.0 / 20.0), 1.0e-6);
    EXPECT_NEAR (rig.processor.bassReduction.targetFrequency, 120.0, 1.0e-3);
}

TEST (ProcessorBlock, EditorOpenLeavesTheAudioAlone)
{
    constexpr int length = 2000;
    const auto input = kickSignal (2, length, { 300 });

    // Preparing again after setting bassReduce passes that value to the filter. The editor flag is
    // set only after preparation, so it is the sole difference between the two runs.
    auto run = [&] (bool editorOpen)
    {
        Rig rig (2, 256);
        rig.set ("bassReduce", 12.0f);
        rig.processor.prepareToPlay (sampleRate, 256);
        rig.processor.editorOpen = editorOpen;
        auto buffer = input;
        rig.process (buffer);
        return buffer;
    };

    const auto closed = run (false);
    const auto open = run (true);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (open.getSample (c, i), closed.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (ProcessorPrepare, SubBufferHoldsOneChunk)
{
    struct Case { int blockSize; int expected; };
    // A block size of zero or below still yields a one-sample, one-channel subBuffer.
    const Case cases[] = { { 0, 1 }, { -5, 1 }, { 1, 1 }, { 512, 512 }, { 4096, 4096 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        DravoneAudioProcessor p;
        // Before preparation, subBuffer holds no samples.
        EXPECT_EQ (p.subBuffer.getNumSamples(), 0);
        p.prepareToPlay (sampleRate, c.blockSize);
        EXPECT_EQ (p.subBuffer.getNumChannels(), 1);
        EXPECT_EQ (p.subBuffer.getNumSamples(), c.expected);
    }
}

TEST (ProcessorPrepare, SameSizeKeepsTheSubBufferStorage)
{
    DravoneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    const float* first = p.subBuffer.getReadPointer (0);

    // A new sample rate at the same size must keep the same storage. The 1024 case checks only the
    // new length, not whether the storage moved.
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.subBuffer.getReadPointer (0), first);
    EXPECT_EQ (p.subBuffer.getNumSamples(), 512);

    p.prepareToPlay (48000.0, 1024);
    EXPECT_EQ (p.subBuffer.getNumSamples(), 1024);
}

TEST (ProcessorPrepare, PreparingAgainSilencesTheVoice)
{
    Rig rig (2, 512);
    auto kick = kickSignal (2, 512, { 10 });
    rig.process (kick);
    ASSERT_TRUE (anyNonZero (rig.processor.subBuffer.getReadPointer (0), 512));

    // Re-preparing must clear the voice started by the earlier kick. The following kick-free tone
    // must then come back bit-identical, with no sub tail added.
    rig.processor.prepareToPlay (sampleRate, 512);

    const auto quiet = kickSignal (2, 512, {});
    auto buffer = quiet;
    rig.process (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), quiet.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (ProcessorPrepare, BlockBeforePreparationPassesThrough)
{
    // A host that skips preparation must get its audio back, not a hang. The
    // call runs on its own thread so that a hang fails the test instead of
    // stalling the suite; everything the call touches lives on the heap and
    // is leaked on purpose in that case, since the stuck thread still uses it.
    struct Job
    {
        DravoneAudioProcessor processor;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
    };

    const auto input = kickSignal (2, 256, { 20 });
    auto* job = new Job();
    job->buffer = input;
    job->midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 3);

    // The packaged_task runs processBlock on the worker thread, and the future lets the test wait
    // at most 10 seconds for it to return.
    std::packaged_task<void()> task ([job] { job->processor.processBlock (job->buffer, job->midi); });
    auto done = task.get_future();
    std::thread worker (std::move (task));

    if (done.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // FAIL() returns from the test body, so the delete at the end is not reached while the
        // detached thread may still be using job.
        worker.detach();
        FAIL() << "processBlock before prepareToPlay did not return";
    }

    worker.join();

    // Without preparation, the block must still empty the MIDI buffer and return the audio
    // unchanged, with no sub mixed in.
    EXPECT_TRUE (job->midi.isEmpty());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (job->buffer.getSample (c, i), input.getSample (c, i)) << "channel " << c << ", sample " << i;

    delete job;
}
