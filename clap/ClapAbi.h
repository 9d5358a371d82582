/*
 * Declares, as plain C-compatible types, everything a CLAP plug-in library and its host exchange.
 * Control enters through clap_plugin_entry: the host calls init, asks get_factory for
 * pluginFactoryId, and the clap_plugin_factory then describes and creates clap_plugin instances.
 * The host drives each instance through the clap_plugin function pointers, passing audio buffers
 * and event lists in a clap_process on each process call. Extensions on either side are reached by
 * id string through get_extension, which returns a pointer the caller reads as the matching table
 * struct. The anonymous enums give integer codes and bit flags at the widths of the fields that
 * carry them.
 */
#pragma once

// The parts of the CLAP 1.2.7 C ABI that Dravone's CLAP library uses, declared
// by hand. Every struct here crosses the library boundary, so its layout must
// match the C declarations exactly: plain standard-layout structs, fields in
// ABI order, no C++ extras. tests/clap checks sizes and field offsets.
//
// Host-side interfaces that we only call (host, host extensions, streams,
// event lists) are declared alongside the plug-in side ones.

#include <cstdint>

namespace clapabi
{
//==========================================================================
// Basics

struct clap_version_t
{
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The value for the clap_version fields of clap_plugin_entry and clap_plugin_descriptor.
inline constexpr clap_version_t clapVersion { 1, 2, 7 };

using clap_id = std::uint32_t;
// All 32 bits set, the largest value a clap_id can hold; CLAP uses it for "no id", as in
// clap_audio_port_info::in_place_pair.
inline constexpr clap_id invalidId = 0xffffffffu;

// Lengths of the fixed char arrays below; text written into them must fit with its terminating
// null, so at most 255 and 1023 characters.
inline constexpr int nameSize = 256;
inline constexpr int pathSize = 1024;

struct clap_host;
struct clap_plugin;

//==========================================================================
// Plug-in descriptor, plug-in and host

struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated array
};

struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns the host's table for extensionId, such as clap_host_gui for extGui, or null when the
    // host does not offer it.
    const void* (*get_extension) (const clap_host* host, const char* extensionId);
    void (*request_restart) (const clap_host* host);
    void (*request_process) (const clap_host* host);
    void (*request_callback) (const clap_host* host);
};

// Declared ahead because clap_plugin::process takes a pointer to it before its definition further
// down.
struct clap_process;

// Status codes returned by clap_plugin::process; processError is 0, so a zeroed result reads as an
// error.
enum : std::int32_t
{
    processError = 0,
    processContinue = 1,
    processContinueIfNotQuiet = 2,
    processTail = 3,
    processSleep = 4
};

struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    // Callbacks receive only the const clap_plugin*, so per-instance state has to be reached
    // through this pointer.
    void* plugin_data;
    bool (*init) (const clap_plugin* plugin);
    void (*destroy) (const clap_plugin* plugin);
    // minFrames and maxFrames bound frames_count in every clap_process until deactivate.
    bool (*activate) (const clap_plugin* plugin, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void (*deactivate) (const clap_plugin* plugin);
    bool (*start_processing) (const clap_plugin* plugin);
    void (*stop_processing) (const clap_plugin* plugin);
    void (*reset) (const clap_plugin* plugin);
    std::int32_t (*process) (const clap_plugin* plugin, const clap_process* process);
    const void* (*get_extension) (const clap_plugin* plugin, const char* extensionId);
    void (*on_main_thread) (const clap_plugin* plugin);
};

//==========================================================================
// Entry and plug-in factory

struct clap_plugin_entry
{
    clap_version_t clap_version;
    // Receives the path of the loaded library file; the host calls it once before get_factory, and
    // deinit once at the end.
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*get_factory) (const char* factoryId);
};

// The id a host passes to clap_plugin_entry::get_factory to obtain the clap_plugin_factory.
inline constexpr const char* pluginFactoryId = "clap.plugin-factory";

struct clap_plugin_factory
{
    std::uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory* factory, std::uint32_t index);
    // pluginId is one of the descriptor ids; the returned plug-in still needs its init call before
    // anything else.
    const clap_plugin* (*create_plugin) (const clap_plugin_factory* factory, const clap_host* host, const char* pluginId);
};

//==========================================================================
// Events

struct clap_event_header
{
    // size is the byte length of the whole event, header included, which lets a reader skip types
    // it does not handle; time is the frame offset within the current block.
    std::uint32_t size;
    std::uint32_t time;
    std::uint16_t space_id;
    std::uint16_t type;
    std::uint32_t flags;
};

// The type codes below mean these events only when space_id equals this value.
inline constexpr std::uint16_t coreEventSpace = 0;

enum : std::uint16_t
{
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12
};

enum : std::uint32_t
{
    eventIsLive = 1u << 0,
    eventDontRecord = 1u << 1
};

struct clap_event_note
{
    clap_event_header header;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    // Velocity as a double, 0 to 1 in CLAP.
    double velocity;
};

struct clap_event_param_value
{
    clap_event_header header;
    clap_id param_id;
    // The cookie the plug-in put in clap_param_info, handed back so the parameter can be found
    // without a lookup by id.
    void* cookie;
    // note_id, port_index, channel and key are -1 when the value applies to all of them rather
    // than to one note.
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct clap_event_param_gesture
{
    clap_event_header header;
    clap_id param_id;
};

struct clap_event_midi
{
    clap_event_header header;
    std::uint16_t port_index;
    // The three bytes of one short MIDI message.
    std::uint8_t data[3];
};

struct clap_input_events
{
    void* ctx;
    std::uint32_t (*size) (const clap_input_events* list);
    const clap_event_header* (*get) (const clap_input_events* list, std::uint32_t index);
};

struct clap_output_events
{
    void* ctx;
    bool (*try_push) (const clap_output_events* list, const clap_event_header* event);
};

//==========================================================================
// Processing

struct clap_audio_buffer
{
    // channel_count sample pointers per buffer; which of data32 and data64 is filled depends on
    // the port's sample size.
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // Bit i set means channel i holds one constant value for the whole block.
    std::uint64_t constant_mask;
};

struct clap_event_transport; // only passed through, never read

struct clap_process
{
    // A running frame counter, or -1 when the host has none.
    std::int64_t steady_time;
    std::uint32_t frames_count;
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

//==========================================================================
// Streams

struct clap_istream
{
    void* ctx;
    // Returns the number of bytes read, which may be fewer than size, 0 at end of stream and a
    // negative value on error, so loading has to loop until it has all it needs.
    std::int64_t (*read) (const clap_istream* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    // Returns the bytes written, possibly fewer than size, or a negative value on error; saving
    // must loop until the whole buffer is out.
    std::int64_t (*write) (const clap_ostream* stream, const void* buffer, std::uint64_t size);
};

//==========================================================================
// Extensions, plug-in side unless named host

inline constexpr const char* extState = "clap.state";

struct clap_plugin_state
{
    bool (*save) (const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load) (const clap_plugin* plugin, const clap_istream* stream);
};

// Host side of "clap.state".
struct clap_host_state
{
    // Tells the host that the state it would save has changed, for changes it cannot see through
    // parameter events.
    void (*mark_dirty) (const clap_host* host);
};

inline constexpr const char* extRender = "clap.render";

enum : std::int32_t
{
    // Modes for clap_plugin_render::set: realtime playback, or offline rendering where processing
    // need not keep pace with real time.
    renderRealtime = 0,
    renderOffline = 1
};

struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const clap_plugin* plugin);
    bool (*set) (const clap_plugin* plugin, std::int32_t mode);
};

inline constexpr const char* extTrackInfo = "clap.track-info/1";

struct clap_plugin_track_info
{
    // Called by the host when the track's information has changed.
    void (*changed) (const clap_plugin* plugin);
};

inline constexpr const char* extLatency = "clap.latency";

struct clap_plugin_latency
{
    // Latency in frames.
    std::uint32_t (*get) (const clap_plugin* plugin);
};

inline constexpr const char* extTail = "clap.tail";

struct clap_plugin_tail
{
    // Tail length in frames after the input stops.
    std::uint32_t (*get) (const clap_plugin* plugin);
};

inline constexpr const char* extAudioPorts = "clap.audio-ports";
// port_type for a two-channel port.
inline constexpr const char* portStereo = "stereo";

enum : std::uint32_t
{
    audioPortIsMain = 1u << 0,
    audioPortSupports64Bits = 1u << 1,
    audioPortPrefers64Bits = 1u << 2,
    audioPortRequiresCommonSampleSize = 1u << 3
};

struct clap_audio_port_info
{
    clap_id id;
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    // Id of the port on the other side that shares this buffer in place, or invalidId when there
    // is none.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    std::uint32_t (*count) (const clap_plugin* plugin, bool isInput);
    bool (*get) (const clap_plugin* plugin, std::uint32_t index, bool isInput, clap_audio_port_info* info);
};

inline constexpr const char* extParams = "clap.params";

// Bits for clap_param_info::flags; the positions skipped are CLAP flags this header does not
// declare.
enum : std::uint32_t
{
    paramIsStepped = 1u << 0,
    paramIsPeriodic = 1u << 1,
    paramIsHidden = 1u << 2,
    paramIsReadonly = 1u << 3,
    paramIsBypass = 1u << 4,
    paramIsAutomatable = 1u << 5,
    paramIsModulatable = 1u << 10,
    paramRequiresProcess = 1u << 15,
    paramIsEnum = 1u << 16
};

struct clap_param_info
{
    clap_id id;
    std::uint32_t flags;
    void* cookie;
    char name[nameSize];
    // A slash-separated path that hosts may use to group parameters.
    char module[pathSize];
    // Range and default are in the plug-in's own units, the same values that get_value returns and
    // parameter events carry.
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    std::uint32_t (*count) (const clap_plugin* plugin);
    bool (*get_info) (const clap_plugin* plugin, std::uint32_t paramIndex, clap_param_info* info);
    bool (*get_value) (const clap_plugin* plugin, clap_id paramId, double* value);
    // capacity counts the whole buffer, the terminating null included.
    bool (*value_to_text) (const clap_plugin* plugin, clap_id paramId, double value, char* buffer, std::uint32_t capacity);
    bool (*text_to_value) (const clap_plugin* plugin, clap_id paramId, const char* text, double* value);
    // Handles parameter events while process is not being called, and may push output events.
    void (*flush) (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

enum : std::uint32_t
{
    // Bits for clap_host_params::rescan, telling the host what to read again.
    paramRescanValues = 1u << 0,
    paramRescanText = 1u << 1,
    paramRescanInfo = 1u << 2,
    paramRescanAll = 1u << 3
};

struct clap_host_params
{
    void (*rescan) (const clap_host* host, std::uint32_t flags);
    void (*clear) (const clap_host* host, clap_id paramId, std::uint32_t flags);
    void (*request_flush) (const clap_host* host);
};

inline constexpr const char* extNotePorts = "clap.note-ports";

enum : std::uint32_t
{
    // Bits for supported_dialects; preferred_dialect holds exactly one of them.
    noteDialectClap = 1u << 0,
    noteDialectMidi = 1u << 1,
    noteDialectMidiMpe = 1u << 2,
    noteDialectMidi2 = 1u << 3
};

struct clap_note_port_info
{
    clap_id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    char name[nameSize];
};

struct clap_plugin_note_ports
{
    std::uint32_t (*count) (const clap_plugin* plugin, bool isInput);
    bool (*get) (const clap_plugin* plugin, std::uint32_t index, bool isInput, clap_note_port_info* info);
};

inline constexpr const char* extNoteName = "clap.note-name";

struct clap_note_name
{
    char name[nameSize];
    // -1 in port, key or channel matches every value.
    std::int16_t port;
    std::int16_t key;
    std::int16_t channel;
};

struct clap_plugin_note_name
{
    std::uint32_t (*count) (const clap_plugin* plugin);
    bool (*get) (const clap_plugin* plugin, std::uint32_t index, clap_note_name* noteName);
};

inline constexpr const char* extTimerSupport = "clap.timer-support";

struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin* plugin, clap_id timerId);
};

struct clap_host_timer_support
{
    // periodMs is the requested interval; on success the host writes the new timer's id into
    // timerId, and on_timer later receives that id.
    bool (*register_timer) (const clap_host* host, std::uint32_t periodMs, clap_id* timerId);
    bool (*unregister_timer) (const clap_host* host, clap_id timerId);
};

inline constexpr const char* extGui = "clap.gui";
// Values for clap_window::api; they select which union member holds the handle.
inline constexpr const char* windowApiX11 = "x11";
inline constexpr const char* windowApiWin32 = "win32";

struct clap_window
{
    const char* api;
    // One window handle, read through the member that matches api: x11 is a window id as unsigned
    // long, the others are pointers.
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // Width:height ratio, meaningful only when preserve_aspect_ratio is true.
    std::uint32_t aspect_ratio_width;
    std::uint32_t aspect_ratio_height;
};

struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin* plugin, const char* api, bool isFloating);
    bool (*get_preferred_api) (const clap_plugin* plugin, const char** api, bool* isFloating);
    bool (*create) (const clap_plugin* plugin, const char* api, bool isFloating);
    void (*destroy) (const clap_plugin* plugin);
    bool (*set_scale) (const clap_plugin* plugin, double scale);
    bool (*get_size) (const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*can_resize) (const clap_plugin* plugin);
    bool (*get_resize_hints) (const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Both values are in-out: the plug-in replaces the host's proposed size with the nearest one
    // it accepts.
    bool (*adjust_size) (const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*set_size) (const clap_plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool (*set_parent) (const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient) (const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title) (const clap_plugin* plugin, const char* title);
    bool (*show) (const clap_plugin* plugin);
    bool (*hide) (const clap_plugin* plugin);
};

struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host* host);
    // Asks the host to resize the window; false means the request was refused.
    bool (*request_resize) (const clap_host* host, std::uint32_t width, std::uint32_t height);
    bool (*request_show) (const clap_host* host);
    bool (*request_hide) (const clap_host* host);
    // wasDestroyed true means the GUI connection is gone and the host must call
    // clap_plugin_gui::destroy to acknowledge it.
    void (*closed) (const clap_host* host, bool wasDestroyed);
};
}
