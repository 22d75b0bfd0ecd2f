#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

Q_LOGGING_CATEGORY(lcPaths, "zelto-paths")

namespace {

QString &rootSlot() {
    static QString root;
    return root;
}

// In test mode every directory lives below one throwaway folder of this
// process, removed when the process ends.
const QString &testRoot() {
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("zelto-test-XXXXXX")));
        if (!d->isValid()) qCWarning(lcPaths) << "temporary test folder unavailable:" << d->errorString();
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString ensured(const QString &path) {
    // Asked on every lookup of a cached file: one look when the folder is there (mkpath takes two).
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) qCWarning(lcPaths) << "could not create" << path;
    return path;
}

// The app's own folder: every folder created on the way is the user's alone,
// and the folder itself is made so when an older start left it open to others.
// On Windows the per-user profile already keeps it to the user.
QString ensuredPrivate(const QString &path) {
#ifdef Q_OS_WIN
    return ensured(path);
#else
    QStringList missing;
    for (QString p = QDir::cleanPath(QDir(path).absolutePath()); !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p) break;
        p = parent;
    }
    for (const QString &p : missing) {
        if (!QDir().mkdir(p, kOwnerOnly) && !QFileInfo(p).isDir()) {
            qCWarning(lcPaths) << "could not create" << p;
            return path;
        }
    }
    const QFileInfo info(path);
    if (info.isDir() && (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther)) &&
        !QFile::setPermissions(path, kOwnerOnly))
        qCWarning(lcPaths) << "could not restrict access to" << path;
    return path;
#endif
}

#ifndef Q_OS_WIN
// The system's temporary folder is shared by every user of the machine. The
// app's temporary files (attachment copies, recordings, pictures) go to a
// folder of its user inside it, which only that user may enter. A name there
// that is not such a folder of ours (another user's, or a link) is not used:
// the folder is then made in the user's own cache.
QString privateTemporary(const QString &shared, QString (*fallback)()) {
    const uid_t uid = ::geteuid();
    const QString path = QDir(shared).filePath(QStringLiteral("zelto-%1").arg(uid));
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) ||
            ::lstat(native.constData(), &st) != 0) {
            qCWarning(lcPaths) << "could not create" << path;
            return fallback();
        }
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid) {
        qCWarning(lcPaths) << path << "is not a folder of this user; temporary files go to the cache";
        return fallback();
    }
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        qCWarning(lcPaths) << "could not restrict access to" << path;
        return fallback();
    }
    return path;
}
#endif

QString below(const QString &name, QString (*ensure)(const QString &) = ensured) {
    const QString &root = rootSlot().isEmpty() ? testRoot() : rootSlot();
    return ensure(QDir(root).filePath(name));
}

bool redirected() { return !rootSlot().isEmpty() || QStandardPaths::isTestModeEnabled(); }

} // namespace

QString AppPaths::applicationSupport() {
    if (redirected()) return below(QStringLiteral("support"), ensuredPrivate);
    return ensuredPrivate(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppPaths::cache(const QString &name) {
    if (redirected()) return below(QDir(QStringLiteral("cache")).filePath(name), ensuredPrivate);
    return ensuredPrivate(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(name));
}

QString AppPaths::documents() {
    if (redirected()) return below(QStringLiteral("documents"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString AppPaths::temporary() {
    if (redirected()) return below(QStringLiteral("tmp"));
#ifdef Q_OS_WIN
    // The per-user profile's own temporary folder.
    return ensured(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
#else
    return privateTemporary(QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                            [] { return AppPaths::cache(QStringLiteral("tmp")); });
#endif
}

QString AppPaths::downloads() {
    if (redirected()) return below(QStringLiteral("downloads"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

void AppPaths::setRoot(const QString &dir) { rootSlot() = dir.isEmpty() ? QString() : QDir(dir).absolutePath(); }

} // namespace platform
