#pragma once
// Attachments as files on this machine: one cache of downloaded attachments
// under the temporary folder ("attachments", one file per address and name),
// shared by every save, share, open, bundle and thumbnail of the client.
// Concurrent fetches of one attachment share one transfer; server-signed
// addresses ("sig", "expires") are renewed when about to expire, and a
// rejected signature is retried once without it. Every failure a user can
// meet is an AttachmentException whose text is shown as it stands.
//
// First-page thumbnails of PDF attachments are rendered off the UI thread,
// at most two at a time, and kept under "attachment_thumbs".
//
// Addresses taken from messages never name a file of this machine: a local
// path is read only when the caller says it is the user's own pending file,
// and a network share path is refused always.

#include "framework/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace zelto {

// A failure of an attachment operation, its text already in the user's language.
class AttachmentException : public std::exception {
public:
    explicit AttachmentException(QString message);
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// Progress of a transfer: received / total, or none while the total is unknown.
using FetchProgress = std::function<void(std::optional<double>)>;

// Whether a local path may be read: only the user's own files (a message
// still being sent) are; an address from a message never is.
enum class LocalFile { Refused, OwnPending };

class AttachmentFiles {
public:
    AttachmentFiles() = delete;

    static constexpr framework::Duration kConnectTimeout{15000};
    static constexpr framework::Duration kReceiveTimeout{180000};
    static constexpr framework::Duration kRenewTimeout{15000};
    // A signature with less validity left than this is renewed first.
    static constexpr qint64 kExpiryMarginMs = 60000;
    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kMaxThumbSourceBytes = 20LL * 1024 * 1024;
    static constexpr int kThumbWidth = 480;
    static constexpr int kThumbMinHeight = 120;
    static constexpr int kThumbMaxHeight = 960;
    // Opening the PDF and rendering its first page, each.
    static constexpr framework::Duration kPdfStepTimeout{20000};
    static constexpr int kMaxRenders = 2;

    // The local file of `address` shown as `name`: the cached copy, else a
    // download into the cache. A second call for the same address and name
    // while the first runs shares its result (its own `progress` stays
    // silent). Throws AttachmentException (and, unchanged, failures of the
    // file system).
    static QCoro::Task<QString> fetch(QString address, QString name, FetchProgress progress = {},
                                      LocalFile local = LocalFile::Refused);
    // The cached, non-empty file of `address` and `name`, or none.
    static std::optional<QString> cached(const QString &address, const QString &name,
                                         LocalFile local = LocalFile::Refused);
    // An address that can be fetched now: a renewed one when the signature
    // of an own server's address is about to expire, else `address` itself.
    static QCoro::Task<QString> usableUrl(QString address);
    // Whether the "expires" of `address` lies less than 60 s ahead.
    static bool isExpired(const QString &address);
    // Whether the text names a local file ("file://", "/", "C:\", "\\").
    static bool isLocal(const QString &address);
    // The 16-character cache key of an address (the same for every signature).
    static QString key(const QString &address);
    // The file-name part of a cached file for a display name.
    static QString safeName(const QString &name);
    // `address` without its "sig" and "expires" parameters (no query when
    // none remains); unchanged when it does not parse or has no query.
    static QString withoutSignature(const QString &address);
    // The failure text of a refused download: status and the server's answer.
    static QString reasonText(int status, const QByteArray &answer);
    // Whether the file begins like a PDF (within its first 1024 bytes).
    static bool looksLikePdf(const QString &path);
    // The PNG of the first page of a PDF attachment (rendered once per run),
    // or none: too large, not a PDF, or the render failed.
    static QCoro::Task<std::optional<QString>> pdfThumb(QString address, QString name, qint64 sizeBytes);
    // The thumbnail this run already found or rendered, at once; else none.
    static std::optional<QString> thumbIfReady(const QString &address);

    // The folders of the cache (created when missing).
    static QString cacheDir();
    static QString thumbsDir();

    // Renders the first page of the PDF at `path` as PNG bytes, `width`
    // pixels wide, off the UI thread (in the renderer processes of
    // pdf_thumb_process.h); empty bytes when it cannot. Replaceable
    // for tests (an empty function restores the real renderer).
    using PdfRenderer = std::function<QFuture<QByteArray>(QString path, int width)>;
    static void setPdfRenderer(PdfRenderer renderer);
    // Renders running now (tests).
    static int rendersRunning();
    // The real renderer's work for one file: the renderer program's, or a
    // worker thread's where that program is not installed.
    static QByteArray renderFirstPage(const QString &path, int width);
};

} // namespace zelto
