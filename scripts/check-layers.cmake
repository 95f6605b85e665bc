# The dependency rule of the client, checked on the sources and on the libraries' link lists:
#
#   app, upgrader              (programs: the composition roots)
#     -> shell and the screens (shell, session/ui, lists/ui, viewing/ui, assets/ui, upgrade/ui)
#     -> frame                 (what screens know of the main window)
#     -> logic                 (lists, viewing, assets, upgrade)
#     -> session               (server session, session object, login decisions)
#     -> platform, protocol, resources
#
# A folder may use its own files and those of lower layers, never a higher layer and never a
# folder beside it on the same layer (no screen reaches into another screen, no logic into other
# logic). Logic and session use only the Qt-Core part of the platform: no widgets, dialogs,
# desktop services, grid or HTML view. No client folder uses the server's code.
#
# Run: cmake -DSOURCE_DIR=<repo> -DLINKS_FILE=<build>/layer-links.txt -P check-layers.cmake
# (LINKS_FILE is written when the build is configured; without it only the includes are
# checked.) Prints every violation and fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Folder -> layer. The longest matching folder names a file's place.
set(QD_FOLDERS
    app 6 upgrader 6
    shell 5 session/ui 5 lists/ui 5 viewing/ui 5 assets/ui 5 upgrade/ui 5
    frame 4
    lists 3 viewing 3 assets 3 upgrade 3
    session 2
    platform/grid 1 platform/html 1 platform/pdf 1 platform 1 protocol 1 resources 1
    appserver 0)
# Libraries -> folder, for the link check.
set(QD_LIBRARIES
    qd_app app qd_shell shell qd_session_ui session/ui qd_lists_ui lists/ui
    qd_viewing_ui viewing/ui qd_assets_ui assets/ui qd_assets assets qd_frame frame qd_lists lists qd_viewing viewing qd_session session
    qd_platform_core platform qd_platform_widgets platform qd_grid platform/grid
    qd_html platform/html qd_pdfkit platform/pdf qd_protocol protocol qd_resources resources
    qd_upgrade upgrade qd_upgrade_ui upgrade/ui qd_upgrader upgrader)
# What the Qt-Core-only layers (session and logic) must not use.
set(QD_WIDGET_HEADERS "platform/BusyCursor.h;platform/Dialogs.h;platform/Desktop.h;platform/grid/;platform/html/")
set(QD_WIDGET_LIBRARIES "qd_platform_widgets;qd_grid;qd_html;Qt6::Widgets")

set(violations "")

function(qd_folder_of path out_folder out_layer)
    set(best "")
    set(best_layer -1)
    list(LENGTH QD_FOLDERS n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET QD_FOLDERS ${i} folder)
        list(GET QD_FOLDERS ${j} layer)
        string(LENGTH "${folder}" len)
        string(LENGTH "${best}" best_len)
        if((path STREQUAL folder OR path MATCHES "^${folder}/") AND len GREATER best_len)
            set(best "${folder}")
            set(best_layer ${layer})
        endif()
    endforeach()
    set(${out_folder} "${best}" PARENT_SCOPE)
    set(${out_layer} ${best_layer} PARENT_SCOPE)
endfunction()

# A use of `to` from `from`: allowed when the same folder or a lower layer; the platform's
# subfolders sit on one layer with the platform and use its core and each other freely.
function(qd_check from_folder from_layer to_folder to_layer what)
    if(to_folder STREQUAL "" OR from_folder STREQUAL to_folder)
        return()
    endif()
    if(from_layer EQUAL 1 AND to_layer EQUAL 1 AND from_folder MATCHES "^platform" AND
       to_folder MATCHES "^platform")
        return()
    endif()
    if(to_layer EQUAL 0 AND NOT from_layer EQUAL 0)
        set(violations "${violations}\n  ${what}: the client uses the server's code" PARENT_SCOPE)
    elseif(to_layer GREATER from_layer)
        set(violations "${violations}\n  ${what}: upward (${from_folder} -> ${to_folder})"
            PARENT_SCOPE)
    elseif(to_layer EQUAL from_layer)
        set(violations "${violations}\n  ${what}: sideways (${from_folder} -> ${to_folder})"
            PARENT_SCOPE)
    endif()
endfunction()

# --- Includes -----------------------------------------------------------------------------------
set(roots app upgrader shell frame session lists viewing assets upgrade platform protocol)
foreach(root IN LISTS roots)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${root}")
        continue()
    endif()
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/*.cpp"
         "${SOURCE_DIR}/${root}/*.h")
    foreach(file IN LISTS files)
        get_filename_component(dir "${file}" DIRECTORY)
        qd_folder_of("${dir}" from_folder from_layer)
        file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
            get_filename_component(header_dir "${header}" DIRECTORY)
            qd_folder_of("${header_dir}" to_folder to_layer)
            qd_check("${from_folder}" ${from_layer} "${to_folder}" ${to_layer}
                     "${file} includes ${header}")
            if(from_layer GREATER_EQUAL 2 AND from_layer LESS_EQUAL 3)
                foreach(widget IN LISTS QD_WIDGET_HEADERS)
                    string(FIND "${header}" "${widget}" at)
                    if(at EQUAL 0)
                        set(violations
                            "${violations}\n  ${file} includes ${header}: widgets in logic")
                    endif()
                endforeach()
            endif()
        endforeach()
    endforeach()
endforeach()

# --- Links --------------------------------------------------------------------------------------
# Each line of LINKS_FILE: <library>=<its direct link libraries, ;-separated>.
if(LINKS_FILE AND EXISTS "${LINKS_FILE}")
    file(STRINGS "${LINKS_FILE}" link_lines)
    foreach(line IN LISTS link_lines)
        string(REGEX REPLACE "=.*" "" library "${line}")
        string(REGEX REPLACE "^[^=]*=" "" links "${line}")
        list(FIND QD_LIBRARIES ${library} at)
        if(at LESS 0)
            continue()
        endif()
        math(EXPR at "${at} + 1")
        list(GET QD_LIBRARIES ${at} from_folder)
        qd_folder_of("${from_folder}" from_folder from_layer)
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            list(FIND QD_LIBRARIES "${link}" to)
            if(to GREATER_EQUAL 0)
                math(EXPR to "${to} + 1")
                list(GET QD_LIBRARIES ${to} to_folder)
                qd_folder_of("${to_folder}" to_folder to_layer)
                qd_check("${from_folder}" ${from_layer} "${to_folder}" ${to_layer}
                         "${library} links ${link}")
            elseif(link MATCHES "^qd_(server|store|sql|demo|appserver)")
                set(violations "${violations}\n  ${library} links ${link}: server code")
            endif()
            if(from_layer GREATER_EQUAL 2 AND from_layer LESS_EQUAL 3 AND
               link IN_LIST QD_WIDGET_LIBRARIES)
                set(violations "${violations}\n  ${library} links ${link}: widgets in logic")
            endif()
        endforeach()
    endforeach()
elseif(LINKS_FILE)
    message(FATAL_ERROR "${LINKS_FILE} is missing: configure the build first")
endif()

if(violations)
    message(FATAL_ERROR "Dependency rule broken (see docs/architecture.md):${violations}")
endif()
message(STATUS "Dependency rule kept")
