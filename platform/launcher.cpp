/*
 * Opens addresses and folders with the desktop's default handler, and judges whether a file would
 * run something when opened. I() returns the installed launcher or a shared SystemLauncher.
 * isRunnableSuffix() looks at an ending alone, while isRunnableFile() goes from name to
 * permissions to content and stops at the first answer. Both use the same table of endings, whose
 * entries must be lower case and without the dot.
 */
#include "platform/launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

namespace platform {

namespace {

Launcher *installedLauncher = nullptr;

// Name endings that run something when opened: programs and installers,
// scripts of the system's and the usual interpreters, and shortcuts or
// entries that start a command.
const QSet<QString> &runnableSuffixes() {
    static const QSet<QString> suffixes{
        // Windows programs, installers and their relatives
        "exe", "com", "scr", "pif", "cpl", "msi", "msp", "mst", "msc", "dll", "sys", "drv", "ocx", "gadget",
        "application", "appref-ms", "appx", "appxbundle", "msix", "msixbundle",
        // scripts
        "bat", "cmd", "ps1", "psm1", "psd1", "ps1xml", "vbs", "vbe", "js", "jse", "wsf", "wsh", "wsc", "hta", "sct",
        "sh", "bash", "zsh", "csh", "ksh", "fish", "command", "py", "pyw", "pyc", "pl", "rb", "php", "lua", "tcl",
        "jar", "jnlp", "applescript", "scpt",
        // shortcuts, settings and entries that start a command
        "lnk", "url", "scf", "inf", "reg", "desktop", "library-ms", "settingcontent-ms", "xbap",
        // other systems' programs and packages
        "app", "run", "bin", "out", "elf", "appimage", "deb", "rpm", "dmg", "pkg", "mpkg", "action",
        "workflow", "so",
    };
    return suffixes;
}

bool isRunnableMime(const QMimeType &type) {
    static const QStringList kinds{
        "application/x-executable",       "application/x-sharedlib",     "application/x-pie-executable",
        "application/x-msdownload",       "application/x-ms-dos-executable", "application/x-msi",
        "application/x-shellscript",      "application/x-desktop",       "application/x-ms-shortcut",
        "application/x-java-archive",     "application/x-perl",          "application/x-python",
        "text/x-python",                  "application/x-ruby",          "application/x-php",
        "application/javascript",         "text/javascript",             "application/x-bat",
        "application/x-executable-script",
    };
    // inherits() also matches types derived from a listed one, so subtypes need no entry of their
    // own.
    for (const QString &kind : kinds)
        if (type.inherits(kind)) return true;
    return false;
}

} // namespace

Launcher &Launcher::I() {
    static SystemLauncher system;
    return installedLauncher ? *installedLauncher : system;
}

void Launcher::install(Launcher *launcher) { installedLauncher = launcher; }

QCoro::Task<bool> SystemLauncher::openUrl(QUrl url) { co_return QDesktopServices::openUrl(url); }

QCoro::Task<bool> SystemLauncher::showInFolder(QString path) {
    // The parent folder is opened, not the file: /a/b.txt gives /a.
    const QString folder = QFileInfo(path).absolutePath();
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Expects the ending without its dot: " EXE" matches "exe", ".exe" does not match.
bool isRunnableSuffix(const QString &suffix) { return runnableSuffixes().contains(suffix.trimmed().toLower()); }

bool isRunnableFile(const QString &path) {
    const QFileInfo info(path);
    // Every ending counts ("setup.pdf.exe" is a program; so is "tool.exe.").
    const QString name = info.fileName().toLower();
    // Trailing dots and spaces go first: "tool.exe. " becomes "tool.exe", whose last ending is
    // "exe".
    QString trimmedName = name;
    while (trimmedName.endsWith(QLatin1Char('.')) || trimmedName.endsWith(QLatin1Char(' '))) trimmedName.chop(1);
    const qsizetype dot = trimmedName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && runnableSuffixes().contains(trimmedName.mid(dot + 1))) return true;
    // Folders usually carry the execute bit as well, hence the isFile() test.
    if (info.isFile() && info.isExecutable()) return true;
    // Comes after the ending test, so a folder named "x.app" still counts as runnable.
    if (info.isDir()) return false;
    // Only content decides here, so a script named "notes.txt" can still be recognised.
    return isRunnableMime(QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent));
}

} // namespace platform
