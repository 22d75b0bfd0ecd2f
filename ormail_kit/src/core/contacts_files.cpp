/*
 * Moves contact files between the disk and the mail service. An import reads the whole file and
 * posts its text. An export runs through a fixed chain: download to a hidden partial file, rename,
 * ask whether it is still wanted, then the share sheet or else the save dialog. Scope guards own
 * the files along the way, so every exit, by return or exception, cleans up, except that a shared
 * file is kept.
 */
#include "ormail_kit/src/core/contacts_files.h"

#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/json_read.h"

#include "platform/app_paths.h"
#include "platform/share.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QUuid>

#include <stdexcept>

#include <unistd.h>

namespace ormail_kit {

namespace {

// Any format other than "csv" is treated as a vCard.
QString mimeOf(const QString &format) {
    return format == QLatin1String("csv") ? QStringLiteral("text/csv") : QStringLiteral("text/vcard");
}

// Removes the file when it goes out of scope, whatever happened.
struct RemoveOnExit {
    // Setting path to an empty text disarms the guard; exportAndShare does so once the file has
    // been shared.
    QString path;
    ~RemoveOnExit() {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

} // namespace

QString ContactsFiles::dir() { return privateDir(QStringLiteral("ormail_contacts")); }

QString ContactsFiles::privateDir(const QString &name) {
    const QString root = platform::AppPaths::temporary() + QLatin1Char('/') + name;
    // mkpath leaves an existing folder as it is, so the permissions are set separately. Neither
    // result is tested here: the check below looks at what is really on disk.
    QDir().mkpath(root);
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QFileInfo info(root);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeOther;
    // isDir() follows a link to its target, so a link has to be ruled out by its own test. One
    // group or other permission bit is enough to refuse the folder.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid() || (info.permissions() & others))
        throw std::runtime_error("the private folder " + root.toStdString() + " is not this user's alone");
    return root;
}

std::optional<QString> ContactsFiles::pick(QWidget *parent, platform::FileKind kind) {
    const QList<platform::PickedFile> picked = platform::FileDialog::I().pickFiles(parent, kind);
    if (picked.isEmpty() || picked.first().path.isEmpty()) return std::nullopt;
    return picked.first().path;
}

// The path is taken by value because the coroutine can outlive the caller's own text. The file is
// read and closed before the request starts, so it is not held open while waiting.
QCoro::Task<ContactsImported> ContactsFiles::importFile(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    // Malformed UTF-8 becomes U+FFFD: the service gets every line.
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    PostOptions options;
    options.json = Json{{"content", text.toStdString()}};
    const Json reply = co_await AppState::I().api().post(QStringLiteral("contacts/import"), std::move(options));
    co_return ContactsImported{_i(member(reply, "added")), _i(member(reply, "updated"))};
}

QString ContactsFiles::importedText(const L &l, const ContactsImported &counts) {
    return l.t("set_import_ok_a") + QString::number(counts.added) + l.t("set_import_ok_b") +
           QString::number(counts.updated) + l.t("set_import_ok_c");
}

QString ContactsFiles::exportName(const QDate &day, const QString &format) {
    return QStringLiteral("contatos-") + day.toString(Qt::ISODate) + QLatin1Char('.') + format;
}

QCoro::Task<bool> ContactsFiles::exportAndShare(ContactsExport what) {
    const QString folder = dir();
    const QString name = AttachmentSave::fileSystemName(what.fileName);
    // The random part of the name keeps two exports running at once from writing into the same
    // partial file.
    const QString part = folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QStringLiteral(".part");
    const QString target = folder + QLatin1Char('/') + name;
    // Set before the download, so that a failed or broken-off one leaves nothing behind. After the
    // rename the partial name no longer exists and the removal has no effect.
    RemoveOnExit partGone{part};
    co_await AppState::I().api().download(QStringLiteral("contacts/export"), part, Json{{"format", what.format.toStdString()}});
    if (!QFile::exists(part)) throw std::runtime_error("the export came back empty");
    // QFile::rename does not overwrite, so an earlier export of the same name has to go first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) throw std::runtime_error("cannot write " + target.toStdString());
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // From here on the finished file is removed on every way out unless the guard is disarmed.
    RemoveOnExit targetGone{target};
    if (what.wanted && !what.wanted()) co_return false;
    platform::Share &sheet = platform::Share::I();
    // Reached only if the file is still wanted. A sheet that is missing or fails to open falls
    // through to the save dialog with the file still in place.
    if (sheet.available() && sheet.shareFile(target, mimeOf(what.format), name, what.subject, what.anchor)) {
        // The receiving app reads the file after the sheet has opened: it stays (the next export replaces it).
        targetGone.path.clear();
        co_return true;
    }
    // No share sheet that opens: the save dialog offers the file instead.
    const AttachmentSaveResult saved = co_await AttachmentSave::saveAs(what.saveTitle, name, target);
    // The dialog has been awaited, so the guard removes the temporary file only after saving is
    // over. Every outcome but a cancel counts as handed on.
    co_return saved.kind != AttachmentSaveKind::cancelled;
}

} // namespace ormail_kit
