#pragma once

#include <functional>

namespace quillwave::standalone
{

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, kill, Ctrl+C in a terminal) into a call on
// the message thread, so that the app quits as it does when its window is closed: knobs and
// devices saved, the JACK client closed.
class QuitSignals final
{
public:
    explicit QuitSignals(std::function<void()> onSignal);
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void()> onSignal;
};

} // namespace quillwave::standalone
