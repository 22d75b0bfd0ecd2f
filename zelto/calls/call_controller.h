#pragma once
// Voice and video calls: the one call controller. Until calls are built it
// only publishes that no call is active.

#include "framework/observable.h"

#include <QString>

#include <optional>

namespace zelto {

// The call in progress.
struct ActiveCall {
    qint64 conversationId = 0;
    qint64 sessionId = 0;
    bool video = false;
    bool operator==(const ActiveCall &) const = default;
};

class CallController {
public:
    static CallController &I();

    // None while no call is active.
    framework::Observable<std::optional<ActiveCall>> &activeCall() { return activeCall_; }

private:
    CallController() = default;
    framework::Observable<std::optional<ActiveCall>> activeCall_;
};

} // namespace zelto
