#pragma once
// Hands addresses and files to the system (QDesktopServices): a web, mail or
// telephone address to its external application, a local file to the
// system's opener, a folder to the file manager. Tests install a recording
// fake (testing/fake_launcher.h).

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;

    // The launcher in force: the system's unless a test installed another.
    static Launcher &I();
    // Installs `launcher` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(Launcher *launcher);

    // Opens `url` in the application the system chooses for it. True when
    // the system took it; may throw.
    virtual QCoro::Task<bool> openUrl(QUrl url) = 0;
    // Shows the folder that holds the local file `path` (without opening the
    // file). True when the system took it; may throw.
    virtual QCoro::Task<bool> showInFolder(QString path) = 0;
};

// The system's launcher over QDesktopServices.
class SystemLauncher final : public Launcher {
public:
    QCoro::Task<bool> openUrl(QUrl url) override;
    QCoro::Task<bool> showInFolder(QString path) override;
};

// Whether opening the local file `path` would run it: a program, an installer,
// a script or a shortcut that starts one (by its name's ending, its executable
// permission or its content type). Such files are shown in their folder,
// never handed to the system's opener.
bool isRunnableFile(const QString &path);
// Whether a name ending (without the dot, any case) marks such a file.
bool isRunnableSuffix(const QString &suffix);

} // namespace platform
