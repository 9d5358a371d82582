/*
 * Builds a minimal JUCE processor that owns the plug-in's real parameter tree, and a Rig that
 * prepares a SubGenerator against that tree and drives it. Tests set parameters by plain value
 * through set, then pass an input signal to run. run copies the input into a buffer and processes
 * it in chunk-sized views. A Feed object records each sample's voice state in watchVoice and the
 * sample and its input level in its call operator. The Feed checks that, for every sample, the
 * voice step comes before the feed call and that the stored output matches what the feed receives.
 */
#pragma once

// A sub generator driven by the plug-in's real parameter layout, plus a trace
// of the voice's state after every sample (taken through the feed).

#include <cmath>
#include <utility>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Parameters.h"
#include "engine/SubGenerator.h"

namespace subtest
{
    // The smallest processor that can own the parameter tree.
    class ParameterHost final : public juce::AudioProcessor
    {
    public:
        // The tree is built from the plug-in's own layout with no undo manager, so parameter ids
        // and ranges match the real processor.
        ParameterHost() : tree (*this, nullptr, juce::Identifier ("dravone"), dravone::parameters::createLayout()) {}

        // Every override is an empty or constant stub, because the tests use only the tree.
        const juce::String getName() const override { return "host"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState tree;
    };

    struct Trace
    {
        // Parallel per-sample vectors: sub and level are filled by the feed call, and the rest by
        // watchVoice.
        std::vector<float> sub, level, gain;
        std::vector<int> holdoff, state, fadeLeft, followed;
        std::vector<double> phase, increment;

        size_t size() const { return sub.size(); }

        // Samples at which the detector fired: the hold-off restarted.
        std::vector<int> triggers() const
        {
            std::vector<int> at;
            int before = 0;

            for (size_t i = 0; i < holdoff.size(); ++i)
            {
                // A sample counts as a trigger when its hold-off is above the previous value minus
                // one, floored at zero. For example, 3 then 2 is not a trigger, while 3 then 3, or
                // 0 then 1, is.
                if (holdoff[i] > std::max (before - 1, 0))
                    at.push_back (static_cast<int> (i));

                before = holdoff[i];
            }

            return at;
        }
    };

    // An input signal built from runs of constant level.
    inline std::vector<float> runs (std::initializer_list<std::pair<int, float>> parts)
    {
        std::vector<float> v;

        // Each pair appends count copies of its value, so {{3, 0}, {2, 1}} gives 0, 0, 0, 1, 1.
        for (const auto& [count, value] : parts)
            v.insert (v.end(), static_cast<size_t> (count), value);

        return v;
    }

    class Rig
    {
    public:
        explicit Rig (float sampleRate = 48000.0f)
        {
            // A sub level of 1 makes the voice's output its own waveform.
            set ("level", 1.0f);
            // The level is set before prepare, so the generator starts with it already in the
            // tree.
            prepare (sampleRate);
        }

        void prepare (float sampleRate) { gen.prepare (sampleRate, host.tree); }

        void set (const char* id, float value)
        {
            auto* p = host.tree.getParameter (id);
            // The parameter takes a normalised value, so the plain value is first mapped through
            // the parameter's own range.
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        float get (const char* id) { return dravone::parameters::read (host.tree, id); }

        // Runs the input (the same on every channel unless second is given)
        // through the generator in chunks, as the processor does, with MIDI
        // positions relative to the whole run.
        Trace run (const std::vector<float>& first, int chunk = 512, const juce::MidiBuffer* midi = nullptr,
                   int channels = 2, const std::vector<float>* second = nullptr)
        {
            const int n = static_cast<int> (first.size());
            // The max calls keep the buffer non-empty; with no samples the chunk loop never runs
            // and the trace stays empty.
            juce::AudioBuffer<float> input (std::max (channels, 1), std::max (n, 1));
            input.clear();

            for (int c = 0; c < channels; ++c)
            {
                // Only channel 1 takes the second signal, and every other channel takes the first.
                const auto& src = (c == 1 && second != nullptr) ? *second : first;

                for (int i = 0; i < n; ++i)
                    input.setSample (c, i, src[static_cast<size_t> (i)]);
            }

            Trace t;
            juce::AudioBuffer<float> sub (1, std::max (chunk, 1));

            for (int offset = 0; offset < n; offset += chunk)
            {
                const int len = std::min (n - offset, chunk);
                // The view refers to the input's memory starting at offset, without copying, so
                // each chunk sees its own slice.
                juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), channels, offset, len);
                sub.clear();
                // Both counters restart for every chunk, so fed indexes the chunk-sized sub
                // buffer.
                int fed = 0;
                int watched = 0;

                // The voice's state of each sample, and the sample with its
                // input level as the feed receives them.
                struct Feed
                {
                    Trace& t;
                    juce::AudioBuffer<float>& sub;
                    int& fed;
                    int& watched;

                    void watchVoice (const SubGenerator& g)
                    {
                        ++watched;
                        t.gain.push_back (g.envelopeGain);
                        t.holdoff.push_back (g.holdoff);
                        t.state.push_back (static_cast<int> (g.envelopeState));
                        t.fadeLeft.push_back (g.fadeSamplesLeft);
                        t.followed.push_back (g.followedNote.load());
                        t.phase.push_back (g.phase);
                        t.increment.push_back (g.currentIncrement);
                    }

                    void operator() (float level, float y)
                    {
                        EXPECT_EQ (sub.getSample (0, fed), y) << "the feed sees the stored sample";
                        EXPECT_LE (fed, watched) << "each sample's voice step comes before its feed call";
                        ++fed;
                        t.sub.push_back (y);
                        t.level.push_back (level);
                    }
                };

                // The offset tells the generator where this chunk starts within the whole run,
                // which is what MIDI positions are measured against.
                gen.process (view, sub, Feed { t, sub, fed, watched }, midi, offset);
                // With 1200 samples and chunk 512, the calls cover 512, 512 and 176 samples, and
                // each must feed and watch exactly that many.
                EXPECT_EQ (fed, len);
                EXPECT_EQ (watched, len);
            }

            return t;
        }

        // A zero-length chunk: only the chunk setup runs.
        void setupOnly (const juce::MidiBuffer* midi = nullptr, int startSample = 0)
        {
            juce::AudioBuffer<float> input (2, 1);
            input.clear();
            // A view of zero samples, so process gets no sample to render.
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), 2, 0, 0);
            juce::AudioBuffer<float> sub (1, 1);
            gen.process (view, sub, [] (float, float) {}, midi, startSample);
        }

        double incrementFor (double hz, int cents = 0) const
        {
            // At 48000 Hz, 48 Hz gives 48 × 16384 / 48000 = 16.384 per sample, and 1200 cents
            // doubles that.
            return std::pow (2.0, cents / 1200.0) * hz * 16384.0 / static_cast<double> (gen.sampleRate);
        }

        ParameterHost host;
        SubGenerator gen;
    };

    inline juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
    {
        juce::MidiBuffer b;

        for (const auto& [message, position] : events)
            b.addEvent (message, position);

        return b;
    }
}
