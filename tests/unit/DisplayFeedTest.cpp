/*
 * Checks that the processor feeds its visualizer, meaning the analyser's sample rings and the
 * capture's trace points, only while editorOpen is set, and that prepareToPlay empties both.
 * makeProcessor gives input and output the same layout and prepares at 48 kHz with 512-sample
 * blocks. processHitBlock plays one block that opens with a hit on every channel. Tests flip
 * editorOpen between blocks and then read the visualizer's counters and buffers directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/DravoneAudioProcessor.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    std::unique_ptr<DravoneAudioProcessor> makeProcessor (const juce::AudioChannelSet& layout)
    {
        auto p = std::make_unique<DravoneAudioProcessor>();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        EXPECT_TRUE (p->setBusesLayout (buses));
        p->prepareToPlay (sampleRate, blockSize);
        return p;
    }

    // A hit of 0.5 (under the default threshold) at the first sample of the
    // block, then silence: the capture sees an onset, the sub stays quiet.
    void processHitBlock (DravoneAudioProcessor& p, int samples)
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), samples);
        buffer.clear();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, 0, 0.5f);

        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    int capturedPoints (const DravoneAudioProcessor& p)
    {
        // The mask keeps the header's low 32 bits, which the tests treat as the number of finished
        // points, the same figure readTrace().count reports.
        return (int) (p.visualizer.capture.header.load() & 0xffffffffu);
    }
}

TEST (DisplayFeed, NothingReachesTheDisplayWhileTheEditorIsClosed)
{
    auto p = makeProcessor (juce::AudioChannelSet::stereo());
    const auto headerAfterPrepare = p->visualizer.capture.header.load();

    // Each block is 3 * 512 + 17 = 1553 samples, longer than the prepared size, and starts with a
    // hit that would begin a trace if the display were fed.
    for (int i = 0; i < 4; ++i)
        processHitBlock (*p, 3 * blockSize + 17);

    // The header is unchanged, no capture is running, nothing is published and the rings were
    // never written, so neither display buffer was touched.
    EXPECT_EQ (p->visualizer.capture.header.load(), headerAfterPrepare);
    EXPECT_FALSE (p->visualizer.capture.capturing);
    EXPECT_EQ (p->visualizer.analyser.publishedCount.load(), 0u);
    EXPECT_EQ (p->visualizer.analyser.writeCount, 0u);
}

TEST (DisplayFeed, FeedingFollowsTheFlagFromTheNextBlockOn)
{
    auto p = makeProcessor (juce::AudioChannelSet::stereo());
    processHitBlock (*p, blockSize);

    // Opened between blocks: every chunk of the next block feeds both, from
    // its first sample (the hit there starts the trace).
    p->editorOpen = true;
    const int longBlock = 3 * blockSize + 100;
    processHitBlock (*p, longBlock);

    // publishedCount equals this block's length exactly, so the block played while the editor was
    // closed was not counted.
    EXPECT_EQ (p->visualizer.analyser.publishedCount.load(), (std::uint64_t) longBlock);
    EXPECT_TRUE (p->visualizer.capture.capturing);
    // At 48 kHz a point spans 240 samples, so the 1636-sample block gives 1636 / 240 = 6 finished
    // points and leaves 196 samples in the seventh.
    EXPECT_EQ (capturedPoints (*p), longBlock / 240);
    EXPECT_EQ (p->visualizer.capture.samplesInPoint, longBlock % 240);

    // Closed again: what was captured stays, nothing more arrives.
    p->editorOpen = false;
    const auto header = p->visualizer.capture.header.load();
    processHitBlock (*p, longBlock);

    EXPECT_EQ (p->visualizer.analyser.publishedCount.load(), (std::uint64_t) longBlock);
    EXPECT_EQ (p->visualizer.capture.header.load(), header);
    EXPECT_EQ (p->visualizer.capture.readTrace().count, longBlock / 240);
}

TEST (DisplayFeed, PreparationResetsTheBuffersButKeepsTheFlag)
{
    auto p = makeProcessor (juce::AudioChannelSet::stereo());
    p->editorOpen = true;
    processHitBlock (*p, 2000);
    ASSERT_GT (capturedPoints (*p), 0);

    // Preparing again at 44100 Hz while the editor stays open changes the point span to 221
    // samples, against 240 at 48 kHz.
    p->prepareToPlay (44100.0, 256);

    EXPECT_TRUE (p->editorOpen.load());
    EXPECT_EQ (p->visualizer.capture.readTrace().count, 0);
    EXPECT_EQ (p->visualizer.capture.samplesPerPoint, 221);
    EXPECT_EQ (p->visualizer.analyser.publishedCount.load(), 0u);
    EXPECT_EQ (p->visualizer.analyser.sampleRate.load(), 44100.0);
}

TEST (DisplayFeed, RingsHoldTheFilteredChannelsAndTheSub)
{
    // With the default settings (no bass reduction, original at 1, output at
    // 0 dB) each output sample is the filtered input plus the sub.
    struct Case { const char* what; juce::AudioChannelSet layout; };
    const Case cases[] = {
        { "stereo", juce::AudioChannelSet::stereo() },
        { "mono repeats channel 0 in the second ring", juce::AudioChannelSet::mono() },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto p = makeProcessor (tc.layout);
        p->editorOpen = true;

        const int numChannels = p->getTotalNumOutputChannels();
        const int samples = 1200;
        juce::AudioBuffer<float> buffer (numChannels, samples);

        for (int i = 0; i < samples; ++i)
        {
            buffer.setSample (0, i, 0.3f * (float) std::sin (0.01 * i));
            if (numChannels > 1)
                buffer.setSample (1, i, -0.2f * (float) std::cos (0.023 * i));
        }

        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);

        const auto& rings = p->visualizer.analyser.rings;
        ASSERT_EQ (p->visualizer.analyser.publishedCount.load(), (std::uint64_t) samples);

        for (int i = 0; i < samples; ++i)
        {
            const float r0 = rings[0][(size_t) i].load();
            const float r1 = rings[1][(size_t) i].load();
            const float sub = rings[2][(size_t) i].load();

            // The ring holds the channel before the sub is added, so ring plus sub must give back
            // the output sample within float rounding.
            ASSERT_NEAR (r0 + sub, buffer.getSample (0, i), 1e-6f) << i;

            if (numChannels > 1)
            {
                ASSERT_NEAR (r1 + sub, buffer.getSample (1, i), 1e-6f) << i;
            }
            else
            {
                ASSERT_EQ (r1, r0) << i;
            }
        }

        if (numChannels > 1)
        {
            // The two stereo inputs differ at sample 100, so equal rings there would mean the
            // second ring had copied channel 0.
            EXPECT_NE (rings[0][100].load(), rings[1][100].load());
        }
    }
}
