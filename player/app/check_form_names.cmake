# Fails when a control or menu-entry name that the player's code gives
# literally to a by-name call of the toolkit or its bridge, to
# LoadOverlayPanel, to the menu model's FindMenuItem/SetMenuItem*, or to
# FormName() is borne by no object of the shipped forms (the toolkit would
# silently ignore it).
#   cmake -DSOURCE_DIR=<repository> -DSTAMP=<file> -P check_form_names.cmake
# Names built at run time cannot be checked; their fixed parts are listed
# in _runtime_prefixes and skipped.

cmake_minimum_required(VERSION 3.25)

set(_forms "${SOURCE_DIR}/player/app/fmx/UnitMain.fmx" "${SOURCE_DIR}/player/app/fmx/UnitSetup.fmx"
    "${SOURCE_DIR}/player/app/fmx/UnitPassword.fmx" "${SOURCE_DIR}/player/app/fmx/UnitOpenURL.fmx")
# Generated menu ids ("__track:audio:" + id, "__combo:" + control, ...).
set(_runtime_prefixes "__")

set(_present "")
foreach(_form IN LISTS _forms)
    file(STRINGS "${_form}" _objects REGEX "^[ \t]*(object|inherited)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*:")
    foreach(_line IN LISTS _objects)
        string(REGEX MATCH "(object|inherited)[ \t]+([A-Za-z_][A-Za-z0-9_]*)" _ignored "${_line}")
        list(APPEND _present "${CMAKE_MATCH_2}")
    endforeach()
endforeach()

# Calls whose second argument is a name, whose fourth is (LoadOverlayPanel),
# and the wrapper.
set(_by_name "(set_node_[a-z_]+|get_node_[a-z_]+|is_node_[a-z_]+|node_has_bitmap|is_focused_node|focus_node|clear_node_bitmap|set_combo_[a-z_]+|get_combo_[a-z_]+|select_combo_value|set_grid_rows|get_grid_row|measure_node_text_wrapped|set_button_pressed|get_button_pressed|set_seek_position|select_tab|set_callout_[a-z]+|get_color_panel_color|set_color_panel_color|get_image_list_names|get_list_image_bitmap|set_menu_item_text|is_capture_node|popup_menu_by_name|load_form_scene|FindMenuItem|SetMenuItemChecked|SetMenuItemState|KeepControlInClient)")
set(_arg "[^,;()]*(\\([^()]*\\))?[^,;()]*")
set(_name "\"([A-Za-z_][A-Za-z0-9_:]*)\"")

file(GLOB_RECURSE _sources "${SOURCE_DIR}/player/*.cpp" "${SOURCE_DIR}/player/*.h")
list(FILTER _sources EXCLUDE REGEX "_test\\.cpp$|/testdata/")
set(_missing "")
foreach(_source IN LISTS _sources)
    file(READ "${_source}" _text)
    set(_found "")
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])${_by_name}\\(${_arg},[ \t\r\n]*${_name}" _calls "${_text}")
    list(APPEND _found ${_calls})
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])LoadOverlayPanel\\(${_arg},${_arg},${_arg},[ \t\r\n]*${_name}" _calls "${_text}")
    list(APPEND _found ${_calls})
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])FormName\\([ \t\r\n]*${_name}" _calls "${_text}")
    list(APPEND _found ${_calls})
    foreach(_call IN LISTS _found)
        string(REGEX MATCH "\"([A-Za-z_][A-Za-z0-9_:]*)\"$" _ignored "${_call}")
        set(_key "${CMAKE_MATCH_1}")
        set(_generated FALSE)
        foreach(_prefix IN LISTS _runtime_prefixes)
            string(FIND "${_key}" "${_prefix}" _at)
            if(_at EQUAL 0)
                set(_generated TRUE)
            endif()
        endforeach()
        if(NOT _generated AND NOT _key IN_LIST _present)
            file(RELATIVE_PATH _where "${SOURCE_DIR}" "${_source}")
            list(APPEND _missing "${_key} (${_where})")
        endif()
    endforeach()
endforeach()

if(_missing)
    list(REMOVE_DUPLICATES _missing)
    list(JOIN _missing "\n  " _list)
    message(FATAL_ERROR "No object of the shipped forms bears these names:\n  ${_list}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
