/*
 * Shows an attachment through a preview rendered by the server, and decides what to offer when
 * that fails. The kind picks the query parameter, the bytes are fetched and read as a file path, a
 * JSON map or plain text, and the screen swaps its body to match. A load starts in start(), runs
 * detached in runLoad() and comes back through finish(). Failures travel as exceptions and stay
 * stored until failureBody() turns them into a message and buttons. Phase, result and failure must
 * be set before rebuildBody(), which reads all three, and a generation number keeps answers of
 * replaced loads out.
 */
#include "zelto/screens/details/doc_preview.h"

#include "platform/app_paths.h"

#include "zelto/core/api.h"
#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_files.h"
#include "zelto/core/attachment_scan.h"
#include "zelto/core/own_host.h"
#include "zelto/core/session.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/screens/details/code_view.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/pdf_document_view.h"
#include "zelto/widgets/rich_blocks/action_block.h"

#include "framework/json_parse.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "platform/clipboard.h"

#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QSet>
#include <QUrl>

namespace zelto {

namespace {

// Used both for the window of a PDF screen and for the PDF view, so no seam shows between them.
const QColor kDocPdfBackground(0xE8, 0xEE, 0xF5);
const QColor kDocLightBackground(0xF5, 0xF7, 0xFA);
constexpr int kDocEmailMaxWidth = 760;

// Decodes UTF-8 (malformed sequences replaced) and parses JSON; discarded when it is not JSON.
Json docJsonOf(const QByteArray &bytes) {
    // The round trip through QString means the parser gets well-formed UTF-8 whatever bytes
    // arrived, so a bad byte inside a string does not by itself make the answer unreadable.
    const std::string text = QString::fromUtf8(bytes).toStdString();
    return framework::parseOutsideJson<Json>(text);
}

IconBtn *docBarButton(char32_t icon, const QString &tooltip, const char *name, std::function<void()> onTap) {
    auto *button = new IconBtn(icon, std::move(onTap), tooltip, 36, 18);
    button->setObjectName(QLatin1String(name));
    return button;
}

QPushButton *docFilledButton(const QString &label, const char *name, std::optional<char32_t> icon = {}) {
    auto *b = new QPushButton(label);
    b->setObjectName(QLatin1String(name));
    if (icon) b->setIcon(lucideIcon(*icon, Qt::white, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #0A58CA; border: none; border-radius: 8px;"
                                    " padding: 8px 16px; font-weight: 600; }"));
    return b;
}

QPushButton *docOutlinedButton(const QString &label, const char *name, std::optional<char32_t> icon = {}) {
    auto *b = new QPushButton(label);
    b->setObjectName(QLatin1String(name));
    if (icon) b->setIcon(lucideIcon(*icon, QColor(0x0A, 0x58, 0xCA), 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #0A58CA; background: white; border: 1px solid #CBD5E1;"
                                    " border-radius: 8px; padding: 8px 16px; font-weight: 600; }"));
    return b;
}

// Any kind other than the three named ones counts as text, the same fallback that previewUrl() and
// rebuildBody() use. A new kind has to be added in each of them.
QString docSubtitle(const QString &kind) {
    if (kind == QLatin1String("pdf")) return zelto::tr("Prévia", "プレビュー", "Preview");
    if (kind == QLatin1String("zip")) return zelto::tr("Arquivo compactado", "圧縮ファイル", "Archive");
    if (kind == QLatin1String("email")) return zelto::tr("E-mail", "メール", "Email");
    return zelto::tr("Texto", "テキスト", "Text");
}

} // namespace

// ---- addresses and kinds

QString withParam(const QString &url, const QString &key, const QString &value) {
    // Percent-encoding comes first and turns a literal plus into %2B, so the plus signs put in
    // afterwards can only mean spaces: "a b+c" becomes "a+b%2Bc". The key goes in as it is, so it
    // must need no encoding.
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    return url + (url.contains(u'?') ? u'&' : u'?') + key + u'=' + encoded;
}

QString withAck(const QString &url) {
    // The match needs a separator before and "&" or the very end after, so neither "back=1" nor
    // "ack=10" passes for an acknowledgement. This makes repeated calls harmless: the second one
    // returns its input.
    static const QRegularExpression acked(QStringLiteral("[?&]ack=1(?:&|\\z)"));
    return acked.match(url).hasMatch() ? url : withParam(url, QStringLiteral("ack"), QStringLiteral("1"));
}

QString officeAppLabel(const QString &name) {
    const QString ext = extOf(name);
    // These sets hold lower-case extensions without a dot. "csv" gets the Excel label here
    // although isPreviewTextExt() also counts it as text; the two questions are independent.
    static const QSet<QString> excel{"xls", "xlsx", "ods", "csv"};
    static const QSet<QString> powerPoint{"ppt", "pptx", "odp"};
    static const QSet<QString> word{"doc", "docx", "odt", "rtf"};
    if (excel.contains(ext)) return zelto::tr("Abrir no Excel", "Excelで開く", "Open in Excel");
    if (powerPoint.contains(ext)) return zelto::tr("Abrir no PowerPoint", "PowerPointで開く", "Open in PowerPoint");
    if (word.contains(ext)) return zelto::tr("Abrir no Word", "Wordで開く", "Open in Word");
    return zelto::tr("Abrir em outro app", "他のアプリで開く", "Open in another app");
}

bool isPreviewTextExt(const QString &ext) {
    static const QSet<QString> text{"txt",  "md",   "log",  "csv", "tsv", "json", "xml", "yaml",  "yml",   "toml",
                                    "ini",  "conf", "env",  "php", "js",  "mjs",  "ts",  "tsx",   "jsx",   "py",
                                    "rb",   "go",   "rs",   "java", "kt", "swift", "c",  "h",     "cpp",   "hpp",
                                    "cs",   "dart", "sql",  "sh",  "bash", "ps1", "bat", "css",   "scss",  "html",
                                    "htm",  "vue",  "svelte", "eml", "gcode", "nc"};
    return text.contains(ext);
}

QString entryPreviewKind(const QString &name) {
    const QString ext = extOf(name);
    static const QSet<QString> office{"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "rtf"};
    // Must come before the text test, because "eml" is in the text set too and would otherwise
    // open as plain source. Extensions in none of the sets, such as "pdf" or "zip", fall through
    // to the empty string.
    if (ext == QLatin1String("eml")) return QStringLiteral("email");
    if (office.contains(ext)) return QStringLiteral("pdf");
    if (isPreviewTextExt(ext)) return QStringLiteral("text");
    return {};
}

// ---- fetching

QString withPreviewParamsOf(const QString &given, const QString &renewed) {
    // An address that was not renewed has lost nothing, so it goes back untouched.
    if (given == renewed) return renewed;
    const auto partsOf = [](const QString &url) {
        const qsizetype q = url.indexOf(u'?');
        // Parts stay in their encoded form, "name=value", and are never decoded, so copying one to
        // another address cannot encode it twice. An address without "?" gives no parts, and empty
        // ones from "&&" are dropped.
        return q < 0 ? QStringList() : url.mid(q + 1).split(u'&', Qt::SkipEmptyParts);
    };
    const auto nameOf = [](const QString &part) { return part.section(u'=', 0, 0); };
    QStringList present;
    for (const QString &part : partsOf(renewed)) present << nameOf(part);
    QString out = renewed;
    // Given "/f?sig=1&preview=pdf" and renewed "/f?sig=2", "sig" is skipped as not one of the
    // three names and the result is "/f?sig=2&preview=pdf". A name the renewed address already has
    // keeps its renewed value.
    for (const QString &part : partsOf(given)) {
        const QString name = nameOf(part);
        if (name != u"entry" && name != u"preview" && name != u"list") continue;
        if (present.contains(name)) continue;
        out += (out.contains(u'?') ? u'&' : u'?') + part;
    }
    return out;
}

// The address is taken by value because the coroutine suspends: a reference could outlive the
// caller's string.
QCoro::Task<QByteArray> fetchPreviewBytes(QString url) {
    // A renewed signature must still ask for the preview, not the file.
    const QString address = withPreviewParamsOf(url, co_await AttachmentFiles::usableUrl(url));
    HttpRequest req;
    req.url = QUrl(address);
    // The bearer token is decided on the final address, after any renewal, and goes along only
    // when that address may carry it and the session has a token.
    req.headers = Api::I().headers(mayCarryBearer(req.url) && !Session::I().token().isEmpty());
    setHeader(req.headers, "Accept", "*/*");
    req.receiveTimeout = kPreviewReceiveTimeout;
    const HttpResponse resp = co_await Api::I().send(std::move(req));
    // The two refusals get their own exception types before the general status check, since
    // failureBody() tells them apart by type to choose the buttons.
    if (resp.status == 422) throw PreviewUnavailable();
    if (resp.status == 409) {
        // A 409 blocks even when its body is not JSON or has no "scan" object; the exception then
        // carries an empty verdict, which confirmBlocked() fills in.
        const Json body = docJsonOf(resp.body);
        if (body.is_object()) {
            const auto scan = body.find("scan");
            if (scan != body.end() && scan->is_object()) throw PreviewBlocked(*scan);
        }
        throw PreviewBlocked();
    }
    if (resp.status >= 200 && resp.status <= 299) co_return resp.body;
    throw ApiException(resp.status, QStringLiteral("HTTP %1").arg(resp.status));
}

// Fills just the field that belongs to the kind and leaves the others at their defaults. Fetch
// failures pass through to the caller unchanged.
QCoro::Task<DocPreviewResult> loadDocPreview(QString previewUrl, QString kind) {
    const QByteArray bytes = co_await fetchPreviewBytes(previewUrl);
    DocPreviewResult out;
    if (kind == QLatin1String("pdf")) {
        const QString path = QDir(platform::AppPaths::temporary())
                                 .filePath(QStringLiteral("zelto-preview-") + AttachmentFiles::key(previewUrl) + QStringLiteral(".pdf"));
        // QSaveFile writes beside the target and replaces it only on commit(), so a failed or
        // short write never leaves half a PDF at this path. The conditions run in order and stop
        // at the first failure: permissions are narrowed before any byte is written.
        QSaveFile file(path);
        // Owner-only even over an earlier file at this path that others could read.
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(("could not write " + path).toStdString());
        out.path = path;
        co_return out;
    }
    if (kind == QLatin1String("zip") || kind == QLatin1String("email")) {
        const Json value = docJsonOf(bytes);
        // Unreadable JSON is a general failure, which the screen offers to retry. JSON that is no
        // object, or that says "ok": false, means there is no preview and gets no retry button. An
        // object without "ok" is accepted.
        if (value.is_discarded()) throw std::runtime_error("the preview is not JSON");
        const auto ok = value.is_object() ? value.find("ok") : value.end();
        if (!value.is_object() || (ok != value.end() && *ok == false)) throw PreviewUnavailable();
        out.map = value;
        co_return out;
    }
    out.text = QString::fromUtf8(bytes);
    co_return out;
}

// ---- the screen

DocPreviewScreen::PdfViewBuilder DocPreviewScreen::defaultPdfView() {
    // The view is built without a parent; the layout in pdfBody() takes it over.
    return [](const QString &path) -> QWidget * {
        return new PdfDocumentView(path, [](const QString &) {}, kDocPdfBackground, 0);
    };
}

// Shared by all screens of the process, so a replacement stays in force until it is set back. It
// is read each time a PDF body is built, not when a screen is created.
DocPreviewScreen::PdfViewBuilder DocPreviewScreen::pdfView = DocPreviewScreen::defaultPdfView();

DocPreviewScreen::DocPreviewScreen(QString url, QString attachmentName, QString kind, QWidget *parent)
    : QWidget(parent), url_(std::move(url)), attachmentName_(std::move(attachmentName)), kind_(std::move(kind)) {
    setObjectName(QStringLiteral("doc-preview"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Reads the member kind_, as the parameter has already been moved from and may be empty.
    pal.setColor(QPalette::Window, kind_ == QLatin1String("pdf") ? kDocPdfBackground : kDocLightBackground);
    setPalette(pal);

    // The button callbacks hold a guarded pointer, so one that runs after the screen is gone does
    // nothing.
    QPointer<DocPreviewScreen> self(this);
    QList<QWidget *> actions;
    if (kind_ == QLatin1String("text")) {
        copy_ = docBarButton(0xe09e, zelto::tr("Copiar", "コピー", "Copy"), "doc-copy", [self] {
            if (self) self->copyText();
        });
        // Nothing can be copied before a load succeeds; finish() enables the button and start()
        // disables it again.
        copy_->setEnabled(false);
        actions << copy_;
    }
    actions << docBarButton(0xe0b2, zelto::tr("Baixar", "ダウンロード", "Download"), "doc-download", [self] {
        if (self) self->download();
    });
    bar_ = new QAppBar(attachmentName_, actions, this);
    bar_->setSubtitle(docSubtitle(kind_));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    // Has to stay last: it builds the first body, which rebuildBody() appends to the column layout
    // below the bar, and it touches copy_.
    start();
}

DocPreviewScreen::~DocPreviewScreen() = default;

// Derived on each call, so url_ keeps the address as given and the acknowledgement lives in one
// flag.
QString DocPreviewScreen::base() const { return acknowledged_ ? withAck(url_) : url_; }

// The acknowledgement goes in before the form parameter: for a PDF at "/f?id=7" the address is
// "/f?id=7&preview=pdf", and once acknowledged "/f?id=7&ack=1&preview=pdf".
QString DocPreviewScreen::previewUrl() const {
    if (kind_ == QLatin1String("pdf")) return withParam(base(), QStringLiteral("preview"), QStringLiteral("pdf"));
    if (kind_ == QLatin1String("zip")) return withParam(base(), QStringLiteral("list"), QStringLiteral("1"));
    if (kind_ == QLatin1String("email")) return withParam(base(), QStringLiteral("preview"), QStringLiteral("email"));
    return withParam(base(), QStringLiteral("preview"), QStringLiteral("text"));
}

void DocPreviewScreen::start() {
    // A running load is not cancelled, only outdated. If load 1 is still waiting when a retry
    // makes this 2, the answer of load 1 no longer matches and is dropped, even if it arrives
    // last.
    const int generation = ++generation_;
    phase_ = Phase::loading;
    // Cleared before the body is rebuilt, so nothing of the previous load can be shown or copied
    // while the new one runs.
    result_ = {};
    failure_ = nullptr;
    if (copy_) copy_->setEnabled(false);
    rebuildBody();
    framework::detach(runLoad(QPointer<DocPreviewScreen>(this), generation, previewUrl(), kind_));
}

// Static, with everything it needs passed by value, because it is detached and may resume after
// the screen has been destroyed. No member may be touched before the guarded pointer has been
// checked.
QCoro::Task<void> DocPreviewScreen::runLoad(QPointer<DocPreviewScreen> self, int generation, QString previewUrl,
                                            QString kind) {
    DocPreviewResult result;
    std::exception_ptr failure;
    try {
        result = co_await loadDocPreview(previewUrl, kind);
    } catch (...) {
        // Kept rather than handled here, so that success and failure go through the same check and
        // the same finish() call.
        failure = std::current_exception();
    }
    // A closed screen or a replaced load drops the answer.
    if (!self || self->generation_ != generation) co_return;
    self->finish(std::move(result), failure);
}

// Runs once per load that is still current. A non-null failure is what makes the phase failed, and
// failureBody() relies on that.
void DocPreviewScreen::finish(DocPreviewResult result, std::exception_ptr failure) {
    failure_ = failure;
    phase_ = failure ? Phase::failed : Phase::ready;
    result_ = failure ? DocPreviewResult{} : std::move(result);
    if (copy_) copy_->setEnabled(phase_ == Phase::ready);
    rebuildBody();
}

void DocPreviewScreen::retry() { start(); }

QCoro::Task<void> DocPreviewScreen::confirmBlocked(Json scan) {
    // The dialog suspends this coroutine, and the screen can be closed meanwhile; after the wait
    // only this guarded pointer tells whether it still exists.
    QPointer<DocPreviewScreen> self(this);
    Json verdict = scan.is_object() ? scan : Json::object();
    // The server's 409 may come without a verdict or without a status; since the file was blocked,
    // it is then treated as dangerous.
    if (!verdict.contains("status")) verdict["status"] = "danger";
    if (const std::optional<AttachmentScan> read = AttachmentScan::fromJson(verdict)) {
        const bool go = co_await showScanDialog(this, attachmentName_, *read);
        // Declining changes nothing: the failure body stays and the warning can be opened again.
        if (!go) co_return;
    }
    if (!self) co_return;
    // Set before start(), which computes the address of the new load from it. It is never reset,
    // so later retries and downloads carry it too.
    self->acknowledged_ = true;
    self->start();
}

void DocPreviewScreen::download() {
    // Uses base() and not previewUrl(), so the original file is saved, not its preview. It does
    // not depend on the phase and works while loading or after a failure.
    framework::detach(AttachmentDownload::download(AttachmentRef{base(), attachmentName_, QString()}));
}

void DocPreviewScreen::copyText() {
    if (phase_ != Phase::ready) return;
    platform::Clipboard::setText(result_.text);
    // The text is already on the clipboard; without a current toast host only the confirmation is
    // left out.
    if (auto *host = framework::ToastHost::current()) {
        framework::SnackBar bar;
        bar.text = zelto::tr("Copiado", "コピーしました", "Copied");
        bar.duration = std::chrono::seconds(2);
        bar.key = QStringLiteral("doc-copied");
        host->showSnackBar(std::move(bar));
    }
}

void DocPreviewScreen::rebuildBody() {
    if (body_) {
        // The old body may hold the very button whose click led here, as with a retry, so it must
        // not be deleted until control is back in the event loop. Hiding it at once keeps it from
        // sharing the column with the new body until then.
        body_->hide();
        body_->deleteLater();
    }
    QWidget *body = nullptr;
    if (phase_ == Phase::loading) {
        body = new QWidget;
        body->setObjectName(QStringLiteral("doc-loading"));
        auto *box = new QVBoxLayout(body);
        box->addWidget(new Spinner(24, palette::kPrimary), 0, Qt::AlignCenter);
    } else if (phase_ == Phase::failed) {
        body = failureBody();
    } else if (kind_ == QLatin1String("pdf")) {
        body = pdfBody();
    } else if (kind_ == QLatin1String("zip")) {
        body = new ZipEntryList(url_, result_.map);
    } else if (kind_ == QLatin1String("email")) {
        body = emailBody();
    } else {
        // Shown for text and unknown kinds alike; the extension comes from the attachment's name,
        // not from its address.
        body = new CodeView(result_.text, extOf(attachmentName_));
    }
    body_ = body;
    // The stretch gives the body all the height the app bar leaves.
    if (auto *column = qobject_cast<QVBoxLayout *>(layout())) column->addWidget(body, 1);
    body->show();
}

QWidget *DocPreviewScreen::failureBody() {
    enum class Failed { blocked, unavailable, other } failed = Failed::other;
    Json scan = Json::object();
    try {
        // Rethrowing is how the stored exception gets its type back. The pointer must not be null
        // here, which holds because finish() sets the failed phase only together with a failure.
        // Types not caught by name, such as an HTTP status or a failed write, stay "other".
        std::rethrow_exception(failure_);
    } catch (const PreviewBlocked &b) {
        failed = Failed::blocked;
        scan = b.scan;
    } catch (const PreviewUnavailable &) {
        failed = Failed::unavailable;
    } catch (...) {
    }
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("doc-failure"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto *icon = new QLabel(lucideGlyph(0xe0c0));
    icon->setFont(lucideFont(48));
    icon->setStyleSheet(QStringLiteral("color: #94A3B8;"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QString message;
    switch (failed) {
    case Failed::blocked:
        message = zelto::tr("O selo de segurança marcou este arquivo como perigoso. Veja o aviso antes de abrir.",
                            "安全チェックで危険と判定されたファイルです。開く前に警告を確認してください。",
                            "The safety check flagged this file as dangerous. Read the warning before opening it.");
        break;
    case Failed::unavailable:
        message = zelto::tr("Prévia indisponível para este arquivo.", "このファイルはプレビューできません。",
                            "No preview for this file.");
        break;
    case Failed::other:
        message = zelto::tr("Não foi possível carregar a prévia.", "プレビューを読み込めませんでした。",
                            "Could not load the preview.");
        break;
    }
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("doc-failed"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #334155; font-size: 14px;"));
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    QPointer<DocPreviewScreen> self(this);
    // A blocked file offers the warning, a general failure a retry, and an unavailable preview
    // neither. Download is added in all three cases.
    if (failed == Failed::blocked) {
        auto *ack = docOutlinedButton(zelto::tr("Ver aviso e abrir", "警告を見て開く", "See warning and open"), "doc-ack");
        // The verdict is captured by copy, since the local one is gone when the click comes. With
        // the screen as context, the connection ends when the screen is destroyed.
        connect(ack, &QPushButton::clicked, this, [self, scan] {
            if (self) framework::detach(self->confirmBlocked(scan));
        });
        row->addWidget(ack);
    } else if (failed == Failed::other) {
        auto *retry = docOutlinedButton(zelto::tr("Tentar de novo", "再試行", "Try again"), "doc-retry");
        connect(retry, &QPushButton::clicked, this, [self] {
            if (self) self->retry();
        });
        row->addWidget(retry);
    }
    auto *download = docFilledButton(zelto::tr("Baixar", "ダウンロード", "Download"), "doc-failed-download", 0xe0b2);
    connect(download, &QPushButton::clicked, this, [self] {
        if (self) self->download();
    });
    row->addWidget(download);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return holder;
}

QWidget *DocPreviewScreen::pdfBody() {
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("doc-pdf"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An empty builder falls back to the default one, so clearing pdfView does not break the
    // screen.
    column->addWidget(pdfView ? pdfView(result_.path) : defaultPdfView()(result_.path), 1);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("doc-pdf-bar"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(pal);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    auto *note = new QLabel(zelto::tr("Prévia em PDF do arquivo original", "元ファイルのPDFプレビュー",
                                      "PDF preview of the original file"));
    note->setStyleSheet(QStringLiteral("color: #475569; font-size: 13px;"));
    note->setWordWrap(true);
    row->addWidget(note, 1);
    auto *open = docOutlinedButton(officeAppLabel(attachmentName_), "doc-open-office", 0xe0b9);
    QPointer<DocPreviewScreen> self(this);
    connect(open, &QPushButton::clicked, this, [self] {
        // Hands over the address without the preview parameter, so the other app gets the original
        // document and not the PDF on display.
        if (self) framework::detach(AttachmentDownload::openExternal(AttachmentRef{self->base(), self->attachmentName_, QString()}));
    });
    row->addWidget(open);
    column->addWidget(bar);
    return holder;
}

QWidget *DocPreviewScreen::emailBody() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("doc-email"));
    // Lets the inner widget follow the width of the viewport, so the card is laid out anew when
    // the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(16, 16, 16, 16);
    auto *card = new rich::RichEmailCard(result_.map, false);
    card->setMaximumWidth(kDocEmailMaxWidth);
    // The card stays at the top and centred instead of stretching. At its 760 px limit in a
    // viewport 1000 px wide, 120 px remain on each side; in a narrow one the 16 px margins are
    // what is left.
    row->addWidget(card, 1, Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(inner);
    return scroll;
}

} // namespace zelto
