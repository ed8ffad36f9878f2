# ==== JUCE's plug-in client, with its Linux message thread patched ==============================
# JUCE 7.0.5's plug-in modules run a message thread of their own in Linux hosts that wakes a
# thousand times a second while nothing happens; JUCE offers no setting for it.
# patches/linux-message-thread.patch (which says why and how) makes it sleep until there is work,
# patches/lv2-render-into-ports.patch spares the LV2 wrapper a copy of every block,
# patches/lv2-quiet-block.patch spares it three full barriers a block,
# patches/lv2-no-latency-port.patch spares hosts a latency port with nothing to report,
# patches/lv2-realtime-run.patch keeps it from reallocating on the audio thread and lets it
# run a block without a lock that nothing of ours takes (the processor hides it from our code),
# and
# patches/vst3-deferred-state-restart.patch keeps Ardour 7.3 from hanging on a preset. The VST3
# and LV2 wrappers are compiled from the patched copy of juce_audio_plugin_client
# (cmake/JucePatches.cmake). Included from plugin/CMakeLists.txt after the plug-in targets are
# made.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return() # the message thread is Linux's alone
endif()

quillwave_patch_juce_module(juce_audio_plugin_client client_copy linux-message-thread.patch lv2-render-into-ports.patch
                            lv2-quiet-block.patch lv2-no-latency-port.patch lv2-realtime-run.patch
                            vst3-deferred-state-restart.patch)

# Where the wrappers' sources are compiled from, for the lines that set properties on them.
set(QUILLWAVE_PLUGIN_CLIENT_DIR "${client_copy}")

# The wrappers' sources from the copy, and the copy's headers before JUCE's own (the LV2 client
# includes the message thread through the include path).
foreach(format VST3 LV2)
    if(TARGET Quillwave_${format})
        quillwave_compile_from_copy(juce_audio_plugin_client_${format} juce_audio_plugin_client "${client_copy}")
        target_include_directories(Quillwave_${format} BEFORE PRIVATE "${QUILLWAVE_PATCHED_JUCE_ROOT}")
    endif()
endforeach()

if(TARGET Quillwave_LV2)
    target_compile_definitions(Quillwave_LV2 PRIVATE JUCE_LV2_TAKES_CALLBACK_LOCK=0)
endif()
