# ==== JUCE modules patched in the build tree ====================================================
# Where JUCE 7.0.5 wakes an idle Linux machine and offers no setting against it, the module is
# copied into the build tree and patched there, and the targets compile its sources from the
# copy. Each patch in patches/ says why and how. Configuring stops if a patch does not apply
# exactly, for instance to another JUCE. Linux only: the patches touch Linux code alone, and the
# Windows build compiles JUCE as shipped.

set(QUILLWAVE_PATCHED_JUCE_ROOT "${CMAKE_BINARY_DIR}/juce-patched")

# Makes the patched copy of `module`, with the patches applied in their order (again only when a
# patch or a file they patch changed, so that reconfiguring rebuilds nothing), and sets `out_dir`
# to the copy's folder.
function(quillwave_patch_juce_module module out_dir)
    set(original "${JUCE_MODULES_DIR}/${module}")
    set(copy "${QUILLWAVE_PATCHED_JUCE_ROOT}/${module}")
    set(patch_files "")
    set(stamp "${JUCE_VERSION}")
    foreach(patch_name IN LISTS ARGN)
        set(patch_file "${PROJECT_SOURCE_DIR}/cmake/patches/${patch_name}")
        list(APPEND patch_files "${patch_file}")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        file(SHA256 "${patch_file}" patch_hash)
        string(APPEND stamp " ${patch_name}:${patch_hash}")
        file(STRINGS "${patch_file}" patched_files REGEX "^--- a/")
        foreach(line IN LISTS patched_files)
            string(REGEX REPLACE "^--- a/([^\t]*).*" "\\1" path "${line}")
            file(SHA256 "${original}/${path}" file_hash)
            string(APPEND stamp " ${path}:${file_hash}")
        endforeach()
    endforeach()
    set(stamp_file "${QUILLWAVE_PATCHED_JUCE_ROOT}/${module}.stamp")

    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" previous_stamp)
    endif()

    if(NOT previous_stamp STREQUAL stamp)
        find_program(QUILLWAVE_PATCH_PROGRAM patch REQUIRED)
        file(REMOVE_RECURSE "${copy}")
        file(COPY "${original}" DESTINATION "${QUILLWAVE_PATCHED_JUCE_ROOT}")
        foreach(patch_file IN LISTS patch_files)
            execute_process(
                COMMAND "${QUILLWAVE_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1 -i "${patch_file}"
                WORKING_DIRECTORY "${copy}"
                RESULT_VARIABLE patch_failed
                OUTPUT_VARIABLE patch_output
                ERROR_VARIABLE patch_output)

            if(patch_failed)
                file(REMOVE_RECURSE "${copy}")
                message(FATAL_ERROR "${patch_file} does not apply to ${original} (JUCE ${JUCE_VERSION}):\n${patch_output}"
                                    "Check what changed in the files it patches and make the patch again.")
            endif()
        endforeach()

        file(WRITE "${stamp_file}" "${stamp}")
    endif()

    set(${out_dir} "${copy}" PARENT_SCOPE)
endfunction()

# Compiles what `target` brings to the targets that link it from the patched copy of `module`.
function(quillwave_compile_from_copy target module copy)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${copy}/")
    set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# patches/linux-repaint-timer.patch: an open window's repaint timer runs only while there is
# something to paint, for every JUCE window of ours (the app's, the editors in hosts, the tests').
quillwave_patch_juce_module(juce_gui_basics gui_basics_copy linux-repaint-timer.patch)
quillwave_compile_from_copy(juce_gui_basics juce_gui_basics "${gui_basics_copy}")

# patches/timer-thread-sleeps.patch: JUCE's timer thread sleeps until its first timer is due,
# for everything of ours that runs JUCE's timers.
quillwave_patch_juce_module(juce_events events_copy timer-thread-sleeps.patch)
quillwave_compile_from_copy(juce_events juce_events "${events_copy}")
