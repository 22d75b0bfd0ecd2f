#pragma once
// What the home banners know of the desktop program's own updates: none, or
// a state map with `state` "ready" (with `version`, `notes`, `path`),
// "installing", "uptodate" or "error" (with `message`). Checking for and
// downloading updates is not built yet; the state stays none until they are.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"
#include "framework/observable.h"

#include <QString>

#include <optional>

namespace zelto {

class DesktopUpdater {
public:
    // How long the installer gets before the program quits for it.
    static constexpr framework::Duration kQuitDelay{400};

    static DesktopUpdater &I();
    DesktopUpdater(const DesktopUpdater &) = delete;
    DesktopUpdater &operator=(const DesktopUpdater &) = delete;

    framework::Observable<std::optional<Json>> &state() { return state_; }

    // The banner's title for a state map; empty for states without a banner.
    // A "ready" state without a version still names the program.
    static QString bannerText(const Json &state);
    // With a "ready" state whose installer exists: "installing", the installer
    // started detached (/P /R /UPDATE), and 400 ms later the program quits.
    // A failure to start it becomes the "error" state with its message.
    void installNow();

private:
    DesktopUpdater() = default;
    framework::Observable<std::optional<Json>> state_;
};

} // namespace zelto
