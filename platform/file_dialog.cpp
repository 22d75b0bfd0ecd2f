/*
 * Picks files to open and a place to save through Qt's file dialogs, behind a replaceable
 * interface. I() returns the installed dialog if there is one, otherwise a shared
 * SystemFileDialog. That one turns a FileKind into a name filter for picking and computes a start
 * path for saving.
 */
#include "platform/file_dialog.h"

#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {
// Not owned here, and read at each I() call, so a replacement takes effect with the next call.
FileDialog *installedDialog = nullptr;
} // namespace

FileDialog &FileDialog::I() {
    static SystemFileDialog system;
    return installedDialog ? *installedDialog : system;
}

void FileDialog::install(FileDialog *dialog) { installedDialog = dialog; }

QString SystemFileDialog::filterFor(FileKind kind) {
    switch (kind) {
    case FileKind::Media:
        return QStringLiteral("Images and videos (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic *.heif *.mp4 *.mov *.m4v "
                              "*.webm *.mkv *.avi)");
    case FileKind::Image:
        return QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic *.heif)");
    case FileKind::Audio:
        return QStringLiteral("Audio (*.mp3 *.m4a *.aac *.wav *.ogg *.oga *.opus *.flac *.wma)");
    case FileKind::Contacts:
        return QStringLiteral("Contacts (*.vcf *.csv)");
    case FileKind::Any:
        break;
    }
    // An empty filter makes the dialog show every file.
    return {};
}

QList<PickedFile> SystemFileDialog::pickFiles(QWidget *parent, FileKind kind) {
    QList<PickedFile> out;
    // The call blocks until the dialog closes; dismissal gives an empty list, so the loop adds
    // nothing.
    for (const QString &path : QFileDialog::getOpenFileNames(parent, QString(), QString(), filterFor(kind)))
        out << PickedFile{path, QFileInfo(path).fileName()};
    return out;
}

QString SystemFileDialog::saveStartPath(const QString &suggestedName) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // A dialog given a folder that does not exist opens in the program's
    // working folder instead; the home folder is the better guess.
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::homePath();
    // The name "a.pdf" with /home/u/Downloads gives /home/u/Downloads/a.pdf.
    return QDir(dir).filePath(suggestedName);
}

QString SystemFileDialog::saveFileName(QWidget *parent, const QString &title, const QString &suggestedName) {
    return QFileDialog::getSaveFileName(parent, title, saveStartPath(suggestedName));
}

} // namespace platform
