# The JUCE modules, compiled once into a static library that the tests and tools link.
# (The plug-in compiles its own copy with the plug-in client's settings.)
add_library(quillwave_juce STATIC)

target_link_libraries(quillwave_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_utils  # audio devices and the on-screen keyboard, for the app's tests
        juce::juce_gui_basics
    PUBLIC
        quillwave_juce_switches  # cmake/JuceSwitches.cmake
        juce::juce_recommended_config_flags)

target_compile_definitions(quillwave_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1  # tests and tools pump the message loop themselves
    INTERFACE
        $<TARGET_PROPERTY:quillwave_juce,COMPILE_DEFINITIONS>)

target_include_directories(quillwave_juce
    INTERFACE
        $<TARGET_PROPERTY:quillwave_juce,INCLUDE_DIRECTORIES>)

# Debian's JUCE uses the system's libpng and libjpeg; executables need them on their link line.
target_link_libraries(quillwave_juce INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# The processor (with the editor and the parameters) compiled against that library, once, for
# tests, tools and benchmarks that build an instance in their own process. The sources are
# linked privately so that they compile into this library only, not again into each of its
# users, who get the rooms' headers from it.
add_library(quillwave_plugin_code STATIC)
target_link_libraries(quillwave_plugin_code
    PUBLIC quillwave_juce quillwave_engine quillwave_identity
    PRIVATE quillwave_processor quillwave_warnings)
quillwave_headers_of(quillwave_plugin_code PUBLIC quillwave_processor quillwave_editor quillwave_parameters)
