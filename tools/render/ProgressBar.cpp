/*
 * Redraws one terminal line in place, at most ten times a second, and wipes it on destruction if
 * it was ever drawn.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <unistd.h>

namespace quillwave::render
{

ProgressBar::ProgressBar(std::FILE* terminal) : out(terminal), enabled(isatty(fileno(terminal)) != 0) {}

ProgressBar::~ProgressBar()
{
    // Returns to the line's start and erases it, leaving room for later output.
    if (shown)
        std::fprintf(out, "\r\033[K");
}

void ProgressBar::update(std::int64_t done, std::int64_t total)
{
    const auto now = Clock::now();

    if (! enabled || total <= 0 || now - started < std::chrono::seconds(1) || now - lastDrawn < std::chrono::milliseconds(100))
        return;

    constexpr int width = 40;
    const double fraction = std::clamp(double(done) / double(total), 0.0, 1.0);
    const int filled = int(fraction * width);

    // At half way this prints 20 hashes, 20 spaces and 50%.
    std::fprintf(out, "\rrendering [%.*s%*s] %3d%%", filled, "########################################", width - filled, "",
                 int(fraction * 100.0));
    std::fflush(out);
    shown = true;
    lastDrawn = now;
}

} // namespace quillwave::render
