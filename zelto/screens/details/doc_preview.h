#pragma once
// A preview the chat server renders of an attachment the client cannot or
// should not show from the raw file: office documents as PDF, the listing of
// an archive, an e-mail message, or a text or source file. The client asks
// for one of the four forms with a query parameter on the attachment's
// address and shows the answer: the PDF reader, the archive listing, the
// e-mail card, or the code view. The server can refuse (422: no preview) or
// block (409: its safety scan flagged the file); a blocked preview opens
// once the user has read the scan warning, and from then on every request of
// the screen carries "ack=1".
//
// Children for widget tests: "doc-preview" (the screen), "doc-copy",
// "doc-copied" (the snack bar), "doc-download", "doc-loading", "doc-failed"
// (the message) with "doc-ack", "doc-retry", "doc-failed-download",
// "doc-pdf" with "doc-open-office", "doc-email", "code-view", and the
// archive listing "zip-list" (rows keyed "zip-entry-" + path),
// "zip-not-extractable", "zip-truncated", "zip-empty".

#include "zelto/core/api_transport.h"
#include "zelto/core/in_chat_open.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;

namespace zelto {

class IconBtn;
class QAppBar;

// The server has no preview for this file.
class PreviewUnavailable : public std::exception {
public:
    const char *what() const noexcept override { return "no preview for this file"; }
};

// The server's safety scan flagged the file; `scan` is its verdict (maybe empty).
class PreviewBlocked : public std::exception {
public:
    explicit PreviewBlocked(Json scan = Json::object()) : scan(std::move(scan)) {}
    const char *what() const noexcept override { return "the safety check flagged this file"; }
    Json scan;
};

// How long a preview may take to arrive (the server renders it first).
inline constexpr framework::Duration kPreviewReceiveTimeout{120000};

// `url` with "key=value" appended after "&" when it has a "?" already, else
// after "?"; the value query-encoded. A parameter of that name is not replaced.
QString withParam(const QString &url, const QString &key, const QString &value);
// `url` unchanged when its query has "ack=1" already, else with it added.
QString withAck(const QString &url);
// The label of the button that opens the source file: "Open in Excel", ... by extension.
QString officeAppLabel(const QString &name);
// The preview kind of an archive entry: "email", "pdf", "text" or "".
QString entryPreviewKind(const QString &name);
// Whether an extension (lower case) is one of the text and source extensions.
bool isPreviewTextExt(const QString &ext);

// `renewed` (a fresh signature of `given`) with the "entry", "preview" and
// "list" parameters of `given` that it lost.
QString withPreviewParamsOf(const QString &given, const QString &renewed);
// The bytes of a preview request; throws PreviewUnavailable (422),
// PreviewBlocked (409) or a failure "HTTP <status>" for any other non-2xx
// answer; transport failures propagate as they are.
QCoro::Task<QByteArray> fetchPreviewBytes(QString url);

// What a load gives: the PDF's temporary path, the answer map, or the text.
struct DocPreviewResult {
    QString path;
    Json map = Json::object();
    QString text;
};
// Fetches the preview at `previewUrl` and reads it as `kind` says (a PDF is
// written to "zelto-preview-<key>.pdf" in the temporary folder).
QCoro::Task<DocPreviewResult> loadDocPreview(QString previewUrl, QString kind);

class DocPreviewScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { loading, ready, failed };
    using PdfViewBuilder = std::function<QWidget *(const QString &path)>;
    // Turns a local PDF into its view; replaceable (tests, screenshots).
    static PdfViewBuilder pdfView;
    static PdfViewBuilder defaultPdfView();

    // `kind`: "pdf", "zip", "email", anything else is text.
    DocPreviewScreen(QString url, QString attachmentName, QString kind, QWidget *parent = nullptr);
    ~DocPreviewScreen() override;

    const QString &url() const { return url_; }
    const QString &attachmentName() const { return attachmentName_; }
    const QString &kind() const { return kind_; }
    bool acknowledged() const { return acknowledged_; }
    // The screen's address, with "ack=1" once the user acknowledged the warning.
    QString base() const;
    // The address of the preview form of the kind.
    QString previewUrl() const;
    Phase phase() const { return phase_; }
    std::exception_ptr failure() const { return failure_; }
    const DocPreviewResult &result() const { return result_; }
    QAppBar *appBar() const { return bar_; }
    QWidget *body() const { return body_; }

    // A new load in place of the current one.
    void retry();
    // Reads the blocked answer's verdict: the scan dialog when it names one,
    // then, when the user goes on, acknowledged and a new load.
    QCoro::Task<void> confirmBlocked(Json scan);

private:
    void start();
    static QCoro::Task<void> runLoad(QPointer<DocPreviewScreen> self, int generation, QString previewUrl, QString kind);
    void finish(DocPreviewResult result, std::exception_ptr failure);
    void rebuildBody();
    QWidget *failureBody();
    QWidget *pdfBody();
    QWidget *emailBody();
    void download();
    void copyText();

    QString url_, attachmentName_, kind_;
    bool acknowledged_ = false;
    int generation_ = 0;
    Phase phase_ = Phase::loading;
    DocPreviewResult result_;
    std::exception_ptr failure_;
    QAppBar *bar_ = nullptr;
    IconBtn *copy_ = nullptr;
    QPointer<QWidget> body_;
};

// One row of an archive listing.
struct ZipEntryRow {
    QString path;
    bool folder = false;
    qint64 size = 0;
    QString name;   // the path without a final "/", after its last "/"
    int depth = 0;  // the "/" in the path without a final "/"
};

// What a listing answer holds.
struct ZipListing {
    QList<ZipEntryRow> entries;
    bool truncated = false;
    bool extractable = true;
    QString format;  // empty when the answer names none

    static ZipListing of(const Json &answer);
};

// The Lucide glyph of an entry: folder, picture, PDF, 3D model, code, file.
char32_t zipEntryIcon(const QString &path, bool folder);
// The banner of a listing whose items cannot be opened.
QString notExtractableText(const QString &format);

// The listing of an archive: banners, then one row per entry; a tap on a
// file of an extractable archive opens it.
class ZipEntryList : public QWidget {
    Q_OBJECT
public:
    ZipEntryList(QString archiveUrl, const Json &answer, QWidget *parent = nullptr);
    const ZipListing &listing() const { return listing_; }
    // The list (none without entries).
    QListWidget *list() const { return list_; }
    // Does what a tap on the row `index` does.
    void activate(int index);

private:
    QString archiveUrl_;
    ZipListing listing_;
    QListWidget *list_ = nullptr;
};

// Opens the entry `path` of the archive at `archiveUrl`: its own preview, the
// 3D viewer, the attachment viewer on a drawing's preview, else the viewer.
void openEntry(QWidget *context, const QString &archiveUrl, const QString &path);

} // namespace zelto
