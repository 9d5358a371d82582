// processBlock runs on the host's audio thread: it must neither allocate nor
// free, whatever the input, the MIDI, the parameters or the editor do. Every
// processBlock call below is armed; everything else (building buffers, MIDI,
// parameter changes, preparation) runs unarmed, as a host does it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "AllocationCounter.h"
#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

namespace
{
    // Every test allocation is stored through this volatile pointer, so the compiler cannot treat
    // the new/delete pair as unused and drop it, which would leave the counter nothing to count.
    void* volatile sink = nullptr;

    // The 64-byte alignment is larger than the default new alignment on common platforms, so `new
    // Wide()` goes through the align_val_t forms of operator new and delete.
    struct alignas (64) Wide
    {
        char bytes[64];
    };

    constexpr double sampleRate = 48000.0;
    constexpr int kickInterval = 12000;   // 250 ms
    // 96 samples is 2 ms at 48 kHz.
    constexpr int kickLength = 96;

    // Quiet tone with full-scale bursts every 250 ms, sampled at an absolute
    // position so that consecutive host blocks continue the same signal.
    float signalAt (int channel, long position)
    {
        // A 70 Hz sine at amplitude 0.2 on channel 0 and 0.15 on every other channel. Its phase
        // comes from the absolute position, so it continues unbroken across block boundaries.
        const float tone = (channel == 0 ? 0.2f : 0.15f)
                         * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 70.0 * (double) position / sampleRate);
        // Inside the first 96 samples of each 12000, a constant burst replaces the tone. For
        // example, position 12050 gives 12050 % 12000 = 50 < 96, so channel 0 gets 0.97, while
        // position 12100 gets the tone. Every channel other than 0 gets -0.93.
        return position % kickInterval < kickLength ? (channel == 0 ? 0.97f : -0.93f) : tone;
    }

    // Declared ahead because Scenario's callbacks take a Rig&.
    struct Rig;

    // One host configuration. preparedSize goes to prepareToPlay, and hostBlockSize is what each
    // processBlock actually receives, so it can be larger than preparedSize. Both callbacks run
    // unarmed. setUp runs once before preparation, and betweenBlocks runs before each block's
    // input is filled.
    struct Scenario
    {
        const char* name;
        int channels;
        int preparedSize;
        int hostBlockSize;
        bool editorOpen;
        bool midiNotes;
        std::function<void (Rig&)> setUp;                    // before preparation
        std::function<void (Rig&, int block)> betweenBlocks;  // parameter changes
    };

    struct Rig
    {
        DravoneAudioProcessor processor;

        // Takes a plain value, converts it to the normalized 0..1 form through the parameter's own
        // range, and sends it the way host automation would. The returned pointer is dereferenced
        // unchecked, so id must name an existing parameter.
        void set (const char* id, float value)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
    };

    // Holds the counts summed over all blocks. firstBlockWithTraffic stays -1 if no armed block
    // touched the heap. peak is the largest output magnitude across all channels.
    struct Result
    {
        allocation::Counts counts;
        int firstBlockWithTraffic = -1;
        float peak = 0.0f;
    };

    // Builds a fresh processor for each scenario, so no state carries over from the one before.
    // Only the processBlock call in each iteration is armed.
    Result run (const Scenario& s, int blocks)
    {
        Rig rig;

        // Only non-stereo layouts are requested explicitly; two-channel scenarios keep the layout
        // the processor starts with.
        if (s.channels != 2)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.channels));
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.channels));
            // EXPECT rather than ASSERT, so a rejected layout is reported and the scenario still
            // runs.
            EXPECT_TRUE (rig.processor.setBusesLayout (layout));
        }

        if (s.setUp)
            s.setUp (rig);

        // Preparation comes after setUp, so the parameter values from setUp are already in place
        // when prepareToPlay runs.
        rig.processor.prepareToPlay (sampleRate, s.preparedSize);
        // Sets the processor's flag directly; no editor component is created.
        rig.processor.editorOpen = s.editorOpen;

        // Allocated once, unarmed, and refilled in place every block.
        juce::AudioBuffer<float> buffer (s.channels, s.hostBlockSize);
        juce::MidiBuffer midi;
        // Reserves 4096 bytes before any block, so adding the four events per block does not need
        // to grow the buffer.
        midi.ensureSize (4096);

        Result result;
        // Running sample count that signalAt uses to continue the same signal from one block to
        // the next.
        long position = 0;

        for (int block = 0; block < blocks; ++block)
        {
            if (s.betweenBlocks)
                s.betweenBlocks (rig, block);

            for (int c = 0; c < s.channels; ++c)
                for (int i = 0; i < s.hostBlockSize; ++i)
                    buffer.setSample (c, i, signalAt (c, position + i));

            if (s.midiNotes)
            {
                // A note before each kick, a matching Note Off during its sub,
                // and traffic the voice ignores.
                const int note = 36 + (block * 7) % 40;
                midi.addEvent (juce::MidiMessage::noteOn (1 + block % 3, note, (juce::uint8) 100), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), s.hostBlockSize / 3);
                midi.addEvent (juce::MidiMessage::noteOff (1 + block % 3, note), s.hostBlockSize / 2);
                midi.addEvent (juce::MidiMessage::noteOn (1, note + 1, (juce::uint8) 0), s.hostBlockSize - 1);
            }

            // Armed only around processBlock. finish() disarms before the bookkeeping below, so
            // summing counts and getMagnitude are never counted.
            allocation::Scope scope;
            rig.processor.processBlock (buffer, midi);
            const auto counts = scope.finish();

            // Records only the first block with traffic, so a failure shows whether heap use
            // begins at the first block or appears later.
            if (counts.total() != 0 && result.firstBlockWithTraffic < 0)
                result.firstBlockWithTraffic = block;

            result.counts.news += counts.news;
            result.counts.deletes += counts.deletes;
            result.counts.mallocs += counts.mallocs;
            result.counts.frees += counts.frees;
            result.peak = std::max (result.peak, buffer.getMagnitude (0, s.hostBlockSize));

            // Emptied after processing so each block sees only its own four events.
            midi.clear();
            position += s.hostBlockSize;
        }

        return result;
    }

    // A host's automation: every parameter moves to a new value between
    // blocks, including the extremes of each range.
    void automateEverything (Rig& rig, int block)
    {
        // Covers every parameter the processor exposes, not just the ones named in the scenarios.
        const auto& params = rig.processor.getParameters();

        for (int i = 0; i < params.size(); ++i)
        {
            // step runs 0..10, so the normalized value moves in tenths from 0.0 to 1.0, and both
            // range ends are reached. For example, block 2 and parameter 1 give (10 + 3) % 11 = 2,
            // which sets 0.2. Offsetting by i * 3 keeps the parameters from moving in lockstep.
            const int step = (block * 5 + i * 3) % 11;
            params[i]->setValueNotifyingHost ((float) step / 10.0f);
        }
    }
}

TEST (RealtimeAllocation, ArmedAllocationsAreCounted)
{
    // The check below is worthless if the counter misses something.
    {
        allocation::Scope scope;
        auto* single = new int (3);
        sink = single;
        delete single;
        auto* array = new float[16];
        sink = array;
        delete[] array;
        // Wide's over-alignment routes this through the aligned allocation forms, and the nothrow
        // new below covers another form, so the four news are four different overloads.
        auto* wide = new Wide();
        sink = wide;
        delete wide;
        auto* quiet = new (std::nothrow) double (1.0);
        sink = quiet;
        delete quiet;
        const auto counts = scope.finish();
        EXPECT_EQ (counts.news, 4u);
        EXPECT_EQ (counts.deletes, 4u);
    }

    {
        // The same traffic unarmed is not counted.
        allocation::arm();
        // Arming and disarming straight away must give zero. The second pair must also give zero,
        // which shows that the unarmed new/delete in between was neither counted nor carried into
        // the next armed window.
        const auto before = allocation::disarm();
        auto* single = new int (3);
        sink = single;
        delete single;
        allocation::arm();
        const auto after = allocation::disarm();
        EXPECT_EQ (before.total(), 0u);
        EXPECT_EQ (after.total(), 0u);
    }

    // Skips only the C-allocation section below; the expectations already checked still stand.
    if (! allocation::countsCAllocations())
        GTEST_SKIP() << "C allocation functions are not counted in this build";

    {
        // JUCE's containers use the C functions.
        allocation::Scope scope;
        // The allocation, the realloc and the free go through the C functions, giving at least two
        // malloc-family calls and one free. EXPECT_GE allows any extra calls the library makes.
        juce::HeapBlock<float> block (100);
        sink = block.get();
        block.realloc (1000);
        sink = block.get();
        block.free();
        const auto counts = scope.finish();
        EXPECT_GE (counts.mallocs, 2u);
        EXPECT_GE (counts.frees, 1u);
    }
}

TEST (RealtimeAllocation, ProcessBlockNeverTouchesTheHeap)
{
    // Field order: name, channels, preparedSize, hostBlockSize, editorOpen, midiNotes, setUp,
    // betweenBlocks. Several scenarios use host blocks longer than the prepared size, such as 100
    // against 1024 and 64 against 700.
    const Scenario scenarios[] = {
        { "stereo defaults, kicks", 2, 512, 512, false, false, nullptr, nullptr },
        { "mono defaults, kicks", 1, 512, 512, false, false, nullptr, nullptr },
        { "editor open", 2, 512, 512, true, false, nullptr, nullptr },
        { "mono, editor open", 1, 256, 256, true, false, nullptr, nullptr },
        { "blocks longer than prepared", 2, 100, 1024, true, false, nullptr, nullptr },
        { "saturator on", 2, 512, 512, true, false,
          [] (Rig& r) { r.set ("shape", 0.2f); r.set ("drive", 12.0f); }, nullptr },
        { "bass reduction on", 2, 512, 512, true, false,
          [] (Rig& r) { r.set ("bassReduce", 30.0f); r.set ("bassFrequency", 150.0f); },
          [] (Rig& r, int block) { r.set ("bassReduce", block % 2 == 0 ? 60.0f : 12.0f); } },
        { "MIDI Follow with notes", 2, 512, 512, true, true,
          [] (Rig& r) { r.set ("midiFollow", 1.0f); r.set ("glide", 80.0f); r.set ("humanize", 100.0f); }, nullptr },
        { "MIDI Follow, mono, long blocks", 1, 64, 700, true, true,
          [] (Rig& r) { r.set ("midiFollow", 1.0f); r.set ("shape", 0.1f); r.set ("drive", 6.0f); }, nullptr },
        { "host-set changes between blocks", 2, 512, 512, true, true, nullptr,
          [] (Rig& r, int block)
          {
              // frequency steps through 39..50. tune flips between -100 and 100 every block,
              // midiFollow is on for two blocks and off for two, and drive runs 0..12.
              r.set ("frequency", (float) (39 + block % 12));
              r.set ("tune", (float) (block % 2 == 0 ? -100 : 100));
              r.set ("midiFollow", block % 4 < 2 ? 1.0f : 0.0f);
              r.set ("polarity", (float) (block % 2));
              r.set ("drive", (float) (block % 13));
              r.set ("shape", block % 3 == 0 ? 0.2f : 0.0f);
          } },
        { "automation of every parameter", 2, 512, 512, true, true, nullptr, automateEverything },
        { "automation, mono, long blocks", 1, 128, 1000, true, true, nullptr, automateEverything },
    };

    for (const auto& s : scenarios)
    {
        // Adds the scenario name to any failure reported inside this iteration.
        SCOPED_TRACE (s.name);
        const auto result = run (s, 200);   // about two seconds of audio per scenario

        EXPECT_EQ (result.counts.news, 0u);
        EXPECT_EQ (result.counts.deletes, 0u);
        EXPECT_EQ (result.counts.mallocs, 0u);
        EXPECT_EQ (result.counts.frees, 0u);
        // This duplicates the zero counts, but when they fail it names the first block that
        // allocated.
        EXPECT_EQ (result.firstBlockWithTraffic, -1);
        // Checks that the output stays free of NaN and infinity under the extreme parameter
        // settings.
        EXPECT_TRUE (std::isfinite (result.peak));
    }
}
