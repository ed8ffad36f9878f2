# ==== LV2 =======================================================================================
# Every build line that the LV2 bundle needs beyond juce_add_plugin. It shares the VST3's
# processor, engine and editor. Included from plugin/CMakeLists.txt, where the module identity is
# defined. (The standalone app's lines are in standalone/CMakeLists.txt.)

# ---- LV2 ----------------------------------------------------------------------------------------
# Debian's JUCE defines the LV2 URI as the bare product name before it reads the URI that
# juce_add_plugin generates, so the URI is defined on the target as well.
target_compile_definitions(Quillwave PUBLIC "JucePlugin_LV2URI=\"${QUILLWAVE_LV2_URI}\"")

# The plug-in's own entry point stands in front of JUCE's, renamed here, to guard the state restore
# (plugin/Lv2Entry.cpp).
# (The wrapper is compiled from the patched copy that cmake/PluginClient.cmake makes.)
set_source_files_properties("${QUILLWAVE_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_LV2.cpp"
    PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=juceLv2Descriptor")
target_sources(Quillwave_LV2 PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/Lv2Entry.cpp")

# The LV2 entry points and nothing else, for the same reason as the VST3's export list.
target_link_options(Quillwave_LV2 PRIVATE "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/lv2-exports.map")
set_property(TARGET Quillwave_LV2 APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/lv2-exports.map")

# Runs after JUCE's helper has written the description files (see the script).
add_custom_command(TARGET Quillwave_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Quillwave_LV2>"
            "-DMINOR_VERSION=${PROJECT_VERSION_MINOR}" "-DMICRO_VERSION=${PROJECT_VERSION_PATCH}"
            -P "${PROJECT_SOURCE_DIR}/cmake/TidyLv2Bundle.cmake"
    VERBATIM)
set_property(TARGET Quillwave_LV2 APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/TidyLv2Bundle.cmake")
