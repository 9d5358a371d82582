#include <gtest/gtest.h>

#include <vector>

#include "AllocationCounter.h"
#include "ClapTestHost.h"

using namespace clapTest;

// process() runs on the host's audio thread: cutting the block at parameter
// changes, handing the changes to the processor and filling the MIDI buffer
// must not touch the heap.
TEST (ClapProcessAllocation, ProcessWithParameterAndNoteEventsDoesNotAllocate)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;

    constexpr std::uint32_t frames = 512;
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, frames));
    ASSERT_TRUE (plugin->start_processing (plugin));

    std::vector<float> left (frames), right (frames), inLeft (frames), inRight (frames);
    float* outChannels[2] = { left.data(), right.data() };
    float* inChannels[2] = { inLeft.data(), inRight.data() };
    clap_audio_buffer in { inChannels, nullptr, 2, 0, 0 };
    clap_audio_buffer out { outChannels, nullptr, 2, 0, 0 };

    // Built before counting starts: the events are the host's memory.
    std::vector<InputEvents> blocks;

    for (int b = 0; b < 8; ++b)
    {
        InputEvents events;
        events.parameter (0, javaStyleHash ("midiFollow"), 1.0)
            .midi (10, 0x90, (std::uint8_t) (40 + b), 100)
            .parameter (100, javaStyleHash ("output"), 0.4 + 0.02 * b)
            .note (eventNoteOn, 200, 0, 45, 0.8)
            .parameter (300, javaStyleHash ("dry"), 0.3 + 0.05 * b)
            .parameter (300, javaStyleHash ("bassReduce"), 0.1 * b)
            .midi (400, 0x80, (std::uint8_t) (40 + b), 0)
            .note (eventNoteOff, 511, 0, 45, 0.0);
        blocks.push_back (events);
    }

    OutputEvents outEvents;
    outEvents.events.reserve (64);

    auto run = [&] (const InputEvents& events, std::uint32_t b)
    {
        for (std::uint32_t i = 0; i < frames; ++i)
        {
            const float kick = (i + 512u * b) % 1500u < 40u ? 0.95f : 0.05f;
            inLeft[i] = kick;
            inRight[i] = kick;
        }

        auto process = makeProcess (frames, &in, &out, events, outEvents);
        return plugin->process (plugin, &process);
    };

    // One block first: anything the framework sets up lazily on first use.
    run (blocks[0], 0);

    allocation::Scope scope;

    for (std::uint32_t b = 0; b < blocks.size(); ++b)
        EXPECT_EQ (run (blocks[b], b), processContinue);

    const auto counts = scope.finish();
    EXPECT_EQ (counts.total(), 0u) << "new " << counts.news << ", delete " << counts.deletes << ", malloc "
                                   << counts.mallocs << ", free " << counts.frees;

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
}
