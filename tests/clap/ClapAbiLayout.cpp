// Sizes and field offsets of our CLAP declarations, as the C ABI lays the
// structs out on x86-64 (System V): natural alignment, pointers and doubles on
// 8 bytes, padding after a field only where the next one needs it, and a
// struct's size rounded up to its largest alignment. A wrong field order or
// type in ClapAbi.h stops this file from compiling.

#include <cstddef>
#include <type_traits>

#include "ClapAbi.h"

using namespace clapabi;

#if defined(__x86_64__)

// Compares the offset at compile time; the message string names the type and field, so a failed
// check says which member moved.
#define DRAVONE_CHECK_FIELD(type, field, offset) static_assert (offsetof (type, field) == (offset), #type "::" #field)
// Checks size and alignment, and that the type is standard-layout and trivially copyable: offsetof
// is only well defined on standard-layout types, and a plain struct is what the C side reads byte
// for byte.
#define DRAVONE_CHECK_SIZE(type, size, alignment)                                                        \
    static_assert (sizeof (type) == (size), "sizeof " #type);                                            \
    static_assert (alignof (type) == (alignment), "alignof " #type);                                     \
    static_assert (std::is_standard_layout_v<type> && std::is_trivially_copyable_v<type>, #type " is plain")

// Three 4-byte fields back to back with no padding: 3 × 4 = 12 bytes, aligned on 4.
DRAVONE_CHECK_SIZE (clap_version_t, 12, 4);
DRAVONE_CHECK_FIELD (clap_version_t, major, 0);
DRAVONE_CHECK_FIELD (clap_version_t, minor, 4);
DRAVONE_CHECK_FIELD (clap_version_t, revision, 8);

// The version block ends at 12, and the first pointer needs an 8-byte boundary, so 4 padding bytes
// put id at 16; nine pointers follow, 16 + 9 × 8 = 88.
DRAVONE_CHECK_SIZE (clap_plugin_descriptor, 88, 8);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, clap_version, 0);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, id, 16);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, name, 24);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, vendor, 32);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, url, 40);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, manual_url, 48);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, support_url, 56);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, version, 64);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, description, 72);
DRAVONE_CHECK_FIELD (clap_plugin_descriptor, features, 80);

// Same start as the descriptor: 12-byte version, 4 padding bytes, then nine pointer-sized fields
// from 16 up to 88.
DRAVONE_CHECK_SIZE (clap_host, 88, 8);
DRAVONE_CHECK_FIELD (clap_host, clap_version, 0);
DRAVONE_CHECK_FIELD (clap_host, host_data, 16);
DRAVONE_CHECK_FIELD (clap_host, name, 24);
DRAVONE_CHECK_FIELD (clap_host, vendor, 32);
DRAVONE_CHECK_FIELD (clap_host, url, 40);
DRAVONE_CHECK_FIELD (clap_host, version, 48);
DRAVONE_CHECK_FIELD (clap_host, get_extension, 56);
DRAVONE_CHECK_FIELD (clap_host, request_restart, 64);
DRAVONE_CHECK_FIELD (clap_host, request_process, 72);
DRAVONE_CHECK_FIELD (clap_host, request_callback, 80);

// Twelve pointer-sized fields with no gaps: 12 × 8 = 96.
DRAVONE_CHECK_SIZE (clap_plugin, 96, 8);
DRAVONE_CHECK_FIELD (clap_plugin, desc, 0);
DRAVONE_CHECK_FIELD (clap_plugin, plugin_data, 8);
DRAVONE_CHECK_FIELD (clap_plugin, init, 16);
DRAVONE_CHECK_FIELD (clap_plugin, destroy, 24);
DRAVONE_CHECK_FIELD (clap_plugin, activate, 32);
DRAVONE_CHECK_FIELD (clap_plugin, deactivate, 40);
DRAVONE_CHECK_FIELD (clap_plugin, start_processing, 48);
DRAVONE_CHECK_FIELD (clap_plugin, stop_processing, 56);
DRAVONE_CHECK_FIELD (clap_plugin, reset, 64);
DRAVONE_CHECK_FIELD (clap_plugin, process, 72);
DRAVONE_CHECK_FIELD (clap_plugin, get_extension, 80);
DRAVONE_CHECK_FIELD (clap_plugin, on_main_thread, 88);

// The 12-byte version padded to 16, then three function pointers at 16, 24 and 32, which gives 40.
DRAVONE_CHECK_SIZE (clap_plugin_entry, 40, 8);
DRAVONE_CHECK_FIELD (clap_plugin_entry, clap_version, 0);
DRAVONE_CHECK_FIELD (clap_plugin_entry, init, 16);
DRAVONE_CHECK_FIELD (clap_plugin_entry, deinit, 24);
DRAVONE_CHECK_FIELD (clap_plugin_entry, get_factory, 32);

// Three function pointers, 3 × 8 = 24.
DRAVONE_CHECK_SIZE (clap_plugin_factory, 24, 8);
DRAVONE_CHECK_FIELD (clap_plugin_factory, get_plugin_count, 0);
DRAVONE_CHECK_FIELD (clap_plugin_factory, get_plugin_descriptor, 8);
DRAVONE_CHECK_FIELD (clap_plugin_factory, create_plugin, 16);

// size and time take 4 bytes each, space_id and type 2 bytes each at 8 and 10, and flags 4 bytes
// at 12; no member is wider than 4 bytes, so the alignment is 4 and the size 16.
DRAVONE_CHECK_SIZE (clap_event_header, 16, 4);
DRAVONE_CHECK_FIELD (clap_event_header, size, 0);
DRAVONE_CHECK_FIELD (clap_event_header, time, 4);
DRAVONE_CHECK_FIELD (clap_event_header, space_id, 8);
DRAVONE_CHECK_FIELD (clap_event_header, type, 10);
DRAVONE_CHECK_FIELD (clap_event_header, flags, 12);

// velocity is the only 8-byte member, so it must start on an 8-byte boundary and lands at 32
// whatever gap follows key; it also raises the alignment to 8, and 32 + 8 = 40.
DRAVONE_CHECK_SIZE (clap_event_note, 40, 8);
DRAVONE_CHECK_FIELD (clap_event_note, header, 0);
DRAVONE_CHECK_FIELD (clap_event_note, note_id, 16);
DRAVONE_CHECK_FIELD (clap_event_note, port_index, 20);
DRAVONE_CHECK_FIELD (clap_event_note, channel, 22);
DRAVONE_CHECK_FIELD (clap_event_note, key, 24);
DRAVONE_CHECK_FIELD (clap_event_note, velocity, 32);

// The 4-byte param_id at 16 is padded to 24 so the pointer-sized cookie is aligned; value, on 8
// bytes, starts at 48 and ends the struct at 56.
DRAVONE_CHECK_SIZE (clap_event_param_value, 56, 8);
DRAVONE_CHECK_FIELD (clap_event_param_value, header, 0);
DRAVONE_CHECK_FIELD (clap_event_param_value, param_id, 16);
DRAVONE_CHECK_FIELD (clap_event_param_value, cookie, 24);
DRAVONE_CHECK_FIELD (clap_event_param_value, note_id, 32);
DRAVONE_CHECK_FIELD (clap_event_param_value, port_index, 36);
DRAVONE_CHECK_FIELD (clap_event_param_value, channel, 38);
DRAVONE_CHECK_FIELD (clap_event_param_value, key, 40);
DRAVONE_CHECK_FIELD (clap_event_param_value, value, 48);

// The 16-byte header plus a 4-byte param_id gives 20, already a multiple of the 4-byte alignment,
// so there is no tail padding.
DRAVONE_CHECK_SIZE (clap_event_param_gesture, 20, 4);
DRAVONE_CHECK_FIELD (clap_event_param_gesture, header, 0);
DRAVONE_CHECK_FIELD (clap_event_param_gesture, param_id, 16);

// port_index takes 2 bytes at 16, so data starts at 18; the size is rounded up to 24, a multiple
// of the header's 4-byte alignment.
DRAVONE_CHECK_SIZE (clap_event_midi, 24, 4);
DRAVONE_CHECK_FIELD (clap_event_midi, header, 0);
DRAVONE_CHECK_FIELD (clap_event_midi, port_index, 16);
DRAVONE_CHECK_FIELD (clap_event_midi, data, 18);

// Three 8-byte slots at 0, 8 and 16.
DRAVONE_CHECK_SIZE (clap_input_events, 24, 8);
DRAVONE_CHECK_FIELD (clap_input_events, ctx, 0);
DRAVONE_CHECK_FIELD (clap_input_events, size, 8);
DRAVONE_CHECK_FIELD (clap_input_events, get, 16);

DRAVONE_CHECK_SIZE (clap_output_events, 16, 8);
DRAVONE_CHECK_FIELD (clap_output_events, ctx, 0);
DRAVONE_CHECK_FIELD (clap_output_events, try_push, 8);

// Two pointers at 0 and 8, two 4-byte counts at 16 and 20, and constant_mask on the next 8-byte
// boundary at 24, ending at 32.
DRAVONE_CHECK_SIZE (clap_audio_buffer, 32, 8);
DRAVONE_CHECK_FIELD (clap_audio_buffer, data32, 0);
DRAVONE_CHECK_FIELD (clap_audio_buffer, data64, 8);
DRAVONE_CHECK_FIELD (clap_audio_buffer, channel_count, 16);
DRAVONE_CHECK_FIELD (clap_audio_buffer, latency, 20);
DRAVONE_CHECK_FIELD (clap_audio_buffer, constant_mask, 24);

// The two 4-byte port counts at 40 and 44 share one 8-byte slot, so in_events falls at 48 with no
// padding and out_events ends the struct at 64.
DRAVONE_CHECK_SIZE (clap_process, 64, 8);
DRAVONE_CHECK_FIELD (clap_process, steady_time, 0);
DRAVONE_CHECK_FIELD (clap_process, frames_count, 8);
DRAVONE_CHECK_FIELD (clap_process, transport, 16);
DRAVONE_CHECK_FIELD (clap_process, audio_inputs, 24);
DRAVONE_CHECK_FIELD (clap_process, audio_outputs, 32);
DRAVONE_CHECK_FIELD (clap_process, audio_inputs_count, 40);
DRAVONE_CHECK_FIELD (clap_process, audio_outputs_count, 44);
DRAVONE_CHECK_FIELD (clap_process, in_events, 48);
DRAVONE_CHECK_FIELD (clap_process, out_events, 56);

// A context pointer and one function pointer, 16 bytes.
DRAVONE_CHECK_SIZE (clap_istream, 16, 8);
DRAVONE_CHECK_FIELD (clap_istream, ctx, 0);
DRAVONE_CHECK_FIELD (clap_istream, read, 8);

DRAVONE_CHECK_SIZE (clap_ostream, 16, 8);
DRAVONE_CHECK_FIELD (clap_ostream, ctx, 0);
DRAVONE_CHECK_FIELD (clap_ostream, write, 8);

DRAVONE_CHECK_SIZE (clap_plugin_state, 16, 8);
DRAVONE_CHECK_FIELD (clap_plugin_state, save, 0);
DRAVONE_CHECK_FIELD (clap_plugin_state, load, 8);

// A single function pointer: size and alignment both 8.
DRAVONE_CHECK_SIZE (clap_host_state, 8, 8);
DRAVONE_CHECK_FIELD (clap_host_state, mark_dirty, 0);

// Two function pointers at 0 and 8.
DRAVONE_CHECK_SIZE (clap_plugin_render, 16, 8);
DRAVONE_CHECK_FIELD (clap_plugin_render, has_hard_realtime_requirement, 0);
DRAVONE_CHECK_FIELD (clap_plugin_render, set, 8);

DRAVONE_CHECK_SIZE (clap_plugin_track_info, 8, 8);
DRAVONE_CHECK_FIELD (clap_plugin_track_info, changed, 0);

DRAVONE_CHECK_SIZE (clap_plugin_latency, 8, 8);
DRAVONE_CHECK_FIELD (clap_plugin_latency, get, 0);

DRAVONE_CHECK_SIZE (clap_plugin_tail, 8, 8);
DRAVONE_CHECK_FIELD (clap_plugin_tail, get, 0);

// id takes 4 bytes, and the name array runs from 4 to 260 (256 bytes); flags and channel_count
// follow at 260 and 264, then 4 padding bytes align port_type on 272, and in_place_pair ends the
// struct at 288.
DRAVONE_CHECK_SIZE (clap_audio_port_info, 288, 8);
DRAVONE_CHECK_FIELD (clap_audio_port_info, id, 0);
DRAVONE_CHECK_FIELD (clap_audio_port_info, name, 4);
DRAVONE_CHECK_FIELD (clap_audio_port_info, flags, 260);
DRAVONE_CHECK_FIELD (clap_audio_port_info, channel_count, 264);
DRAVONE_CHECK_FIELD (clap_audio_port_info, port_type, 272);
DRAVONE_CHECK_FIELD (clap_audio_port_info, in_place_pair, 280);

DRAVONE_CHECK_SIZE (clap_plugin_audio_ports, 16, 8);
DRAVONE_CHECK_FIELD (clap_plugin_audio_ports, count, 0);
DRAVONE_CHECK_FIELD (clap_plugin_audio_ports, get, 8);

// Two 4-byte fields, the cookie pointer at 8, name from 16 to 272 (256 bytes), module from 272 to
// 1296 (1024 bytes), then three 8-byte values at 1296, 1304 and 1312, ending at 1320.
DRAVONE_CHECK_SIZE (clap_param_info, 1320, 8);
DRAVONE_CHECK_FIELD (clap_param_info, id, 0);
DRAVONE_CHECK_FIELD (clap_param_info, flags, 4);
DRAVONE_CHECK_FIELD (clap_param_info, cookie, 8);
DRAVONE_CHECK_FIELD (clap_param_info, name, 16);
DRAVONE_CHECK_FIELD (clap_param_info, module, 272);
DRAVONE_CHECK_FIELD (clap_param_info, min_value, 1296);
DRAVONE_CHECK_FIELD (clap_param_info, max_value, 1304);
DRAVONE_CHECK_FIELD (clap_param_info, default_value, 1312);

// Six function pointers, 6 × 8 = 48.
DRAVONE_CHECK_SIZE (clap_plugin_params, 48, 8);
DRAVONE_CHECK_FIELD (clap_plugin_params, count, 0);
DRAVONE_CHECK_FIELD (clap_plugin_params, get_info, 8);
DRAVONE_CHECK_FIELD (clap_plugin_params, get_value, 16);
DRAVONE_CHECK_FIELD (clap_plugin_params, value_to_text, 24);
DRAVONE_CHECK_FIELD (clap_plugin_params, text_to_value, 32);
DRAVONE_CHECK_FIELD (clap_plugin_params, flush, 40);

DRAVONE_CHECK_SIZE (clap_host_params, 24, 8);
DRAVONE_CHECK_FIELD (clap_host_params, rescan, 0);
DRAVONE_CHECK_FIELD (clap_host_params, clear, 8);
DRAVONE_CHECK_FIELD (clap_host_params, request_flush, 16);

// Three 4-byte fields and a 256-byte name from 12 to 268; nothing is wider than 4 bytes, so the
// alignment is 4, and 268 needs no tail padding.
DRAVONE_CHECK_SIZE (clap_note_port_info, 268, 4);
DRAVONE_CHECK_FIELD (clap_note_port_info, id, 0);
DRAVONE_CHECK_FIELD (clap_note_port_info, supported_dialects, 4);
DRAVONE_CHECK_FIELD (clap_note_port_info, preferred_dialect, 8);
DRAVONE_CHECK_FIELD (clap_note_port_info, name, 12);

DRAVONE_CHECK_SIZE (clap_plugin_note_ports, 16, 8);
DRAVONE_CHECK_FIELD (clap_plugin_note_ports, count, 0);
DRAVONE_CHECK_FIELD (clap_plugin_note_ports, get, 8);

// A 256-byte name followed by three 2-byte fields at 256, 258 and 260; the widest member is 2
// bytes, so the alignment is 2 and the size 262.
DRAVONE_CHECK_SIZE (clap_note_name, 262, 2);
DRAVONE_CHECK_FIELD (clap_note_name, name, 0);
DRAVONE_CHECK_FIELD (clap_note_name, port, 256);
DRAVONE_CHECK_FIELD (clap_note_name, key, 258);
DRAVONE_CHECK_FIELD (clap_note_name, channel, 260);

DRAVONE_CHECK_SIZE (clap_plugin_note_name, 16, 8);
DRAVONE_CHECK_FIELD (clap_plugin_note_name, count, 0);
DRAVONE_CHECK_FIELD (clap_plugin_note_name, get, 8);

DRAVONE_CHECK_SIZE (clap_plugin_timer_support, 8, 8);
DRAVONE_CHECK_FIELD (clap_plugin_timer_support, on_timer, 0);

DRAVONE_CHECK_SIZE (clap_host_timer_support, 16, 8);
DRAVONE_CHECK_FIELD (clap_host_timer_support, register_timer, 0);
DRAVONE_CHECK_FIELD (clap_host_timer_support, unregister_timer, 8);

// x11 and ptr share offset 8, so they overlay the same 8 bytes after the api pointer, giving 16 in
// all.
DRAVONE_CHECK_SIZE (clap_window, 16, 8);
DRAVONE_CHECK_FIELD (clap_window, api, 0);
DRAVONE_CHECK_FIELD (clap_window, x11, 8);
DRAVONE_CHECK_FIELD (clap_window, ptr, 8);

// Three one-byte flags at 0, 1 and 2, one padding byte, then two 4-byte values at 4 and 8, ending
// at 12.
DRAVONE_CHECK_SIZE (clap_gui_resize_hints, 12, 4);
DRAVONE_CHECK_FIELD (clap_gui_resize_hints, can_resize_horizontally, 0);
DRAVONE_CHECK_FIELD (clap_gui_resize_hints, can_resize_vertically, 1);
DRAVONE_CHECK_FIELD (clap_gui_resize_hints, preserve_aspect_ratio, 2);
DRAVONE_CHECK_FIELD (clap_gui_resize_hints, aspect_ratio_width, 4);
DRAVONE_CHECK_FIELD (clap_gui_resize_hints, aspect_ratio_height, 8);

// Fifteen function pointers with no gaps: 15 × 8 = 120.
DRAVONE_CHECK_SIZE (clap_plugin_gui, 120, 8);
DRAVONE_CHECK_FIELD (clap_plugin_gui, is_api_supported, 0);
DRAVONE_CHECK_FIELD (clap_plugin_gui, get_preferred_api, 8);
DRAVONE_CHECK_FIELD (clap_plugin_gui, create, 16);
DRAVONE_CHECK_FIELD (clap_plugin_gui, destroy, 24);
DRAVONE_CHECK_FIELD (clap_plugin_gui, set_scale, 32);
DRAVONE_CHECK_FIELD (clap_plugin_gui, get_size, 40);
DRAVONE_CHECK_FIELD (clap_plugin_gui, can_resize, 48);
DRAVONE_CHECK_FIELD (clap_plugin_gui, get_resize_hints, 56);
DRAVONE_CHECK_FIELD (clap_plugin_gui, adjust_size, 64);
DRAVONE_CHECK_FIELD (clap_plugin_gui, set_size, 72);
DRAVONE_CHECK_FIELD (clap_plugin_gui, set_parent, 80);
DRAVONE_CHECK_FIELD (clap_plugin_gui, set_transient, 88);
DRAVONE_CHECK_FIELD (clap_plugin_gui, suggest_title, 96);
DRAVONE_CHECK_FIELD (clap_plugin_gui, show, 104);
DRAVONE_CHECK_FIELD (clap_plugin_gui, hide, 112);

// Five function pointers, 5 × 8 = 40.
DRAVONE_CHECK_SIZE (clap_host_gui, 40, 8);
DRAVONE_CHECK_FIELD (clap_host_gui, resize_hints_changed, 0);
DRAVONE_CHECK_FIELD (clap_host_gui, request_resize, 8);
DRAVONE_CHECK_FIELD (clap_host_gui, request_show, 16);
DRAVONE_CHECK_FIELD (clap_host_gui, request_hide, 24);
DRAVONE_CHECK_FIELD (clap_host_gui, closed, 32);

#else
#error "The CLAP layout checks are written for x86-64."
#endif
