/*
 * Checks the CLAP state extension against the plug-in's own processor. Saving writes exactly the
 * bytes that getStateInformation writes for the same settings. Loading into a second instance
 * restores every value without sending the host any notice. Streams that are empty, failing or
 * hold broken data leave the instance's state unchanged. The helpers set a few parameters off
 * their defaults through a params flush, save through an OutputStream, and read every parameter's
 * value in the order of the parameter id list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ClapTestHost.h"
#include "engine/DravoneAudioProcessor.h"
#include "engine/Parameters.h"

using namespace clapTest;

namespace
{
    struct Setting
    {
        const char* id;
        double normalised;
    };

    // Normalised values, 0 to 1; the round-trip test checks that each one differs from that
    // parameter's default.
    const Setting nonDefaults[] = { { "output", 0.625 }, { "midiFollow", 1.0 }, { "tune", 0.8 },
                                    { "bassReduce", 0.5 }, { "glide", 0.3 } };

    void applyNonDefaults (const Instance& instance)
    {
        InputEvents in;

        // Every event is at time 0, and each id is the hash of the parameter's string id, the same
        // number get_value is asked with below.
        for (const auto& s : nonDefaults)
            in.parameter (0, javaStyleHash (s.id), s.normalised);

        // Whatever the plug-in pushes back during this flush is collected and dropped.
        OutputEvents out;
        instance.params().flush (instance.plugin, in.get(), out.get());
    }

    // chunk caps how many bytes each write call accepts; the default 1u << 20 is 1 MiB, enough for
    // the whole state in one call.
    std::vector<std::uint8_t> save (const Instance& instance, std::size_t chunk = 1u << 20)
    {
        OutputStream stream (chunk);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE (instance.state().save (instance.plugin, stream.get()));
        return stream.bytes;
    }

    std::vector<double> values (const Instance& instance)
    {
        std::vector<double> result;

        // Results follow the order of the id list, so two instances' results compare index by
        // index.
        for (const auto* id : dravone::parameters::ids)
        {
            // The value stays -1 if get_value fails, so an unknown parameter shows as a mismatch
            // rather than a leftover value.
            double v = -1.0;
            instance.params().get_value (instance.plugin, javaStyleHash (id), &v);
            result.push_back (v);
        }

        return result;
    }
}

TEST (ClapState, SavesExactlyTheProcessorsBytes)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    applyNonDefaults (instance);

    // A processor built directly, without the CLAP wrapper, given the same normalised values, as
    // the reference for the expected bytes.
    DravoneAudioProcessor direct;

    for (const auto& s : nonDefaults)
        direct.parameters.getParameter (s.id)->setValueNotifyingHost ((float) s.normalised);

    juce::MemoryBlock expected;
    direct.getStateInformation (expected);
    const auto* begin = static_cast<const std::uint8_t*> (expected.getData());

    // A host stream that takes a few bytes at a time gets the same bytes.
    for (std::size_t chunk : { (std::size_t) 1u << 20, (std::size_t) 7 })
        EXPECT_EQ (save (instance, chunk), std::vector<std::uint8_t> (begin, begin + expected.getSize())) << chunk;
}

TEST (ClapState, RoundTripsIntoAnotherInstanceWithoutNoticesToTheHost)
{
    Host host;
    Instance source (host), target (host);
    ASSERT_NE (source.plugin, nullptr);
    ASSERT_NE (target.plugin, nullptr);
    applyNonDefaults (source);

    const auto saved = save (source);
    ASSERT_FALSE (saved.empty());

    // The host loading a project reads the values itself afterwards: any
    // notice during the load would read as an edit, and the project would
    // open already modified.
    host.rescans.clear();
    host.clears = host.flushRequests = host.dirtyMarks = 0;
    // Five bytes per read, so the loader has to gather the state over many calls.
    InputStream stream (saved, 5);
    ASSERT_TRUE (target.state().load (target.plugin, stream.get()));

    EXPECT_TRUE (host.rescans.empty());
    EXPECT_EQ (host.clears, 0);
    EXPECT_EQ (host.flushRequests, 0);
    EXPECT_EQ (host.dirtyMarks, 0);

    // Every value that was off its default arrives, and get_value says so.
    EXPECT_EQ (values (target), values (source));
    // An untouched processor supplies the default of each parameter to compare against.
    DravoneAudioProcessor fresh;

    for (const auto& s : nonDefaults)
    {
        double value = -1.0;
        ASSERT_TRUE (target.params().get_value (target.plugin, javaStyleHash (s.id), &value));
        EXPECT_NE (value, fresh.parameters.getParameter (s.id)->getDefaultValue()) << s.id;
    }

    // Saving the loaded instance gives back the very same bytes.
    EXPECT_EQ (save (target), saved);

    // Nor are the loaded values echoed back as parameter events.
    OutputEvents out;
    // An empty input list, so any event that appears in out can only come from the loaded state.
    InputEvents none;
    target.params().flush (target.plugin, none.get(), out.get());
    EXPECT_TRUE (out.events.empty());
}

TEST (ClapState, UnusableStreamsLeaveTheStateAsItWas)
{
    Host host;
    std::vector<std::uint8_t> valid;
    {
        Instance source (host);
        // The bytes are copied out, so they outlive the source instance that is destroyed at the
        // end of this block.
        valid = save (source);
    }

    // Fixed seed: the noise bytes are the same on every run.
    std::mt19937 random (1234);
    std::vector<std::uint8_t> noise (3000);
    std::generate (noise.begin(), noise.end(), [&random] { return (std::uint8_t) random(); });

    std::vector<std::uint8_t> hugeLength { 'V', 'C', '2', '!', 0xff, 0xff, 0xff, 0x7f, '<', 'a', '/', '>' };

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool failingStream;
        bool mustRefuse; // load must answer false
    };

    // Only the empty and the read-error streams must be refused; for the others load may answer
    // either way, but the saved state must not change.
    const Case cases[] = {
        { "empty", {}, false, true },
        { "read error", valid, true, true },
        { "noise", noise, false, false },
        { "truncated state", std::vector<std::uint8_t> (valid.begin(), valid.begin() + 20), false, false },
        { "length past the end", hugeLength, false, false },
        { "one zero byte", { 0 }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh instance for each case, set off its defaults, so a load that reset any value
        // would show in the comparison.
        Instance instance (host);
        ASSERT_NE (instance.plugin, nullptr);
        applyNonDefaults (instance);
        const auto before = save (instance);

        // Sixteen bytes per read; with failingStream the valid state breaks after its first
        // sixteen bytes.
        InputStream stream (c.bytes, 16, c.failingStream);
        const bool loaded = instance.state().load (instance.plugin, stream.get());

        if (c.mustRefuse)
        {
            EXPECT_FALSE (loaded);
        }

        // Checked whatever load answered.
        EXPECT_EQ (save (instance), before);
    }
}
