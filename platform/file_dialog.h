#pragma once
// The file dialogs: several files of one kind picked at once, and where to
// save one. The system's dialogs unless a test installed a scripted one.

#include <QList>
#include <QString>

class QWidget;

namespace platform {

// What the picker offers.
enum class FileKind { Media, Any, Audio, Image, Contacts };  // Contacts: vCard and CSV files

struct PickedFile {
    QString path;  // empty for a file without a local path
    QString name;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;

    // The dialog in force: the system's unless a test installed another.
    static FileDialog &I();
    // Installs `dialog` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(FileDialog *dialog);

    // Lets the user pick files of `kind`; empty when the dialog was dismissed.
    // Throws std::runtime_error when no dialog could be shown.
    virtual QList<PickedFile> pickFiles(QWidget *parent, FileKind kind) = 0;
    // Asks where to save a file, offering `suggestedName` (no file-type
    // filter); the chosen path, or empty when the dialog was dismissed.
    // Throws std::runtime_error when no dialog could be shown.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &suggestedName) = 0;
};

// QFileDialog::getOpenFileNames with a filter for the kind.
class SystemFileDialog final : public FileDialog {
public:
    QList<PickedFile> pickFiles(QWidget *parent, FileKind kind) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &suggestedName) override;
    // The name filter of a kind ("" for any file).
    static QString filterFor(FileKind kind);
    // Where the save dialog starts: `suggestedName` in the downloads folder,
    // or in the home folder when there is no downloads folder.
    static QString saveStartPath(const QString &suggestedName);
};

} // namespace platform
