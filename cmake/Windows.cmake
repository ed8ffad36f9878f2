# ==== Windows only ==============================================================================
# Every Windows-specific line of the build is here; the Windows tests are defined in
# tests/windows/CMakeLists.txt. The module is cross-built on Debian with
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

# The tests, run under Wine: tests/windows/.
add_subdirectory("${PROJECT_SOURCE_DIR}/tests/windows" "${CMAKE_BINARY_DIR}/tests/windows")
