#pragma once
// Whether the application is in the foreground (shown and focused): the
// system's answer follows QGuiApplication's application state; tests install
// testing/fake_app_lifecycle.h and report the changes themselves.

#include "framework/observable.h"
#include "framework/subscription.h"

#include <functional>

namespace platform {

class AppLifecycle {
public:
    AppLifecycle() = default;
    virtual ~AppLifecycle() = default;
    AppLifecycle(const AppLifecycle &) = delete;
    AppLifecycle &operator=(const AppLifecycle &) = delete;

    // The facility in force: the system's unless a test installed another.
    static AppLifecycle &I();
    // Installs `lifecycle` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(AppLifecycle *lifecycle);

    bool resumed() const { return resumed_.value(); }
    // Called with every change of state (true: resumed), also when reported twice.
    [[nodiscard]] framework::Subscription listen(std::function<void(bool resumed)> fn) {
        return resumed_.listen(std::move(fn));
    }

protected:
    void report(bool resumed) { resumed_.force(resumed); }

private:
    framework::Observable<bool> resumed_{true};
};

} // namespace platform
