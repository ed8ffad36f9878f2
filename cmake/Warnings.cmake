# One list of warning flags for every target of the project.
add_library(quillwave_warnings INTERFACE)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(quillwave_warnings INTERFACE -Wall -Wextra)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports dangling pointers inside JUCE's ListenerList that are not there
    # (its iterators live on the stack by design).
    target_compile_options(quillwave_warnings INTERFACE -Wno-dangling-pointer)
endif()
