/*
 * Creates, finds and removes the record that makes the system start the program at login, and
 * keeps the state that settings show. One kind of entry runs a registry tool and judges by its
 * exit code, the other writes a desktop file. DesktopStartup works on whichever entry it holds:
 * init makes the first-start choice and reads the state, while setEnabled changes the entry and
 * reads it back. Exceptions caught there become the error text, and the changed signal follows so
 * that listeners can read the new state.
 */
#include "zelto/desktop/desktop_startup.h"

#include "framework/task.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace zelto {

namespace {

// These names are stored with the user's preferences; renaming one loses the saved choice or the
// mark that the first-start decision was made.
const QString kStartMinimizedKey = QStringLiteral("desktop_start_minimized");
const QString kStartupInitializedKey = QStringLiteral("desktop_startup_initialized");
const QString kRegTool = QStringLiteral("reg.exe");

[[noreturn]] void failStartup(const QString &text) { throw std::runtime_error(text.toStdString()); }

// The arguments are taken by value so that they live in the coroutine's own frame while it is
// suspended.
QCoro::Task<int> runRegTool(QStringList args) {
    auto run = platform::ProcessRunner::I().run(kRegTool, std::move(args));
    co_return co_await std::move(run);
}

// One argument of an Exec line: quoted, with the characters that are special
// inside quotes escaped, then the value's own escapes (backslash, percent).
QString execArgument(const QString &arg) {
    QString quoted;
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    // The outer quotes are added after the loop, which would otherwise escape them.
    quoted = u'"' + quoted + u'"';
    // Must follow the loop, because the backslashes added there need doubling too: a$b becomes
    // a\$b and then a\\$b, and a single backslash in the path ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

} // namespace

// ---- the registry

RegistryStartEntry::RegistryStartEntry(QString programPath) : programPath_(std::move(programPath)) {}

// The quotes keep a path with spaces in one piece. On Windows C:/My Apps/z.exe gives "C:\My
// Apps\z.exe" --autostart.
QString RegistryStartEntry::data() const {
    return u'"' + QDir::toNativeSeparators(programPath_) + QStringLiteral("\" --autostart");
}

QCoro::Task<bool> RegistryStartEntry::exists() {
    QStringList args{QStringLiteral("query"), runKey(), QStringLiteral("/v"), valueName()};
    const int code = co_await runRegTool(std::move(args));
    // Any code but 0 counts as "no entry" and is not raised as an error.
    co_return code == 0;
}

QCoro::Task<void> RegistryStartEntry::add() {
    // The /f switch overwrites an existing value without asking; otherwise the tool would wait for
    // an answer. It also makes a repeated add harmless.
    QStringList args{QStringLiteral("add"), runKey(),  QStringLiteral("/v"), valueName(), QStringLiteral("/t"),
                     QStringLiteral("REG_SZ"), QStringLiteral("/d"), data(), QStringLiteral("/f")};
    const int code = co_await runRegTool(std::move(args));
    if (code != 0) failStartup(QStringLiteral("startup_registry_error_") + QString::number(code));
}

// The tool reports an error when the value is missing, which throws here; setEntry therefore asks
// exists first.
QCoro::Task<void> RegistryStartEntry::remove() {
    QStringList args{QStringLiteral("delete"), runKey(), QStringLiteral("/v"), valueName(), QStringLiteral("/f")};
    const int code = co_await runRegTool(std::move(args));
    if (code != 0) failStartup(QStringLiteral("startup_registry_error_") + QString::number(code));
}

// ---- the XDG autostart file

XdgStartEntry::XdgStartEntry(QString filePath, QString programPath)
    : filePath_(std::move(filePath)), programPath_(std::move(programPath)) {}

QString XdgStartEntry::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/zelto.desktop");
}

QByteArray XdgStartEntry::contents() const {
    // The path goes in with a single arg call. A second one would take a percent sign and digit
    // inside the path for a placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=ZELTO\n"
                          "Exec=%1 --autostart\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(programPath_))
        .toUtf8();
}

// Only the file's presence counts; its contents are not compared with the current program path.
QCoro::Task<bool> XdgStartEntry::exists() { co_return QFileInfo::exists(filePath_); }

QCoro::Task<void> XdgStartEntry::add() {
    // A line break would end the Exec line and start a key of its own.
    for (const QChar c : programPath_)
        if (c.category() == QChar::Other_Control) failStartup(QStringLiteral("startup_autostart_error: unusable program path"));
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!QDir().mkpath(folder)) failStartup(QStringLiteral("startup_autostart_error: cannot create ") + folder);
    // QSaveFile writes to a temporary file and replaces the real one at commit, so a failed write
    // leaves an earlier entry intact.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents()) < 0 || !file.commit())
        failStartup(QStringLiteral("startup_autostart_error: ") + file.errorString());
    co_return;
}

QCoro::Task<void> XdgStartEntry::remove() {
    QFile file(filePath_);
    // A file that is already gone counts as removed.
    if (file.exists() && !file.remove()) failStartup(QStringLiteral("startup_autostart_error: ") + file.errorString());
    co_return;
}

// ---- the service

DesktopStartup &DesktopStartup::I() {
    static DesktopStartup *instance = new DesktopStartup();
    return *instance;
}

DesktopStartup::DesktopStartup() : entry_(systemEntry()) {}

// Operations still running hold their own reference to the old entry, so replacing it here does
// not destroy it under them.
void DesktopStartup::resetForTesting(std::unique_ptr<StartEntry> entry) {
    entry_ = entry ? std::move(entry) : systemEntry();
    enabled_ = false;
    startMinimized_ = true;
    busy_ = false;
    error_.clear();
}

QCoro::Task<bool> DesktopStartup::isEnabled() {
    // The entry in force when the call began, whatever replaces it meanwhile.
    const std::shared_ptr<StartEntry> entry = entry_;
    co_return co_await entry->exists();
}

QCoro::Task<void> DesktopStartup::setEntry(bool value) {
    const std::shared_ptr<StartEntry> entry = entry_;
    // Removing an absent entry is a no-op. Adding is not checked this way, so an existing entry is
    // rewritten with the current program path.
    if (!value && !co_await entry->exists()) co_return;
    if (value)
        co_await entry->add();
    else
        co_await entry->remove();
}

QCoro::Task<void> DesktopStartup::init() {
    try {
        platform::Preferences &prefs = platform::Preferences::I();
        startMinimized_ = prefs.getBool(kStartMinimizedKey).value_or(true);
        // An unset mark and a stored false both lead to the first-start decision.
        if (prefs.getBool(kStartupInitializedKey) != true) {
            // No earlier run stored a window setting: a fresh installation.
            if (!prefs.containsKey(QStringLiteral("desktop_window_bounds")) &&
                !prefs.containsKey(QStringLiteral("desktop_close_to_tray")))
                co_await setEntry(true);
            // Reached only if creating the entry did not throw; after a failure the mark stays
            // unset and the next start tries again. Installations that already had window settings
            // are marked without getting an entry.
            prefs.setBool(kStartupInitializedKey, true);
        }
        enabled_ = co_await isEnabled();
    } catch (...) {
        error_ = framework::describeError(std::current_exception());
    }
    emit changed();
}

QCoro::Task<void> DesktopStartup::setEnabled(bool value) {
    if (busy_) co_return;
    // Set before the first suspension, so a second call made meanwhile returns at once.
    busy_ = true;
    error_.clear();
    emit changed();
    try {
        co_await setEntry(value);
        enabled_ = co_await isEnabled();
        // An explicit choice also settles the first-start decision, so a later init does not
        // create the entry again after the user turned it off.
        platform::Preferences::I().setBool(kStartupInitializedKey, true);
        // enabled_ already holds what was read back, so if the change did not take, listeners see
        // the real state together with the error.
        if (enabled_ != value) failStartup(QStringLiteral("startup_state_not_applied"));
    } catch (...) {
        error_ = framework::describeError(std::current_exception());
    }
    // Placed after the try block so that success and failure both end the busy state.
    busy_ = false;
    emit changed();
}

void DesktopStartup::setMinimized(bool value) {
    try {
        platform::Preferences::I().setBool(kStartMinimizedKey, value);
        // Assigned only after the store succeeded; if that throws, the old value stays in force.
        startMinimized_ = value;
        error_.clear();
    } catch (...) {
        error_ = framework::describeError(std::current_exception());
    }
    emit changed();
}

} // namespace zelto
