#pragma once
// The intake of content that other programs share into the app. The desktop
// has no such intake: starting it completes at once and does nothing.

#include <QCoro/QCoroTask>

namespace zelto {

class ShareInbox {
public:
    static ShareInbox &I();
    // Called when a session starts.
    QCoro::Task<void> startIntake();

private:
    ShareInbox() = default;
};

} // namespace zelto
