#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quillwave::standalone
{

// The connections of the app's own JACK ports as they were when their server went away, made
// again on the next server as their peers appear there. While a server runs, a connection that
// disappears (undone on purpose, or its peer's client quit) is forgotten.
class PortMemory
{
public:
    struct Connection
    {
        juce::String ownPort; // short name ("midi_in"): the client's own name may differ on a new server
        juce::String peer;    // full name ("system:playback_1")

        bool operator==(const Connection& other) const { return ownPort == other.ownPort && peer == other.peer; }
    };

    using PeerExists = std::function<bool(const juce::String& peer)>;

    // Takes in the connections as they are now and returns the ones to make again: those of an
    // earlier server whose peers are there now.
    std::vector<Connection> update(const std::vector<Connection>& current, const PeerExists& peerExists)
    {
        std::vector<Connection> toMake;

        auto gone = [&](Remembered& entry)
        {
            if (contains(current, entry.connection))
                entry.awaitingPeer = false;
            else if (! entry.awaitingPeer)
                return true;
            else if (peerExists(entry.connection.peer))
            {
                toMake.push_back(entry.connection);
                entry.awaitingPeer = false; // if it cannot be made, the next look forgets it
            }
            return false;
        };
        remembered.erase(std::remove_if(remembered.begin(), remembered.end(), gone), remembered.end());

        for (const auto& connection : current)
            if (std::none_of(remembered.begin(), remembered.end(), [&](const Remembered& entry) { return entry.connection == connection; }))
                remembered.push_back({ connection, false });

        return toMake;
    }

    // On a new server none of the connections exist yet: each waits for its peer.
    void awaitAllPeers()
    {
        for (auto& entry : remembered)
            entry.awaitingPeer = true;
    }

    void forget() { remembered.clear(); }

    std::vector<Connection> connections() const
    {
        std::vector<Connection> all;
        for (const auto& entry : remembered)
            all.push_back(entry.connection);
        return all;
    }

private:
    struct Remembered
    {
        Connection connection;
        bool awaitingPeer;
    };

    static bool contains(const std::vector<Connection>& list, const Connection& connection)
    {
        return std::find(list.begin(), list.end(), connection) != list.end();
    }

    std::vector<Remembered> remembered;
};

} // namespace quillwave::standalone
