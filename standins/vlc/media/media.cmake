# Test media of the libVLC stand-in, made with ffmpeg at build time:
#   clip.mp4  5 s, 320x240 colour bars (H.264), a 1 kHz tone (AAC, English)
#   subtitle.srt  a subtitle for it (named apart from the clip, so that
#             libVLC does not load it on its own)
#   cues.srt  two cues: a short one to 4 s, a long one after it
#   hd.mp4    10 s, 1280x720 at 25 fps, for the benchmark
#   ramp.mp4  6 s, 160x120 grey whose level tells the time (40 a second)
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
        OUTPUT "${dir}/ramp.mp4"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${FFMPEG_PROGRAM}" -nostdin -loglevel error -y
            -f lavfi -i "color=c=black:s=160x120:r=25:d=6,format=gbrp,geq=r='40*T':g='40*T':b='40*T'"
            -c:v libx264 -pix_fmt yuv420p -preset veryfast -g 25 "${dir}/ramp.mp4"
        DEPENDS "${_src}/media.cmake"
        COMMENT "Generating the stand-in's grey ramp clip"
        VERBATIM)
    add_custom_target(${target} ALL
        DEPENDS "${dir}/clip.mp4" "${dir}/subtitle.srt" "${dir}/cues.srt" "${dir}/hd.mp4" "${dir}/ramp.mp4")
endfunction()
