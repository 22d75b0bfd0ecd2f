#pragma once
// Launch at login: the program's start entry (the Run value "ZELTO" of the
// user's registry on Windows, written through "reg.exe"; an XDG autostart
// file elsewhere) and whether a start at login goes straight to the tray.
// The entry starts the program with "--autostart". On the first start of an
// installation the entry is created without asking. The settings screen
// shows `enabled` and `startMinimized`, disables the first while `busy`, and
// shows a note while `error` is not empty; `changed` follows every change.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelto {

// Where the start entry lives. Each operation throws std::runtime_error
// with the failure's text.
class StartEntry {
public:
    virtual ~StartEntry() = default;
    virtual QCoro::Task<bool> exists() = 0;
    virtual QCoro::Task<void> add() = 0;
    virtual QCoro::Task<void> remove() = 0;
};

// The Run value through "reg.exe" (platform::ProcessRunner), for `programPath`.
class RegistryStartEntry final : public StartEntry {
public:
    // The user's Run key and the value's name.
    static QString runKey() { return QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"); }
    static QString valueName() { return QStringLiteral("ZELTO"); }

    explicit RegistryStartEntry(QString programPath);
    // The value's data: the quoted program path, then " --autostart".
    QString data() const;

    QCoro::Task<bool> exists() override;
    QCoro::Task<void> add() override;
    QCoro::Task<void> remove() override;

private:
    QString programPath_;
};

// An XDG autostart file (`filePath`) that starts `programPath` with "--autostart".
class XdgStartEntry final : public StartEntry {
public:
    XdgStartEntry(QString filePath, QString programPath);
    // The file's contents.
    QByteArray contents() const;
    // The file of the user's configuration folder ($XDG_CONFIG_HOME/autostart).
    static QString defaultFilePath();

    QCoro::Task<bool> exists() override;
    QCoro::Task<void> add() override;
    QCoro::Task<void> remove() override;

private:
    QString filePath_;
    QString programPath_;
};

class DesktopStartup : public QObject {
    Q_OBJECT
public:
    static DesktopStartup &I();

    // Reads the start-minimised setting, makes the first-start decision (once
    // per installation) and reads whether the entry exists. A failure sets
    // `error` and skips the rest.
    QCoro::Task<void> init();

    // The start entry exists (as last read).
    bool enabled() const { return enabled_; }
    // A start at login goes to the tray ("desktop_start_minimized", default true).
    bool startMinimized() const { return startMinimized_; }
    // A setEnabled is running.
    bool busy() const { return busy_; }
    // The last failure's text; empty when the last change succeeded.
    const QString &error() const { return error_; }

    // Whether these command-line arguments are those of the start entry.
    static bool launchedAtLogin(const QStringList &args) { return args.contains(QStringLiteral("--autostart")); }

    // Creates or removes the entry; does nothing while one runs.
    QCoro::Task<void> setEnabled(bool value);
    // Stores whether a start at login goes to the tray.
    void setMinimized(bool value);

    // The entry of this system (Windows: the registry; elsewhere: XDG).
    static std::unique_ptr<StartEntry> systemEntry();
    // Tests: the entry to use from now on (none: the system's) and a fresh state.
    void resetForTesting(std::unique_ptr<StartEntry> entry);

signals:
    void changed();

private:
    DesktopStartup();
    QCoro::Task<bool> isEnabled();
    QCoro::Task<void> setEntry(bool value);

    std::shared_ptr<StartEntry> entry_;
    bool enabled_ = false;
    bool startMinimized_ = true;
    bool busy_ = false;
    QString error_;
};

} // namespace zelto
