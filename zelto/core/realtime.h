#pragma once
// The engine's realtime connection: its published state and the calls the
// engine makes on it. The WebSocket and the event-stream fallback come with
// the connection itself; until then it stays "idle" and the calls only keep
// the client state the connection will announce.

#include "framework/observable.h"

#include <QString>

namespace zelto {

class Realtime {
public:
    Realtime() = default;
    Realtime(const Realtime &) = delete;
    Realtime &operator=(const Realtime &) = delete;

    // "idle", "connecting", "connected" or "fallback".
    framework::Observable<QString> &state() { return state_; }
    // "visible" or "hidden"; "visible" until told otherwise.
    const QString &clientState() const { return clientState_; }

    void setClientState(const QString &state) { clientState_ = state; }
    // Connects when not connected.
    void ensureConnected() {}
    // Drops the connection and connects again at once.
    void reconnectNow() {}
    // Closes the connection for good (sign-out).
    void stop() {}

private:
    framework::Observable<QString> state_{QStringLiteral("idle")};
    QString clientState_ = QStringLiteral("visible");
};

} // namespace zelto
