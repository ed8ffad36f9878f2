#pragma once

#include <cstddef>

namespace quillwave
{

// JUCE's XML parser descends one stack frame pair per element level and expands entities
// declared in a document type definition, recursively and without a limit: a deeply nested or
// entity-bomb document crashes or hangs it. Saved states are two levels deep and declare no
// entities, so a block whose XML text nests deeper than maxStateNesting or declares an entity
// is refused before it reaches the parser. Anything that is not framed like a saved state is
// passed on unexamined (the parser refuses it anyway).
inline constexpr int maxStateNesting = 256;

bool isSafeToParse(const void* stateBlock, int sizeInBytes);

} // namespace quillwave
