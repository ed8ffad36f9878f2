/*
 * Moves a whole byte vector through CLAP's stream callbacks, which may handle fewer bytes per call
 * than asked for, so both functions loop until the data or the stream ends.
 */
#include "ClapState.h"

#include <array>

namespace quillwave::clap::ClapState
{
bool write(const clap_ostream_t& stream, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t done = 0; done < bytes.size();)
    {
        const auto written = stream.write(&stream, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += std::size_t(written);
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> readAll(const clap_istream_t& stream, std::size_t maxBytes)
{
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> chunk {};

    for (;;)
    {
        const auto read = stream.read(&stream, chunk.data(), chunk.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            return bytes;
        // A count above the chunk size would make the insert read past the array. Testing before
        // appending keeps the vector within maxBytes.
        if (std::size_t(read) > chunk.size() || bytes.size() + std::size_t(read) > maxBytes)
            return std::nullopt;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + read);
    }
}

} // namespace quillwave::clap::ClapState
