# The dependency rule of docs/architecture.md, checked on the sources and on the libraries' link
# lists:
#
#   app, upgrader              (programs: the composition roots)
#     -> shell and the screens (shell, session/ui, lists/ui, viewing/ui, assets/ui, upgrade/ui)
#     -> frame                 (what screens know of the main window)
#     -> logic                 (lists, viewing, assets, upgrade)
#     -> session               (server session, session object, login decisions)
#     -> platform, protocol, resources
#   appserver                  (the server: its own code and protocol, nothing of the client)
#
# A folder may use its own files and those of lower layers, never a higher layer and never a
# folder beside it on the same layer (no screen reaches into another screen, no logic into other
# logic). A screen folder X/ui uses of the logic layer only X/. Logic and session use only Qt
# Core and Network and, of the platform, only qd_platform_core: no widgets, dialogs, desktop
# services, grid, HTML view or PDF kit, and no library of their own choosing. Qt WebEngine is
# used only in platform/html. The server and protocol use Qt Core and Network only (the server
# is built without the client's Qt modules). The updater uses of the platform only the settings
# store and the instance socket. No client folder uses the server's code, and the server uses
# nothing of the client but protocol.
#
# The named exceptions below are the only ones; docs/architecture.md gives their reasons.
#
# Every `#include` of the .h and .cpp files is read, quoted or angled. A quoted include is
# placed as the compiler finds it: first beside the including file (so "ui/X.h" in lists/ is
# lists/ui/X.h), then from the repository's root. A Qt header is placed in its Qt module by
# looking it up in QT_INCLUDE_DIR (the folder holding QtCore/, QtWidgets/, ...).
#
# Run: cmake -DSOURCE_DIR=<repo> -DLINKS_FILE=<build>/layer-links.txt
#            -DQT_INCLUDE_DIR=<Qt's include folder> -P check-layers.cmake
# LINKS_FILE is written when the build is configured (one line per target of the source folders:
# name, tab, folder, tab, its direct links ;-separated); without it only the includes are
# checked, and without QT_INCLUDE_DIR only <QtModule/...> includes are placed in their module.
# Prints every violation and fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
if(QT_INCLUDE_DIR AND NOT IS_DIRECTORY "${QT_INCLUDE_DIR}/QtCore")
    message(FATAL_ERROR "QT_INCLUDE_DIR (${QT_INCLUDE_DIR}) does not hold Qt's module folders")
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
# The folders whose sources are read.
set(QD_ROOTS app upgrader shell frame session lists viewing assets upgrade platform protocol
    resources appserver)

# What logic and session may use besides their own and lower folders.
set(QD_CORE_QT_MODULES QtCore QtNetwork)
set(QD_CORE_PLATFORM_LIBRARIES qd_platform_core)
# The files of the platform's root folder that belong to qd_platform_widgets.
set(QD_PLATFORM_WIDGET_FILES platform/BusyCursor.h platform/Dialogs.h platform/Desktop.h)
# Named exceptions of logic, per folder: Qt modules, platform folders, platform libraries and
# other libraries it may use beyond the above.
# viewing: the PDF dressing stamps the report's PDF through the PDF kit (a QColor for the
# stamp's text: Qt Gui, no widgets); the report's e-mail text is a MIME message built with GMime.
set(QD_LOGIC_EXCEPTION_viewing QtGui platform/pdf qd_pdfkit PkgConfig::GMIME)

# Where Qt WebEngine may be used. session/ui: the login screen's own browser for the server's
# check page, with a private profile of its own (nothing of the page kept on disk).
set(QD_WEBENGINE_FOLDERS platform/html session/ui)

# The updater: what it may use outside its own folder (files and libraries).
set(QD_UPGRADER_FILES platform/SettingsStore.h platform/SingleInstance.h)
set(QD_UPGRADER_LIBRARIES qd_platform_core)

set_property(GLOBAL PROPERTY QD_VIOLATIONS "")
function(qd_violation)
    string(JOIN "" text ${ARGV})
    set_property(GLOBAL APPEND PROPERTY QD_VIOLATIONS "${text}")
endfunction()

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

# True for session and the logic folders (not their ui/ subfolders).
function(qd_is_core_only folder layer out)
    if(layer EQUAL 2 OR layer EQUAL 3)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

function(qd_core_only_name folder out)
    if(folder STREQUAL "session")
        set(${out} "session" PARENT_SCOPE)
    else()
        set(${out} "logic" PARENT_SCOPE)
    endif()
endfunction()

# A use of `to_folder` from `from_folder` (a file it includes or a library it links): the layer
# order, the server's separation and the screens' own logic. `to_what` names the used file or
# library for the rules that list them.
function(qd_check from_folder from_layer to_folder to_layer to_what what)
    if(to_folder STREQUAL "" OR from_folder STREQUAL to_folder)
        return()
    endif()
    if(from_layer EQUAL 0)
        if(NOT to_folder STREQUAL "protocol")
            qd_violation("${what}: the server uses the client's code (${to_folder})")
        endif()
        return()
    endif()
    if(to_layer EQUAL 0)
        qd_violation("${what}: the client uses the server's code")
        return()
    endif()
    # The platform's subfolders sit on one layer with the platform and use each other freely.
    if(from_layer EQUAL 1 AND to_layer EQUAL 1 AND from_folder MATCHES "^platform" AND
       to_folder MATCHES "^platform")
        return()
    endif()
    if(to_layer GREATER from_layer)
        qd_violation("${what}: upward (${from_folder} -> ${to_folder})")
        return()
    elseif(to_layer EQUAL from_layer)
        qd_violation("${what}: sideways (${from_folder} -> ${to_folder})")
        return()
    endif()
    # A screen uses the logic of its own folder only (the viewing screens reach the lists'
    # dialogs through IMainWindow, the asset screens save their grids through its hooks).
    if(from_layer EQUAL 5 AND to_layer EQUAL 3 AND from_folder MATCHES "^(.+)/ui$")
        if(NOT to_folder STREQUAL CMAKE_MATCH_1)
            qd_violation("${what}: a screen uses another folder's logic (${from_folder} -> "
                         "${to_folder})")
        endif()
    endif()
    qd_is_core_only("${from_folder}" ${from_layer} core_only)
    if(core_only AND to_folder MATCHES "^platform")
        qd_core_only_name("${from_folder}" name)
        set(allowed FALSE)
        if(to_folder STREQUAL "platform")
            if(NOT to_what IN_LIST QD_PLATFORM_WIDGET_FILES AND
               NOT to_what STREQUAL "qd_platform_widgets")
                set(allowed TRUE)
            endif()
        elseif(to_folder IN_LIST QD_LOGIC_EXCEPTION_${from_folder})
            set(allowed TRUE)
        endif()
        if(to_what MATCHES "^qd_" AND NOT to_what IN_LIST QD_CORE_PLATFORM_LIBRARIES AND
           NOT to_what IN_LIST QD_LOGIC_EXCEPTION_${from_folder})
            set(allowed FALSE)
        endif()
        if(NOT allowed AND (to_folder MATCHES "^platform/(grid|html)$" OR
                            to_what IN_LIST QD_PLATFORM_WIDGET_FILES OR
                            to_what STREQUAL "qd_platform_widgets"))
            qd_violation("${what}: widgets in ${name}")
        elseif(NOT allowed)
            qd_violation("${what}: ${name} uses only the platform's Qt-Core part")
        endif()
    endif()
    if(from_folder STREQUAL "upgrader" AND NOT to_what IN_LIST QD_UPGRADER_FILES AND
       NOT to_what IN_LIST QD_UPGRADER_LIBRARIES)
        qd_violation("${what}: the updater uses only the platform's settings store and "
                     "instance socket")
    endif()
endfunction()

# A use of the Qt module `module` (QtCore, QtWidgets, ...) from `from_folder`.
function(qd_check_qt from_folder from_layer module what)
    qd_is_core_only("${from_folder}" ${from_layer} core_only)
    if(core_only)
        if(NOT module IN_LIST QD_CORE_QT_MODULES AND
           NOT module IN_LIST QD_LOGIC_EXCEPTION_${from_folder})
            qd_core_only_name("${from_folder}" name)
            qd_violation("${what}: ${module} in ${name} (Qt Core and Network only)")
        endif()
    elseif(from_layer EQUAL 0 OR from_folder STREQUAL "protocol")
        if(NOT module IN_LIST QD_CORE_QT_MODULES)
            qd_violation("${what}: ${module} in the server or protocol (Qt Core and Network only)")
        endif()
    elseif(module MATCHES "^QtWebEngine" AND NOT from_folder IN_LIST QD_WEBENGINE_FOLDERS)
        qd_violation("${what}: Qt WebEngine outside platform/html")
    endif()
endfunction()

# The Qt module of an angled header, or "" when it is not Qt's.
function(qd_qt_module_of header out)
    set(module "")
    if(header MATCHES "^(Qt[A-Za-z0-9]+)/")
        set(module "${CMAKE_MATCH_1}")
    elseif(QT_INCLUDE_DIR AND header MATCHES "^(Q[A-Za-z0-9_]+|q[a-z0-9_]+\\.h)$")
        string(MAKE_C_IDENTIFIER "QD_QT_${header}" key)
        get_property(known GLOBAL PROPERTY ${key} SET)
        if(known)
            get_property(module GLOBAL PROPERTY ${key})
        else()
            file(GLOB hits LIST_DIRECTORIES false "${QT_INCLUDE_DIR}/Qt*/${header}")
            if(hits)
                list(GET hits 0 hit)
                get_filename_component(module "${hit}" DIRECTORY)
                get_filename_component(module "${module}" NAME)
            endif()
            set_property(GLOBAL PROPERTY ${key} "${module}")
        endif()
    endif()
    set(${out} "${module}" PARENT_SCOPE)
endfunction()

# --- Includes -----------------------------------------------------------------------------------
foreach(root IN LISTS QD_ROOTS)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${root}")
        continue()
    endif()
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/*.cpp"
         "${SOURCE_DIR}/${root}/*.h")
    foreach(file IN LISTS files)
        get_filename_component(dir "${file}" DIRECTORY)
        qd_folder_of("${dir}" from_folder from_layer)
        file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS lines)
            if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
                set(header "${CMAKE_MATCH_1}")
                set(shown "${header}")
                # Beside the including file first, as the compiler looks.
                cmake_path(SET beside NORMALIZE "${dir}/${header}")
                if(NOT beside MATCHES "^\\.\\./" AND EXISTS "${SOURCE_DIR}/${beside}" AND
                   NOT IS_DIRECTORY "${SOURCE_DIR}/${beside}")
                    set(path "${beside}")
                else()
                    cmake_path(SET path NORMALIZE "${header}")
                endif()
            elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
                set(header "${CMAKE_MATCH_1}")
                set(shown "<${header}>")
                cmake_path(SET path NORMALIZE "${header}")
            else()
                continue()
            endif()
            if(NOT path STREQUAL header)
                string(APPEND shown " (${path})")
            endif()
            get_filename_component(header_dir "${path}" DIRECTORY)
            qd_folder_of("${header_dir}" to_folder to_layer)
            if(NOT to_folder STREQUAL "")
                qd_check("${from_folder}" ${from_layer} "${to_folder}" ${to_layer} "${path}"
                         "${file} includes ${shown}")
                continue()
            endif()
            qd_qt_module_of("${header}" module)
            if(module)
                qd_check_qt("${from_folder}" ${from_layer} ${module} "${file} includes ${shown}")
            endif()
        endforeach()
    endforeach()
endforeach()

# --- Links --------------------------------------------------------------------------------------
if(LINKS_FILE AND EXISTS "${LINKS_FILE}")
    file(STRINGS "${LINKS_FILE}" link_lines)
    # Target -> folder, from the file itself.
    set(targets "")
    foreach(line IN LISTS link_lines)
        if(line MATCHES "^([^\t]+)\t([^\t]*)")
            list(APPEND targets "${CMAKE_MATCH_1}")
            set(QD_FOLDER_OF_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
        endif()
    endforeach()

    # Every library and program the source folders declare must be in the list: one left out
    # would never have its links checked.
    foreach(root IN LISTS QD_ROOTS)
        if(NOT IS_DIRECTORY "${SOURCE_DIR}/${root}")
            continue()
        endif()
        file(GLOB_RECURSE lists_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${root}/CMakeLists.txt")
        foreach(lists_file IN LISTS lists_files)
            file(STRINGS "${SOURCE_DIR}/${lists_file}" declared
                 REGEX "^[ \t]*add_(library|executable)[ \t]*\\([ \t]*[A-Za-z0-9_]+")
            foreach(d IN LISTS declared)
                string(REGEX REPLACE "^[ \t]*add_(library|executable)[ \t]*\\([ \t]*([A-Za-z0-9_]+).*"
                       "\\2" name "${d}")
                if(NOT name IN_LIST targets)
                    qd_violation("${name} (${lists_file}) is not in the link list: its links "
                                 "are never checked")
                endif()
            endforeach()
        endforeach()
    endforeach()

    foreach(line IN LISTS link_lines)
        if(NOT line MATCHES "^([^\t]+)\t([^\t]*)\t?(.*)$")
            continue()
        endif()
        set(library "${CMAKE_MATCH_1}")
        set(links "${CMAKE_MATCH_3}")
        qd_folder_of("${CMAKE_MATCH_2}" from_folder from_layer)
        if(from_folder STREQUAL "")
            continue()
        endif()
        qd_is_core_only("${from_folder}" ${from_layer} core_only)
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            set(what "${library} links ${link}")
            if(link IN_LIST targets)
                qd_folder_of("${QD_FOLDER_OF_${link}}" to_folder to_layer)
                qd_check("${from_folder}" ${from_layer} "${to_folder}" ${to_layer} "${link}"
                         "${what}")
            elseif(link MATCHES "^qd_")
                qd_violation("${what}: a library the link list does not place")
            elseif(link STREQUAL "Qt6::Platform")
                # Qt's target of compiler flags (linked by the compiled resources): no module.
            elseif(link MATCHES "^Qt6?::(.+)$")
                qd_check_qt("${from_folder}" ${from_layer} "Qt${CMAKE_MATCH_1}" "${what}")
            elseif(core_only AND NOT link IN_LIST QD_LOGIC_EXCEPTION_${from_folder})
                qd_core_only_name("${from_folder}" name)
                qd_violation("${what}: a library ${name} does not use")
            endif()
        endforeach()
    endforeach()
elseif(LINKS_FILE)
    message(FATAL_ERROR "${LINKS_FILE} is missing: configure the build first")
endif()

get_property(violations GLOBAL PROPERTY QD_VIOLATIONS)
if(violations)
    list(LENGTH violations count)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR
            "Dependency rule broken (see docs/architecture.md), ${count} violation(s):\n  ${text}")
endif()
message(STATUS "Dependency rule kept")
