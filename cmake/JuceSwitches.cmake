# JUCE's switches, all in one place.

# What every JUCE build of ours (the plug-in's, and quillwave_juce for the tests and tools) leaves
# out: no splash screen, web browser or network, and no audio-file codecs, so that the system's
# FLAC and Ogg Vorbis stay unlinked.
add_library(quillwave_juce_switches INTERFACE)
target_compile_definitions(quillwave_juce_switches INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)

# How the plug-in's formats present it to hosts: a VST3 that replaces no VST2 and maps MIDI
# controllers to parameters, with parameters hosts address by their IDs.
add_library(quillwave_plugin_format_switches INTERFACE)
target_compile_definitions(quillwave_plugin_format_switches INTERFACE
    JucePlugin_Vst3ComponentFlags=Vst::kSimpleModeSupported
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=0
    JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS=1)
target_link_libraries(quillwave_plugin_format_switches INTERFACE quillwave_juce_switches)
