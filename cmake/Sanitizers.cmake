# QUILLWAVE_SANITIZE builds every target with sanitizers:
#   address - AddressSanitizer and UndefinedBehaviorSanitizer (with clang also the coverage
#             that libFuzzer needs, so that the fuzz targets can be built beside the tests)
#   thread  - ThreadSanitizer
set(QUILLWAVE_SANITIZE "" CACHE STRING "Sanitizers for every target: address or thread (empty: none)")

if(QUILLWAVE_SANITIZE STREQUAL "address")
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
elseif(QUILLWAVE_SANITIZE STREQUAL "thread")
    set(sanitizers -fsanitize=thread)
elseif(NOT QUILLWAVE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "QUILLWAVE_SANITIZE must be address, thread or empty, not '${QUILLWAVE_SANITIZE}'")
endif()

if(sanitizers)
    add_compile_options(${sanitizers} -fno-omit-frame-pointer -g1)
    add_link_options(${sanitizers})
endif()
