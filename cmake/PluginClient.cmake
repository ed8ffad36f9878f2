# ==== JUCE's plug-in client, with its Linux message thread patched ==============================
# JUCE 7.0.5's plug-in modules run a message thread of their own in Linux hosts that wakes a
# thousand times a second while nothing happens; JUCE offers no setting for it.
# patches/linux-message-thread.patch (which says why and how) makes it sleep until there is work.
# The module it patches, juce_audio_plugin_client, is copied into the build tree and patched
# there, and the VST3 and LV2 wrappers are compiled from the copy. Configuring stops if the patch
# does not apply exactly, for instance to another JUCE. Included from plugin/CMakeLists.txt after
# the plug-in targets are made.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return() # the message thread is Linux's alone
endif()

set(patch_file "${CMAKE_CURRENT_LIST_DIR}/patches/linux-message-thread.patch")
set(client_original "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(client_copy_root "${CMAKE_BINARY_DIR}/juce-patched")
set(client_copy "${client_copy_root}/juce_audio_plugin_client")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")

# A fresh copy only when the patch or JUCE changed, so that reconfiguring rebuilds nothing.
file(SHA256 "${patch_file}" patch_hash)
file(SHA256 "${client_original}/utility/juce_LinuxMessageThread.h" original_hash)
set(stamp "${patch_hash} ${original_hash} ${JUCE_VERSION}")
set(stamp_file "${client_copy_root}/stamp")

if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" previous_stamp)
endif()

if(NOT previous_stamp STREQUAL stamp)
    find_program(QUILLWAVE_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${client_copy_root}")
    file(COPY "${client_original}" DESTINATION "${client_copy_root}")
    execute_process(
        COMMAND "${QUILLWAVE_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch -p1 -i "${patch_file}"
        WORKING_DIRECTORY "${client_copy}"
        RESULT_VARIABLE patch_failed
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)

    if(patch_failed)
        file(REMOVE_RECURSE "${client_copy_root}")
        message(FATAL_ERROR "${patch_file} does not apply to ${client_original} (JUCE ${JUCE_VERSION}):\n${patch_output}"
                            "Check what changed in JUCE's message thread and make the patch again.")
    endif()

    file(WRITE "${stamp_file}" "${stamp}")
endif()

# Where the wrappers' sources are compiled from (cmake/LinuxFormats.cmake sets properties on one).
set(QUILLWAVE_PLUGIN_CLIENT_DIR "${client_copy}")

# The wrappers' sources from the copy, and the copy's headers before JUCE's own (the LV2 client
# includes the message thread through the include path).
foreach(format VST3 LV2)
    if(TARGET Quillwave_${format})
        get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
        list(TRANSFORM sources REPLACE "^${client_original}/" "${client_copy}/")
        set_target_properties(juce_audio_plugin_client_${format} PROPERTIES INTERFACE_SOURCES "${sources}")
        target_include_directories(Quillwave_${format} BEFORE PRIVATE "${client_copy_root}")
    endif()
endforeach()
