#pragma once
// The call-presence service. On the desktop it carries no behaviour: the
// conversation engine obtains it when it starts and stops, nothing reads or
// changes it, and it is not registered for lifecycle notifications.

#include <QCoro/QCoroTask>

namespace zelto {

class CallPresence {
public:
    // The application lifecycle states the service is told of.
    enum class AppLifecycle { resumed, inactive, paused, hidden, detached };

    static CallPresence &I();
    CallPresence(const CallPresence &) = delete;
    CallPresence &operator=(const CallPresence &) = delete;

    // False from creation on.
    bool active() const { return active_; }
    // A return to the foreground runs an empty refresh; other states do nothing.
    void didChangeAppLifecycleState(AppLifecycle state);

private:
    CallPresence() = default;
    QCoro::Task<void> refresh();

    bool active_ = false;
};

} // namespace zelto
