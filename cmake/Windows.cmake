# ==== Windows only ==============================================================================
# Every Windows-specific line of the build is here. The module is cross-built on Debian with
# cmake/toolchains/mingw-w64-x86_64.cmake, and its tests run under Wine. Included from
# plugin/CMakeLists.txt, where the module identity is defined.

# The libraries JUCE's graphics use, built for mingw from Debian's sources by
# scripts/windows-deps.sh into QUILLWAVE_WINDOWS_DEPS.
target_include_directories(Quillwave PRIVATE "${QUILLWAVE_WINDOWS_DEPS}/include")
target_link_libraries(Quillwave PRIVATE
    "${QUILLWAVE_WINDOWS_DEPS}/lib/libpng.a"
    "${QUILLWAVE_WINDOWS_DEPS}/lib/libjpeg.a"
    "/usr/x86_64-w64-mingw32/lib/libz.a")

# 64-bit Windows aligns the stack to 16 bytes only, yet GCC spills AVX registers with aligned
# moves: let the assembler make every vector move of the engine's kernels an unaligned one.
target_compile_options(quillwave_engine PRIVATE -Wa,-muse-unaligned-vector-move)

# The version resource and the manifest, filled from the module identity.
set(QUILLWAVE_MANIFEST "${CMAKE_CURRENT_SOURCE_DIR}/Quillwave.manifest")
configure_file(ModuleResources.rc.in "${CMAKE_CURRENT_BINARY_DIR}/generated/ModuleResources.rc" @ONLY)
target_sources(Quillwave_VST3 PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated/ModuleResources.rc")
set_property(SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/ModuleResources.rc" APPEND PROPERTY OBJECT_DEPENDS
             "${QUILLWAVE_MANIFEST}")

# No mingw runtime DLLs beside the module or the app: everything is linked in. Stripped, and with
# no link time in the header, so that two builds of one commit are the same file.
foreach(target Quillwave_VST3 Quillwave_Standalone)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp)
endforeach()

option(QUILLWAVE_WINDOWS_TESTS "Build the Windows module's tests, which run under Wine" ON)
if(NOT QUILLWAVE_WINDOWS_TESTS)
    return()
endif()

# ---- Tests, run under Wine --------------------------------------------------------------------
include(GoogleTest)

# GoogleTest for mingw, from the sources Debian's libgtest-dev ships.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

include("${PROJECT_SOURCE_DIR}/tests/TestPrograms.cmake")
set(tests "${QUILLWAVE_TESTS_DIR}")

# The same outside-in module checks as on Linux, plus the editor in a Win32 window.
add_executable(quillwave_module_tests ${quillwave_module_test_sources} "${tests}/module/EditorViewTests.cpp")
target_include_directories(quillwave_module_tests PRIVATE "${VST3_SDK_DIR}" "${QUILLWAVE_WINDOWS_DEPS}/include")
target_compile_definitions(quillwave_module_tests PRIVATE
    QUILLWAVE_VST3_BUNDLE="$<TARGET_FILE_DIR:Quillwave_VST3>/../.."
    QUILLWAVE_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(quillwave_module_tests PRIVATE gtest_main quillwave_warnings
                      "/usr/x86_64-w64-mingw32/lib/libz.a" gdi32 user32)
target_link_options(quillwave_module_tests PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(quillwave_module_tests Quillwave_VST3)
gtest_discover_tests(quillwave_module_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120 LABELS wine)

# The engine against the reference model on every instruction set the processor runs, as the
# Windows compiler and run-time library build them.
quillwave_add_reference_model()
add_executable(quillwave_engine_tests ${quillwave_engine_test_sources})
target_link_libraries(quillwave_engine_tests PRIVATE quillwave_reference gtest_main quillwave_warnings)
target_link_options(quillwave_engine_tests PRIVATE -static -static-libgcc -static-libstdc++)
# One process for all of them: Wine takes seconds to start each.
add_test(NAME windows.engine COMMAND quillwave_engine_tests)
set_tests_properties(windows.engine PROPERTIES TIMEOUT 600 LABELS wine)

# The DLL itself: exports, imports, version resource and manifest (with Debian's python3-pefile).
add_test(NAME windows.module_file
         COMMAND /usr/bin/python3 "${tests}/windows/check_module_file.py" "$<TARGET_FILE:Quillwave_VST3>"
                 "${QUILLWAVE_VENDOR}" "${QUILLWAVE_PRODUCT_NAME}" "${QUILLWAVE_VERSION}")

# ---- The Windows zip that scripts/release.sh made (the test command makes it first) -------------
# Unpacked once; its VST3 through the same module tests, and its app in a window under Wine.
set(QUILLWAVE_UNZIPPED "${CMAKE_BINARY_DIR}/unzipped-download")
add_test(NAME windows.zip.unpack
         COMMAND /usr/bin/python3 "${tests}/windows/unzip_download.py" "${PROJECT_SOURCE_DIR}/dist" "${QUILLWAVE_UNZIPPED}")
set_tests_properties(windows.zip.unpack PROPERTIES FIXTURES_SETUP windows_zip)

add_test(NAME windows.zip.module COMMAND quillwave_module_tests)
add_test(NAME windows.zip.app COMMAND /usr/bin/python3 -m unittest -v app_test WORKING_DIRECTORY "${tests}/windows")
set_tests_properties(windows.zip.module windows.zip.app PROPERTIES FIXTURES_REQUIRED windows_zip TIMEOUT 300 LABELS wine)
set_property(TEST windows.zip.module PROPERTY ENVIRONMENT "QUILLWAVE_VST3_BUNDLE=${QUILLWAVE_UNZIPPED}/Quillwave.vst3")
set_property(TEST windows.zip.app PROPERTY ENVIRONMENT
             "QUILLWAVE_WINDOWS_APP=${QUILLWAVE_UNZIPPED}/Quillwave.exe" "PYTHONPATH=${tests}/host" "PYTHONDONTWRITEBYTECODE=1")

# ---- The Windows installer that scripts/release.sh made -----------------------------------------
# Installed silently into a fresh Wine prefix of its own; the installed VST3 through the same
# module tests, the installed app in a window; then installed again, upgraded and uninstalled.
set(QUILLWAVE_INSTALLER_PREFIX "${CMAKE_BINARY_DIR}/installer-prefix")
set(installer_environment
    "QUILLWAVE_DIST=${PROJECT_SOURCE_DIR}/dist" "QUILLWAVE_VERSION=${QUILLWAVE_VERSION}"
    "QUILLWAVE_INSTALLER_PREFIX=${QUILLWAVE_INSTALLER_PREFIX}" "QUILLWAVE_UNZIPPED=${QUILLWAVE_UNZIPPED}"
    "QUILLWAVE_INSTALLER_SCRIPT=${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi"
    "PYTHONPATH=${tests}/host" "PYTHONDONTWRITEBYTECODE=1")
add_test(NAME windows.installer.install COMMAND /usr/bin/python3 -m unittest -v installer_test.SilentInstall
         WORKING_DIRECTORY "${tests}/windows")
add_test(NAME windows.installer.uninstall COMMAND /usr/bin/python3 -m unittest -v installer_test.ReinstallAndUninstall
         WORKING_DIRECTORY "${tests}/windows")
set_tests_properties(windows.installer.install windows.installer.uninstall PROPERTIES ENVIRONMENT "${installer_environment}")
set_tests_properties(windows.installer.install PROPERTIES FIXTURES_SETUP windows_installed FIXTURES_REQUIRED windows_zip)
set_tests_properties(windows.installer.uninstall PROPERTIES FIXTURES_REQUIRED windows_zip FIXTURES_CLEANUP windows_installed)

set(installed "${QUILLWAVE_INSTALLER_PREFIX}/drive_c/Program Files")
add_test(NAME windows.installer.module COMMAND quillwave_module_tests)
add_test(NAME windows.installer.app COMMAND /usr/bin/python3 -m unittest -v app_test WORKING_DIRECTORY "${tests}/windows")
set_property(TEST windows.installer.module PROPERTY ENVIRONMENT
             "QUILLWAVE_VST3_BUNDLE=${installed}/Common Files/VST3/Quillwave.vst3" "WINEPREFIX=${QUILLWAVE_INSTALLER_PREFIX}")
set_property(TEST windows.installer.app PROPERTY ENVIRONMENT
             "QUILLWAVE_WINDOWS_APP=${installed}/Quillwave/Quillwave.exe" "WINEPREFIX=${QUILLWAVE_INSTALLER_PREFIX}"
             "PYTHONPATH=${tests}/host" "PYTHONDONTWRITEBYTECODE=1")
set_tests_properties(windows.installer.install windows.installer.uninstall windows.installer.module windows.installer.app PROPERTIES
                     TIMEOUT 900 LABELS wine)
set_tests_properties(windows.installer.module windows.installer.app PROPERTIES FIXTURES_REQUIRED windows_installed)
