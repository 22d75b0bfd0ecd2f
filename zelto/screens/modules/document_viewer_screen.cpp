/*
 * Fetches a document through DocumentCache and shows it as a PDF, a zoomable picture or a message
 * with buttons to share it or open it elsewhere. The state lies in `file_` and `error_`: with both
 * empty the download is running, and showBody() rebuilds the body and the bar buttons from them.
 * The constructor and retry() start runDownload(), which clears both, waits for the file and then
 * sets one of them, unless the transfer was cancelled or the sign-in failed. Sharing and opening
 * do nothing until `file_` is set, and opening also refuses programs and scripts.
 */
#include "zelto/screens/modules/document_viewer_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/format.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/modules/document_viewer_views.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/pdf_document_view.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"
#include "platform/launcher.h"
#include "platform/share.h"

#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kDocScreenSlate{0x0F, 0x17, 0x2A};
constexpr char32_t kDocCadIcon = 0xe527;   // drafting-compass
constexpr char32_t kDocFileIcon = 0xe0c0;  // file
constexpr char32_t kDocErrorIcon = 0xe0cd; // file-x

// `name` becomes the object name, by which the button can be found. The outlined style has 8px of
// vertical padding plus a 1px border against 9px without a border, so both kinds come out equally
// high.
QPushButton *docScreenButton(const QString &text, bool filled, const char *name) {
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(filled ? QStringLiteral("QPushButton { background: #F8FAFC; color: #0F172A; border: none;"
                                                  " border-radius: 8px; padding: 9px 16px; font-weight: 600; }")
                                 : QStringLiteral("QPushButton { background: transparent; color: #F8FAFC;"
                                                  " border: 1px solid #94A3B8; border-radius: 8px; padding: 8px 16px;"
                                                  " font-weight: 600; }"));
    return button;
}

// The PDF view, replaced by a message when the document cannot be shown.
class DocPdfPager : public QWidget {
public:
    explicit DocPdfPager(const QString &path) {
        setObjectName(QStringLiteral("document-pdf"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The view may report a failure after this widget is gone, so the callback holds a guarded
        // pointer and not a bare `this`.
        QPointer<DocPdfPager> self(this);
        view_ = new PdfDocumentView(
            path,
            [self](const QString &failure) {
                if (self) self->fail(failure);
            },
            kDocScreenSlate, 0, this);
        column->addWidget(view_);
    }

private:
    // The mark "Exception: " is 11 characters long, so "Exception: bad file" is shown as "bad
    // file". The view is hidden and not deleted, because this call comes out of its own callback;
    // hidden, it leaves its room in the layout to the message.
    void fail(QString failure) {
        const qsizetype at = failure.indexOf(QStringLiteral("Exception: "));
        if (at >= 0) failure.remove(at, 11);
        if (view_) view_->hide();
        layout()->addWidget(new DocMessage(kDocErrorIcon, s(QStringLiteral("document_error_title")), failure, {}, this));
    }
    QPointer<PdfDocumentView> view_;
};

} // namespace

// `ext_` and `progress_` are built from `input_`, and members are initialised in the order of
// their declaration, so `input_` has to be declared before them.
DocumentViewerScreen::DocumentViewerScreen(Input input, QWidget *parent)
    : QWidget(parent), input_(std::move(input)), ext_(fileExt(input_.ext, input_.name)),
      cancel_(std::make_shared<platform::CancelToken>()), progress_{0, input_.size} {
    setObjectName(QStringLiteral("document-viewer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDocScreenSlate);
    setPalette(pal);

    QPointer<DocumentViewerScreen> self(this);
    shareButton_ = new IconBtn(0xe156, {}, s(QStringLiteral("attachment_share")), 36, 18);  // share-2
    shareButton_->setObjectName(QStringLiteral("document-share"));
    connect(shareButton_, &QAbstractButton::clicked, this, [this] { share(shareButton_); });
    // No file exists yet, so the path is empty and only the extension is judged. showBody() asks
    // again with the path once the download is done.
    const bool refused = refusesOpening(QString(), ext_);
    openButton_ = new IconBtn(0xe0b9, {}, s(refused ? QStringLiteral("document_open_blocked") : QStringLiteral("attachment_open_external")),
                              36, 18);  // external-link
    openButton_->setObjectName(QStringLiteral("document-open"));
    connect(openButton_, &QAbstractButton::clicked, this, [this] { openExternally(); });
    shareButton_->hide();
    openButton_->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QAppBar(input_.name.isEmpty() ? QStringLiteral("—") : input_.name, {shareButton_, openButton_}, this);
    bar_->setAutoFillBackground(true);
    QPalette barPalette = bar_->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    bar_->setPalette(barPalette);
    if (input_.size >= 1) bar_->setSubtitle(formatBytes(input_.size));
    column->addWidget(bar_);
    showBody();
    // Must stay last: the task runs inside this call up to its first wait, and on that stretch
    // showBody() already uses the layout and both bar buttons.
    framework::detach(runDownload(self), QStringLiteral("document download"));
}

// The running task shares the cancel token and can outlive the screen. It then finds its guarded
// pointer null and returns without touching a member.
DocumentViewerScreen::~DocumentViewerScreen() {
    // A running transfer ends with a cancellation that nobody reports.
    if (!cancel_->isCancelled()) cancel_->cancel();
}

DocumentViewerScreen *DocumentViewerScreen::attachment(const AttachmentEntry &entry, const QString &moduleKey,
                                                       qint64 recordId, QWidget *parent) {
    const ModuleKind kind = ModuleKinds::fromKey(moduleKey).value_or(ModuleKind::tickets);
    return new DocumentViewerScreen(
        Input{ModuleApi::attachmentUrl(kind, recordId, entry.index), entry.name, entry.ext, entry.mime, entry.size,
              entry.viewer},
        parent);
}

// A given extension wins over the name; otherwise the part after the last dot counts, in lower
// case. "Plan.V2.DXF" gives "dxf", and a name without a dot gives an empty string.
QString DocumentViewerScreen::fileExt(const QString &ext, const QString &name) {
    if (!ext.isEmpty()) return ext.toLower();
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(u'.');
    return dot < 0 ? QString() : lower.mid(dot + 1);
}

bool DocumentViewerScreen::isCadExt(const QString &ext) {
    static const QStringList cad{"dxf", "dwg", "step", "stp", "igs", "iges", "sldprt", "sldasm", "slddrw"};
    return cad.contains(ext);
}

// A viewer named by the caller is taken as it is. Otherwise the extension or the MIME type is
// enough: an empty extension with "image/tiff" gives "image". The comparison is case-sensitive, so
// `ext` has to be in lower case, as fileExt() returns it.
QString DocumentViewerScreen::effectiveViewer(const QString &viewer, const QString &ext, const QString &mime) {
    if (!viewer.isEmpty()) return viewer;
    if (ext == u"pdf" || mime == u"application/pdf") return QStringLiteral("pdf");
    static const QStringList pictures{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic"};
    if (pictures.contains(ext) || mime.startsWith(QStringLiteral("image/"))) return QStringLiteral("image");
    return QStringLiteral("file");
}

bool DocumentViewerScreen::refusesOpening(const QString &path, const QString &ext) {
    if (!ext.isEmpty() && platform::isRunnableSuffix(ext)) return true;
    return !path.isEmpty() && platform::isRunnableFile(path);
}

void DocumentViewerScreen::retry() {
    QPointer<DocumentViewerScreen> self(this);
    framework::detach(runDownload(self), QStringLiteral("document download"));
}

// The guarded pointer is passed by value, so the coroutine keeps its own copy. Everything the
// fetch needs is copied out of the screen first, because the screen may be closed during the wait.
QCoro::Task<void> DocumentViewerScreen::runDownload(QPointer<DocumentViewerScreen> self) {
    if (!self) co_return;
    self->error_.reset();
    self->file_.reset();
    self->showBody();
    const QString url = self->input_.url;
    const QString name = self->input_.name.isEmpty() ? QStringLiteral("document") : self->input_.name;
    const qint64 size = self->input_.size;
    const CancelHandle cancel = self->cancel_;
    std::exception_ptr failure;
    QString path;
    try {
        path = co_await DocumentCache::fetch(
            url, name, size,
            [self](DocProgress p) {
                if (self) self->onProgress(p);
            },
            cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is only stored above, so this one check covers success and failure alike
    // before a member is touched.
    if (!self) co_return;
    if (!failure) {
        self->file_ = path;
        self->showBody();
        co_return;
    }
    try {
        // Thrown again to sort it by type, the specific handlers before the general ones. A
        // cancelled transfer and a failed sign-in return without a message, which leaves the
        // progress view in place.
        std::rethrow_exception(failure);
    } catch (const HttpFailure &f) {
        if (f.kind() == HttpFailure::Kind::Cancelled) co_return;
        self->error_ = moduleErrorText(f);
    } catch (const ApiException &e) {
        if (e.status == 401 || e.authFailure) co_return;
        if (e.status == 0)
            self->error_ = apiErrorText(e) + u'\n' +
                           zelto::tr("Toque em tentar de novo: o download continua de onde parou.",
                                     "再試行すると中断した所から続きをダウンロードします。",
                                     "Tap retry: the download resumes where it stopped.");
        else
            self->error_ = moduleErrorText(e);
    } catch (const std::exception &e) {
        self->error_ = moduleErrorText(e);
    } catch (...) {
        self->error_ = moduleErrorText(failure);
    }
    self->showBody();
}

// The figure is kept in `progress_` as well, so a body rebuilt during the download starts from it.
// After a retry the last known figure stands until the first new report.
void DocumentViewerScreen::onProgress(DocProgress progress) {
    progress_ = progress;
    if (auto *view = qobject_cast<DocDownloadProgress *>(body_.data())) view->setProgress(progress);
    emit bodyChanged();
}

void DocumentViewerScreen::showBody() {
    const bool ready = file_.has_value();
    shareButton_->setVisible(ready);
    openButton_->setVisible(ready);
    // The extension may have looked harmless while the file itself is runnable, which can be told
    // only now that there is a path.
    if (ready && refusesOpening(*file_, ext_)) openButton_->setToolTip(s(QStringLiteral("document_open_blocked")));
    // A click on the retry button leads here while that button is still part of the old body, so
    // the body must not be deleted on the spot.
    if (body_) retireWidget(body_);
    body_ = buildBody();
    static_cast<QVBoxLayout *>(layout())->addWidget(body_, 1);
    body_->show();
    emit bodyChanged();
}

QWidget *DocumentViewerScreen::buildBody() {
    if (error_) {
        auto *retry = docScreenButton(s(QStringLiteral("common_retry")), false, "document-retry");
        connect(retry, &QPushButton::clicked, this, [this] { this->retry(); });
        return new DocMessage(kDocErrorIcon, s(QStringLiteral("document_error_title")), *error_, {retry}, this);
    }
    if (!file_) return new DocDownloadProgress(progress_, this);
    const QString kind = viewer();
    if (kind == u"pdf") return new DocPdfPager(*file_);
    if (kind == u"image") {
        // The picture is decoded for the width of the window, or of the screen if the window has
        // none yet, with 1280 as the last resort.
        const QWidget *top = window();
        const double logicalWidth = top && top->width() > 0 ? top->width()
                                    : screen()                ? screen()->geometry().width()
                                                              : 1280;
        return new ZoomableImage(*file_, docDecodeWidth(logicalWidth, devicePixelRatioF()), this);
    }
    return noPreview();
}

QWidget *DocumentViewerScreen::noPreview() {
    const QString upper = ext_.toUpper();
    const bool cad = isCadExt(ext_);
    const QString body = cad ? zelto::tr("Arquivos de CAD (", "CADファイル（", "CAD files (") + upper +
                                   zelto::tr(") não são desenhados no app. Abra em um aplicativo de CAD do aparelho — ou "
                                             "use o PDF do desenho, que abre aqui.",
                                             "）はアプリ内では表示できません。端末のCADアプリで開くか、図面のPDFを使用してく"
                                             "ださい（PDFはここで開けます）。",
                                             ") are not rendered in the app. Open them in a CAD app on your device — or "
                                             "use the drawing PDF, which opens here.")
                             : s(QStringLiteral("document_no_preview"), {upper.isEmpty() ? QStringLiteral("?") : upper});
    QList<QWidget *> actions;
    // A program or script is never handed to the system's opener: share only.
    if (!refusesOpening(*file_, ext_)) {
        auto *open = docScreenButton(s(QStringLiteral("attachment_open_external")), true, "document-message-open");
        connect(open, &QPushButton::clicked, this, [this] { openExternally(); });
        actions << open;
    }
    auto *shareAction = docScreenButton(s(QStringLiteral("attachment_share")), false, "document-message-share");
    connect(shareAction, &QPushButton::clicked, this, [this, shareAction] { share(shareAction); });
    actions << shareAction;
    return new DocMessage(cad ? kDocCadIcon : kDocFileIcon, input_.name, body, actions, this);
}

void DocumentViewerScreen::openExternally() {
    if (!file_) return;
    // Checked here too, because the bar button stays visible for a refused file; pressing it gives
    // the message instead of opening anything.
    if (refusesOpening(*file_, ext_)) {
        toast(s(QStringLiteral("document_open_blocked")));
        return;
    }
    // The path is a parameter and not a capture: the coroutine keeps its parameters, while
    // captures would die with the temporary lambda at the first wait. It uses nothing of the
    // screen, so it can finish after the screen is closed.
    framework::detach(
        [](QString path) -> QCoro::Task<void> {
            bool opened = false;
            try {
                opened = co_await Nav::openLocalFileDesktop(path);
            } catch (...) {
                opened = false;
            }
            if (!opened) toast(s(QStringLiteral("attachment_no_app")));
        }(*file_),
        QStringLiteral("document open"));
}

void DocumentViewerScreen::share(QWidget *anchor) {
    if (!file_) return;
    bool shared = false;
    try {
        // A refusal and an exception end in the same toast. Without an anchor rectangle for the
        // pressed button, an empty one is passed.
        shared = platform::Share::I().shareFile(*file_, input_.mime, input_.name, QString(),
                                                viewerAnchorOf(anchor).value_or(QRect()));
    } catch (...) {
        shared = false;
    }
    if (!shared) toast(s(QStringLiteral("attachment_no_app")));
}

} // namespace zelto
