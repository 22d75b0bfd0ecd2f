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

bool hasImageName(const QString &name) {
    static const QRegularExpression re(QStringLiteral("\\.(?:jpe?g|png|webp|gif|bmp)$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// The path of the back-office base address, without a trailing "/".
QString revaveBasePath() {
    QString path = QUrl(AppConfig::revaveBase()).path();
    while (path.endsWith(u'/')) path.chop(1);
    return path;
}

bool photoLoopbackHost(const QUrl &url) {
    const QString host = url.host();
    return host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
}

} // namespace

std::optional<NotificationPhotoAccess> notificationPhotoAccess(const Message &m, qint64 userId) {
    if (m.deleted || !m.isImage() || m.id < 1 || m.conversationId < 1) return std::nullopt;
    if (!m.source.startsWith(QLatin1String("notification")) && !m.source.startsWith(QLatin1String("qeli-humanize:")))
        return std::nullopt;
    const QUrl url(m.attachmentUrl, QUrl::StrictMode);
    const QUrl base(AppConfig::revaveBase());
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    // https; plain http only when the back-office itself is a loopback development server.
    const bool secure = url.scheme() == u"https" || (url.scheme() == u"http" && base.scheme() == u"http" && photoLoopbackHost(base));
    if (!secure || url.scheme() != base.scheme()) return std::nullopt;
    if (url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || url.port(-1) != base.port(-1)) return std::nullopt;
    if (!url.userInfo().isEmpty() || url.hasFragment()) return std::nullopt;
    const QString prefix = revaveBasePath();
    const QString path = url.path();
    if (path != prefix + QStringLiteral("/notification_object_media") && path != prefix + QStringLiteral("/notification_object_media.php"))
        return std::nullopt;
    static const QRegularExpression imagePath(QStringLiteral("^notification-image:\\d+\\.jpg$"));
    if (!m.attachmentPath.isEmpty() && !imagePath.match(m.attachmentPath).hasMatch()) return std::nullopt;

    QUrlQuery q;
    q.addQueryItem(QStringLiteral("kind"), QStringLiteral("notification_image"));
    q.addQueryItem(QStringLiteral("message_id"), QString::number(m.id));
    q.addQueryItem(QStringLiteral("conversation_id"), QString::number(m.conversationId));
    if (!m.attachmentPath.isEmpty()) q.addQueryItem(QStringLiteral("path"), m.attachmentPath);
    q.addQueryItem(QStringLiteral("cache_user_id"), QString::number(userId));
    return NotificationPhotoAccess{AppConfig::revave(QStringLiteral("api/mobile/chat_media.php?") + q.toString(QUrl::FullyEncoded))};
}

QString tinyPreviewUrl(const QString &previewUrl) {
    if (previewUrl.isEmpty()) return {};
    static const QRegularExpression existing(QStringLiteral("([?&])preview=\\d+"));
    if (existing.match(previewUrl).hasMatch()) {
        QString out = previewUrl;
        out.replace(existing, QStringLiteral("\\1preview=160"));
        return out;
    }
    if (QUrl(previewUrl).path().contains(QLatin1String("chat_media")))
        return previewUrl + (previewUrl.contains(u'?') ? u'&' : u'?') + QStringLiteral("preview=160");
    return {};
}

AttachmentRef AttachmentRef::fromMessage(const Message &m) { return fromMessage(m, Session::I().userId()); }

AttachmentRef AttachmentRef::fromMessage(const Message &m, qint64 userId) {
    AttachmentRef r;
    r.messageId = m.id;
    r.mime = m.attachmentMime;
    const auto access = notificationPhotoAccess(m, userId);
    if (access) {
        r.url = access->thumbnailUrl;
        r.authorised = true;
    }
    else if (!m.attachmentUrl.isEmpty()) r.url = AppConfig::absChat(m.attachmentUrl);
    else r.localPath = m.localAttachmentPath;
    r.name = m.attachmentName;
    if (access && !hasImageName(r.name)) r.name = QStringLiteral("notification-image.jpg");
    if (r.name.isEmpty() && !m.attachmentUrl.isEmpty()) r.name = QUrl(m.attachmentUrl).fileName();
    if (r.name.isEmpty() && !m.localAttachmentPath.isEmpty()) r.name = QFileInfo(m.localAttachmentPath).fileName();
    if (r.name.isEmpty())
        r.name = m.isImage() ? QStringLiteral("imagem.jpg") : m.isVideo() ? QStringLiteral("video.mp4")
                 : m.isAudio() ? QStringLiteral("audio.m4a") : QStringLiteral("arquivo");
    return r;
}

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

// ---- saving

QString AttachmentDownload::safeFileName(const QString &name, const QString &fallback) {
    QString s = name;
    // Only the last folder part, whichever separator the sender used.
    s = s.mid(std::max(s.lastIndexOf(u'/'), s.lastIndexOf(u'\\')) + 1);
    s.replace(QStringLiteral(".."), QString());
    QString clean;
    clean.reserve(s.size());
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"<>:\"|?*").contains(c)) continue;
        clean += c;
    }
    while (!clean.isEmpty() && (clean.front() == u'.' || clean.front().isSpace())) clean.remove(0, 1);
    while (!clean.isEmpty() && (clean.back() == u'.' || clean.back().isSpace())) clean.chop(1);
    if (clean.size() > 180) clean = clean.left(180);
    return clean.isEmpty() ? fallback : clean;
}

QString AttachmentDownload::targetIn(const QString &dir, const QString &name) {
    const QDir folder(dir);
    const QString safe = safeFileName(name);
    const QFileInfo info(safe);
    const QString stem = info.completeBaseName().isEmpty() ? safe : info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString path = folder.filePath(safe);
    for (int i = 2; QFileInfo::exists(path) && i < 10000; ++i) path = folder.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(ext));
    const QString root = QDir::cleanPath(folder.absolutePath()) + u'/';
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!target.startsWith(root) || target.mid(root.size()).contains(u'/')) return {};
    return target;
}

bool AttachmentDownload::save(const QString &path, const QByteArray &bytes) {
    if (path.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QCoro::Task<QByteArray> AttachmentDownload::fetch(AttachmentRef ref) {
    if (ref.url.isEmpty()) {
        QFile f(ref.localPath);
        if (ref.localPath.isEmpty() || !f.open(QIODevice::ReadOnly)) throw ApiException(0, QStringLiteral("arquivo local ilegível"));
        co_return f.readAll();
    }
    HttpRequest req;
    req.url = QUrl(ref.url);
    // The bearer token: the chat server, or the authorised address of a notification photo on an own server.
    if (AppConfig::mayCarryChatToken(req.url) || (ref.authorised && AppConfig::mayCarryToken(req.url))) req.headers = Api::I().headers();
    req.maxResponseBytes = kMaxBytes;
    auto send = Api::I().http().send(std::move(req));
    const HttpResponse response = co_await std::move(send);
    if (response.status < 200 || response.status > 299)
        throw ApiException(response.status, QStringLiteral("download: HTTP %1").arg(response.status));
    co_return response.body;
}

namespace {

QString attachmentFailedText() { return tr("Não foi possível baixar o arquivo.", "ファイルをダウンロードできませんでした。", "Could not download the file."); }
QString savedText(const QString &name) { return tr("Salvo em Downloads: %1", "ダウンロードに保存しました: %1", "Saved to Downloads: %1").arg(name); }

// The file's bytes, or none after a toast.
QCoro::Task<std::optional<QByteArray>> fetchOrToast(AttachmentRef ref) {
    try {
        auto fetching = AttachmentDownload::fetch(std::move(ref));
        co_return co_await std::move(fetching);
    } catch (const std::exception &e) {
        qCWarning(lcBundle) << "download failed:" << e.what();
        framework::ToastHost::toast(attachmentFailedText());
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<QString> AttachmentDownload::download(AttachmentRef ref) {
    auto fetching = fetchOrToast(ref);
    const std::optional<QByteArray> fetched = co_await std::move(fetching);
    if (!fetched) co_return QString();
    const QByteArray &bytes = *fetched;
    const QString path = targetIn(platform::AppPaths::downloads(), ref.name);
    if (!save(path, bytes)) {
        framework::ToastHost::toast(attachmentFailedText());
        co_return QString();
    }
    framework::ToastHost::toast(savedText(QFileInfo(path).fileName()));
    co_return path;
}

QCoro::Task<bool> AttachmentDownload::openExternal(AttachmentRef ref) {
    auto fetching = fetchOrToast(ref);
    const std::optional<QByteArray> fetched = co_await std::move(fetching);
    if (!fetched) co_return false;
    const QByteArray &bytes = *fetched;
    const QString dir = QDir(platform::AppPaths::temporary()).filePath(QStringLiteral("opened"));
    QDir().mkpath(dir);
    const QString path = targetIn(dir, ref.name);
    if (!save(path, bytes)) {
        framework::ToastHost::toast(attachmentFailedText());
        co_return false;
    }
    auto opening = Nav::openLocalFileDesktop(path);
    co_return co_await std::move(opening);
}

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

QByteArray AttachmentDownload::zip(const QList<std::pair<QString, QByteArray>> &files) {
    QByteArray out, central;
    QSet<QString> used;
    quint16 count = 0;
    for (const auto &[rawName, data] : files) {
        QString name = safeFileName(rawName);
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
    QList<std::pair<QString, QByteArray>> files;
    for (const AttachmentRef &ref : refs) {
        try {
            auto fetching = AttachmentDownload::fetch(ref);
            files.append({ref.name, co_await std::move(fetching)});
        } catch (const std::exception &e) {
            qCWarning(lcBundle) << "download failed:" << e.what();
            framework::ToastHost::toast(tr("Não foi possível baixar os arquivos.", "ファイルをダウンロードできませんでした。", "Could not download the files."));
            co_return QString();
        }
    }
    const QString stamp = framework::Clock::I().wallNow().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = AttachmentDownload::safeFileName(baseName, QStringLiteral("zelto"));
    const QString path = AttachmentDownload::targetIn(platform::AppPaths::downloads(), base + u'-' + stamp + QStringLiteral(".zip"));
    if (!AttachmentDownload::save(path, AttachmentDownload::zip(files))) {
        framework::ToastHost::toast(tr("Não foi possível baixar os arquivos.", "ファイルをダウンロードできませんでした。", "Could not download the files."));
        co_return QString();
    }
    framework::ToastHost::toast(savedText(QFileInfo(path).fileName()));
    co_return path;
}

} // namespace zelto
