# Test media of the libVLC stand-in, made with ffmpeg at build time:
#   clip.mp4  5 s, 320x240 colour bars (H.264), a 1 kHz tone (AAC, English)
#   subtitle.srt  a subtitle for it (named apart from the clip, so that
#             libVLC does not load it on its own)
#   cues.srt  two cues: a short one to 4 s, a long one after it
#   hd.mp4    10 s, 1280x720 at 25 fps, for the benchmark
#   film.mkv  5 s, 160x120 bars, audio 0: 1 kHz AAC 48 kHz (eng), audio 1:
#             440 Hz FLAC 44.1 kHz (fre), a text subtitle (pol)
#   film.mp4  the same with one audio track and a timed-text subtitle
#   narration.mp3  3 s of a 300 Hz tone
#   ramp.mp4  6 s, 160x120 grey whose level tells the time (40 a second)
#   long.mkv  70 s, 64x48 grey at 5 fps, a 500 Hz tone (AAC 48 kHz) whose
#             loudness swells and fades every 7 s
# devurorov_vlc_standin_media(<target> <output dir>)
function(devurorov_vlc_standin_media target dir)
    find_program(FFMPEG_PROGRAM ffmpeg REQUIRED)
    set(_src "${PROJECT_SOURCE_DIR}/standins/vlc/media")
    add_custom_command(
        OUTPUT "${dir}/clip.mp4" "${dir}/subtitle.srt" "${dir}/cues.srt"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y
            -f lavfi -i "smptebars=size=320x240:rate=25:duration=5"
            -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=5"
            -c:v libx264 -pix_fmt yuv420p -preset veryfast -g 25
            -c:a aac -ac 2 -b:a 96k -metadata:s:a:0 language=eng -shortest "${dir}/clip.mp4"
        COMMAND "${CMAKE_COMMAND}" -E copy "${_src}/subtitle.srt" "${dir}/subtitle.srt"
        COMMAND "${CMAKE_COMMAND}" -E copy "${_src}/cues.srt" "${dir}/cues.srt"
        DEPENDS "${_src}/subtitle.srt" "${_src}/cues.srt" "${_src}/media.cmake"
        COMMENT "Generating the stand-in's test clip"
        VERBATIM)
    add_custom_command(
        OUTPUT "${dir}/hd.mp4"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y
            -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10"
            -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10"
            -c:v libx264 -pix_fmt yuv420p -preset veryfast
            -c:a aac -b:a 128k -shortest "${dir}/hd.mp4"
        DEPENDS "${_src}/media.cmake"
        COMMENT "Generating the stand-in's 720p clip"
        VERBATIM)
    add_custom_command(
        OUTPUT "${dir}/film.mkv" "${dir}/film.mp4" "${dir}/narration.mp3"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y
            -f lavfi -i "smptebars=size=160x120:rate=25:duration=5"
            -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=5"
            -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=5"
            -i "${_src}/film_subtitle.srt"
            -map 0 -map 1 -map 2 -map 3 -c:v libx264 -pix_fmt yuv420p -preset veryfast
            -c:a:0 aac -c:a:1 flac -ac 2 -c:s srt
            -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre -metadata:s:s:0 language=pol
            "${dir}/film.mkv"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y -i "${dir}/film.mkv"
            -map 0:v -map 0:a:0 -map 0:s -c:v copy -c:a copy -c:s mov_text "${dir}/film.mp4"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y
            -f lavfi -i "sine=frequency=300:sample_rate=48000:duration=3" -ac 2 -c:a libmp3lame -b:a 128k
            "${dir}/narration.mp3"
        DEPENDS "${_src}/film_subtitle.srt" "${_src}/media.cmake"
        COMMENT "Generating the stand-in's multi-track films"
        VERBATIM)
    add_custom_command(
        OUTPUT "${dir}/ramp.mp4"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y
            -f lavfi -i "color=c=black:s=160x120:r=25:d=6,format=gbrp,geq=r='40*T':g='40*T':b='40*T'"
            -c:v libx264 -pix_fmt yuv420p -preset veryfast -g 25 "${dir}/ramp.mp4"
        DEPENDS "${_src}/media.cmake"
        COMMENT "Generating the stand-in's grey ramp clip"
        VERBATIM)
    add_custom_command(
        OUTPUT "${dir}/long.mkv"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y
            -f lavfi -i "color=c=gray:s=64x48:r=5:d=70"
            -f lavfi -i "aevalsrc=0.5*sin(2*PI*500*t)*(0.55+0.45*sin(2*PI*t/7)):s=48000:d=70"
            -c:v libx264 -pix_fmt yuv420p -preset veryfast -c:a aac -ac 2 -b:a 64k -shortest "${dir}/long.mkv"
        DEPENDS "${_src}/media.cmake"
        COMMENT "Generating the stand-in's 70 s clip"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${dir}/clip.mp4" "${dir}/subtitle.srt" "${dir}/cues.srt" "${dir}/hd.mp4"
        "${dir}/film.mkv" "${dir}/film.mp4" "${dir}/narration.mp3" "${dir}/ramp.mp4"
        "${dir}/long.mkv")
endfunction()
