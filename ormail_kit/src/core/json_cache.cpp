/*
 * Stores JSON maps as files named by a hash and gives them back, with a failed read counting as a
 * miss. Reading and writing share the lazily made folder and the same naming, so a copy is found
 * only under the key and scope it was written with. Clearing drops the remembered folder path
 * along with the files.
 */
#include "ormail_kit/src/core/json_cache.h"

#include "platform/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

namespace ormail_kit {

namespace {
Q_LOGGING_CATEGORY(lcCache, "ORMAIL-CACHE")
} // namespace

QString JsonCache::_name(const QString &key, const QString &scope) {
    const QByteArray digest =
        QCryptographicHash::hash((scope + QLatin1Char('|') + key).toUtf8(), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

QString JsonCache::_root() {
    if (!root_.isEmpty()) return root_;
    const QString dir = platform::AppPaths::applicationSupport() + QLatin1Char('/') + kFolder;
    if (!QDir().mkpath(dir)) return {};
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    root_ = dir;
    return root_;
}

std::optional<Json> JsonCache::read(const QString &key, const QString &scope) {
    const QString root = _root();
    if (root.isEmpty()) return std::nullopt;
    const QString path = root + QLatin1Char('/') + _name(key, scope) + QStringLiteral(".json");
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        file.close();
        // With exceptions off, bad text gives a discarded value, which is no object, so it falls
        // through to the removal below, just as a valid array such as [1] does.
        Json parsed = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (parsed.is_object()) return parsed;
    }
    // A torn or foreign file is a miss; it goes so the next answer replaces it cleanly.
    qCInfo(lcCache).noquote() << "ORMAIL-CACHE unreadable" << path;
    QFile::remove(path);
    return std::nullopt;
}

void JsonCache::write(const QString &key, const QString &scope, const Json &map) {
    const QString root = _root();
    if (root.isEmpty()) return;
    QSaveFile file(root + QLatin1Char('/') + _name(key, scope) + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly)) return;
    const std::string text = map.dump();
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        // Without a commit the earlier copy stays in place, untouched by the short write.
        file.cancelWriting();
        return;
    }
    file.commit();
}

void JsonCache::clear() {
    const QString dir = platform::AppPaths::applicationSupport() + QLatin1Char('/') + kFolder;
    QDir(dir).removeRecursively();
    // Forgetting the path makes the next _root() create the folder again; a kept path would skip
    // mkpath, and later writes would find no folder.
    root_.clear();
    ++clears_;
}

} // namespace ormail_kit
