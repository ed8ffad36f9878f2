#pragma once

#include <array>
#include <cstring>
#include <type_traits>

namespace quillwave
{

// Whether two numbers have the same bits: unlike ==, tells -0 from +0 and one NaN from another,
// which a renderer that must repeat itself exactly cares about.
template <typename Number>
bool sameBits(const Number& a, const Number& b) noexcept
{
    static_assert(std::is_arithmetic_v<Number>, "a number has no padding whose bits could differ");
    std::array<unsigned char, sizeof(Number)> bitsOfA {}, bitsOfB {};
    std::memcpy(bitsOfA.data(), &a, sizeof a);
    std::memcpy(bitsOfB.data(), &b, sizeof b);
    return bitsOfA == bitsOfB;
}

} // namespace quillwave
