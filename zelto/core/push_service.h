#pragma once
// Push notifications and notification actions. The desktop has no push
// channel: sign-out has nothing to do, and the pending-open value is only
// set by notification actions.

#include "framework/observable.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelto {

class PushService {
public:
    static PushService &I();

    // Awaited first by Session::logout.
    QCoro::Task<void> signOut();

    // A notification the user opened and the home shell has not consumed
    // yet: "conversation_id", "story_author", "url" or "call".
    framework::Observable<std::optional<nlohmann::ordered_json>> &pendingOpen() { return pendingOpen_; }

private:
    PushService() = default;
    framework::Observable<std::optional<nlohmann::ordered_json>> pendingOpen_;
};

} // namespace zelto
