#pragma once

#include <stdexcept>

namespace quillwave::render
{

// Bad input from the user: reported as one line, with exit status 2.
struct ToolError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace quillwave::render
