# The test programs that the Linux build (tests/CMakeLists.txt) and the Windows build
# (cmake/Windows.cmake, under Wine) both make, stated once: their sources, and the reference
# model they compare the engine with.
set(QUILLWAVE_TESTS_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(VST3_SDK_DIR "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The engine on its own: no JUCE.
set(quillwave_engine_test_sources
    "${QUILLWAVE_TESTS_DIR}/engine/LifecycleTests.cpp"
    "${QUILLWAVE_TESTS_DIR}/engine/VoiceHandlingTests.cpp"
    "${QUILLWAVE_TESTS_DIR}/engine/SoundTests.cpp"
    "${QUILLWAVE_TESTS_DIR}/engine/ReferenceTests.cpp"
    "${QUILLWAVE_TESTS_DIR}/engine/LfoPhaseTests.cpp"
    "${QUILLWAVE_TESTS_DIR}/engine/InstructionSetsTests.cpp"
    "${QUILLWAVE_TESTS_DIR}/engine/KernelMathsTests.cpp")

# A minimal VST3 host that loads the built module from the outside (with the SDK's interface
# definitions, or JUCE's where JUCE's VST3 hosting is linked too, as in the benchmarks), and the
# module checks run through it.
set(quillwave_vst3_host_source "${QUILLWAVE_TESTS_DIR}/module/Vst3Host.cpp")
set(quillwave_vst3_test_host_sources
    "${quillwave_vst3_host_source}"
    "${QUILLWAVE_TESTS_DIR}/module/ModuleUnderTest.cpp"
    "${VST3_SDK_DIR}/pluginterfaces/base/funknown.cpp")
set(quillwave_module_test_sources
    ${quillwave_vst3_test_host_sources}
    "${QUILLWAVE_TESTS_DIR}/module/ModuleTests.cpp")

# The project's CLAP host (tools/claphost/), and the CLAP plug-in's checks through it beside the
# VST3.
set(quillwave_clap_host_dir "${PROJECT_SOURCE_DIR}/tools/claphost")
set(quillwave_clap_host_source "${quillwave_clap_host_dir}/ClapHost.cpp")
set(quillwave_clap_plugin_test_source "${QUILLWAVE_TESTS_DIR}/clap/ClapPluginTests.cpp")

# quillwave_reference: the reference model of the sound, the engine's first, scalar renderer.
# Tests and benchmarks compare the shipped renderer with it; it is never linked into the module.
# No contraction into fused multiply-adds, so that it states one sound on every compiler.
function(quillwave_add_reference_model)
    add_library(quillwave_reference STATIC "${QUILLWAVE_TESTS_DIR}/support/ReferenceRenderer.cpp")
    target_include_directories(quillwave_reference PUBLIC "${QUILLWAVE_TESTS_DIR}/support")
    target_link_libraries(quillwave_reference PUBLIC quillwave_engine PRIVATE quillwave_warnings)
    target_compile_options(quillwave_reference PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-ffp-contract=off -fno-fast-math>)
endfunction()

# What the JUCE-side test programs share, on Linux (tests/) and in the arm64 tree (tests/arm64/):
# helpers (support/: MIDI messages, saving a state, the engine's test fixtures), a GoogleTest main
# that starts JUCE's message manager first, off every X display (test programs that show windows
# start a private display: support/PrivateDisplay.h), and the processor's block loop around the
# reference renderer, for comparisons through processBlock. After quillwave_add_reference_model().
function(quillwave_add_juce_test_support)
    add_library(quillwave_test_support INTERFACE)
    target_include_directories(quillwave_test_support INTERFACE "${QUILLWAVE_TESTS_DIR}/support")

    add_library(quillwave_juce_test_main STATIC "${QUILLWAVE_TESTS_DIR}/support/JuceTestMain.cpp")
    target_link_libraries(quillwave_juce_test_main
        PUBLIC quillwave_juce GTest::gtest quillwave_test_support quillwave_playback PRIVATE quillwave_warnings)

    add_library(quillwave_reference_processor STATIC "${QUILLWAVE_TESTS_DIR}/support/ReferenceProcessor.cpp")
    target_link_libraries(quillwave_reference_processor PUBLIC quillwave_plugin_code quillwave_reference PRIVATE quillwave_warnings)
endfunction()

# The built VST3 module loaded from the outside as a host loads it, by the tests' own VST3 host
# (off every X display), and the CLAP plug-in through the project's CLAP host beside it: the same
# programs on Linux (tests/, tests/clap/) and in the arm64 tree (tests/arm64/). The arguments go
# to gtest_discover_tests (the arm64 tree's wider guards against a hang).
function(quillwave_add_module_tests)
    add_executable(quillwave_module_tests ${quillwave_module_test_sources} "${QUILLWAVE_TESTS_DIR}/support/NoDisplay.cpp")
    target_include_directories(quillwave_module_tests PRIVATE "${VST3_SDK_DIR}")
    target_compile_definitions(quillwave_module_tests PRIVATE QUILLWAVE_VST3_BUNDLE="$<TARGET_FILE_DIR:Quillwave_VST3>/../..")
    target_link_libraries(quillwave_module_tests PRIVATE quillwave_playback GTest::gtest_main ${CMAKE_DL_LIBS} quillwave_warnings)
    add_dependencies(quillwave_module_tests Quillwave_VST3)
    gtest_discover_tests(quillwave_module_tests DISCOVERY_MODE PRE_TEST ${ARGN})
endfunction()

function(quillwave_add_clap_plugin_tests)
    add_executable(quillwave_clap_tests "${quillwave_clap_plugin_test_source}" ${quillwave_vst3_test_host_sources}
                   "${QUILLWAVE_TESTS_DIR}/support/NoDisplay.cpp")
    target_include_directories(quillwave_clap_tests PRIVATE "${VST3_SDK_DIR}" "${QUILLWAVE_TESTS_DIR}/module")
    target_compile_definitions(quillwave_clap_tests PRIVATE
        QUILLWAVE_CLAP_MODULE="$<TARGET_FILE:Quillwave_CLAP>"
        QUILLWAVE_VST3_BUNDLE="$<TARGET_FILE_DIR:Quillwave_VST3>/../.."
        QUILLWAVE_VERSION="${PROJECT_VERSION}")
    target_link_libraries(quillwave_clap_tests PRIVATE quillwave_clap_host quillwave_playback GTest::gtest_main quillwave_warnings)
    add_dependencies(quillwave_clap_tests Quillwave_CLAP Quillwave_VST3)
    gtest_discover_tests(quillwave_clap_tests DISCOVERY_MODE PRE_TEST ${ARGN})
endfunction()
