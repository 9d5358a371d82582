// Whole-processor renders held against recorded ones, bit for bit: every
// scenario plays a fixed input through processBlock and compares a hash of
// each output channel (and, with the editor open, of what reached the display)
// with the value recorded when the engine's arithmetic was last deliberately
// changed. Short scenarios also keep their recorded samples, so that a failure
// shows where the output left the record and by how much.
//
// The input is built from integer and basic float arithmetic only, so it is the
// same on every platform. The engine itself takes some of its constants from
// the C library (sin, exp, pow, tan, cbrt): where another platform's library
// rounds one of those differently in the last bit, the hashes differ there
// even though this code did not change.
//
// To record again after an intended change of the sound, run this test with
// DRAVONE_GOLDEN_OUTPUT set to a file name: it writes the hashes and the short
// renders there, in the form of the table below and of golden/GoldenRenders.inc.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/DravoneAudioProcessor.h"

namespace golden
{
    // One kept render: the scenario name, the channel index, the sample count and the samples as
    // float bit patterns. It is declared before the included table because that table builds its
    // storedRenders array from this type in namespace golden.
    struct StoredRender
    {
        const char* scenario;
        int channel;
        int length;
        const std::uint32_t* bits;
    };
}

#include "unit/golden/GoldenRenders.inc"

namespace
{
    using juce::MidiMessage;

    // FNV-1a over the bit patterns, byte by byte, low byte first.
    struct Hash
    {
        // Each byte is folded in by exclusive or and then a multiply that wraps modulo 2^64, so
        // the value depends on every byte and on their order.
        std::uint64_t value = 0xcbf29ce484222325ull;

        void add (std::uint32_t word) noexcept
        {
            for (int b = 0; b < 4; ++b)
            {
                value ^= (word >> (8 * b)) & 0xffu;
                value *= 0x100000001b3ull;
            }
        }

        // The low word goes first, so a 64-bit value hashes as its eight bytes from least
        // significant up.
        void add (std::uint64_t word) noexcept
        {
            add (static_cast<std::uint32_t> (word));
            add (static_cast<std::uint32_t> (word >> 32));
        }

        // The float is hashed by its bit pattern, so 0.0 and -0.0 hash differently and a change in
        // the last bit shows.
        void add (float f) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &f, sizeof bits);
            add (bits);
        }
    };

    // memcpy reads the bit pattern without breaking aliasing rules; floatOf does the reverse.
    std::uint32_t bitsOf (float f)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof bits);
        return bits;
    }

    float floatOf (std::uint32_t bits)
    {
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

    //==========================================================================
    // The input: a triangle bass line, a little noise and kicks of varying
    // strength and spacing (close pairs inside the hold-off, soft hits under
    // the threshold, long gaps in which the voice and its saturator tail fall
    // silent, a long loud stretch), different on the two channels.

    struct Kick
    {
        int start;
        int length;
        float amplitude;
    };

    constexpr Kick kicks[] = {
        { 300, 900, 0.98f },     { 12300, 900, 0.98f },   { 13740, 600, 0.97f },   // 30 ms later: held off
        { 24300, 900, 0.6f },    { 36300, 900, 0.99f },   { 39660, 700, 0.95f },   // 70 ms later: re-armed
        { 70000, 900, 0.98f },   { 76000, 20000, 0.9f },  // loud for 400 ms
        { 120000, 900, 0.98f },  { 121100, 300, 0.45f },  { 150000, 1500, 1.0f },
        { 175000, 900, 0.85f },  { 187000, 900, 0.98f },
    };

    float inputSample (int channel, int n)
    {
        const int period = channel == 0 ? 873 : 1129;
        // position runs over [0, 1) once per period, and the triangle falls from 1 at its start to
        // -1 at its middle and rises again. For channel 0 at n = 218, position is about 0.2497 and
        // the triangle about 0.001.
        const float position = static_cast<float> (n % period) / static_cast<float> (period);
        const float triangle = 4.0f * std::abs (position - 0.5f) - 1.0f;
        float x = (channel == 0 ? 0.2f : 0.15f) * triangle;

        // Mixing n and channel in 32-bit unsigned arithmetic, whose wrap-around is defined, gives
        // the same noise on every run. The low 16 bits over 32768, less 1, lie in [-1, 1), so the
        // added noise stays within plus or minus 0.02.
        auto noise = static_cast<std::uint32_t> (n) * 2654435761u + static_cast<std::uint32_t> (channel) * 40503u;
        noise ^= noise >> 15;
        noise *= 2246822519u;
        noise ^= noise >> 13;
        x += (static_cast<float> (noise & 0xffffu) / 32768.0f - 1.0f) * 0.02f;

        // Inside a kick's window the bass and noise drop to a tenth and a 400-sample square wave
        // fading linearly takes over; channel 1 gets it inverted at 93 percent. For the kick at
        // 300 of length 900, sample 750 has age 450, decay 0.5 and square +1 (450 % 400 = 50 <
        // 200), so channel 0 is 0.49 plus a tenth of the bass.
        for (const auto& k : kicks)
        {
            if (n >= k.start && n < k.start + k.length)
            {
                const int age = n - k.start;
                const float decay = 1.0f - static_cast<float> (age) / static_cast<float> (k.length);
                const float square = (age % 400) < 200 ? 1.0f : -1.0f;
                const float side = channel == 0 ? 1.0f : -0.93f;
                x = k.amplitude * decay * square * side + 0.1f * x;
            }
        }

        return x;
    }

    //==========================================================================
    struct Session
    {
        DravoneAudioProcessor processor;
        juce::MidiBuffer midi;

        // Takes the value in the parameter's own range and converts it to 0 to 1 before notifying,
        // so the scenario tables give plain values such as a drive of 12.
        void set (const char* id, float value)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        void note (int position, const MidiMessage& m) { midi.addEvent (m, position); }
    };

    struct Setting
    {
        const char* id;
        float value;
    };

    struct Scenario
    {
        const char* name;
        double sampleRate;
        int channels;
        // Passed to prepareToPlay as the expected block size; the blocks played may be larger, as
        // in longBlocks, which prepares 100 and plays up to 4096.
        int preparedSize;
        std::vector<int> blockSizes;   // cycled
        int frames;
        std::vector<Setting> settings;   // before preparation
        // Before each block (numbered from 0) starting at the given frame;
        // block-relative MIDI goes into session.midi.
        std::function<void (Session&, int block, int frame, int blockSize)> beforeBlock;
        // Only scenarios with this set keep their samples in the record, which is why they are the
        // short ones.
        bool storeRender = false;
    };

    struct Expected
    {
        const char* scenario;
        std::uint64_t channel0;
        std::uint64_t channel1;   // 0 in mono
        std::uint64_t display;    // 0 when the editor never opened
    };

    struct Render
    {
        std::vector<float> channels[2];
        std::uint64_t hashes[2] = { 0, 0 };
        std::uint64_t display = 0;
    };

    std::uint64_t displayHash (const DravoneAudioProcessor& p)
    {
        const auto& analyser = p.visualizer.analyser;
        const auto& capture = p.visualizer.capture;

        // A render that never fed the display hashes to 0, which matches the display column of
        // every row whose editor stayed closed.
        if (analyser.publishedCount.load() == 0 && (capture.header.load() & 0xffffffffu) == 0)
            return 0;

        // The count, every ring value, the header and every trace point are hashed in this fixed
        // order, so any change in what reached the display, or where it landed, changes the
        // result.
        Hash h;
        h.add (static_cast<std::uint64_t> (analyser.publishedCount.load()));

        for (const auto& ring : analyser.rings)
            for (const auto& v : ring)
                h.add (v.load());

        h.add (static_cast<std::uint64_t> (capture.header.load()));

        for (const auto& row : capture.points)
            for (const auto& v : row)
                h.add (static_cast<std::uint64_t> (v.load()));

        return h.value;
    }

    Render render (const Scenario& s)
    {
        // Each scenario gets a fresh processor, so no state carries over between renders.
        auto session = std::make_unique<Session>();
        auto& processor = session->processor;

        // Two-channel scenarios keep the processor's default layout; the others ask for the
        // canonical set of that many channels on both input and output.
        if (s.channels != 2)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.channels));
            layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (s.channels));
            EXPECT_TRUE (processor.setBusesLayout (layout));
        }

        // Settings are applied before prepareToPlay, so they are in place from the first block on.
        for (const auto& setting : s.settings)
            session->set (setting.id, setting.value);

        processor.prepareToPlay (s.sampleRate, s.preparedSize);

        Render r;
        int frame = 0;

        for (int block = 0; frame < s.frames; ++block)
        {
            // Block sizes cycle through the list, and the last block is cut to what remains:
            // defaults44k plays 390 blocks of 512 and then one of 320 to reach 200000.
            const int size = std::min (s.blockSizes[static_cast<size_t> (block) % s.blockSizes.size()], s.frames - frame);
            // MIDI is cleared before the hook, so each block carries only the events placed for
            // it.
            session->midi.clear();

            if (s.beforeBlock)
                s.beforeBlock (*session, block, frame, size);

            juce::AudioBuffer<float> buffer (s.channels, std::max (size, 1));

            for (int c = 0; c < s.channels; ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, inputSample (c, frame + i));

            // The view wraps the same channel pointers with exactly size samples, so processBlock
            // works in place on buffer and sees the block's true length.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), s.channels, 0, size);
            processor.processBlock (view, session->midi);
            // Every block must leave the MIDI buffer empty, so the processor passes no MIDI on.
            EXPECT_TRUE (session->midi.isEmpty());

            // The output is read back from buffer, which processBlock overwrote through the view,
            // and appended to that channel's running record.
            for (int c = 0; c < s.channels; ++c)
                r.channels[c].insert (r.channels[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + size);

            frame += size;
        }

        // A mono render leaves hashes[1] at 0, which is what its row holds in the channel1 column.
        for (int c = 0; c < s.channels; ++c)
        {
            Hash h;

            for (float v : r.channels[c])
                h.add (v);

            r.hashes[c] = h.value;
        }

        r.display = displayHash (processor);
        return r;
    }

    // MIDI Follow with glide: notes before, during and after the hits; Note
    // Offs that match, that don't, and a Note On of velocity 0; the switch
    // and the glide time changed on the way.
    void playNotes (Session& s, int block, int frame, int size)
    {
        struct Event { int frame; MidiMessage message; };
        static const Event events[] = {
            { 100, MidiMessage::noteOn (1, 57, (juce::uint8) 100) },
            { 5000, MidiMessage::noteOn (1, 64, (juce::uint8) 100) },    // glides
            { 6000, MidiMessage::noteOn (2, 40, (juce::uint8) 90) },     // during the glide
            { 9000, MidiMessage::noteOff (1, 40) },                      // wrong channel
            { 9500, MidiMessage::noteOff (2, 40) },                      // fades
            { 13000, MidiMessage::controllerEvent (1, 7, 100) },
            { 25000, MidiMessage::noteOn (1, 70, (juce::uint8) 80) },   // idle: jumps
            { 37000, MidiMessage::noteOn (1, 70, (juce::uint8) 80) },   // repeated
            { 37100, MidiMessage::noteOn (1, 71, (juce::uint8) 80) },
            { 38000, MidiMessage::noteOn (1, 71, (juce::uint8) 0) },    // velocity 0: fades
            { 38001, MidiMessage::noteOn (1, 52, (juce::uint8) 80) },   // during the fade
            { 39700, MidiMessage::noteOn (1, 53, (juce::uint8) 80) },
            { 72000, MidiMessage::noteOn (1, 59, (juce::uint8) 80) },
            { 72000, MidiMessage::noteOn (1, 45, (juce::uint8) 80) },   // same sample
            { 122000, MidiMessage::noteOn (1, 66, (juce::uint8) 80) },
            { 152000, MidiMessage::noteOff (1, 66) },
            { 176000, MidiMessage::noteOn (1, 62, (juce::uint8) 80) },
        };

        // Events whose frame falls in [frame, frame + size) go into this block at their offset
        // from its start. The two events at 72000 land at the same offset, in the order listed.
        for (const auto& e : events)
            if (e.frame >= frame && e.frame < frame + size)
                s.note (e.frame - frame, e.message);

        // Off for a while (the latched note is dropped), then on again.
        if (block == 500)
            s.set ("midiFollow", 0.0f);
        // With blocks of 256, 100 and 512 repeating, a cycle is 868 frames. Block 500 starts at
        // 166 * 868 + 256 + 100 = 144444, between the hits at 121100 and 150000, and block 560
        // brings MIDI Follow back at frame 161804.
        if (block == 560)
            s.set ("midiFollow", 1.0f);
        if (block == 600)
            s.set ("glide", 0.0f);
        if (block == 650)
            s.set ("glide", 1000.0f);
    }

    //==========================================================================
    const std::vector<Scenario>& scenarios()
    {
        // Built once, on first use. writeRecord pairs renders with this list by index, so the test
        // must render the scenarios in this order.
        static const std::vector<Scenario> all {
            { "defaults44k", 44100.0, 2, 512, { 512 }, 200000, {}, nullptr },
            { "defaults48k", 48000.0, 2, 512, { 512 }, 200000, {}, nullptr },

            // The settings of "editorOpen", so its output hashes are these too.
            { "oddBlocks", 48000.0, 2, 480, { 1, 17, 480, 333, 2, 479, 64, 3 }, 200000,
              { { "bassReduce", 24.0f }, { "shape", 0.2f }, { "drive", 12.0f } }, nullptr },

            { "longBlocks", 48000.0, 2, 100, { 256, 1000, 101, 7, 4096 }, 200000,
              { { "shape", 0.1f }, { "drive", 4.0f }, { "bassReduce", 9.0f } }, nullptr },

            { "midiFollowGlide", 48000.0, 2, 256, { 256, 100, 512 }, 200000,
              { { "midiFollow", 1.0f }, { "glide", 60.0f }, { "sustain", 400 } },
              playNotes },
            { "midiFollowSaturated", 44100.0, 2, 256, { 256, 100, 512 }, 200000,
              { { "midiFollow", 1.0f }, { "glide", 60.0f }, { "sustain", 400 }, { "shape", 0.12f }, { "drive", 2.0f } },
              playNotes },

            { "humanize", 48000.0, 2, 512, { 512 }, 200000, { { "humanize", 100.0f } },
              [] (Session& s, int block, int, int)
              {
                  // At 512 samples per block these changes fall at frames 51200, 102400 and
                  // 153600.
                  if (block == 100)
                      s.set ("humanize", 37.5f);
                  if (block == 200)
                      s.set ("humanize", 1.0f);
                  if (block == 300)
                      s.set ("humanize", 63.0f);
              } },

            { "saturatorOnOff", 48000.0, 2, 512, { 512 }, 200000, {},
              [] (Session& s, int block, int, int)
              {
                  // Switched on during a sounding note, changed while on,
                  // switched off during a note, on again by drive alone.
                  if (block == 30)
                  {
                      s.set ("shape", 0.2f);
                      s.set ("drive", 12.0f);
                  }
                  if (block == 60)
                      s.set ("shape", 0.07f);
                  if (block == 75)
                  {
                      // Shape and drive both go to 0 at block 75, frame 38400. Block 137 then
                      // turns the saturator on again with drive alone while shape stays 0.
                      s.set ("shape", 0.0f);
                      s.set ("drive", 0.0f);
                  }
                  if (block == 137)
                      s.set ("drive", 6.5f);
                  if (block == 240)
                      s.set ("drive", 0.0f);
                  if (block == 300)
                      s.set ("shape", 0.2f);
              } },

            { "saturated44k", 44100.0, 2, 512, { 512 }, 200000, { { "shape", 0.2f }, { "drive", 12.0f } }, nullptr },

            { "bassReductionMoving", 48000.0, 2, 512, { 512 }, 200000, { { "bassFrequency", 30.0f } },
              [] (Session& s, int block, int, int)
              {
                  // Each change sets the reduction and the corner together at the named block;
                  // both keep their values until the next change.
                  struct Change { int block; float reduce; float corner; };
                  static const Change changes[] = {
                      { 10, 12.0f, 30.0f },   { 40, 12.0f, 250.0f },  { 70, 60.0f, 250.0f },
                      { 100, 60.0f, 90.0f },  { 130, 30.0f, 140.0f }, { 160, 0.0f, 140.0f },
                      { 250, 59.99f, 60.0f }, { 300, 0.0f, 200.0f },  { 330, 24.0f, 200.0f },
                  };

                  for (const auto& c : changes)
                  {
                      if (c.block == block)
                      {
                          s.set ("bassReduce", c.reduce);
                          s.set ("bassFrequency", c.corner);
                      }
                  }
              } },

            { "parameterChanges", 48000.0, 2, 512, { 512, 300 }, 200000, {},
              [] (Session& s, int block, int, int)
              {
                  // The pattern repeats every 97 blocks, and with blocks alternating between 512
                  // and 300 the same change falls at different points of the input each time
                  // round.
                  switch (block % 97)
                  {
                      case 5:  s.set ("level", 0.73f); s.set ("dry", 0.31f); break;
                      case 11: s.set ("output", -7.5f); break;
                      case 17: s.set ("threshold", 0.5f); break;
                      case 23: s.set ("sustain", 60); s.set ("release", 20); break;
                      case 29: s.set ("tune", 37); break;
                      case 31: s.set ("polarity", 1.0f); break;
                      case 37: s.set ("frequency", 41); break;
                      case 41: s.set ("tune", -100); s.set ("frequency", 50); break;
                      case 47: s.set ("output", 24.0f); s.set ("dry", 0.0f); break;
                      case 53: s.set ("threshold", 0.97f); s.set ("release", 5000); break;
                      case 59: s.set ("sustain", 3000); s.set ("polarity", 0.0f); break;
                      case 61: s.set ("output", -24.0f); s.set ("level", 1.0f); s.set ("dry", 2.0f); break;
                      case 67: s.set ("frequency", 39); s.set ("tune", 0); s.set ("sustain", 180); s.set ("release", 150); break;
                      case 71: s.set ("output", 0.0f); s.set ("threshold", 0.82f); break;
                      default: break;
                  }
              } },

            { "automation", 48000.0, 2, 512, { 512, 128, 700 }, 200000, {},
              [] (Session& s, int block, int, int)
              {
                  // Every parameter moves somewhere new every few blocks.
                  if (block % 4 != 0)
                      return;

                  const auto& params = s.processor.getParameters();

                  // Parameter i gets ((block / 4) * 5 + 3 * i) % 11 / 10, one of 0, 0.1 and so on
                  // up to 1. At block 8, parameter 0 gets 10 % 11 / 10 = 1.0 and parameter 1 gets
                  // 13 % 11 / 10 = 0.2.
                  for (int i = 0; i < params.size(); ++i)
                      params[i]->setValueNotifyingHost (static_cast<float> ((block / 4 * 5 + i * 3) % 11) / 10.0f);
              } },

            { "mono", 48000.0, 1, 512, { 512, 77 }, 200000,
              { { "bassReduce", 18.0f }, { "bassFrequency", 120.0f }, { "shape", 0.15f }, { "drive", 3.0f } }, nullptr },

            { "editorOpen", 48000.0, 2, 512, { 512 }, 200000, { { "bassReduce", 24.0f }, { "shape", 0.2f }, { "drive", 12.0f } },
              [] (Session& s, int block, int, int)
              {
                  // The editor is open for blocks 20 to 299, frames 10240 to 153599, so only that
                  // stretch feeds the display while the output is checked throughout.
                  s.processor.editorOpen = block >= 20 && block < 300;
              } },

            { "monoEditorOpen", 44100.0, 1, 256, { 256, 1000 }, 150000, {},
              [] (Session& s, int block, int, int)
              {
                  // Open from block 2 on, which with blocks of 256 and 1000 is frame 1256.
                  s.processor.editorOpen = block >= 2;
              } },

            { "rate96k", 96000.0, 2, 64, { 64 }, 200000, { { "bassReduce", 60.0f }, { "shape", 0.2f }, { "drive", 12.0f } }, nullptr },

            // Short, so that their samples are kept.
            { "saturatedHit", 44100.0, 1, 256, { 256 }, 1500, { { "shape", 0.2f }, { "drive", 9.0f } }, nullptr, true },
            { "reducedHit", 48000.0, 2, 128, { 128, 55 }, 1500, { { "bassReduce", 40.0f }, { "bassFrequency", 180.0f } },
              nullptr, true },
        };

        return all;
    }

    // Rows are found by name, not position. A scenario without a row fails and prints the row this
    // run would need.
    const Expected expectedHashes[] = {
        { "defaults44k", 0x82d60eb1991f103d, 0x92330788170879d1, 0x0000000000000000 },
        { "defaults48k", 0xec074129a9275a84, 0x22ff2b3120c659ce, 0x0000000000000000 },
        { "oddBlocks", 0xc6fd81cc28445023, 0x4525a787658d714c, 0x0000000000000000 },
        { "longBlocks", 0xbc27528d6262d810, 0x654551e375fa13d8, 0x0000000000000000 },
        { "midiFollowGlide", 0xa6da7a943214e5c0, 0x7efd01d48f45a686, 0x0000000000000000 },
        { "midiFollowSaturated", 0x1f6b3cac44245dab, 0xd7f3bada283f0b12, 0x0000000000000000 },
        { "humanize", 0x2ff4b955c262ca33, 0x796faee2cc8f3d1c, 0x0000000000000000 },
        { "saturatorOnOff", 0x566001b3407a1a65, 0xa8905c894e150d1d, 0x0000000000000000 },
        { "saturated44k", 0xeedcbcca56c798f5, 0xd07f247d687fb4c7, 0x0000000000000000 },
        { "bassReductionMoving", 0xe9124676f4c18a45, 0xdbb0857c53b5a92a, 0x0000000000000000 },
        { "parameterChanges", 0x056415689d9fd09b, 0xa81f2c891890fc53, 0x0000000000000000 },
        { "automation", 0x3b045c130641899f, 0x2bbdfb8e6cfff53d, 0x0000000000000000 },
        { "mono", 0xc015fb176f59a1ed, 0x0000000000000000, 0x0000000000000000 },
        { "editorOpen", 0xc6fd81cc28445023, 0x4525a787658d714c, 0xdfd177a3b322e998 },
        { "monoEditorOpen", 0xe1304978b17f437c, 0x0000000000000000, 0x620c770cd1b5c725 },
        { "rate96k", 0x7a61258da1ccd428, 0xdfb0ea99452ecc13, 0x0000000000000000 },
        { "saturatedHit", 0x1d67778601c2b4d8, 0x0000000000000000, 0x0000000000000000 },
        { "reducedHit", 0x8f62bfa239faf12f, 0x2703126e607a742b, 0x0000000000000000 },
    };

    const Expected* expectedFor (const char* name)
    {
        for (const auto& e : expectedHashes)
            if (std::strcmp (e.scenario, name) == 0)
                return &e;

        return nullptr;
    }

    std::string hex (std::uint64_t v)
    {
        char text[24];
        // Eighteen characters, 0x and sixteen zero-padded hex digits, plus the terminator fit in
        // the 24-byte array.
        std::snprintf (text, sizeof text, "0x%016" PRIx64, v);
        return text;
    }

    std::string tableRow (const Scenario& s, const Render& r)
    {
        // The row has the same form as those in expectedHashes, so a printed row can replace the
        // old one unchanged.
        return std::string ("{ \"") + s.name + "\", " + hex (r.hashes[0]) + ", " + hex (r.hashes[1]) + ", "
               + hex (r.display) + " },";
    }

    // Where the render first leaves the stored samples, and how far it strays.
    std::string compareWithStored (const Scenario& s, const Render& r)
    {
        std::string report;

        for (const auto& stored : golden::storedRenders)
        {
            if (std::strcmp (stored.scenario, s.name) != 0)
                continue;

            const auto& samples = r.channels[stored.channel];
            // Only the shorter of the stored and rendered lengths is compared, so a render of
            // different length is judged on the samples both have.
            const int n = std::min (stored.length, static_cast<int> (samples.size()));
            int first = -1;
            double largest = 0.0;

            for (int i = 0; i < n; ++i)
            {
                const float want = floatOf (stored.bits[i]);

                // Samples are compared by bit pattern, so 0.0 against -0.0 counts as a difference,
                // while largest records the numeric gap, which is 0 for that pair.
                if (bitsOf (samples[static_cast<size_t> (i)]) != stored.bits[i])
                {
                    if (first < 0)
                        first = i;

                    largest = std::max (largest, std::abs (static_cast<double> (samples[static_cast<size_t> (i)]) - want));
                }
            }

            if (first >= 0)
            {
                char line[200];
                std::snprintf (line, sizeof line, "channel %d: first differs at sample %d (%.9g instead of %.9g), largest difference %.3g\n",
                               stored.channel, first, static_cast<double> (samples[static_cast<size_t> (first)]),
                               static_cast<double> (floatOf (stored.bits[first])), largest);
                report += line;
            }
        }

        return report;
    }

    void writeRecord (const std::vector<Render>& renders)
    {
        const char* path = std::getenv ("DRAVONE_GOLDEN_OUTPUT");

        // Recording is off unless the variable names a non-empty path.
        if (path == nullptr || *path == 0)
            return;

        FILE* f = std::fopen (path, "w");
        // An ASSERT in a void function returns from writeRecord only, so a file that can't be
        // opened fails the test and nothing is written.
        ASSERT_NE (f, nullptr) << path;

        std::fprintf (f, "// Hash table rows:\n");

        // Table rows are written as comments, in scenario order, ready to paste into
        // expectedHashes.
        for (size_t i = 0; i < renders.size(); ++i)
            std::fprintf (f, "// %s\n", tableRow (scenarios()[i], renders[i]).c_str());

        std::fprintf (f, "\n// Samples of the short scenarios, as float bit patterns.\n\nnamespace golden\n{\n");
        std::string list;

        for (size_t i = 0; i < renders.size(); ++i)
        {
            const auto& s = scenarios()[i];

            if (! s.storeRender)
                continue;

            for (int c = 0; c < s.channels; ++c)
            {
                const auto& samples = renders[i].channels[c];
                const std::string name = std::string (s.name) + "Channel" + std::to_string (c);
                std::fprintf (f, "    const std::uint32_t %s[] = {", name.c_str());

                // Eight bit patterns per line: the first of each eight starts a new indented line,
                // the rest follow after a space.
                for (size_t k = 0; k < samples.size(); ++k)
                    std::fprintf (f, "%s0x%08" PRIx32 ",", k % 8 == 0 ? "\n        " : " ", bitsOf (samples[k]));

                std::fprintf (f, "\n    };\n\n");
                // Each kept channel becomes one storedRenders entry that names its array, in the
                // field order StoredRender declares.
                list += "        { \"" + std::string (s.name) + "\", " + std::to_string (c) + ", "
                        + std::to_string (samples.size()) + ", " + name + " },\n";
            }
        }

        std::fprintf (f, "    const StoredRender storedRenders[] = {\n%s    };\n}\n", list.c_str());
        std::fclose (f);
    }
}

TEST (GoldenRender, EveryScenarioMatchesItsRecordBitForBit)
{
    std::vector<Render> renders;

    for (const auto& s : scenarios())
    {
        SCOPED_TRACE (s.name);
        // back() is taken right after push_back and used only within this iteration, before the
        // next push_back can move the vector's storage.
        renders.push_back (render (s));
        const auto& r = renders.back();
        const auto* expected = expectedFor (s.name);

        if (expected == nullptr)
        {
            ADD_FAILURE() << "no record; the row would be\n" << tableRow (s, r);
            continue;
        }

        // All three hashes must match. A mismatch prints this run's row and, for scenarios with
        // kept samples, where and by how much the samples first differ.
        const bool same = r.hashes[0] == expected->channel0 && r.hashes[1] == expected->channel1
                          && r.display == expected->display;

        EXPECT_TRUE (same) << "the render differs from its record; this run gives\n"
                           << tableRow (s, r) << "\n"
                           << compareWithStored (s, r);
    }

    // The record is written after every scenario has rendered, whether or not they matched.
    writeRecord (renders);
}
