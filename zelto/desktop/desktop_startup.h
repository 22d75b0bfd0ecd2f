#pragma once
// Launch at login: whether the program's start entry exists (as last read)
// and whether a start at login goes straight to the tray. The program
// started from that entry carries "--autostart" on its command line.

#include <QStringList>

namespace zelto {

class DesktopStartup {
public:
    static DesktopStartup &I();

    // Reads both values; a failing read leaves them as they were.
    void init();

    // The start entry exists.
    bool enabled() const { return enabled_; }
    // A start at login goes to the tray ("desktop_start_minimized", default true).
    bool startMinimized() const { return startMinimized_; }
    // Whether these command-line arguments are those of the start entry.
    static bool launchedAtLogin(const QStringList &args) { return args.contains(QStringLiteral("--autostart")); }

private:
    DesktopStartup() = default;
    // Reads the system's start entry (the registry's Run key on Windows, the
    // XDG autostart folder elsewhere).
    static bool entryExists();

    bool enabled_ = false;
    bool startMinimized_ = true;
};

} // namespace zelto
