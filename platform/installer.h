#pragma once
// Starts a downloaded installer of the program's own update as a detached
// process that outlives the program. The Windows build runs it; this
// system's build has no installer it could run and says so. Tests install
// a recording fake.

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class Installer {
public:
    virtual ~Installer() = default;

    // The installer service in force: the system's unless a test installed another.
    static Installer &I();
    // Installs `installer` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(Installer *installer);

    // Whether this system can run the program's installer at all.
    virtual bool available() const = 0;
    // Starts the program `path` detached with `args`. None once it started,
    // else the failure's text.
    virtual std::optional<QString> startDetached(const QString &path, const QStringList &args) = 0;
};

// The system's installer service (installer_win.cpp on Windows, installer_linux.cpp here).
class SystemInstaller final : public Installer {
public:
    bool available() const override;
    std::optional<QString> startDetached(const QString &path, const QStringList &args) override;
};

} // namespace platform
