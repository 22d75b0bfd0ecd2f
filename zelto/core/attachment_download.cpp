/*
 * Turns a message into an AttachmentRef and carries out the user's action on it. fromMessage picks
 * the address and name, first letting notificationPhotoAccess replace the address of a
 * notification photo with one built from the message's ids. The download, save as, share and
 * external open actions start in fetchStep, which gives a cached file or shows the failure and
 * gives none, so they simply stop on none. Saving then runs through saveFetched or saveAsFile,
 * where copyFile writes the file and savedNotice offers to open or reveal it. Names pass through
 * fileSystemName before they reach the disk or the share sheet.
 */
#include "zelto/core/attachment_download.h"

#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "zelto/core/session.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "platform/file_dialog.h"
#include "platform/launcher.h"
#include "platform/share.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

namespace zelto {

Q_LOGGING_CATEGORY(lcAttachmentDownload, "zelto-attachment")

namespace {

// The path of the back-office base address, without trailing "/".
QString photoBasePath(const QUrl &base) {
    // A base path of "/app/" gives "/app" and a bare "/" gives an empty string, so the caller can
    // append "/notification_object_media" without doubling the slash.
    QString path = base.path();
    while (path.endsWith(u'/')) path.chop(1);
    return path;
}

// https; plain http only when the back-office itself is a loopback development server.
bool photoSchemeAllowed(const QUrl &url, const QUrl &base) {
    // Both addresses must use the same scheme: an http photo under an https base is refused, and
    // so is the reverse.
    if (url.scheme() == u"https" && base.scheme() == u"https") return true;
    if (url.scheme() != u"http" || base.scheme() != u"http") return false;
    QHostAddress address;
    return base.host() == u"localhost" || (address.setAddress(base.host()) && address.isLoopback());
}

} // namespace

// The message's own address is only checked, never returned: it must point at the media script
// under the configured base. The result is a new address built from the message id, the
// conversation id and the user id. Any check that fails gives none, and fromMessage then falls
// back to the ordinary attachment address.
std::optional<NotificationPhotoAccess> notificationPhotoAccess(const Message &m, qint64 userId) {
    // Ids below 1 cannot name a message or conversation in the query built at the end, so such
    // messages stop here.
    if (m.deleted || !m.isImage() || m.id < 1 || m.conversationId < 1) return std::nullopt;
    if (!m.isNotification() && !m.source.startsWith(QLatin1String("qeli-humanize:"))) return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of repairing it, so the checks
    // below see the address as it was written.
    const QUrl url(m.attachmentUrl, QUrl::StrictMode);
    const QUrl base(AppConfig::revaveBase(), QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || url.host().isEmpty()) return std::nullopt;
    if (!photoSchemeAllowed(url, base)) return std::nullopt;
    if (!url.userInfo().isEmpty() || !base.userInfo().isEmpty() || url.hasFragment()) return std::nullopt;
    // Hosts compare without regard to case. A port that is not written counts as -1, so an
    // explicit ":443" matches only a base that also writes it.
    if (url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || url.port(-1) != base.port(-1)) return std::nullopt;
    const QString prefix = photoBasePath(base);
    const QString path = url.path();
    if (path != prefix + QStringLiteral("/notification_object_media") &&
        path != prefix + QStringLiteral("/notification_object_media.php"))
        return std::nullopt;
    const QString attachmentPath = m.attachmentPath.trimmed();
    // An empty attachment path is accepted and left out of the query. Otherwise it must have
    // exactly this form: "notification-image:12.jpg" passes, while "notification-image:012.jpg"
    // and anything with a slash do not.
    static const QRegularExpression imagePath(QStringLiteral("^notification-image:[1-9][0-9]*\\.jpg\\z"));
    if (!attachmentPath.isEmpty() && !imagePath.match(attachmentPath).hasMatch()) return std::nullopt;

    QUrlQuery q;
    q.addQueryItem(QStringLiteral("kind"), QStringLiteral("notification_image"));
    q.addQueryItem(QStringLiteral("message_id"), QString::number(m.id));
    q.addQueryItem(QStringLiteral("conversation_id"), QString::number(m.conversationId));
    if (!attachmentPath.isEmpty()) q.addQueryItem(QStringLiteral("path"), attachmentPath);
    // The user id makes the address of the same photo differ from one user to the next.
    q.addQueryItem(QStringLiteral("cache_user_id"), QString::number(userId));
    return NotificationPhotoAccess{AppConfig::revave(QStringLiteral("api/mobile/chat_media.php?") + q.toString(QUrl::FullyEncoded))};
}

QString tinyPreviewUrl(const QString &previewUrl) {
    if (previewUrl.isEmpty()) return {};
    // The separator is captured so that it can be put back: "a?preview=320&x=1" becomes
    // "a?preview=160&x=1". Without a preview parameter, only addresses with "chat_media" in their
    // path get one added.
    static const QRegularExpression existing(QStringLiteral("([?&])preview=\\d+"));
    // Only the first preview size is the one to change.
    if (const QRegularExpressionMatch m = existing.match(previewUrl); m.hasMatch())
        return QString(previewUrl).replace(m.capturedStart(), m.capturedLength(), m.captured(1) + QStringLiteral("preview=160"));
    if (QUrl(previewUrl).path().contains(QLatin1String("chat_media")))
        return previewUrl + (previewUrl.contains(u'?') ? u'&' : u'?') + QStringLiteral("preview=160");
    return {};
}

// ---- the reference

QString AttachmentRef::effectiveMime() const {
    if (!mime.isEmpty()) return mime;
    // Only the extension is looked at, so the name need not belong to an existing file and nothing
    // is opened.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

QString AttachmentRef::kind() const {
    const QString type = effectiveMime();
    if (type.startsWith(QLatin1String("image/"))) return QStringLiteral("image");
    if (type.startsWith(QLatin1String("video/"))) return QStringLiteral("video");
    if (type.startsWith(QLatin1String("audio/"))) return QStringLiteral("audio");
    return QStringLiteral("download");
}

AttachmentRef AttachmentRef::fromMessage(const Message &m) { return fromMessage(m, Session::I().userId()); }

// The address is chosen in order: notification photo, attachment address, local path. Only the
// last sets ownFile, which is what makes localAccess allow a file of this machine to be read; an
// address that came with the message never gets that permission.
AttachmentRef AttachmentRef::fromMessage(const Message &m, qint64 userId) {
    AttachmentRef r;
    r.messageId = m.id;
    r.mime = m.attachmentMime;
    const auto access = notificationPhotoAccess(m, userId);
    if (access) {
        r.address = access->thumbnailUrl;
    } else if (!m.attachmentUrl.isEmpty()) {
        r.address = AppConfig::absChat(m.attachmentUrl);
    } else {
        r.address = m.localAttachmentPath;
        r.ownFile = !r.address.isEmpty();
    }
    r.name = m.attachmentName.trimmed();
    if (r.name.isEmpty() && access) r.name = QStringLiteral("notification-image.jpg");
    // The name is taken from the address only when the message has none. The generic names below
    // cover an address that yields nothing.
    if (r.name.isEmpty()) r.name = r.ownFile ? QFileInfo(r.address).fileName() : AttachmentDownload::nameFromUrl(r.address);
    if (r.name.isEmpty())
        r.name = m.isImage() ? QStringLiteral("imagem.jpg") : m.isVideo() ? QStringLiteral("video.mp4")
                 : m.isAudio() ? QStringLiteral("audio.m4a") : QStringLiteral("arquivo");
    return r;
}

// ---- names

namespace {

bool isBidiControl(char16_t c) {
    // These are the Arabic letter mark, the left-to-right and right-to-left marks, the embeddings
    // and overrides, and the isolates. An override can make "gpj.exe" display as if it ended in
    // "jpg".
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Percent-decoding that gives up (none) on a malformed escape or bytes that are not UTF-8.
std::optional<QString> strictPercentDecode(const QString &text) {
    if (!text.contains(u'%')) return text;
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    // fromPercentEncoding does not report a malformed escape, so "%" without two hex digits after
    // it has to be found beforehand.
    if (badEscape.match(text).hasMatch()) return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 decode to the replacement character, which encodes differently:
    // "%FF" comes back as EF BF BD instead of FF, and the mismatch gives none.
    if (decoded.toUtf8() != bytes) return std::nullopt;
    return decoded;
}

} // namespace

// Forbidden characters are replaced one for one, which turns separators into plain characters:
// "../../a:b.pdf" becomes ".._.._a_b.pdf", and dropping the leading dots leaves "_.._a_b.pdf".
QString AttachmentDownload::fileSystemName(const QString &name) {
    QString s;
    s.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool forbidden = u < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c) || isBidiControl(u);
        s += forbidden ? QChar(u'_') : c;
    }
    s = s.trimmed();
    qsizetype dots = 0;
    while (dots < s.size() && s.at(dots) == u'.') ++dots;
    // The second trim removes spaces that stood behind the dots: "..  a.txt" becomes "a.txt". A
    // name made only of dots ends up empty and takes the fallback below.
    s = s.mid(dots).trimmed();
    if (s.isEmpty()) return QStringLiteral("arquivo");
    if (s.size() <= kMaxFileNameLength) return s;
    const qsizetype dot = s.lastIndexOf(u'.');
    // An extension of up to 8 characters, dot included, survives the shortening: a 300-character
    // name ending in ".jpeg" keeps its first 175 characters plus those 5, which makes 180. A
    // longer ending is cut like the rest of the name.
    const QString ext = dot > 0 && s.size() - dot <= 8 ? s.mid(dot) : QString();
    return s.left(kMaxFileNameLength - ext.size()) + ext;
}

QString AttachmentDownload::uniqueTarget(const QString &folder, const QString &name) {
    const QDir dir(folder);
    const QString n = fileSystemName(name);
    const QString first = dir.filePath(n);
    if (!QFileInfo::exists(first)) return first;
    // Only the last dot separates the extension, so a second "a.tar.gz" becomes "a.tar (1).gz". A
    // name without a dot gets the number at its end.
    const qsizetype dot = n.lastIndexOf(u'.');
    const QString base = dot > 0 ? n.left(dot) : n;
    const QString ext = dot > 0 ? n.mid(dot) : QString();
    for (int i = 1; i <= 999; ++i) {
        const QString candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(i).arg(ext));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
    // With 999 numbered names taken, the wall clock in milliseconds serves as the number, which
    // keeps the search bounded.
    const qint64 ms = framework::Clock::I().wallMicros() / 1000;
    return dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(ms).arg(ext));
}

QString AttachmentDownload::nameFromUrl(const QString &address) {
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid()) return {};
    // Decoded once: a query value as QUrlQuery gives it, a path segment as written in the address.
    const QString pathParam = QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole value: "path=a/b/foto.jpg"
    // gives "foto.jpg" and "path=foto.jpg" gives the same.
    if (!pathParam.isEmpty()) return pathParam.mid(pathParam.lastIndexOf(u'/') + 1);
    // Splitting before decoding keeps an escaped slash inside its segment: "/files/a%2Fb.jpg"
    // gives "a/b.jpg". The result may therefore contain a slash and must go through fileSystemName
    // before it is used as a file name.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    const QString raw = segments.isEmpty() ? QString() : segments.last();
    return strictPercentDecode(raw).value_or(raw);
}

QString AttachmentDownload::percentDecoded(const QString &text) { return strictPercentDecode(text).value_or(text); }

bool AttachmentDownload::copyFile(const QString &from, const QString &to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    QByteArray chunk;
    // Copies in pieces of 1 MiB, so a large file is not held in memory whole.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    // read also returns an empty chunk after an error, so the end of the loop alone does not prove
    // the whole file was copied. Without this check a truncated copy would be committed.
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    // The target appears only here, when the temporary file takes its name; a failure at this step
    // also counts as a failed copy.
    return out.commit();
}

QString AttachmentDownload::savedText(const QString &name, const QString &folder) {
    // Both values go into one arg call, so a "%2" inside a file name is not taken for the folder's
    // placeholder.
    return tr("Salvo: %1\nem %2", "保存しました: %1\n%2", "Saved: %1\nin %2").arg(name, folder);
}

QString AttachmentDownload::failureText(std::exception_ptr error) {
    QString text;
    try {
        // Rethrowing is the way to reach the type behind an exception_ptr. The pointer must not be
        // null.
        std::rethrow_exception(error);
    } catch (const AttachmentException &e) {
        text = e.message();
    } catch (...) {
        text = framework::describeError(std::current_exception());
    }
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: "; the text on either side of it is kept.
    if (at >= 0) text.remove(at, 11);
    return text;
}

// ---- actions

std::function<std::optional<QString>()> AttachmentDownload::downloadsDir = [] {
    // An empty path becomes none, which makes saveFetched ask with the save dialog instead.
    const QString dir = platform::AppPaths::downloads();
    return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
};

namespace {

void downloadFailedToast(std::exception_ptr error) {
    framework::ToastHost::toast(s(QStringLiteral("attachment_download_failed"), {AttachmentDownload::failureText(error)}));
}

// The cached file of `ref`, or none after the failure toast.
QCoro::Task<std::optional<QString>> fetchStep(AttachmentRef ref) {
    try {
        // The fetch is awaited inside the try, so a failure during the transfer reaches the
        // handler below too. localAccess tells the cache whether the address may be a local file.
        auto fetching = AttachmentFiles::fetch(ref.address, ref.name, {}, ref.localAccess());
        co_return co_await std::move(fetching);
    } catch (...) {
        qCWarning(lcAttachmentDownload) << "download failed:" << framework::describeError(std::current_exception());
        downloadFailedToast(std::current_exception());
    }
    co_return std::nullopt;
}

void savedNotice(const QString &path) {
    framework::ToastHost *host = framework::ToastHost::current();
    // Without a toast host the notice is skipped; the file is already saved by then.
    if (!host) return;
    host->hideCurrent();
    const QFileInfo info(path);
    framework::SnackBar bar;
    bar.text = AttachmentDownload::savedText(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
    bar.duration = AttachmentDownload::kSavedNoticeDuration;
    bar.key = QStringLiteral("download-saved");
    // The buttons hold their own copy of the path, because they can be pressed long after this
    // function has returned.
    bar.actions.push_back({tr("Abrir", "開く", "Open"), QStringLiteral("download-open"),
                           [path] { framework::detach(AttachmentDownload::openFile(path), QStringLiteral("open saved")); }});
    bar.actions.push_back({tr("Abrir pasta", "フォルダーを開く", "Show in folder"), QStringLiteral("download-reveal"),
                           [path] { framework::detach(AttachmentDownload::revealInFolder(path), QStringLiteral("reveal saved")); }});
    host->showSnackBar(std::move(bar));
}

// The save dialog for an already fetched file.
QString saveAsFile(const QString &file, const AttachmentRef &ref) {
    try {
        const QString chosen = platform::FileDialog::I().saveFileName(
            QApplication::activeWindow(), tr("Salvar como", "名前を付けて保存", "Save as"),
            AttachmentDownload::fileSystemName(ref.name));
        // An empty choice means the user closed the dialog, which is not a failure and shows no
        // toast.
        if (chosen.isEmpty()) return {};
        // The throw lands in the handler below, so a failed write is reported the same way as an
        // error from the dialog.
        if (!AttachmentDownload::copyFile(file, chosen)) throw std::runtime_error(("could not write " + chosen).toStdString());
        savedNotice(chosen);
        return chosen;
    } catch (...) {
        downloadFailedToast(std::current_exception());
    }
    return {};
}

} // namespace

QCoro::Task<QString> AttachmentDownload::download(AttachmentRef ref) {
    auto fetching = fetchStep(ref);
    const std::optional<QString> file = co_await std::move(fetching);
    if (!file) co_return QString();
    auto saving = saveFetched(*file, ref);
    co_return co_await std::move(saving);
}

QCoro::Task<QString> AttachmentDownload::saveFetched(QString file, AttachmentRef ref) {
    try {
        // An unset function and a function that returns none both lead to the save dialog.
        const std::optional<QString> dir = downloadsDir ? downloadsDir() : std::nullopt;
        if (!dir) co_return saveAsFile(file, ref);
        // mkpath also succeeds when the folder already exists. It comes before uniqueTarget and
        // copyFile because the temporary file is created in that folder.
        if (!QDir().mkpath(*dir)) throw std::runtime_error(("could not create " + *dir).toStdString());
        const QString target = uniqueTarget(*dir, ref.name);
        if (!copyFile(file, target)) throw std::runtime_error(("could not write " + target).toStdString());
        savedNotice(target);
        co_return target;
    } catch (...) {
        downloadFailedToast(std::current_exception());
    }
    co_return QString();
}

QCoro::Task<void> AttachmentDownload::saveAs(AttachmentRef ref) {
    auto fetching = fetchStep(ref);
    const std::optional<QString> file = co_await std::move(fetching);
    if (!file) co_return;
    saveAsFile(*file, ref);
}

QCoro::Task<void> AttachmentDownload::share(AttachmentRef ref, std::optional<QRect> anchor) {
    auto fetching = fetchStep(ref);
    const std::optional<QString> file = co_await std::move(fetching);
    if (!file) co_return;
    // A missing anchor is passed as a null rectangle. Only the name is cleaned here; the cached
    // file keeps its own path.
    if (!platform::Share::I().shareFile(*file, ref.effectiveMime(), fileSystemName(ref.name), QString(),
                                        anchor.value_or(QRect())))
        framework::ToastHost::toast(s(QStringLiteral("attachment_no_app")));
}

QCoro::Task<void> AttachmentDownload::openExternal(AttachmentRef ref) {
    auto fetching = fetchStep(ref);
    const std::optional<QString> file = co_await std::move(fetching);
    if (!file) co_return;
    auto opening = openFile(*file, ref.effectiveMime());
    co_await std::move(opening);
}

QCoro::Task<void> AttachmentDownload::openFile(QString path, QString) {
    auto opening = Nav::openLocalFileDesktop(path);
    const bool opened = co_await std::move(opening);
    if (!opened) framework::ToastHost::toast(s(QStringLiteral("attachment_no_app")));
}

QCoro::Task<void> AttachmentDownload::revealInFolder(QString path) {
    // Starts as false so that an exception from showInFolder leads to the second attempt, just
    // like a plain refusal.
    bool shown = false;
    try {
        auto showing = platform::Launcher::I().showInFolder(path);
        shown = co_await std::move(showing);
    } catch (...) {
        qCDebug(lcAttachmentDownload) << "show in folder:" << framework::describeError(std::current_exception());
    }
    if (shown) co_return;
    try {
        // The fallback opens the folder that contains the file, without selecting it. If this
        // fails too, the failure is only logged and the user sees no toast.
        auto opening = platform::Launcher::I().openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        co_await std::move(opening);
    } catch (...) {
        qCDebug(lcAttachmentDownload) << "open folder:" << framework::describeError(std::current_exception());
    }
}

} // namespace zelto
