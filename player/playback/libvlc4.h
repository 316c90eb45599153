/*
 * Declares the functions, callback tables and records through which the player and libVLC talk to
 * each other, and checks the record layouts at compile time. An instance comes first; parsers and
 * media players are made from it, and media are handed to them. Most calls only send a request,
 * and the outcome comes back through function pointers, together with the opaque pointer given at
 * registration. The library is built separately, so order, size and numbering are the contract: a
 * change made only here would have the two sides read different memory.
 */
#pragma once

// The project's own declarations of the libVLC 4 interface it uses: exactly
// the calls, types and constants of the player, in the ABI of the libVLC 4
// build the player ships with (including that build's extension calls).
// Programs link them from libvlc.dll through the import library made from
// libvlc.def; test programs link the in-process fake instead.
//
// A call added here goes into libvlc.def and libvlc_link_check.cpp as well.
//
// Times (libvlc_time_t) are microseconds. Strings are UTF-8. Every string
// libVLC hands out for the caller to own is freed with libvlc_free.

#include <cstddef>
#include <cstdint>
#include <cstdarg>

extern "C" {

// Signed, so that -1 and INT64_MAX can serve as special marks in the calls below.
typedef int64_t libvlc_time_t;

// These structs are never defined here. The player can hold and pass pointers to them, but can't
// copy them or look inside.
typedef struct libvlc_instance_t libvlc_instance_t;
typedef struct libvlc_media_t libvlc_media_t;
typedef struct libvlc_media_list_t libvlc_media_list_t;
typedef struct libvlc_media_player_t libvlc_media_player_t;
typedef struct libvlc_media_tracklist_t libvlc_media_tracklist_t;
typedef struct libvlc_parser_t libvlc_parser_t;
typedef struct libvlc_parser_task_t libvlc_parser_task_t;
typedef struct libvlc_log_t libvlc_log_t;

// libVLC's internal player object (libvlccore), reached only through the
// extension call libvlc_devurorov_get_player_object.
typedef struct vlc_player_t vlc_player_t;

// --- Instance, logging, memory -------------------------------------------

libvlc_instance_t* libvlc_new(int argc, const char* const* argv);
// Gives back one reference, either the one from libvlc_new or one from libvlc_retain.
void libvlc_release(libvlc_instance_t* instance);
// Returns the instance (one more reference).
libvlc_instance_t* libvlc_retain(libvlc_instance_t* instance);
void libvlc_set_app_id(libvlc_instance_t* instance, const char* id, const char* version, const char* icon);
void libvlc_set_user_agent(libvlc_instance_t* instance, const char* name, const char* http);

// The values are libVLC's own and skip 1. A higher number is more serious, so a threshold test
// with >= works.
enum libvlc_log_level {
    LIBVLC_DEBUG = 0,
    LIBVLC_NOTICE = 2,
    LIBVLC_WARNING = 3,
    LIBVLC_ERROR = 4,
};

// Called on any libVLC thread; `fmt` and `args` form one printf-style line.
typedef void (*libvlc_log_cb)(void* data, int level, const libvlc_log_t* ctx, const char* fmt, va_list args);
// `data` comes back as the first argument of the callback and has to stay valid for as long as the
// callback is installed.
void libvlc_log_set(libvlc_instance_t* instance, libvlc_log_cb cb, void* data);
// Call it inside the log callback. The strings belong to the context and are not to be freed or
// kept.
void libvlc_log_get_context(const libvlc_log_t* ctx, const char** module, const char** file, unsigned* line);

// Memory from libVLC has to go back through this call, because the library and the program may use
// different C runtime heaps.
void libvlc_free(void* ptr);
// The calling thread's last error text, or null.
const char* libvlc_errmsg(void);
// libVLC's monotonic clock in microseconds.
int64_t libvlc_clock(void);

// --- Media, media lists, slaves -----------------------------------------

typedef enum libvlc_meta_t {
    // Only the values in use are listed, so the numbers have gaps. They are passed to libVLC as
    // they are and must not be renumbered.
    libvlc_meta_Title = 0,
    libvlc_meta_Artist = 1,
    libvlc_meta_Album = 4,
} libvlc_meta_t;

typedef enum libvlc_media_slave_type_t {
    libvlc_media_slave_type_subtitle = 0,
    libvlc_media_slave_type_generic = 1,  // also audio
} libvlc_media_slave_type_t;

// The type and the priority share the 8 bytes after the pointer, which makes 16 bytes in all.
typedef struct libvlc_media_slave_t {
    char* psz_uri;
    libvlc_media_slave_type_t i_type;
    unsigned int i_priority;
} libvlc_media_slave_t;

libvlc_media_t* libvlc_media_new_location(const char* mrl);
libvlc_media_t* libvlc_media_new_path(const char* path);
// Options are written as ":name=value" and have to be added before the media is opened to have an
// effect on it.
void libvlc_media_add_option(libvlc_media_t* media, const char* option);
// Adds a reference, to be given back with libvlc_media_release.
libvlc_media_t* libvlc_media_retain(libvlc_media_t* media);
void libvlc_media_release(libvlc_media_t* media);
// Caller frees with libvlc_free; null when the media has no such value.
char* libvlc_media_get_meta(libvlc_media_t* media, libvlc_meta_t meta);
// The list comes with a reference of its own; give it back with libvlc_media_list_release.
libvlc_media_list_t* libvlc_media_subitems(libvlc_media_t* media);
// Stores a new array of pointers in `slaves` and returns its length. Hand the same array and count
// to libvlc_media_slaves_release, which frees the entries as well.
unsigned int libvlc_media_slaves_get(libvlc_media_t* media, libvlc_media_slave_t*** slaves);
void libvlc_media_slaves_release(libvlc_media_slave_t** slaves, unsigned int count);

// Hold the lock around the count and the item calls together. Otherwise the list can change
// between them, and an index that was just valid may be past the end.
void libvlc_media_list_lock(libvlc_media_list_t* list);
void libvlc_media_list_unlock(libvlc_media_list_t* list);
int libvlc_media_list_count(libvlc_media_list_t* list);
// Retained: release the item with libvlc_media_release.
libvlc_media_t* libvlc_media_list_item_at_index(libvlc_media_list_t* list, int index);
// Drops the list reference only. Items fetched from it have their own references and stay valid.
void libvlc_media_list_release(libvlc_media_list_t* list);

// --- Parser ---------------------------------------------------------------

typedef enum libvlc_media_parse_flag_t {
    // A bit of a mask, not a running number.
    libvlc_media_parse_local = 0x01,
} libvlc_media_parse_flag_t;

// Passed to on_parsed. Failed is 0 and done is 3, so a plain truth test would count a time-out or
// a cancelled task as success.
typedef enum libvlc_parser_status_t {
    libvlc_parser_status_failed = 0,
    libvlc_parser_status_timeout = 1,
    libvlc_parser_status_cancelled = 2,
    libvlc_parser_status_done = 3,
} libvlc_parser_status_t;

// The three 32-bit fields end at byte 12, and the 64-bit timeout must start at a multiple of 8, so
// 4 unused bytes lie before it at 12 to 15.
struct libvlc_parser_cfg {
    uint32_t version;
    uint32_t max_parser_threads;
    uint32_t max_thumbnailer_threads;
    libvlc_time_t timeout;  // 0: no time-out
};

// The pointer is aligned to 8, so 4 unused bytes follow the version, and 4 more follow the flags
// at the end.
typedef struct libvlc_parser_request_t {
    uint32_t version;
    libvlc_media_t* media;
    libvlc_media_parse_flag_t parse_flags;
} libvlc_parser_request_t;

// Must stay alive until on_parsed ran. Called on a parser thread.
struct libvlc_parser_cbs {
    // Takes 4 bytes, but the first function pointer still starts at 8.
    uint32_t version;
    void (*on_parsed)(void* opaque, libvlc_parser_task_t* task, libvlc_parser_status_t status);
    void (*on_attachments_added)(void* opaque, libvlc_parser_task_t* task, void* attachments);
};

// A parser runs the tasks submitted to it. Make the parser, make a task, submit it, wait for
// on_parsed, then release the task; destroy the parser last.
libvlc_parser_t* libvlc_parser_new(libvlc_instance_t* instance, const struct libvlc_parser_cfg* cfg);
// Only prepares the task; nothing runs until libvlc_parser_submit. `opaque` is handed to the
// callbacks and has to live as long as they can run.
libvlc_parser_task_t* libvlc_parser_task_new_parse(libvlc_parser_t* parser, const libvlc_parser_request_t* request,
                                                   const struct libvlc_parser_cbs* cbs, void* opaque);
int libvlc_parser_submit(libvlc_parser_t* parser, libvlc_parser_task_t* task);
// Cancels pending tasks (their on_parsed reports cancelled) and joins.
void libvlc_parser_destroy(libvlc_parser_t* parser);
// Gives up the caller's hold on the task; destroying the parser does not replace this call.
void libvlc_parser_task_release(libvlc_parser_task_t* task);

// --- Media player: creation, callbacks, time ------------------------------

typedef enum libvlc_state_t {
    // The numbers do not follow the course of playback: Stopping is 5 but comes before Stopped,
    // which is 4. Compare for equality, not with < or >.
    libvlc_NothingSpecial = 0,
    libvlc_Opening = 1,
    libvlc_Playing = 2,
    libvlc_Paused = 3,
    libvlc_Stopped = 4,
    libvlc_Stopping = 5,
    libvlc_Error = 6,
} libvlc_state_t;

// Tells a natural end of the media (eos) from a stop that was asked for (user), which
// on_state_changed alone does not show.
typedef enum libvlc_media_player_stopping_reason_t {
    libvlc_stopping_reason_error = 0,
    libvlc_stopping_reason_eos = 1,
    libvlc_stopping_reason_user = 2,
} libvlc_media_player_stopping_reason_t;

typedef enum libvlc_track_type_t {
    // Negative, so a track type can't be used as an array index without a check.
    libvlc_track_unknown = -1,
    libvlc_track_audio = 0,
    libvlc_track_video = 1,
    libvlc_track_text = 2,
} libvlc_track_type_t;

// Says what happened to the track whose id arrives with it in on_track_list_changed.
typedef enum libvlc_list_action_t {
    libvlc_list_action_added = 0,
    libvlc_list_action_removed = 1,
    libvlc_list_action_updated = 2,
} libvlc_list_action_t;

// The player callback table in the layout of the player's libVLC build: 29
// pointer-sized slots, slot 0 the version. libVLC keeps the pointer, so the
// table must outlive the player. Every slot runs on a libVLC thread while
// libVLC holds its player lock.
struct libvlc_media_player_cbs {
    // Four bytes wide, but the alignment of the pointer after it fills the slot up to 8.
    uint32_t version;                                                          // 0
    void (*on_media_changed)(void* opaque, libvlc_media_t* new_media);         // 1
    void (*on_media_stopping)(void* opaque, libvlc_media_t* media,             // 2
                              libvlc_media_player_stopping_reason_t reason);
    void (*on_state_changed)(void* opaque, libvlc_state_t state);              // 3
    void (*on_buffering_changed)(void* opaque, float fraction);                // 4: 0..1
    // The two placeholders keep the later callbacks in place. Without them on_position_changed
    // would move from slot 7 to slot 5, where libVLC does not look for it.
    void* slot_5_unused;
    void* slot_6_unused;
    // Carries the same moment twice: as microseconds and as a fraction of the length.
    void (*on_position_changed)(void* opaque, libvlc_time_t time, double position);  // 7
    void (*on_length_changed)(void* opaque, libvlc_time_t length);             // 8
    // `type` and `id` name the track concerned.
    void (*on_track_list_changed)(void* opaque, libvlc_list_action_t action,   // 9
                                  libvlc_track_type_t type, const char* id);
    void (*on_track_selection_changed)(void* opaque, libvlc_track_type_t type, // 10
                                       const char* unselected_id, const char* selected_id);
    // Slots 11 to 27 inclusive are 27 - 11 + 1 = 17 entries, so the next member lands in slot 28.
    void* slots_11_to_27_unused[17];
    void (*on_audio_device_changed)(void* opaque, const char* device);         // 28: may be null
};

// A snapshot of the playback clock: ts_us was the media time at the moment system_date_us.
// Interpolation carries it forward with the rate. With ts_us 10000000, system_date_us 5000000 and
// rate 1, asking for 5040000 gives 10040000.
typedef struct libvlc_media_player_time_point_t {
    double position;  // 0..1
    double rate;
    libvlc_time_t ts_us;
    libvlc_time_t length_us;
    libvlc_time_t system_date_us;  // INT64_MAX: paused
} libvlc_media_player_time_point_t;

// Laid out like the player table: a version padded to 8 bytes, then function pointers.
struct libvlc_media_player_watch_time_cbs {
    uint32_t version;
    void (*on_update)(void* opaque, const libvlc_media_player_time_point_t* point);
    void (*on_paused)(void* opaque, libvlc_time_t system_date_us);
    void (*on_seek)(void* opaque, const libvlc_media_player_time_point_t* point);  // point may be null
};

// The one `cbs_opaque` goes to every slot of the table, so its target has to live as long as the
// player. Events can arrive as soon as the player exists, so both must be ready before this call.
libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t* instance, const struct libvlc_media_player_cbs* cbs,
                                               void* cbs_opaque);
// Gives back the reference from libvlc_media_player_new. The callback table and its opaque may go
// only after the player has gone.
void libvlc_media_player_release(libvlc_media_player_t* player);
// 0 on success.
int libvlc_media_player_watch_time(libvlc_media_player_t* player, libvlc_time_t min_period_us,
                                   const struct libvlc_media_player_watch_time_cbs* cbs, void* opaque);
// Ends what libvlc_media_player_watch_time began. Keep that call's table and opaque alive until
// this has returned.
void libvlc_media_player_unwatch_time(libvlc_media_player_t* player);
// 0 on success.
int libvlc_media_player_time_point_interpolate(const libvlc_media_player_time_point_t* point,
                                               libvlc_time_t system_now_us, libvlc_time_t* out_ts_us,
                                               double* out_pos);

// --- Media player: playback control ---------------------------------------

typedef enum libvlc_audio_output_mixmode_t {
    // Unset leaves the choice to libVLC; the other values ask for a certain speaker layout.
    libvlc_AudioMixMode_Unset = 0,
    libvlc_AudioMixMode_Stereo = 1,
    libvlc_AudioMixMode_Binaural = 2,
    libvlc_AudioMixMode_4_0 = 3,
    libvlc_AudioMixMode_5_1 = 4,
    libvlc_AudioMixMode_7_1 = 5,
} libvlc_audio_output_mixmode_t;

// Enable is an on/off switch for the integer call, and the other values show no effect while it is
// off. Contrast, brightness, saturation and gamma go through the float call.
typedef enum libvlc_video_adjust_option_t {
    libvlc_adjust_Enable = 0,
    libvlc_adjust_Contrast = 1,
    libvlc_adjust_Brightness = 2,
    libvlc_adjust_Hue = 3,
    libvlc_adjust_Saturation = 4,
    libvlc_adjust_Gamma = 5,
} libvlc_video_adjust_option_t;

// The player takes its own reference, so the caller still has to release the one it holds.
void libvlc_media_player_set_media(libvlc_media_player_t* player, libvlc_media_t* media);
// Retained: release with libvlc_media_release.
libvlc_media_t* libvlc_media_player_get_media(libvlc_media_player_t* player);
// Returns before playback has begun. A result of 0 means only that the start was accepted; the
// real state follows in on_state_changed.
int libvlc_media_player_play(libvlc_media_player_t* player);
// Only asks for the stop. The media is still in use until on_state_changed reports libvlc_Stopped.
int libvlc_media_player_stop_async(libvlc_media_player_t* player);
// Nonzero pauses and 0 resumes. It sets a state and does not toggle, so repeating a call does no
// harm.
void libvlc_media_player_set_pause(libvlc_media_player_t* player, int do_pause);
bool libvlc_media_player_is_playing(libvlc_media_player_t* player);
libvlc_state_t libvlc_media_player_get_state(libvlc_media_player_t* player);
float libvlc_media_player_get_rate(libvlc_media_player_t* player);
// 1.0 is normal speed and 2.0 is twice as fast.
int libvlc_media_player_set_rate(libvlc_media_player_t* player, float rate);
libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t* player);    // -1: none
libvlc_time_t libvlc_media_player_get_length(libvlc_media_player_t* player);  // -1: none
// With `fast` the player may land on a nearby key frame, which is quicker but less exact; without
// it the seek aims at the very time.
int libvlc_media_player_set_time(libvlc_media_player_t* player, libvlc_time_t time, bool fast);
double libvlc_media_player_get_position(libvlc_media_player_t* player);
// `position` is a fraction from 0 to 1: 0.5 in a film of two hours is the one-hour mark.
int libvlc_media_player_set_position(libvlc_media_player_t* player, double position, bool fast);
bool libvlc_media_player_is_seekable(libvlc_media_player_t* player);
// Plays from `a` to `b` again and again. Both are in microseconds, so a loop from second 10 to
// second 15 is 10000000 and 15000000.
int libvlc_media_player_set_abloop_time(libvlc_media_player_t* player, libvlc_time_t a, libvlc_time_t b);
int libvlc_media_player_reset_abloop(libvlc_media_player_t* player);
// Steps a single picture forward and leaves the player paused.
void libvlc_media_player_next_frame(libvlc_media_player_t* player);
// The window handle travels as void*, so this header does not need the Windows headers. Set it
// before playback starts, since the video output is made for that window.
void libvlc_media_player_set_hwnd(libvlc_media_player_t* player, void* hwnd);

int libvlc_audio_get_volume(libvlc_media_player_t* player);
// In per cent, where 100 is the unchanged level and 0 is silence.
int libvlc_audio_set_volume(libvlc_media_player_t* player, int volume);
// Sets mute to a known value, whereas the toggle call below depends on the current one.
void libvlc_audio_set_mute(libvlc_media_player_t* player, int status);
void libvlc_audio_toggle_mute(libvlc_media_player_t* player);
int libvlc_audio_get_mute(libvlc_media_player_t* player);  // -1: undefined
int64_t libvlc_audio_get_delay(libvlc_media_player_t* player);
// In microseconds; a positive value plays the sound later than the picture.
int libvlc_audio_set_delay(libvlc_media_player_t* player, int64_t delay_us);
int libvlc_audio_set_mixmode(libvlc_media_player_t* player, libvlc_audio_output_mixmode_t mode);

// Takes text such as "16:9"; null goes back to the aspect ratio of the video.
void libvlc_video_set_aspect_ratio(libvlc_media_player_t* player, const char* aspect);
// `option` is a libvlc_video_adjust_option_t passed as an unsigned number.
void libvlc_video_set_adjust_int(libvlc_media_player_t* player, unsigned option, int value);
void libvlc_video_set_adjust_float(libvlc_media_player_t* player, unsigned option, float value);
// `num` is the index of the video, starting at 0. The size comes back through the two pointers and
// may be read only when the call returned 0.
int libvlc_video_get_size(libvlc_media_player_t* player, unsigned num, unsigned* px, unsigned* py);
// With 0 libVLC leaves key presses to the program's own window. The mouse call below does the same
// for clicks and moves.
void libvlc_video_set_key_input(libvlc_media_player_t* player, unsigned on);
void libvlc_video_set_mouse_input(libvlc_media_player_t* player, unsigned on);

// --- Video output callbacks (Direct3D 11) ---------------------------------

typedef enum libvlc_video_engine_t {
    // The numbers between these two belong to libVLC's OpenGL engines, which the player does not
    // use.
    libvlc_video_engine_disable = 0,
    libvlc_video_engine_d3d11 = 3,
} libvlc_video_engine_t;

// Values of the output configuration the renderer fills.
enum {
    // Has the value of DXGI_FORMAT_R8G8B8A8_UNORM, written as a number so that the DXGI headers
    // are not needed here.
    libvlc_video_dxgi_format_R8G8B8A8_UNORM = 28,
    libvlc_video_colorspace_BT709 = 2,
    libvlc_video_primaries_BT709 = 3,
    libvlc_video_transfer_func_SRGB = 2,
    libvlc_video_orient_top_left = 0,
};

// Tells the setup callback whether the device it hands out will also have to decode video.
typedef struct libvlc_video_setup_device_cfg_t {
    bool hardware_decoding;
} libvlc_video_setup_device_cfg_t;

// libVLC uses the context from its own threads. The mutex keeps that work apart from what the
// player does with the same context.
struct libvlc_video_setup_d3d11_info {
    void* device_context;  // ID3D11DeviceContext*
    void* context_mutex;   // HANDLE of a mutex guarding the context
};

// Takes part only as the other half of the union below; its order and size still matter.
struct libvlc_video_setup_d3d9_info {
    void* device;
    int adapter;
};

// The engine passed to libvlc_video_set_output_callbacks decides which member is valid. For
// Direct3D 11 that is `d3d11`.
typedef struct libvlc_video_setup_device_info_t {
    union {
        libvlc_video_setup_d3d11_info d3d11;
        libvlc_video_setup_d3d9_info d3d9;
    };
} libvlc_video_setup_device_info_t;

// libVLC fills this to describe the picture it wants to draw. The bool at byte 12 and the end of
// `transfer` at 28 both leave gaps, which puts `device` at 32.
typedef struct libvlc_video_render_cfg_t {
    unsigned width;
    unsigned height;
    unsigned bitdepth;
    bool full_range;
    int colorspace;
    int primaries;
    int transfer;
    void* device;
} libvlc_video_render_cfg_t;

// The player's answer to libvlc_video_render_cfg_t. The format is an int, but the pointer in the
// union makes it 8 bytes wide, so full_range starts at 8 and not at 4.
typedef struct libvlc_video_output_cfg_t {
    union {
        int dxgi_format;
        uint32_t d3d9_format;
        int opengl_format;
        void* p_surface;
    };
    bool full_range;
    int colorspace;
    int primaries;
    int transfer;
    int orientation;
} libvlc_video_output_cfg_t;

// Middle is 1 and right is 2, so buttons numbered left, right, middle need translating.
typedef enum libvlc_video_output_mouse_button_t {
    libvlc_video_output_mouse_button_left = 0,
    libvlc_video_output_mouse_button_middle = 1,
    libvlc_video_output_mouse_button_right = 2,
} libvlc_video_output_mouse_button_t;

// The four report functions run the other way: libVLC hands them to the window callback, and the
// player calls them to tell libVLC about size and mouse. Their first argument is the
// `report_opaque` received with them, not the player's own opaque.
typedef void (*libvlc_video_output_resize_cb)(void* report_opaque, unsigned width, unsigned height);
typedef void (*libvlc_video_output_mouse_move_cb)(void* report_opaque, int x, int y);
typedef void (*libvlc_video_output_mouse_press_cb)(void* report_opaque, libvlc_video_output_mouse_button_t button);
typedef void (*libvlc_video_output_mouse_release_cb)(void* report_opaque, libvlc_video_output_mouse_button_t button);

// `opaque` is a pointer to the pointer, so setup may replace it, and the later callbacks then
// receive the new value. Returning false makes the video output fail.
typedef bool (*libvlc_video_output_setup_cb)(void** opaque, const libvlc_video_setup_device_cfg_t* cfg,
                                             libvlc_video_setup_device_info_t* out);
// The counterpart of setup; it gets the opaque pointer as setup left it.
typedef void (*libvlc_video_output_cleanup_cb)(void* opaque);
// The report functions and `report_opaque` belong together and must be stored and replaced
// together.
typedef void (*libvlc_video_output_set_window_cb)(void* opaque, libvlc_video_output_resize_cb report_size_change,
                                                  libvlc_video_output_mouse_move_cb report_mouse_move,
                                                  libvlc_video_output_mouse_press_cb report_mouse_pressed,
                                                  libvlc_video_output_mouse_release_cb report_mouse_released,
                                                  void* report_opaque);
// Called when the size or format of the video is settled or changes. It reads `cfg`, prepares
// matching targets and fills `output`; false means that it could not.
typedef bool (*libvlc_video_update_output_cb)(void* opaque, const libvlc_video_render_cfg_t* cfg,
                                              libvlc_video_output_cfg_t* output);
// Called when a picture has been drawn completely and can be shown.
typedef void (*libvlc_video_swap_cb)(void* opaque);
// Called with true before libVLC draws and with false when it is done, so the drawing lies between
// the two calls.
typedef bool (*libvlc_video_makeCurrent_cb)(void* opaque, bool enter);
// Serves the OpenGL engines, which have to look up their functions. It keeps its place in the
// parameter list for Direct3D too.
typedef void* (*libvlc_video_getProcAddress_cb)(void* opaque, const char* function_name);
// `type` says what `metadata` points to, so test it before casting.
typedef void (*libvlc_video_frameMetadata_cb)(void* opaque, int type, const void* metadata);
// `output` is an ID3D11RenderTargetView** for Direct3D 11.
typedef bool (*libvlc_video_output_select_plane_cb)(void* opaque, size_t plane, void* output);

// Has to be called before playback starts, because the video output picks the callbacks up when it
// is created. They all get the one `opaque` given last. Several parameters have similar types, so
// mind the order.
bool libvlc_video_set_output_callbacks(libvlc_media_player_t* player, libvlc_video_engine_t engine,
                                       libvlc_video_output_setup_cb setup, libvlc_video_output_cleanup_cb cleanup,
                                       libvlc_video_output_set_window_cb window,
                                       libvlc_video_update_output_cb update_output, libvlc_video_swap_cb swap,
                                       libvlc_video_makeCurrent_cb make_current,
                                       libvlc_video_getProcAddress_cb get_proc_address,
                                       libvlc_video_frameMetadata_cb metadata,
                                       libvlc_video_output_select_plane_cb select_plane, void* opaque);

// --- Tracks, slaves, subtitles --------------------------------------------

typedef struct libvlc_audio_track_t {
    // Number of channels and samples per second, counted for each channel.
    unsigned i_channels;
    unsigned i_rate;
} libvlc_audio_track_t;

// Angles in degrees, used for 360-degree video.
typedef struct libvlc_video_viewpoint_t {
    float f_yaw;
    float f_pitch;
    float f_roll;
    float f_field_of_view;
} libvlc_video_viewpoint_t;

typedef struct libvlc_video_track_t {
    // The height comes before the width here, the opposite of libvlc_video_render_cfg_t.
    unsigned i_height;
    unsigned i_width;
    // The shape of a pixel as a fraction. A picture 720 pixels wide with 64/45 is shown 720 * 64 /
    // 45 = 1024 wide.
    unsigned i_sar_num;
    unsigned i_sar_den;
    // Also a fraction, so that rates such as 30000/1001 (about 29.97) stay exact.
    unsigned i_frame_rate_num;
    unsigned i_frame_rate_den;
    int i_orientation;
    int i_projection;
    libvlc_video_viewpoint_t pose;
    int i_multiview;
} libvlc_video_track_t;

typedef struct libvlc_subtitle_track_t {
    char* psz_encoding;
} libvlc_subtitle_track_t;

// The strings and the record inside the union belong to the track. They stay valid only while the
// track is held or its list exists, so copy what is needed for longer.
typedef struct libvlc_media_track_t {
    // Four characters packed into a number, the first in the lowest byte: "h264" is 0x34363268.
    uint32_t i_codec;
    uint32_t i_original_fourcc;
    int i_id;  // legacy integer id; the player uses psz_id
    libvlc_track_type_t i_type;
    int i_profile;
    int i_level;
    // i_type tells which pointer is valid. Reading another one would take, say, an audio record
    // for a video record.
    union {
        libvlc_audio_track_t* audio;
        libvlc_video_track_t* video;
        libvlc_subtitle_track_t* subtitle;
    };
    unsigned int i_bitrate;
    char* psz_language;
    char* psz_description;
    const char* psz_id;  // string id, stable for the media
    // One byte followed by 7 unused ones, since the pointer after it has to start at a multiple of
    // 8.
    bool id_stable;
    char* psz_name;
    bool selected;
} libvlc_media_track_t;

// `selected`: only the selected tracks. Delete the list with _delete.
libvlc_media_tracklist_t* libvlc_media_player_get_tracklist(libvlc_media_player_t* player, libvlc_track_type_t type,
                                                            bool selected);
// Valid indexes for libvlc_media_tracklist_at run from 0 to this value minus 1; an empty list
// gives 0.
size_t libvlc_media_tracklist_count(const libvlc_media_tracklist_t* list);
// The track is borrowed from the list and ends with it, so it is not released separately.
libvlc_media_track_t* libvlc_media_tracklist_at(libvlc_media_tracklist_t* list, size_t index);
// Ends the tracks obtained from the list as well, so use them before this call.
void libvlc_media_tracklist_delete(libvlc_media_tracklist_t* list);
// Held: release with libvlc_media_track_release. Null when none is selected.
libvlc_media_track_t* libvlc_media_player_get_selected_track(libvlc_media_player_t* player, libvlc_track_type_t type);
// For tracks held on their own, not for those borrowed from a list.
void libvlc_media_track_release(libvlc_media_track_t* track);
// Takes the place of the current selection of the same type; tracks of other types stay as they
// are.
void libvlc_media_player_select_track(libvlc_media_player_t* player, const libvlc_media_track_t* track);
// Turns a whole type off; with libvlc_track_text, no subtitles are shown.
void libvlc_media_player_unselect_track_type(libvlc_media_player_t* player, libvlc_track_type_t type);
int libvlc_media_player_add_slave(libvlc_media_player_t* player, libvlc_media_slave_type_t type, const char* uri,
                                  bool select);
int64_t libvlc_video_get_spu_delay(libvlc_media_player_t* player);
// In microseconds like the audio delay; a positive value shows subtitles later.
int libvlc_video_set_spu_delay(libvlc_media_player_t* player, int64_t delay_us);
// A factor, where 1.0 is the normal size.
void libvlc_video_set_spu_text_scale(libvlc_media_player_t* player, float scale);

// --- Audio output ---------------------------------------------------------

int libvlc_audio_output_set(libvlc_media_player_t* player, const char* module);
// Expects a device id as libvlc_audio_output_device_get returns it, not a name made for display.
int libvlc_audio_output_device_set(libvlc_media_player_t* player, const char* device_id);
// Caller frees with libvlc_free; null when none.
char* libvlc_audio_output_device_get(libvlc_media_player_t* player);

// --- Extension calls of the player's libVLC build -------------------------

// Null when the player has no core object.
vlc_player_t* libvlc_devurorov_get_player_object(libvlc_media_player_t* player);

// One subtitle region handed to the composition callback, edited in place.
// Only the fields below are read or written; the gaps belong to libVLC.
typedef struct libvlc_video_composition_region_t {
    int32_t kind;
    float x;
    float y;
    float width;
    float height;
    // The number in a reserved name is its byte offset. Five 4-byte fields come before this one,
    // so it lies at 20 and base_offset at 24.
    uint8_t reserved_20[4];
    float base_offset;  // kind 2
    uint8_t reserved_28[4];
    float vertical_extent;  // kind 2
    uint8_t reserved_36[4];
    // Lies at byte 40, after the gap at 36. Removing a gap would shift the fields after it and
    // make the callback edit the wrong numbers.
    float current_offset;
    uint8_t reserved_44[4];
    float bottom_margin;
    uint32_t picture_width;
    uint32_t picture_height;
} libvlc_video_composition_region_t;

// Called on the video output thread while subtitles are composed.
typedef void (*libvlc_video_composition_cb)(void* opaque, libvlc_video_composition_region_t* region);
// `opaque` is handed to the callback on the video output thread, so what it points to must stay
// valid while the callback is installed.
int libvlc_video_set_composition_callback(libvlc_media_player_t* player, libvlc_video_composition_cb cb, void* opaque);

// Nothing in the player installs it; the region record is the build's own.
typedef void (*libvlc_video_subtitle_region_cb)(void* opaque, void* region);
int libvlc_video_set_subtitle_region_callback(libvlc_media_player_t* player, libvlc_video_subtitle_region_cb cb,
                                              void* opaque);

// Sample formats of the visualisation callback, interleaved.
enum {
    // Decides the sample size: 2 bytes for s16, 4 for the other two. A count of 2048 with 2
    // channels is 1024 moments in time; as s16 that is 4096 bytes, and at 48000 per second it
    // lasts about 21 ms.
    libvlc_audio_visualization_f32 = 1,
    libvlc_audio_visualization_s16 = 2,
    libvlc_audio_visualization_s32 = 3,
};
// Called on libVLC's audio thread for every block played; `count` counts the
// samples of all channels together.
typedef void (*libvlc_audio_visualization_cb)(void* opaque, const void* samples, uint64_t count, unsigned channels,
                                              unsigned rate, int format);
// Null cb removes it. 0 on success.
int libvlc_audio_visualization_set_callback(libvlc_media_player_t* player, libvlc_audio_visualization_cb cb,
                                            void* opaque);

void libvlc_video_set_spu_text_color(libvlc_media_player_t* player, uint32_t rgb);

// The media-library operations. They block the caller and may call the
// progress and cancel callbacks on their own threads.
typedef void (*libvlc_devurorov_progress_cb)(void* opaque, int percent);
typedef bool (*libvlc_devurorov_cancel_cb)(void* opaque);  // true: stop

// 16 bytes without gaps. libVLC steps through the caller's array in this size, so an added field
// would spoil every point after the first.
typedef struct libvlc_devurorov_profile_point_t {
    int64_t time_us;
    float level_db;
    float peak_db;
} libvlc_devurorov_profile_point_t;

// `out` is a plain pointer despite the [2]. The compiler does not check that the caller provides
// room for two floats.
int libvlc_devurorov_analyze_audio_level(const char* path, unsigned a, unsigned b, unsigned c, float out[2],
                                         libvlc_devurorov_progress_cb progress, void* opaque);
// The results come back through the last three pointers; the return value is separate from them.
int libvlc_devurorov_get_audio_info(const char* path, int track, int64_t* duration_us, int32_t* second,
                                    int32_t* channels);
// The caller owns `points`, and `capacity` counts points, not bytes: 100 points take 1600 bytes. A
// range of 10 seconds with step_us 100000 covers 100 steps, which helps to choose the size.
int libvlc_devurorov_analyze_audio_profile_segment(const char* path, int track, int64_t from_us, int64_t to_us,
                                                   int64_t step_us, libvlc_devurorov_profile_point_t* points,
                                                   int32_t capacity, int32_t* count,
                                                   libvlc_devurorov_progress_cb progress, void* opaque);
// Here `progress` and `opaque` come before the gains, while the segment call below has them at the
// very end. Mind this when moving arguments from one to the other.
int libvlc_devurorov_mix_ai_audio(const char* source, const char* narration, const char* output, int track,
                                  unsigned channels, const char* language, libvlc_devurorov_progress_cb progress,
                                  void* opaque, float voice_gain, float film_gain, float film_level_db, float fourth);
// Works on a stretch given as a start and a length in frames, not microseconds. At 48000 frames
// per second, 10 minutes are 28800000 frames.
int libvlc_devurorov_mix_ai_audio_segment(const char* source, const char* narration, const char* part_output,
                                          int track, unsigned channels, const char* language, int64_t start_frame,
                                          int64_t frame_count, float voice_gain, float film_gain,
                                          float film_level_db, float fourth, int64_t lead_in_frames,
                                          libvlc_devurorov_progress_cb progress, void* opaque);
// The three arrays run in parallel: entry i of each describes the same part, and all need `count`
// entries.
int libvlc_devurorov_concat_ai_audio_chunk_files(const char* const* part_paths, const int64_t* skip_frames,
                                                 const int64_t* keep_frames, int count, const char* output,
                                                 const char* language);
// -1: failure with libvlc_errmsg set; -2: cancelled; other values: success.
int libvlc_devurorov_extract_audio_track(const char* film, unsigned track, const char* output,
                                         int64_t* stream_value, libvlc_devurorov_progress_cb progress,
                                         libvlc_devurorov_cancel_cb cancel, void* opaque);
// `progress` and `cancel` share the one `opaque`, so it has to point to something both can use,
// possibly from another thread.
int libvlc_devurorov_mux_audio_track(const char* film, const char* audio_track, const char* output,
                                     int64_t stream_value, const char* title, const char* language,
                                     libvlc_devurorov_progress_cb progress, libvlc_devurorov_cancel_cb cancel,
                                     void* opaque);
int libvlc_devurorov_get_subtitle_stream_index(const char* path, int track, int32_t* index);
int libvlc_devurorov_extract_subtitle(const char* input, int track, const char* srt_output, int32_t* out);

}  // extern "C"

// The layouts the player relies on (64-bit Windows, x86_64 and ARM64).
static_assert(sizeof(void*) == 8, "libVLC declarations assume a 64-bit target");

// A slot added or lost in the middle moves all later ones, and libVLC would then call the wrong
// function. The size finds a wrong total, the offsets below find the place.
static_assert(sizeof(libvlc_media_player_cbs) == 29 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_media_changed) == 1 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_media_stopping) == 2 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_state_changed) == 3 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_buffering_changed) == 4 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_position_changed) == 7 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_length_changed) == 8 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_track_list_changed) == 9 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_cbs, on_track_selection_changed) == 10 * sizeof(void*));
// Also confirms the length of the unused array before it.
static_assert(offsetof(libvlc_media_player_cbs, on_audio_device_changed) == 28 * sizeof(void*));

// One padded version and three pointers make 4 slots.
static_assert(sizeof(libvlc_media_player_watch_time_cbs) == 4 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_watch_time_cbs, on_update) == 1 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_watch_time_cbs, on_paused) == 2 * sizeof(void*));
static_assert(offsetof(libvlc_media_player_watch_time_cbs, on_seek) == 3 * sizeof(void*));

// Five fields of 8 bytes each, so there is no padding.
static_assert(sizeof(libvlc_media_player_time_point_t) == 40);
static_assert(offsetof(libvlc_media_player_time_point_t, ts_us) == 16);
static_assert(offsetof(libvlc_media_player_time_point_t, system_date_us) == 32);

// The size alone would not show where the padding lies, so the field behind it is checked as well.
static_assert(sizeof(libvlc_parser_cfg) == 24 && offsetof(libvlc_parser_cfg, timeout) == 16);
static_assert(sizeof(libvlc_parser_request_t) == 24 && offsetof(libvlc_parser_request_t, parse_flags) == 16);
static_assert(sizeof(libvlc_parser_cbs) == 24 && offsetof(libvlc_parser_cbs, on_parsed) == 8);

// 8 bytes of pointer and 4 of type put the priority at 12.
static_assert(sizeof(libvlc_media_slave_t) == 16 && offsetof(libvlc_media_slave_t, i_priority) == 12);

static_assert(offsetof(libvlc_media_track_t, i_type) == 12);
// Six 4-byte fields come before the union: 6 * 4 = 24.
static_assert(offsetof(libvlc_media_track_t, audio) == 24);
static_assert(offsetof(libvlc_media_track_t, i_bitrate) == 32);
// The bitrate ends at 36, and alignment moves the next pointer to 40.
static_assert(offsetof(libvlc_media_track_t, psz_language) == 40);
static_assert(offsetof(libvlc_media_track_t, psz_id) == 56);
static_assert(offsetof(libvlc_media_track_t, psz_name) == 72);
static_assert(offsetof(libvlc_media_track_t, selected) == 80);
// `selected` is a single byte at 80, and the size is rounded up to the next multiple of 8.
static_assert(sizeof(libvlc_media_track_t) == 88);
// The sixth 4-byte field, so 5 * 4 = 20.
static_assert(offsetof(libvlc_video_track_t, i_frame_rate_den) == 20);

// Either member of the union needs 16 bytes: two pointers, or a pointer and an int with padding.
static_assert(sizeof(libvlc_video_setup_device_info_t) == 16);
static_assert(sizeof(libvlc_video_render_cfg_t) == 40 && offsetof(libvlc_video_render_cfg_t, device) == 32);
// The last int ends at 28; the pointer in the union rounds the size up to 32.
static_assert(sizeof(libvlc_video_output_cfg_t) == 32 && offsetof(libvlc_video_output_cfg_t, full_range) == 8 &&
              offsetof(libvlc_video_output_cfg_t, orientation) == 24);

// The offsets confirm that the reserved bytes still fill the gaps exactly.
static_assert(offsetof(libvlc_video_composition_region_t, x) == 4);
static_assert(offsetof(libvlc_video_composition_region_t, height) == 16);
static_assert(offsetof(libvlc_video_composition_region_t, base_offset) == 24);
static_assert(offsetof(libvlc_video_composition_region_t, vertical_extent) == 32);
static_assert(offsetof(libvlc_video_composition_region_t, current_offset) == 40);
static_assert(offsetof(libvlc_video_composition_region_t, bottom_margin) == 48);
static_assert(offsetof(libvlc_video_composition_region_t, picture_width) == 52);
// The last known field, ending at byte 60. The total size is not checked, since libVLC hands the
// record over and the player only edits it in place.
static_assert(offsetof(libvlc_video_composition_region_t, picture_height) == 56);

static_assert(sizeof(libvlc_devurorov_profile_point_t) == 16);
