/*
 * Provides the pieces the CLAP tests drive the plug-in with. A lazily loaded library singleton
 * hands its factory to Instance, which creates and initialises one plug-in against a Host whose
 * callbacks record every notice the plug-in sends. Each wrapper fills a CLAP C struct with
 * capture-free lambdas and stores its own address in the struct's ctx or host_data field, which
 * the lambdas cast back. For that reason the wrappers either forbid copying or, in InputEvents,
 * point the copy at itself. Event lists and streams are handed over through get(), so they must
 * outlive the plug-in call that uses them.
 */
#pragma once

// A small CLAP host for the tests: loads Dravone.clap, offers the host
// extensions the plug-in asks for, and wraps events and streams. Everything
// runs on the test's thread, which plays both main and audio thread.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>

#include "ClapAbi.h"

namespace clapTest
{
using namespace clapabi;

// JUCE's string hash, h = 31 h + c over the characters, modulo 2^32.
inline std::uint32_t javaStyleHash (const std::string& text)
{
    std::uint32_t h = 0;

    // Each character is taken as unsigned, so bytes above 127 add 128 to 255 rather than a
    // negative value. For "ab": 31 * 97 + 98 = 3105.
    for (char c : text)
        h = 31u * h + static_cast<unsigned char> (c);

    return h;
}

//==============================================================================
// The library, loaded once for the whole test program and never unloaded:
// JUCE inside it installs process-wide X11 handlers that must not dangle.
class Library
{
public:
    // Constructed on the first call only; a failed load is not retried, the message stays in
    // error, and entry and factory stay null.
    static Library& get()
    {
        static Library library;
        return library;
    }

    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    std::string error;

private:
    Library()
    {
        // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here with
        // dlerror's text; RTLD_LOCAL keeps the library's symbols out of the global namespace.
        handle = dlopen (DRAVONE_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }

        entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));

        if (entry == nullptr || ! entry->init (DRAVONE_CLAP_PATH))
        {
            error = "clap_entry missing or init failed";
            // Cleared so that a failed init leaves both entry and factory null, which Instance
            // treats as no plug-in.
            entry = nullptr;
            return;
        }

        // May still be null if the entry offers no factory under that id; Instance checks for
        // that.
        factory = static_cast<const clap_plugin_factory*> (entry->get_factory (pluginFactoryId));
    }

    void* handle = nullptr;
};

//==============================================================================
class Host
{
public:
    Host()
    {
        host.clap_version = clapVersion;
        // The callbacks are plain function pointers without captures; host_data carries this so
        // that each of them can reach the Host.
        host.host_data = this;
        host.name = "Dravone test host";
        host.vendor = "Velmorant";
        host.url = "";
        host.version = "1";
        // Records every requested id in askedFor, including those answered with nullptr.
        host.get_extension = [] (const clap_host* h, const char* id) -> const void*
        {
            auto& self = *static_cast<Host*> (h->host_data);
            self.askedFor.push_back (id);

            if (std::strcmp (id, extParams) == 0)
                return &self.params;

            // With offerTimers false the plug-in is told the host has no timer support.
            if (std::strcmp (id, extTimerSupport) == 0 && self.offerTimers)
                return &self.timers;

            if (std::strcmp (id, extGui) == 0)
                return &self.gui;

            if (std::strcmp (id, extState) == 0)
                return &self.state;

            return nullptr;
        };
        // Requests the tests do not act on are accepted and ignored.
        host.request_restart = [] (const clap_host*) {};
        host.request_process = [] (const clap_host*) {};
        host.request_callback = [] (const clap_host*) {};

        // Each callback only counts or records, so a test can assert on exactly what the plug-in
        // told the host.
        params.rescan = [] (const clap_host* h, std::uint32_t flags) { self (h).rescans.push_back (flags); };
        params.clear = [] (const clap_host* h, clap_id, std::uint32_t) { ++self (h).clears; };
        params.request_flush = [] (const clap_host* h) { ++self (h).flushRequests; };

        state.mark_dirty = [] (const clap_host* h) { ++self (h).dirtyMarks; };

        timers.register_timer = [] (const clap_host* h, std::uint32_t periodMs, clap_id* id)
        {
            auto& s = self (h);
            *id = s.nextTimerId++;
            // Ids start at nextTimerId and rise by one per registration; activeTimers maps each
            // live id to its period in milliseconds.
            s.activeTimers[*id] = periodMs;
            return true;
        };
        // Answers false for an id that is not registered.
        timers.unregister_timer = [] (const clap_host* h, clap_id id) { return self (h).activeTimers.erase (id) == 1; };

        gui.resize_hints_changed = [] (const clap_host*) {};
        // Every request is granted and recorded; the host itself never resizes the window.
        gui.request_resize = [] (const clap_host* h, std::uint32_t width, std::uint32_t height)
        {
            self (h).resizeRequests.push_back ({ width, height });
            return true;
        };
        gui.request_show = [] (const clap_host*) { return true; };
        gui.request_hide = [] (const clap_host*) { return true; };
        gui.closed = [] (const clap_host*, bool) {};
    }

    // A copy would keep host_data pointing at the original.
    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    clap_host host {};
    // Set before creating an Instance; get_extension reads it on every query.
    bool offerTimers = true;

    std::vector<std::string> askedFor;
    std::vector<std::uint32_t> rescans;
    int clears = 0;
    int flushRequests = 0;
    int dirtyMarks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;   // width, height
    std::map<clap_id, std::uint32_t> activeTimers;

private:
    static Host& self (const clap_host* h) { return *static_cast<Host*> (h->host_data); }

    clap_host_params params {};
    clap_host_state state {};
    clap_host_timer_support timers {};
    clap_host_gui gui {};
    clap_id nextTimerId = 7;
};

//==============================================================================
// One plug-in instance, created and initialised, destroyed at scope end.
class Instance
{
public:
    // plugin stays null when the library has no factory, when creation fails or when init answers
    // false; tests check this before anything else.
    explicit Instance (Host& hostIn, const char* id = "com.velmorant.dravone") : host (hostIn)
    {
        auto* factory = Library::get().factory;
        plugin = factory != nullptr ? factory->create_plugin (factory, &host.host, id) : nullptr;

        if (plugin != nullptr && ! plugin->init (plugin))
        {
            // An instance whose init failed is destroyed at once, so the destructor then sees null
            // and does nothing.
            plugin->destroy (plugin);
            plugin = nullptr;
        }
    }

    ~Instance()
    {
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // Each of these dereferences what get_extension returns, so it assumes the plug-in offers that
    // extension.
    const clap_plugin_params& params() const { return *extension<clap_plugin_params> (extParams); }
    const clap_plugin_state& state() const { return *extension<clap_plugin_state> (extState); }
    const clap_plugin_gui& gui() const { return *extension<clap_plugin_gui> (extGui); }

    // Fires each registered timer once per call, whatever its period; repeated calls stand in for
    // a real timer loop.
    void tickTimers() const
    {
        const auto* timerSupport = extension<clap_plugin_timer_support> (extTimerSupport);

        for (const auto& [id, period] : host.activeTimers)
            timerSupport->on_timer (plugin, id);
    }

    const clap_plugin* plugin = nullptr;

private:
    // A reference: the Host must outlive every Instance made from it.
    Host& host;
};

//==============================================================================
// Input events, kept in time order by the test that adds them.
class InputEvents
{
public:
    InputEvents()
    {
        list.ctx = this;
        // size and get read the vector through ctx, so events added after get() are still seen.
        list.size = [] (const clap_input_events* l) { return (std::uint32_t) static_cast<InputEvents*> (l->ctx)->events.size(); };
        list.get = [] (const clap_input_events* l, std::uint32_t i) -> const clap_event_header*
        {
            auto& stored = static_cast<InputEvents*> (l->ctx)->events;
            // An index past the end gets null rather than a read out of range.
            return i < stored.size() ? &stored[i].header : nullptr;
        };
    }

    // Delegates to the default constructor so the copy's list points at the copy, not at other.
    InputEvents (const InputEvents& other) : InputEvents() { events = other.events; }
    InputEvents& operator= (const InputEvents&) = delete;

    // Returns *this so that calls chain, as in in.parameter (...).parameter (...).
    InputEvents& parameter (std::uint32_t time, clap_id id, double value)
    {
        Event e;
        e.param = {};
        // The header's size is that of the concrete event and its flags are 0; note id, port,
        // channel and key of -1 leave the value tied to no particular note.
        e.param.header = { sizeof (clap_event_param_value), time, coreEventSpace, eventParamValue, 0 };
        e.param.param_id = id;
        e.param.note_id = -1;
        e.param.port_index = -1;
        e.param.channel = -1;
        e.param.key = -1;
        e.param.value = value;
        events.push_back (e);
        return *this;
    }

    InputEvents& midi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        Event e;
        e.midi = {};
        e.midi.header = { sizeof (clap_event_midi), time, coreEventSpace, eventMidi, 0 };
        e.midi.port_index = 0;
        e.midi.data[0] = status;
        e.midi.data[1] = data1;
        e.midi.data[2] = data2;
        events.push_back (e);
        return *this;
    }

    // type picks which note event this is; all of them share this struct.
    InputEvents& note (std::uint16_t type, std::uint32_t time, int channel, int key, double velocity)
    {
        Event e;
        e.note = {};
        e.note.header = { sizeof (clap_event_note), time, coreEventSpace, type, 0 };
        e.note.note_id = -1;
        e.note.port_index = 0;
        e.note.channel = (std::int16_t) channel;
        e.note.key = (std::int16_t) key;
        e.note.velocity = velocity;
        events.push_back (e);
        return *this;
    }

    const clap_input_events* get() const { return &list; }

private:
    // Each slot is as large as the largest event, so any kind fits and get can hand out the header
    // of slot i.
    union Event
    {
        clap_event_header header;
        clap_event_param_value param;
        clap_event_midi midi;
        clap_event_note note;
    };

    std::vector<Event> events;
    clap_input_events list {};
};

// Output events, copied as the plug-in pushes them.
class OutputEvents
{
public:
    OutputEvents()
    {
        list.ctx = this;
        // try_push always answers true, so the plug-in never finds the list full.
        list.try_push = [] (const clap_output_events* l, const clap_event_header* e)
        {
            auto& self = *static_cast<OutputEvents*> (l->ctx);
            Event copy {};
            // Copies at most one slot: a larger event would be cut short, and any bytes it does
            // not fill stay zero.
            std::memcpy (&copy, e, std::min<std::size_t> (e->size, sizeof (Event)));
            self.events.push_back (copy);
            return true;
        };
    }

    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;

    union Event
    {
        clap_event_header header;
        clap_event_param_value param;
        clap_event_param_gesture gesture;
    };

    std::vector<Event> events;
    const clap_output_events* get() const { return &list; }

private:
    clap_output_events list {};
};

//==============================================================================
// One main input and one main output, as every test here drives the plug-in.
inline clap_process makeProcess (std::uint32_t frames, const clap_audio_buffer* input, clap_audio_buffer* output,
                                 const InputEvents& inEvents, const OutputEvents& outEvents)
{
    // Fields not set here stay zero or null; the result points at the caller's buffers and event
    // lists, which must outlive its use.
    clap_process process {};
    process.frames_count = frames;
    process.audio_inputs = input;
    process.audio_outputs = output;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = inEvents.get();
    process.out_events = outEvents.get();
    return process;
}

//==============================================================================
// Streams over a byte vector; the plug-in is handed at most `chunk` bytes per
// call, as a host reading from or writing to a file might.
class OutputStream
{
public:
    // write keeps at most chunk bytes per call and reports how many it took, so the plug-in must
    // keep writing the rest. With chunk 7, a 20-byte write takes calls of 7, 7 and 6.
    explicit OutputStream (std::size_t chunkIn = 1u << 20) : chunk (chunkIn)
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream* s, const void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<OutputStream*> (s->ctx);
            const auto n = (std::size_t) std::min<std::uint64_t> (size, self.chunk);
            const auto* data = static_cast<const std::uint8_t*> (buffer);
            self.bytes.insert (self.bytes.end(), data, data + n);
            return (std::int64_t) n;
        };
    }

    std::vector<std::uint8_t> bytes;
    const clap_ostream* get() const { return &stream; }

private:
    std::size_t chunk;
    clap_ostream stream {};
};

class InputStream
{
public:
    // The vector is taken by value, so passing a named vector copies it and the caller's bytes
    // stay untouched.
    explicit InputStream (std::vector<std::uint8_t> bytesIn, std::size_t chunkIn = 1u << 20, bool failIn = false)
        : bytes (std::move (bytesIn)), chunk (chunkIn), fail (failIn)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream* s, void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<InputStream*> (s->ctx);

            // Once any byte has been read, a failing stream answers -1 on every further call.
            if (self.fail && self.position > 0)
                return -1;

            // Never more than was asked for, than chunk, or than remains. At the end this is 0,
            // which tells the plug-in the stream is exhausted.
            const auto n = (std::size_t) std::min<std::uint64_t> ({ size, self.chunk, self.bytes.size() - self.position });
            std::memcpy (buffer, self.bytes.data() + self.position, n);
            self.position += n;

            // A failing stream delivers its first piece, then breaks.
            if (self.fail && n == 0)
                return -1;

            return (std::int64_t) n;
        };
    }

    const clap_istream* get() const { return &stream; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t chunk;
    bool fail;
    // Index of the next unread byte; it only grows.
    std::size_t position = 0;
    clap_istream stream {};
};
}
