// Links every libVLC call of the declarations header, and the wrapper that
// uses them, against the import library of libvlc.dll: a missing or misspelt
// export fails this link. The program is built, never run.

#include "player/playback/libvlc4.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_audio.h"
#include "player/playback/vlc_lib_media.h"

#include <cstdio>
#include <iterator>

namespace {

using AnyFunction = void (*)();

// Function is deduced from the argument, so a single helper takes functions of different
// signatures. An overloaded name would not compile here without a cast, because its address alone
// does not tell which overload is meant.
template <typename Function>
AnyFunction Erase(Function* function) {
    // The cast changes only the pointer's type, so that unlike functions fit in one array. The
    // result may be compared with null, but calling it without first casting back to the real
    // signature is undefined behaviour.
    return reinterpret_cast<AnyFunction>(function);
}

// Taking an address makes the object file refer to that function, so the linker has to find its
// definition and then resolve what that definition refers to in turn. That is how libVLC calls
// made inside the wrapper join the check as well.
const AnyFunction kWrapper[] = {
    Erase(&vlc_lib::CreateInstance),
    Erase(&vlc_lib::CreatePlayer),
    Erase(&vlc_lib::OpenAndPlay),
    Erase(&vlc_lib::ListSubitems),
    Erase(&vlc_lib::SetVideoTransform),
    Erase(&vlc_lib::FixupUri),
    Erase(&player::platform::ListAudioOutputDevices),
};

// A declaration alone creates no reference, so a call is covered by this table only once it is
// listed here; add an entry along with each new declaration. A name missing from the headers stops
// the compile, while one that is declared but not exported stops the link. libVLC exports plain C
// names, which carry no parameter types, so a successful link proves that the name exists and not
// that the declared signature matches. The order of entries has no effect.
const AnyFunction kEveryCall[] = {
    Erase(&libvlc_new),
    Erase(&libvlc_release),
    Erase(&libvlc_retain),
    Erase(&libvlc_set_app_id),
    Erase(&libvlc_set_user_agent),
    Erase(&libvlc_log_set),
    Erase(&libvlc_log_get_context),
    Erase(&libvlc_free),
    Erase(&libvlc_errmsg),
    Erase(&libvlc_clock),
    Erase(&libvlc_media_new_location),
    Erase(&libvlc_media_new_path),
    Erase(&libvlc_media_add_option),
    Erase(&libvlc_media_retain),
    Erase(&libvlc_media_release),
    Erase(&libvlc_media_get_meta),
    Erase(&libvlc_media_subitems),
    Erase(&libvlc_media_slaves_get),
    Erase(&libvlc_media_slaves_release),
    Erase(&libvlc_media_list_lock),
    Erase(&libvlc_media_list_unlock),
    Erase(&libvlc_media_list_count),
    Erase(&libvlc_media_list_item_at_index),
    Erase(&libvlc_media_list_release),
    Erase(&libvlc_parser_new),
    Erase(&libvlc_parser_task_new_parse),
    Erase(&libvlc_parser_submit),
    Erase(&libvlc_parser_destroy),
    Erase(&libvlc_parser_task_release),
    Erase(&libvlc_media_player_new),
    Erase(&libvlc_media_player_release),
    Erase(&libvlc_media_player_watch_time),
    Erase(&libvlc_media_player_unwatch_time),
    Erase(&libvlc_media_player_time_point_interpolate),
    Erase(&libvlc_media_player_set_media),
    Erase(&libvlc_media_player_get_media),
    Erase(&libvlc_media_player_play),
    Erase(&libvlc_media_player_stop_async),
    Erase(&libvlc_media_player_set_pause),
    Erase(&libvlc_media_player_is_playing),
    Erase(&libvlc_media_player_get_state),
    Erase(&libvlc_media_player_get_rate),
    Erase(&libvlc_media_player_set_rate),
    Erase(&libvlc_media_player_get_time),
    Erase(&libvlc_media_player_get_length),
    Erase(&libvlc_media_player_set_time),
    Erase(&libvlc_media_player_get_position),
    Erase(&libvlc_media_player_set_position),
    Erase(&libvlc_media_player_is_seekable),
    Erase(&libvlc_media_player_set_abloop_time),
    Erase(&libvlc_media_player_reset_abloop),
    Erase(&libvlc_media_player_next_frame),
    Erase(&libvlc_media_player_set_hwnd),
    Erase(&libvlc_audio_get_volume),
    Erase(&libvlc_audio_set_volume),
    Erase(&libvlc_audio_set_mute),
    Erase(&libvlc_audio_toggle_mute),
    Erase(&libvlc_audio_get_mute),
    Erase(&libvlc_audio_get_delay),
    Erase(&libvlc_audio_set_delay),
    Erase(&libvlc_audio_set_mixmode),
    Erase(&libvlc_video_set_aspect_ratio),
    Erase(&libvlc_video_set_adjust_int),
    Erase(&libvlc_video_set_adjust_float),
    Erase(&libvlc_video_get_size),
    Erase(&libvlc_video_set_key_input),
    Erase(&libvlc_video_set_mouse_input),
    Erase(&libvlc_video_set_output_callbacks),
    Erase(&libvlc_media_player_get_tracklist),
    Erase(&libvlc_media_tracklist_count),
    Erase(&libvlc_media_tracklist_at),
    Erase(&libvlc_media_tracklist_delete),
    Erase(&libvlc_media_player_get_selected_track),
    Erase(&libvlc_media_track_release),
    Erase(&libvlc_media_player_select_track),
    Erase(&libvlc_media_player_unselect_track_type),
    Erase(&libvlc_media_player_add_slave),
    Erase(&libvlc_video_get_spu_delay),
    Erase(&libvlc_video_set_spu_delay),
    Erase(&libvlc_video_set_spu_text_scale),
    Erase(&libvlc_audio_output_set),
    Erase(&libvlc_audio_output_device_set),
    Erase(&libvlc_audio_output_device_get),
    Erase(&libvlc_devurorov_get_player_object),
    Erase(&libvlc_video_set_composition_callback),
    Erase(&libvlc_video_set_subtitle_region_callback),
    Erase(&libvlc_audio_visualization_set_callback),
    Erase(&libvlc_video_set_spu_text_color),
    Erase(&libvlc_devurorov_analyze_audio_level),
    Erase(&libvlc_devurorov_get_audio_info),
    Erase(&libvlc_devurorov_analyze_audio_profile_segment),
    Erase(&libvlc_devurorov_mix_ai_audio),
    Erase(&libvlc_devurorov_mix_ai_audio_segment),
    Erase(&libvlc_devurorov_concat_ai_audio_chunk_files),
    Erase(&libvlc_devurorov_extract_audio_track),
    Erase(&libvlc_devurorov_mux_audio_track),
    Erase(&libvlc_devurorov_get_subtitle_stream_index),
    Erase(&libvlc_devurorov_extract_subtitle),
};

}  // namespace

// Reads the tables through a volatile pointer so that no entry is dropped.
unsigned CountLinked(const AnyFunction* table, size_t count) {
    unsigned linked = 0;
    for (size_t i = 0; i < count; ++i) {
        // A compiler may assume that the address of a function is never null and reduce the loop
        // to a constant, leaving the table unused. A volatile read has to be carried out, so the
        // table and its references stay in the program.
        const AnyFunction volatile* entry = &table[i];
        if (*entry) ++linked;
    }
    return linked;
}

int wmain() {
    // std::size takes the lengths from the array types, so a new entry needs no count changed by
    // hand. It needs the arrays themselves: a plain pointer, as CountLinked receives, has lost its
    // length, which is why the count is passed beside it.
    std::printf("%u libVLC calls, %u wrapper entries\n", CountLinked(kEveryCall, std::size(kEveryCall)),
                CountLinked(kWrapper, std::size(kWrapper)));
    return 0;
}
