/*
 * Checks what the loaded plug-in library answers through its entry point and plug-in factory: the
 * factory id it accepts, the single descriptor, the plug-in id it creates an instance for, the
 * exact set of extensions it offers, the fixed replies of the port, note, latency, render and tail
 * extensions, and when it asks the host for extensions. The entry and factory come from
 * Library::get(). Instances come from Host and Instance in ClapTestHost.h; only the last test
 * calls create_plugin, init and destroy by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClapTestHost.h"

using namespace clapTest;

namespace
{
    // Walks the descriptor's null-terminated array of C strings; a null array pointer gives an
    // empty list instead of a crash.
    std::vector<std::string> featuresOf (const clap_plugin_descriptor& d)
    {
        std::vector<std::string> result;

        // Stops at the first null entry, so only the strings before the terminator are collected.
        for (auto* f = d.features; f != nullptr && *f != nullptr; ++f)
            result.emplace_back (*f);

        return result;
    }
}

TEST (ClapEntry, LoadsAndOffersOnlyThePluginFactory)
{
    auto& library = Library::get();
    // The library's error text is printed when loading failed, since every later check would only
    // fail without a reason.
    ASSERT_NE (library.entry, nullptr) << library.error;

    EXPECT_EQ (library.entry->clap_version.major, 1u);
    EXPECT_EQ (library.entry->clap_version.minor, 2u);
    EXPECT_EQ (library.entry->clap_version.revision, 7u);

    // Only this exact id returns a factory.
    EXPECT_NE (library.entry->get_factory ("clap.plugin-factory"), nullptr);

    // Near misses (other factories, a versioned form of the plug-in factory id, and the empty
    // string) must each return null.
    for (const char* other : { "clap.preset-discovery-factory/2", "clap.plugin-invalidation-factory/1",
                               "clap.plugin-state-converter-factory/1", "clap.plugin-factory/2", "" })
        EXPECT_EQ (library.entry->get_factory (other), nullptr) << other;
}

TEST (ClapEntry, DescriptorIsTheSameForAnyIndex)
{
    auto* factory = Library::get().factory;
    ASSERT_NE (factory, nullptr);
    // One plug-in in the library, so index 0 is the only valid index.
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);

    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);

    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_STREQ (d->id, "com.velmorant.dravone");
    EXPECT_STREQ (d->name, "Dravone");
    EXPECT_STREQ (d->vendor, "Velmorant");
    EXPECT_STREQ (d->url, "https://www.velmorant.com");
    EXPECT_STREQ (d->support_url, "https://www.velmorant.com");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->version, "2.0.1");
    EXPECT_STREQ (d->description, "");
    // Compares the whole feature list, in order, against two entries.
    EXPECT_EQ (featuresOf (*d), (std::vector<std::string> { "audio-effect", "stereo" }));

    // Indexes past the count, up to the largest uint32, must return the same descriptor pointer,
    // not just an equal copy.
    for (std::uint32_t index : { 1u, 5u, 0xffffffffu })
        EXPECT_EQ (factory->get_plugin_descriptor (factory, index), d) << index;
}

TEST (ClapEntry, CreatesAnInstanceOnlyForItsOwnId)
{
    Host host;

    // Ids that differ by a suffix, by case, by a missing part, or are empty must all be refused,
    // so the id comparison is exact and case-sensitive.
    for (const char* id : { "com.velmorant.dravone2", "COM.VELMORANT.DRAVONE", "com.velmorant", "Dravone", "" })
    {
        Instance instance (host, id);
        EXPECT_EQ (instance.plugin, nullptr) << id;
    }

    auto* factory = Library::get().factory;
    // A null id and a null host are each refused with null rather than a crash.
    EXPECT_EQ (factory->create_plugin (factory, &host.host, nullptr), nullptr);
    EXPECT_EQ (factory->create_plugin (factory, nullptr, "com.velmorant.dravone"), nullptr);

    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    EXPECT_STREQ (instance.plugin->desc->id, "com.velmorant.dravone");
}

TEST (ClapEntry, OffersExactlyItsExtensions)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);

    const char* offered[] = { "clap.state", "clap.render", "clap.track-info/1", "clap.latency",
                              "clap.audio-ports", "clap.params", "clap.note-ports", "clap.note-name",
                              "clap.timer-support", "clap.gui", "clap.tail" };

    // Ids the plug-in must refuse, including versioned extension ids and the empty string.
    const char* notOffered[] = { "clap.state-context/2", "clap.preset-load/2", "clap.audio-ports-activation/2",
                                 "clap.audio-ports-config", "clap.surround/4", "clap.configurable-audio-ports/1",
                                 "clap.param-indication/4", "clap.remote-controls/2", "clap.thread-pool",
                                 "clap.posix-fd-support", "clap.voice-info", "clap.context-menu/1",
                                 "clap.resource-directory/1", "clap.undo_delta/4", "clap.undo_context/4",
                                 "clap.project-location/2", "clap.gain-adjustment-metering/0",
                                 "clap.mini-curve-display/3", "clap.webview/3", "" };

    for (const char* id : offered)
        EXPECT_NE (instance.plugin->get_extension (instance.plugin, id), nullptr) << id;

    for (const char* id : notOffered)
        EXPECT_EQ (instance.plugin->get_extension (instance.plugin, id), nullptr) << id;
}

TEST (ClapEntry, FixedAnswersOfThePortAndTimingExtensions)
{
    Host host;
    Instance instance (host);
    ASSERT_NE (instance.plugin, nullptr);
    auto* plugin = instance.plugin;

    const auto& ports = *instance.extension<clap_plugin_audio_ports> ("clap.audio-ports");
    // One stereo input and one stereo output port, both checked below.
    ASSERT_EQ (ports.count (plugin, true), 1u);
    ASSERT_EQ (ports.count (plugin, false), 1u);

    for (bool isInput : { true, false })
    {
        clap_audio_port_info info {};
        ASSERT_TRUE (ports.get (plugin, 0, isInput, &info));
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_EQ (info.flags, audioPortIsMain);
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, "stereo");
        EXPECT_EQ (info.id, 0u);
        EXPECT_EQ (info.in_place_pair, 0u);
        // Index 1 is past the only port and must fail.
        EXPECT_FALSE (ports.get (plugin, 1, isInput, &info));
    }

    const auto& notes = *instance.extension<clap_plugin_note_ports> ("clap.note-ports");
    ASSERT_EQ (notes.count (plugin, true), 1u);
    // Notes come in only: one input note port and no output port, so get for an output port fails.
    EXPECT_EQ (notes.count (plugin, false), 0u);
    clap_note_port_info noteInfo {};
    ASSERT_TRUE (notes.get (plugin, 0, true, &noteInfo));
    EXPECT_EQ (noteInfo.supported_dialects, noteDialectMidi);
    EXPECT_EQ (noteInfo.preferred_dialect, noteDialectMidi);
    EXPECT_FALSE (notes.get (plugin, 0, false, &noteInfo));

    const auto& noteNames = *instance.extension<clap_plugin_note_name> ("clap.note-name");
    EXPECT_EQ (noteNames.count (plugin), 0u);

    EXPECT_EQ (instance.extension<clap_plugin_latency> ("clap.latency")->get (plugin), 0u);

    const auto& render = *instance.extension<clap_plugin_render> ("clap.render");
    EXPECT_FALSE (render.has_hard_realtime_requirement (plugin));
    EXPECT_TRUE (render.set (plugin, renderOffline));
    EXPECT_TRUE (render.set (plugin, renderRealtime));
    // Only the two render modes are accepted; 7 matches neither and is refused.
    EXPECT_FALSE (render.set (plugin, 7));

    // The host may tell us about the track at any time; nothing to check but
    // that it is taken.
    instance.extension<clap_plugin_track_info> ("clap.track-info/1")->changed (plugin);

    // The tail is 8.041 s in samples at the activated rate.
    const auto& tail = *instance.extension<clap_plugin_tail> ("clap.tail");

    // Traced for 44100: 8.041 × 44100 = 354608.1, which the cast to uint32 truncates to 354608;
    // 48000 gives 385968 and 96000 gives 771936.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // The tail is read after activate because it depends on the activated rate; deactivate
        // follows before the next rate.
        ASSERT_TRUE (plugin->activate (plugin, rate, 1, 512));
        EXPECT_EQ (tail.get (plugin), (std::uint32_t) (8.041 * rate)) << rate;
        plugin->deactivate (plugin);
    }
}

TEST (ClapEntry, AsksForHostExtensionsOnlyFromInit)
{
    Host host;
    auto* factory = Library::get().factory;
    // Created by hand instead of through Instance, so that askedFor can be seen between
    // create_plugin and init.
    const auto* plugin = factory->create_plugin (factory, &host.host, "com.velmorant.dravone");
    ASSERT_NE (plugin, nullptr);
    // Creating alone must not ask the host for anything.
    EXPECT_TRUE (host.askedFor.empty());

    EXPECT_TRUE (plugin->init (plugin));
    EXPECT_FALSE (host.askedFor.empty());
    // No Instance owns this plug-in, so it is destroyed here.
    plugin->destroy (plugin);
}
