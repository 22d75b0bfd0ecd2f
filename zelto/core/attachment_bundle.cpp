#include "zelto/core/attachment_bundle.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/nav.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/clock.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <array>

namespace zelto {

Q_LOGGING_CATEGORY(lcBundle, "zelto-attachments")

namespace {

bool bundleable(const Message &m) {
    return m.id >= 1 && !m.deleted && !m.isGif() && !m.isSticker() && (!m.attachmentUrl.isEmpty() || !m.localAttachmentPath.isEmpty());
}

std::optional<qint64> secondsOf(const Message &m) {
    const auto t = parseTs(Json(m.createdAt.toStdString()));
    if (!t) return std::nullopt;
    return t->toSecsSinceEpoch();
}

bool bundleNeighbours(const Message &a, const Message &b) {
    if (!bundleable(a) || !bundleable(b) || a.senderId != b.senderId || a.isMine != b.isMine) return false;
    const auto ta = secondsOf(a), tb = secondsOf(b);
    return ta && tb && std::abs(*ta - *tb) <= AttachmentBundle::kAlbumOfGapSeconds;
}

} // namespace

QList<Message> AttachmentBundle::albumOf(const QList<Message> &messages, const Message &m) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i].key() == m.key()) {
            at = i;
            break;
        }
    if (at < 0 || !bundleable(messages[at])) return {};
    qsizetype first = at, last = at;
    while (first > 0 && bundleNeighbours(messages[first - 1], messages[first])) --first;
    while (last + 1 < messages.size() && bundleNeighbours(messages[last], messages[last + 1])) ++last;
    return messages.mid(first, last - first + 1);
}

QList<AttachmentRef> AttachmentBundle::refsOf(const QList<Message> &messages) {
    QList<AttachmentRef> out;
    for (const Message &m : messages)
        if (bundleable(m)) out << AttachmentRef::fromMessage(m);
    return out;
}

namespace {

QString bundleSavedText(const QString &name) {
    return tr("Salvo em Downloads: %1", "ダウンロードに保存しました: %1", "Saved to Downloads: %1").arg(name);
}

bool bundleSave(const QString &path, const QByteArray &bytes) {
    if (path.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

// ---- zip (stored entries)

namespace {

quint32 crc32Of(const QByteArray &data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) c = table[(c ^ static_cast<quint8>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put16(QByteArray &b, quint16 v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
}
void put32(QByteArray &b, quint32 v) {
    put16(b, static_cast<quint16>(v & 0xFFFF));
    put16(b, static_cast<quint16>(v >> 16));
}

} // namespace

QByteArray zipArchive(const QList<std::pair<QString, QByteArray>> &files) {
    QByteArray out, central;
    QSet<QString> used;
    quint16 count = 0;
    for (const auto &[rawName, data] : files) {
        QString name = AttachmentDownload::fileSystemName(rawName);
        const QFileInfo info(name);
        for (int i = 2; used.contains(name.toLower()); ++i)
            name = QStringLiteral("%1 (%2)%3").arg(info.completeBaseName()).arg(i).arg(info.suffix().isEmpty() ? QString() : u'.' + info.suffix());
        used.insert(name.toLower());
        const QByteArray fname = name.toUtf8();
        const quint32 crc = crc32Of(data);
        const auto offset = static_cast<quint32>(out.size());
        const auto size = static_cast<quint32>(data.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);  // UTF-8 names
        put16(out, 0);       // stored
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<quint16>(fname.size()));
        put16(out, 0);
        out += fname;
        out += data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<quint16>(fname.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += fname;
        ++count;
    }
    const auto centralOffset = static_cast<quint32>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, static_cast<quint32>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

QCoro::Task<QString> AttachmentBundle::downloadAll(QList<AttachmentRef> refs, QString baseName) {
    if (refs.isEmpty()) co_return QString();
    if (refs.size() > kMaxFiles) {
        framework::ToastHost::toast(tr("No máximo 100 arquivos por vez.", "一度に100件までです。", "Up to 100 files at a time."));
        co_return QString();
    }
    if (refs.size() == 1) {
        auto one = AttachmentDownload::download(refs.front());
        co_return co_await std::move(one);
    }
    framework::ToastHost::toast(tr("Baixando %1 arquivos…", "%1件をダウンロード中…", "Downloading %1 files…").arg(refs.size()));
    const QString failed = tr("Não foi possível baixar os arquivos.", "ファイルをダウンロードできませんでした。", "Could not download the files.");
    QList<std::pair<QString, QByteArray>> files;
    for (const AttachmentRef &ref : refs) {
        try {
            auto fetching = AttachmentFiles::fetch(ref.address, ref.name, {}, ref.localAccess());
            const QString path = co_await std::move(fetching);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("could not read " + path).toStdString());
            files.append({ref.name, file.readAll()});
        } catch (const std::exception &e) {
            qCWarning(lcBundle) << "download failed:" << e.what();
            framework::ToastHost::toast(failed);
            co_return QString();
        }
    }
    const std::optional<QString> dir = AttachmentDownload::downloadsDir ? AttachmentDownload::downloadsDir() : std::nullopt;
    const QString stamp = framework::Clock::I().wallNow().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = baseName.trimmed().isEmpty() ? QStringLiteral("zelto") : baseName;
    const QString path = dir && QDir().mkpath(*dir) ? AttachmentDownload::uniqueTarget(*dir, base + u'-' + stamp + QStringLiteral(".zip")) : QString();
    if (!bundleSave(path, zipArchive(files))) {
        framework::ToastHost::toast(failed);
        co_return QString();
    }
    framework::ToastHost::toast(bundleSavedText(QFileInfo(path).fileName()));
    co_return path;
}

} // namespace zelto
