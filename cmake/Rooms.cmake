# The rooms' libraries (parameters/, editor/, plugin/, standalone/) carry their sources: each is
# compiled into whichever target links it, so each is linked by the targets that build them (the
# plug-in, and the library the tests link). A target that needs only a room's headers, because
# its sources reach it another way, takes the room's include folders with this function, and so
# compiles nothing of it again.
#
#   quillwave_headers_of(<target> <PUBLIC|INTERFACE|PRIVATE> <room library>...)
function(quillwave_headers_of target scope)
    foreach(room IN LISTS ARGN)
        target_include_directories(${target} ${scope} "$<TARGET_PROPERTY:${room},INTERFACE_INCLUDE_DIRECTORIES>")
    endforeach()
endfunction()
