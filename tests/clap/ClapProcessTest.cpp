/*
 * Checks the CLAP process path against a processor driven directly. runClap activates the instance
 * and feeds each block through process with its parameter and MIDI events in time order, while
 * runDirect replays the same blocks through processBlock, one call per piece between change
 * samples. Both start from a copy of the input and write their results into it, and sameSamples
 * reports the first sample where they differ. Blocks describe their size and events timed relative
 * to the block, and totalFrames sizes the signals to match. Further tests check the exact sample a
 * gain change starts at, note delivery as MIDI or note events, and that output is zero unless the
 * plug-in is activated and processing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ClapTestHost.h"
#include "engine/DravoneAudioProcessor.h"

using namespace clapTest;

// Audio through the CLAP library compared with the same input processed by a
// DravoneAudioProcessor directly. Parameter changes cut the direct run into
// pieces at their samples; MIDI goes into the piece it falls into. Outputs
// must agree bit for bit.

namespace
{
    // Both runs are set up with this maximum, so every block size in these tests must stay at or
    // below it.
    constexpr std::uint32_t maxBlock = 512;

    // time is a sample offset within its block; normalised is the 0..1 value sent to the host
    // interface.
    struct ParameterChange
    {
        std::uint32_t time;
        std::string id;
        double normalised;
    };

    // The status byte decides how many of the three bytes runDirect passes on.
    struct Midi
    {
        std::uint32_t time;
        std::uint8_t bytes[3];
    };

    struct Block
    {
        std::uint32_t frames;
        std::vector<ParameterChange> parameters;
        std::vector<Midi> midi;
    };

    // size() reads the left channel only; every Stereo built here has both channels the same
    // length.
    struct Stereo
    {
        std::vector<float> left, right;
        std::size_t size() const { return left.size(); }
    };

    std::uint32_t totalFrames (const std::vector<Block>& blocks)
    {
        std::uint32_t n = 0;

        for (const auto& b : blocks)
            n += b.frames;

        return n;
    }

    // Quiet hum, then two kicks: decaying 55 Hz bursts starting at full scale,
    // well above the default 0.82 threshold; the right channel a little lower.
    Stereo kickSignal (double sampleRate, std::size_t length)
    {
        Stereo s { std::vector<float> (length), std::vector<float> (length) };

        for (std::size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            // A 110 Hz sine at amplitude 0.02 is the hum under the kicks.
            double v = 0.02 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t);

            for (std::size_t onset : { (std::size_t) 300, (std::size_t) 2600 })
            {
                if (i >= onset)
                {
                    const double u = (double) (i - onset) / sampleRate;
                    // Each burst starts at 1.0 at its onset and decays as e^(-30u), to about 5%
                    // after 0.1 s.
                    v += std::exp (-u * 30.0) * std::cos (2.0 * juce::MathConstants<double>::pi * 55.0 * u);
                }
            }

            // Hum and burst can sum past 1.0 near an onset, so the value is clamped before use.
            s.left[i] = (float) std::clamp (v, -1.0, 1.0);
            s.right[i] = 0.9f * s.left[i];
        }

        return s;
    }

    Stereo constantSignal (float value, std::size_t length)
    {
        return { std::vector<float> (length, value), std::vector<float> (length, value) };
    }

    //==========================================================================
    Stereo runDirect (double sampleRate, const Stereo& input, const std::vector<Block>& blocks)
    {
        DravoneAudioProcessor processor;
        // The same rate and maximum block size that runClap passes to activate, so both runs are
        // set up alike.
        processor.setRateAndBufferSizeDetails (sampleRate, (int) maxBlock);
        processor.prepareToPlay (sampleRate, (int) maxBlock);

        // Starts as the input; each piece is processed in a buffer copied from it and written back
        // into it.
        Stereo output = input;
        std::uint32_t blockStart = 0;

        for (const auto& block : blocks)
        {
            std::vector<std::uint32_t> cuts;

            // Only changes strictly inside the block cut it, so a change at 0 adds no empty piece;
            // for example changes at 64 and 300 in a 512 block give pieces 0–64, 64–300 and
            // 300–512, and two changes at 200 leave one cut after std::unique.
            for (const auto& p : block.parameters)
                if (p.time > 0 && p.time < block.frames)
                    cuts.push_back (p.time);

            cuts.push_back (block.frames);
            std::sort (cuts.begin(), cuts.end());
            cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

            std::uint32_t from = 0;

            for (auto to : cuts)
            {
                // Changes are applied before the piece that starts at their sample, the same point
                // at which process sees them.
                for (const auto& p : block.parameters)
                    if (p.time == from)
                        processor.parameters.getParameter (p.id)->setValueNotifyingHost ((float) p.normalised);

                const int length = (int) (to - from);
                juce::AudioBuffer<float> buffer (2, length);
                buffer.copyFrom (0, 0, output.left.data() + blockStart + from, length);
                buffer.copyFrom (1, 0, output.right.data() + blockStart + from, length);

                juce::MidiBuffer midi;

                for (const auto& m : block.midi)
                    if (m.time >= from && m.time < to)
                        midi.addEvent (m.bytes, juce::MidiMessage::getMessageLengthFromFirstByte (m.bytes[0]), (int) (m.time - from));

                processor.processBlock (buffer, midi);

                std::copy_n (buffer.getReadPointer (0), length, output.left.data() + blockStart + from);
                std::copy_n (buffer.getReadPointer (1), length, output.right.data() + blockStart + from);
                from = to;
            }

            blockStart += block.frames;
        }

        return output;
    }

    // inPlace gives process the same pointers for input and output; separate copies the input into
    // scratch arrays and fills the output with 12345, so any sample the plug-in does not write
    // shows up as a difference.
    enum class Buffers
    {
        inPlace,
        separate
    };

    // Runs the CLAP instance over the input. The MIDI of each block is sent as
    // MIDI events, or as CLAP note events when asNoteEvents is set.
    Stereo runClap (const Instance& instance, double sampleRate, const Stereo& input, const std::vector<Block>& blocks,
                    Buffers buffers, bool asNoteEvents = false)
    {
        auto* plugin = instance.plugin;
        EXPECT_TRUE (plugin->activate (plugin, sampleRate, 1, maxBlock));
        EXPECT_TRUE (plugin->start_processing (plugin));

        Stereo output = input;
        std::vector<float> inLeft (maxBlock), inRight (maxBlock);
        std::uint32_t blockStart = 0;
        std::int64_t steadyTime = 0;

        for (const auto& block : blocks)
        {
            float* outChannels[2] = { output.left.data() + blockStart, output.right.data() + blockStart };
            // Start equal to the output pointers, which is the in-place case; the separate case
            // replaces them below.
            float* inChannels[2] = { outChannels[0], outChannels[1] };

            if (buffers == Buffers::separate)
            {
                std::copy_n (input.left.data() + blockStart, block.frames, inLeft.data());
                std::copy_n (input.right.data() + blockStart, block.frames, inRight.data());
                std::fill_n (outChannels[0], block.frames, 12345.0f);
                std::fill_n (outChannels[1], block.frames, 12345.0f);
                inChannels[0] = inLeft.data();
                inChannels[1] = inRight.data();
            }

            clap_audio_buffer in { inChannels, nullptr, 2, 0, 0 };
            clap_audio_buffer out { outChannels, nullptr, 2, 0, 0 };

            // Events in time order; a parameter change sorts before MIDI of
            // the same sample.
            struct Timed
            {
                std::uint32_t time;
                int kind;
                std::size_t index;
            };

            std::vector<Timed> order;

            for (std::size_t i = 0; i < block.parameters.size(); ++i)
                order.push_back ({ block.parameters[i].time, 0, i });

            for (std::size_t i = 0; i < block.midi.size(); ++i)
                order.push_back ({ block.midi[i].time, 1, i });

            // The stable sort keeps listed order among events of the same time and kind, so two
            // changes at 200 arrive as written.
            std::stable_sort (order.begin(), order.end(), [] (const Timed& a, const Timed& b)
                              { return a.time != b.time ? a.time < b.time : a.kind < b.kind; });

            InputEvents events;

            for (const auto& t : order)
            {
                if (t.kind == 0)
                {
                    const auto& p = block.parameters[t.index];
                    events.parameter (p.time, javaStyleHash (p.id), p.normalised);
                    continue;
                }

                const auto& m = block.midi[t.index];
                const int status = m.bytes[0] & 0xf0;

                // The channel comes from the status byte's low four bits and the velocity is
                // scaled to 0..1, so 100 becomes about 0.787.
                if (asNoteEvents && (status == 0x90 || status == 0x80))
                    events.note (status == 0x90 ? eventNoteOn : eventNoteOff, m.time, m.bytes[0] & 0x0f, m.bytes[1], m.bytes[2] / 127.0);
                else
                    events.midi (m.time, m.bytes[0], m.bytes[1], m.bytes[2]);
            }

            OutputEvents outEvents;
            auto process = makeProcess (block.frames, &in, &out, events, outEvents);
            // steady_time counts frames since activation and grows by each block's length.
            process.steady_time = steadyTime;

            EXPECT_EQ (plugin->process (plugin, &process), processContinue);
            // Processing these inputs must produce no output events.
            EXPECT_TRUE (outEvents.events.empty());

            blockStart += block.frames;
            steadyTime += block.frames;
        }

        plugin->stop_processing (plugin);
        plugin->deactivate (plugin);
        return output;
    }

    ::testing::AssertionResult sameSamples (const Stereo& a, const Stereo& b)
    {
        // Compares up to the length of a and reports the first differing sample with both channels
        // of each side.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
                return ::testing::AssertionFailure() << "first difference at sample " << i << ": " << a.left[i] << "/"
                                                     << a.right[i] << " vs " << b.left[i] << "/" << b.right[i];

        return ::testing::AssertionSuccess();
    }

    std::vector<Block> plainBlocks()
    {
        // Varying sizes, as hosts do; none longer than the activated maximum.
        return { { 512, {}, {} }, { 512, {}, {} }, { 37, {}, {} }, { 512, {}, {} }, { 300, {}, {} },
                 { 512, {}, {} }, { 1, {}, {} },  { 512, {}, {} }, { 512, {}, {} }, { 512, {}, {} } };
    }
}

TEST (ClapProcess, KickGivesTheSameOutputAsTheProcessorItself)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        for (auto buffers : { Buffers::inPlace, Buffers::separate })
        {
            SCOPED_TRACE (std::to_string (rate) + (buffers == Buffers::inPlace ? " in place" : " separate buffers"));
            const auto blocks = plainBlocks();
            const auto input = kickSignal (rate, totalFrames (blocks));

            // A fresh host and instance for each rate and buffer layout, so no state carries over
            // between combinations.
            Host host;
            Instance instance (host);
            ASSERT_NE (instance.plugin, nullptr);

            const auto viaClap = runClap (instance, rate, input, blocks, buffers);
            const auto direct = runDirect (rate, input, blocks);
            EXPECT_TRUE (sameSamples (viaClap, direct));

            // With the original passed at unity, what the output adds to the
            // input is the sub: the kicks must have produced one.
            float largestSub = 0.0f;

            // With the original at unity, the difference from the input is what was added; only
            // the left channel is checked.
            for (std::size_t i = 0; i < input.size(); ++i)
                largestSub = std::max (largestSub, std::abs (viaClap.left[i] - input.left[i]));

            EXPECT_GT (largestSub, 1.0e-3f);
        }
    }
}

TEST (ClapProcess, ParameterEventsTakeEffectAtTheirSample)
{
    struct Case
    {
        const char* name;
        std::vector<ParameterChange> changes;
    };

    const Case cases[] = {
        { "mid-block", { { 100, "output", 0.625 } } },
        { "at the first sample", { { 0, "output", 0.625 } } },
        { "at the last sample", { { 511, "dry", 0.2 } } },
        { "two in one block", { { 64, "output", 0.625 }, { 300, "dry", 0.5 } } },
        { "two at the same sample", { { 200, "output", 0.3 }, { 200, "dry", 0.9 } } },
    };

    const double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The change sits in the middle of three blocks, so the comparison covers output before,
        // at and after it.
        std::vector<Block> blocks { { 512, {}, {} }, { 512, c.changes, {} }, { 512, {}, {} } };
        const auto input = constantSignal (0.25f, totalFrames (blocks));

        Host host;
        Instance instance (host);
        ASSERT_NE (instance.plugin, nullptr);

        EXPECT_TRUE (sameSamples (runClap (instance, rate, input, blocks, Buffers::inPlace), runDirect (rate, input, blocks)));
    }
}

TEST (ClapProcess, OutputGainChangesExactlyFromTheEventsSample)
{
    // 0.25 stays below the threshold, so there is no sub; with no bass
    // reduction and the original at unity, the output is the input times the
    // output gain, which jumps from 0 dB to +6 dB at sample 612.
    std::vector<Block> blocks { { 512, {}, {} }, { 512, { { 100, "output", 0.625 } }, {} } };
    const auto input = constantSignal (0.25f, totalFrames (blocks));

    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    const auto output = runClap (instance, 48000.0, input, blocks, Buffers::separate);

    // About 0.4988, computed in float; the check below demands exact equality from sample 612,
    // which is 512 + 100.
    const float plusSixDb = (1.0f * 0.25f + 0.0f) * std::pow (10.0f, 0.05f * 6.0f);

    for (std::size_t i = 0; i < output.size(); ++i)
    {
        const float expected = i < 612 ? 0.25f : plusSixDb;
        // ASSERT stops at the first wrong sample so a failure reports a single index.
        ASSERT_EQ (output.left[i], expected) << i;
        ASSERT_EQ (output.right[i], expected) << i;
    }
}

TEST (ClapProcess, MidiFollowNotesReachTheProcessorAtTheirSample)
{
    const double rate = 44100.0;

    struct Case
    {
        const char* name;
        std::vector<Block> blocks;
    };

    // MIDI Follow on, a note before the kick; the note lands in the piece
    // after a parameter change too.
    const Case cases[] = {
        { "note-on before the kick",
          { { 256, { { 0, "midiFollow", 1.0 } }, { { 37, { 0x90, 47, 100 } } } }, { 512, {}, {} }, { 512, {}, {} },
            { 512, {}, {} }, { 512, {}, {} } } },
        { "note-on after a parameter change in its block",
          { { 512, { { 0, "midiFollow", 1.0 }, { 100, "level", 0.9 } }, { { 150, { 0x91, 42, 64 } } } },
            { 512, {}, {} }, { 512, {}, {} }, { 512, {}, {} } } },
        { "note-on, then note-off during the kick",
          { { 256, { { 0, "midiFollow", 1.0 } }, { { 10, { 0x90, 49, 127 } } } }, { 512, {}, {} },
            { 512, {}, { { 200, { 0x80, 49, 0 } } } }, { 512, {}, {} } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = kickSignal (rate, totalFrames (c.blocks));

        Host host;
        // Two instances on one host: one receives the notes as MIDI events and the other as CLAP
        // note events.
        Instance midiInstance (host), noteInstance (host);
        ASSERT_NE (midiInstance.plugin, nullptr);

        const auto direct = runDirect (rate, input, c.blocks);
        EXPECT_TRUE (sameSamples (runClap (midiInstance, rate, input, c.blocks, Buffers::inPlace), direct));
        EXPECT_TRUE (sameSamples (runClap (noteInstance, rate, input, c.blocks, Buffers::inPlace, true), direct))
            << "as CLAP note events";
    }

    // The note matters: without it the followed pitch stays unset and the
    // output differs, so the comparisons above do test its delivery.
    auto withoutNote = cases[0].blocks;
    // The same blocks with the note removed from the first block.
    withoutNote[0].midi.clear();
    const auto input = kickSignal (rate, totalFrames (withoutNote));
    // Both runs are direct, so any difference comes from the note alone.
    EXPECT_FALSE (sameSamples (runDirect (rate, input, withoutNote), runDirect (rate, input, cases[0].blocks)));
}

TEST (ClapProcess, OutputIsSilentUnlessActivatedAndStarted)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;

    auto processOnce = [plugin]
    {
        // Filled with 0.5 and used for input and output alike, so all-zero output shows the
        // plug-in wrote silence over it.
        std::vector<float> left (256, 0.5f), right (256, 0.5f);
        float* channels[2] = { left.data(), right.data() };
        clap_audio_buffer buffer { channels, nullptr, 2, 0, 0 };
        InputEvents events;
        OutputEvents out;
        auto process = makeProcess (256, &buffer, &buffer, events, out);
        plugin->process (plugin, &process);

        return std::all_of (left.begin(), left.end(), [] (float v) { return v == 0.0f; })
               && std::all_of (right.begin(), right.end(), [] (float v) { return v == 0.0f; });
    };

    EXPECT_TRUE (processOnce()) << "not activated";

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 512));
    EXPECT_TRUE (processOnce()) << "activated, not started";

    ASSERT_TRUE (plugin->start_processing (plugin));
    // Only while processing does the 0.5 input come through as non-zero output.
    EXPECT_FALSE (processOnce()) << "processing";

    plugin->stop_processing (plugin);
    // After stop_processing and deactivate the output must be silent again.
    EXPECT_TRUE (processOnce()) << "stopped";

    plugin->deactivate (plugin);
    EXPECT_TRUE (processOnce()) << "deactivated";
}
