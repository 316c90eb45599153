# Fails when a text key that the program's code looks up with a literal key
# (LocalizedText or LocalizedFormat) is missing from Lang/english.ini: a key
# "Screen_Menu.X" must be X in [Screen_Menu], any other key in [Runtime].
#   cmake -DSOURCE_DIR=<repository> -P check_language_keys.cmake

cmake_minimum_required(VERSION 3.25)

# Lines as a list: ";" would split a line and brackets would join lines, so
# they are replaced first (comments then start with ":").
file(READ "${SOURCE_DIR}/Lang/english.ini" _content)
string(REPLACE ";" ":" _content "${_content}")
string(REPLACE "[" "<" _content "${_content}")
string(REPLACE "]" ">" _content "${_content}")
string(REPLACE "\n" ";" _lines "${_content}")
set(_present "")
set(_section "")
foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line MATCHES "^<(.*)>$")
        set(_section "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^([^=:#]+)=")
        string(STRIP "${CMAKE_MATCH_1}" _key)
        list(APPEND _present "${_section}/${_key}")
    endif()
endforeach()

file(GLOB_RECURSE _sources "${SOURCE_DIR}/player/*.cpp" "${SOURCE_DIR}/player/*.h"
    "${SOURCE_DIR}/ui/*.cpp" "${SOURCE_DIR}/ui/*.h")
list(FILTER _sources EXCLUDE REGEX "_test\\.cpp$")
set(_missing "")
foreach(_source IN LISTS _sources)
    file(READ "${_source}" _text)
    string(REGEX MATCHALL "Localized(Text|Format)\\([^,;()]*(\\([^()]*\\))?[^,;()]*,[ \t\r\n]*\"[A-Za-z0-9_.]+\""
        _calls "${_text}")
    # The subtitle host's form, key first: host.LocalizedText("Key", L"...").
    string(REGEX MATCHALL "LocalizedText\\([ \t\r\n]*\"[A-Za-z0-9_.]+\"[ \t\r\n]*,[ \t\r\n]*L\""
        _host_calls "${_text}")
    foreach(_call IN LISTS _host_calls)
        string(REGEX MATCH "\"([A-Za-z0-9_.]+)\"" _key_text "${_call}")
        list(APPEND _calls "${_key_text}")
    endforeach()
    foreach(_call IN LISTS _calls)
        string(REGEX MATCH "\"([A-Za-z0-9_.]+)\"$" _ignored "${_call}")
        set(_key "${CMAKE_MATCH_1}")
        if(_key MATCHES "^Screen_Menu\\.(.+)$")
            set(_wanted "Screen_Menu/${CMAKE_MATCH_1}")
        else()
            set(_wanted "Runtime/${_key}")
        endif()
        if(NOT _wanted IN_LIST _present)
            file(RELATIVE_PATH _where "${SOURCE_DIR}" "${_source}")
            list(APPEND _missing "${_key} (${_where})")
        endif()
    endforeach()
endforeach()

if(_missing)
    list(REMOVE_DUPLICATES _missing)
    list(JOIN _missing "\n  " _list)
    message(FATAL_ERROR "Lang/english.ini lacks these text keys:\n  ${_list}")
endif()
