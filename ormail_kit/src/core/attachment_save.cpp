/*
 * Gives each downloaded attachment a private path, lets the user save the copy elsewhere and opens
 * the result. Handing out the copies' folder first compares the app state's send generation with
 * the one remembered in a process-wide watch, and a moved generation deletes the whole folder and
 * runs the registered listeners. Saving passes the copy's bytes to a replaceable function that
 * answers with a URI. The scheme of that URI later decides whether the saved file or the
 * downloaded copy is opened.
 */
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/app_state.h"

#include "platform/app_paths.h"
#include "platform/file_dialog.h"
#include "platform/launcher.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

#include <vector>

namespace ormail_kit {

namespace {

constexpr int kMaxNameLength = 180;  // UTF-16 code units
// A tail like ".jpeg" (5) counts as an extension; ".backup2024" (11) is ordinary name text and may
// be cut.
constexpr int kMaxExtensionLength = 8;  // dot included

// The guarded pointer turns null when the state object dies, so a replacement is noticed even if
// it lands at the same address.
struct IdentityWatch {
    QPointer<AppState> state;
    int generation = -1;
    QMetaObject::Connection connection;
    std::vector<std::function<void()>> listeners;
};

IdentityWatch &watch() {
    static IdentityWatch w;
    return w;
}

// The execute bit is needed on a folder: without it the owner could not enter it.
void makePrivate(const QString &path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString copiesRoot() { return platform::AppPaths::temporary() + QStringLiteral("/ormail_attachments"); }

} // namespace

const AttachmentSaveResult &AttachmentSaveResult::cancelled() {
    static const AttachmentSaveResult none{AttachmentSaveKind::cancelled, std::nullopt};
    return none;
}

// The identity check comes before the folder is created; the other way round, a pending change
// would delete the folder just returned.
QString AttachmentFiles::dir() {
    followIdentity();
    const QString root = copiesRoot();
    QDir().mkpath(root);
    makePrivate(root);
    return root;
}

QString AttachmentFiles::copyPath(qint64 uid, const QString &folder, const MailAttachment &attachment, const QString &name,
                                  const QString &prefix) {
    // The cache scope carries the service host and the account, so equal folder names and uids of
    // two mailboxes still hash apart.
    const QByteArray who = (AppState::I().cacheScope() + QLatin1Char('|') + folder + QLatin1Char('|') +
                            QString::number(uid) + QLatin1Char('|') + attachment.part)
                               .toUtf8();
    // The first 16 hex digits keep 64 bits of the hash, which makes a short folder name free of
    // characters from the mail folder's name.
    const QString key = QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16));
    const QString own = dir() + QLatin1Char('/') + key;
    QDir().mkpath(own);
    makePrivate(own);
    // With no prefix, uid 42 and "a.pdf" give "42_a.pdf"; folder parts inside the name are
    // dropped.
    return own + QLatin1Char('/') + prefix + QString::number(uid) + QLatin1Char('_') + baseName(name);
}

QString AttachmentFiles::baseName(const QString &path) {
    // Both separators count, so "C:\a/b.txt" gives "b.txt"; a path ending in a separator gives an
    // empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

void AttachmentFiles::followIdentity() {
    IdentityWatch &w = watch();
    AppState &state = AppState::I();
    // A state object seen for the first time is only adopted: its generation is recorded, no copy
    // is removed and no listener runs.
    if (w.state != &state) {
        QObject::disconnect(w.connection);
        w.state = &state;
        w.generation = state.sendGeneration();
        // The state is also the connection's context object, so the connection ends with it.
        w.connection = QObject::connect(&state, &AppState::changed, &state, [] { followIdentity(); });
        return;
    }
    // changed() is also emitted for reasons that leave the identity alone; only a moved send
    // generation costs the copies.
    if (w.generation == state.sendGeneration()) return;
    // Stored before the listeners run, so one that asks for the folder again finds the generation
    // equal and does not start a second removal.
    w.generation = state.sendGeneration();
    QDir(copiesRoot()).removeRecursively();
    for (const auto &fn : w.listeners) fn();
}

void AttachmentFiles::onIdentityChange(std::function<void()> fn) {
    // Settles a change that is already due first, so the new listener hears only of later ones.
    followIdentity();
    watch().listeners.push_back(std::move(fn));
}

QCoro::Task<bool> openLocalFile(QString path) {
    if (platform::isRunnableFile(path)) co_return co_await platform::Launcher::I().showInFolder(path);
    co_return co_await platform::Launcher::I().openUrl(QUrl::fromLocalFile(path));
}

// Replaces, trims, then shortens: " ..a:b.pdf " becomes "a_b.pdf".
QString AttachmentSave::fileSystemName(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool bad = c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c);
        out += bad ? QChar(u'_') : c;
    }
    out = out.trimmed();
    qsizetype dots = 0;
    while (dots < out.size() && out[dots] == QLatin1Char('.')) ++dots;
    // Trimmed a second time because spaces may have stood behind the leading dots.
    out = out.mid(dots).trimmed();
    if (out.isEmpty()) out = QStringLiteral("anexo");
    if (out.size() <= kMaxNameLength) return out;
    QString ext;
    const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && out.size() - dot <= kMaxExtensionLength) ext = out.mid(dot);
    // The stem gives way, not the extension: 200 characters ending in ".pdf" become the first 176
    // plus ".pdf".
    return out.left(kMaxNameLength - ext.size()) + ext;
}

AttachmentSave::SaveFn AttachmentSave::saveFile = &AttachmentSave::_platformSave;

QCoro::Task<std::optional<QString>> AttachmentSave::_platformSave(QByteArray bytes, QString title, QString name) {
    const QString suggested = platform::AppPaths::downloads() + QLatin1Char('/') + name;
    const QString chosen = platform::FileDialog::I().saveFileName(QApplication::activeWindow(), title, suggested);
    if (chosen.isEmpty()) co_return std::nullopt;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile file(chosen);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + chosen.toStdString());
    // Fully encoded, so that spaces and percent signs in the path survive being parsed as a URL
    // again.
    co_return QUrl::fromLocalFile(chosen).toString(QUrl::FullyEncoded);
}

QCoro::Task<AttachmentSaveResult> AttachmentSave::saveAs(QString dialogTitle, QString proposedName, QString downloadedPath) {
    const QString name = fileSystemName(proposedName);
    QFile file(downloadedPath);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + downloadedPath.toStdString());
    const QByteArray bytes = file.readAll();
    file.close();
    // A local copy keeps the callable alive through the wait even if saveFile is replaced
    // meanwhile.
    SaveFn save = saveFile;
    auto saving = save(bytes, dialogTitle, name);
    const std::optional<QString> uri = co_await std::move(saving);
    if (!uri) co_return AttachmentSaveResult::cancelled();
    const bool local = QUrl(*uri).scheme() == QLatin1String("file");
    co_return AttachmentSaveResult{local ? AttachmentSaveKind::savedFile : AttachmentSaveKind::savedElsewhere, *uri};
}

QCoro::Task<void> AttachmentSave::openSaved(AttachmentSaveResult result, QString downloadedPath) {
    // A cancelled result has no URI and therefore goes on to the downloaded copy, where failures
    // reach the caller.
    if (result.uri && QUrl(*result.uri).scheme() == QLatin1String("file")) {
        try {
            co_await openLocalFile(QUrl(*result.uri).toLocalFile());
        } catch (const std::exception &) {
        }
        co_return;
    }
    co_await openLocalFile(downloadedPath);
}

} // namespace ormail_kit
