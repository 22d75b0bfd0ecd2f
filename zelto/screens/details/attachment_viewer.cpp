/*
 * Shows one attachment full screen under a bar with download, save, share and open buttons.
 * AttachmentViewerState does the loading and holds progress, paths and errors; the screen only
 * reacts to its changed signal in follow(). That refreshes the bar and compares bodyKey() with the
 * key of the body on display, so the body is rebuilt when its kind or stage changes and not on
 * every progress step. A drawing preview address takes precedence over the file's kind. Message
 * actions are optional and can be reached from the bar, the context menu or a long press, which an
 * application-wide event filter detects.
 */
#include "zelto/screens/details/attachment_viewer.h"

#include "zelto/core/pending_attachment.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/attachment_viewer_state.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/local_attachment_preview.h"
#include "zelto/widgets/pdf_document_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace zelto {

namespace {

// Goes behind pictures; all other kinds, and the margins of the PDF view, use the light grey.
const QColor kViewerDarkSlate{0x0F, 0x17, 0x2A};
const QColor kViewerLightGrey{0xF1, 0xF5, 0xF9};
// Farthest a finger or mouse may move, as the sum of both axes, and still hold: a shift of 5 and 3
// is allowed, 5 and 4 ends the press.
constexpr int kViewerLongPressSlop = 8;

// A column that centres `children` in the area it gets.
QWidget *viewerCentred(const QList<QWidget *> &children, int spacing) {
    // Built without a parent; the caller's layout takes it over, and this column takes over the
    // children.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setSpacing(spacing);
    column->addStretch(1);
    for (QWidget *child : children) column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return holder;
}

// An empty onTap is allowed: the share button passes none and connects its click separately,
// because it needs the finished button as an anchor.
IconBtn *viewerBarButton(char32_t icon, const QString &tooltip, const char *name, std::function<void()> onTap) {
    auto *button = new IconBtn(icon, std::move(onTap), tooltip, 36, 18);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// The arguments are moved into members, so the body reads the members and never the parameters.
// Without onMessageActions there is no actions button, no event filter and no own context menu.
AttachmentViewerScreen::AttachmentViewerScreen(QString url, QString fileName, QString mime,
                                               std::function<void()> onMessageActions, QString previewUrl,
                                               LocalFile local, QWidget *parent)
    : QWidget(parent), url_(std::move(url)), fileName_(std::move(fileName)), mime_(std::move(mime)),
      onMessageActions_(std::move(onMessageActions)), previewUrl_(std::move(previewUrl)) {
    setObjectName(QStringLiteral("attachment-viewer"));
    // The state is a child of the screen and ends with it; the lambdas that may outlive either one
    // hold guarded pointers.
    state_ = new AttachmentViewerState(AttachmentViewerFile::of(url_, fileName_, mime_), local, this);
    const AttachmentViewerFile &f = state_->file();

    // Without this a child widget does not paint its palette's Window colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, f.kind == AttachmentKind::image ? kViewerDarkSlate : kViewerLightGrey);
    setPalette(pal);

    QList<QWidget *> actions;
    QPointer<AttachmentViewerScreen> self(this);
    if (onMessageActions_)
        actions << viewerBarButton(0xe0b7, zelto::tr("Ações da mensagem", "メッセージの操作", "Message actions"), "viewer-actions",
                                   [self] {
                                       if (self) self->runMessageActions();
                                   });
    // Sits among the bar's actions but shows up only while the state is busy.
    busyRing_ = new ProgressRing(18, palette::kPrimary);
    busyRing_->setObjectName(QStringLiteral("viewer-busy"));
    actions << busyRing_;
    auto *download = viewerBarButton(0xe0b2, s(QStringLiteral("attachment_download")), "viewer-download", [self] {
        if (self) self->state_->download();
    });
    auto *saveAs = viewerBarButton(0xe14d, zelto::tr("Salvar como…", "名前を付けて保存…", "Save as…"), "viewer-save-as", [self] {
        if (self) self->state_->saveAs();
    });
    auto *share = viewerBarButton(0xe156, s(QStringLiteral("attachment_share")), "viewer-share", {});
    QPointer<IconBtn> shareButton(share);
    // The anchor is worked out at the moment of the click, from the button's position then.
    QObject::connect(share, &QAbstractButton::clicked, this, [this, shareButton] { state_->share(viewerAnchorOf(shareButton)); });
    auto *open = viewerBarButton(0xe0b9, s(QStringLiteral("attachment_open_external")), "viewer-open", [self] {
        if (self) self->state_->open();
    });
    // These are the buttons that follow() disables during a transfer. The message actions button
    // is left out, so it stays usable.
    actionButtons_ = {download, saveAs, share, open};
    for (IconBtn *b : actionButtons_) actions << b;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QAppBar(f.name, actions, this);
    bar_->setSubtitle(AttachmentViewerFile::kindLabel(f.kind));
    // The bar's dark title and icons stand on a white surface of its own, also above a dark picture.
    bar_->setAutoFillBackground(true);
    QPalette barPalette = bar_->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    bar_->setPalette(barPalette);
    column->addWidget(bar_);

    // Connected before loadPdf() below, so that no change the load signals is missed.
    connect(state_, &AttachmentViewerState::changed, this, &AttachmentViewerScreen::follow);
    // Runs when the press has lasted long enough. The flag is set before the actions run, so the
    // release that follows is already marked to be swallowed whatever the actions do.
    longPress_.setCallback([this] {
        longPressed_ = true;
        pressAt_.reset();
        runMessageActions();
    });
    // Presses land on the child widgets of the body and would not reach this screen's own
    // handlers, so they are watched at application level.
    if (onMessageActions_) qApp->installEventFilter(this);

    // Started before the first follow(), so the first body already reflects a document that is at
    // hand.
    if (f.kind == AttachmentKind::pdf) state_->loadPdf();
    follow();
}

// Uses the same condition as the constructor and stops the filter before the members it reads are
// destroyed.
AttachmentViewerScreen::~AttachmentViewerScreen() {
    if (onMessageActions_) qApp->removeEventFilter(this);
}

const AttachmentViewerFile &AttachmentViewerScreen::file() const { return state_->file(); }

// The single entry point for state changes, also called once by the constructor to build the first
// body. It can run many times during a download.
void AttachmentViewerScreen::follow() {
    const bool busy = state_->busy();
    busyRing_->setVisible(busy);
    busyRing_->setValue(state_->progress());
    for (IconBtn *b : actionButtons_) b->setEnabled(!busy);
    // The ring exists only in the PDF loading body, and there is no body at all on the first call.
    // Updating it in place is what allows progress to stay out of the body key.
    if (auto *ring = body_ ? body_->findChild<ProgressRing *>(QStringLiteral("viewer-pdf-ring")) : nullptr)
        ring->setValue(state_->progress());
    if (bodyKey() != shownKey_) rebuildBody();
}

// Names the body that the current state calls for. Everything that requires a different widget has
// to be part of the key, or follow() will keep the old one: a PDF at /tmp/a.pdf gives
// "pdf:/tmp/a.pdf", and a different error text gives a new key too.
QString AttachmentViewerScreen::bodyKey() const {
    if (!previewUrl_.isEmpty()) return QStringLiteral("cad");
    switch (state_->file().kind) {
    case AttachmentKind::image: return QStringLiteral("image");
    case AttachmentKind::pdf:
        // A path wins over an error, in the same order in which pdfBody() picks its widget.
        if (const auto path = state_->pdfPath()) return QStringLiteral("pdf:") + *path;
        if (const auto error = state_->pdfError()) return QStringLiteral("pdf-error:") + *error;
        return QStringLiteral("pdf-loading");
    case AttachmentKind::video:
    case AttachmentKind::audio: return QStringLiteral("media:%1").arg(static_cast<int>(state_->media()));
    case AttachmentKind::file: break;
    }
    return QStringLiteral("file");
}

void AttachmentViewerScreen::rebuildBody() {
    const AttachmentKind kind = state_->file().kind;
    // Media is fetched only when its body is first needed, and not at all when a drawing preview
    // stands in for it.
    if (previewUrl_.isEmpty() && (kind == AttachmentKind::video || kind == AttachmentKind::audio)) {
        // A copy already at hand makes the media ready at once, and the state's
        // change draws that body before this call goes on: it is not drawn twice.
        state_->startMedia();
        if (bodyKey() == shownKey_) return;
    }
    // Recorded before the widget is built, so a change signalled during the building with the same
    // key does not start another rebuild.
    shownKey_ = bodyKey();
    if (body_) retireWidget(body_);
    QWidget *body = nullptr;
    if (!previewUrl_.isEmpty()) body = cadBody();
    else
        switch (state_->file().kind) {
        case AttachmentKind::image: body = imageBody(); break;
        case AttachmentKind::pdf: body = pdfBody(); break;
        case AttachmentKind::video:
        case AttachmentKind::audio: body = mediaBody(); break;
        case AttachmentKind::file: body = new ViewerFilePanel(state_, AttachmentKind::file); break;
        }
    body_ = body;
    // The constructor installed this box layout, so the cast holds. The stretch gives the body all
    // the height below the bar.
    static_cast<QVBoxLayout *>(layout())->addWidget(body, 1);
}

// Twice the screen's width leaves detail for zooming in while limiting the size of the decoded
// picture: 1920 gives 3840, and without any screen the result is 2560.
int AttachmentViewerScreen::decodeWidth() const {
    const QScreen *display = screen() ? screen() : QGuiApplication::primaryScreen();
    return 2 * (display ? display->geometry().width() : 1280);
}

// Picture, spinner and failure message share one grid cell, and the zoom widget's state decides
// which of the upper two is visible.
QWidget *AttachmentViewerScreen::imageBody() {
    const AttachmentViewerFile &f = state_->file();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("viewer-image"));
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *zoom = new PanZoomImage(kImageMaxScale, body);
    auto *spinner = new Spinner(20, QColor(Qt::white), body);
    auto *icon = new QLabel(lucideGlyph(lucide::kImageOff));
    icon->setFont(lucideFont(40));
    icon->setStyleSheet(QStringLiteral("color: #94A3B8;"));
    auto *text = new QLabel(zelto::tr("Não foi possível carregar a imagem.", "画像を読み込めませんでした。", "Could not load the image."));
    text->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    auto *open = new QPushButton(s(QStringLiteral("attachment_open_external")));
    open->setObjectName(QStringLiteral("viewer-image-open"));
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid #94A3B8;"
                                       " border-radius: 10px; padding: 9px 14px; font-weight: 600; }"));
    QPointer<AttachmentViewerState> state(state_);
    // The body is the connection's context, so the connection ends when the body is replaced; the
    // state is guarded separately.
    connect(open, &QPushButton::clicked, body, [state] {
        if (state) state->open();
    });
    QWidget *failed = viewerCentred({icon, text, open}, 12);
    failed->setObjectName(QStringLiteral("viewer-image-failed"));
    grid->addWidget(zoom, 0, 0);
    grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
    grid->addWidget(failed, 0, 0);
    const auto follow = [zoom, spinner, failed] {
        spinner->setVisible(zoom->state() == NetImage::State::Loading || zoom->state() == NetImage::State::Empty);
        failed->setVisible(zoom->state() == NetImage::State::Failed);
    };
    connect(zoom, &PanZoomImage::stateChanged, body, follow);
    const bool local = state_->addressIsLocal();
    if (local && state_->localAccess() != LocalFile::OwnPending) {
        zoom->setPicture({});  // an address from elsewhere never names a file here
    } else {
        QString address = f.url;
        if (local && address.startsWith(QLatin1String("file://"))) address.remove(0, 7);
        zoom->load(address, local, decodeWidth());
    }
    // Sets the initial visibility, since stateChanged reports later changes and need not have
    // fired yet.
    follow();
    return body;
}

// Shows the preview picture of a drawing in place of the file itself. If the preview cannot be
// loaded, the file panel takes over the cell and the zoom widget is hidden as well.
QWidget *AttachmentViewerScreen::cadBody() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("viewer-cad"));
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *zoom = new PanZoomImage(kDrawingMaxScale, body);
    zoom->setObjectName(QStringLiteral("viewer-cad-preview"));
    auto *spinner = new Spinner(20, palette::kPrimaryBright, body);
    auto *panel = new ViewerFilePanel(state_, state_->file().kind, std::nullopt, {}, body);
    grid->addWidget(zoom, 0, 0);
    grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
    grid->addWidget(panel, 0, 0);
    const auto follow = [zoom, spinner, panel] {
        const NetImage::State st = zoom->state();
        spinner->setVisible(st == NetImage::State::Loading || st == NetImage::State::Empty);
        panel->setVisible(st == NetImage::State::Failed);
        zoom->setVisible(st != NetImage::State::Failed);
    };
    connect(zoom, &PanZoomImage::stateChanged, body, follow);
    // The preview is always loaded as a remote address, after it has been made absolute.
    zoom->load(absAttachmentUrl(previewUrl_), false, decodeWidth());
    follow();
    return body;
}

// Returns one of three widgets: the document, an error panel with a retry, or the download ring.
// The order of the checks must match bodyKey().
QWidget *AttachmentViewerScreen::pdfBody() {
    if (const auto path = state_->pdfPath()) {
        QPointer<AttachmentViewerState> state(state_);
        auto *view = new PdfDocumentView(
            *path,
            [state](const QString &failure) {
                // A file that arrived but cannot be displayed is reported to the state. Once the
                // state holds that error, the key changes and follow() swaps this view for the
                // error panel.
                if (state) state->pdfFailed(failure);
            },
            kViewerLightGrey, 0);
        view->setObjectName(QStringLiteral("viewer-pdf"));
        return view;
    }
    if (const auto error = state_->pdfError()) {
        QPointer<AttachmentViewerState> state(state_);
        return new ViewerFilePanel(state_, AttachmentKind::pdf, *error, [state] {
            // The retry is ignored while another transfer runs.
            if (state && !state->busy()) state->loadPdf();
        });
    }
    auto *ring = new ProgressRing(28, palette::kPrimaryBright);
    // follow() finds the ring by this name to update its progress, so both places have to use the
    // same one.
    ring->setObjectName(QStringLiteral("viewer-pdf-ring"));
    ring->setValue(state_->progress());
    auto *text = new QLabel(zelto::tr("Baixando documento…", "ドキュメントをダウンロード中…", "Downloading document…"));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlate.name()));
    QWidget *loading = viewerCentred({ring, text}, 12);
    loading->setObjectName(QStringLiteral("viewer-pdf-loading"));
    return loading;
}

// Plays the local copy once it is ready, offers the file panel after a failure, and shows a
// spinner before that.
QWidget *AttachmentViewerScreen::mediaBody() {
    const AttachmentViewerFile &f = state_->file();
    switch (state_->media()) {
    case AttachmentViewerState::Media::Failed: return new ViewerFilePanel(state_, f.kind);
    case AttachmentViewerState::Media::Ready: {
        PendingAttachment file;
        file.path = state_->mediaPath();
        file.name = f.name;
        // The size is read from the copy on disk, as the viewer's file description is not used for
        // it.
        file.size = QFileInfo(file.path).size();
        file.temporary = false;
        // The player follows the MIME type; a type that does not say the kind is left to the name.
        const QString prefix = f.kind == AttachmentKind::video ? QStringLiteral("video/") : QStringLiteral("audio/");
        // A video named clip.mp4 sent as "application/octet-stream" lacks the "video/" prefix, so
        // its type is derived from the name.
        file.mime = f.mime.startsWith(prefix) ? f.mime : PendingAttachment::mimeFor(f.name, QString());
        QPointer<AttachmentViewerState> state(state_);
        const AttachmentKind kind = f.kind;
        // Supplies the replacement widget if the preview asks for one; it gives null when the
        // state has gone.
        auto *preview = new LocalAttachmentPreview(file, [state, kind]() -> QWidget * {
            return state ? new ViewerFilePanel(state, kind) : nullptr;
        });
        preview->setObjectName(QStringLiteral("viewer-media"));
        return preview;
    }
    // Both stages wait behind the same spinner, although their keys differ.
    case AttachmentViewerState::Media::NotStarted:
    case AttachmentViewerState::Media::Waiting: break;
    }
    auto *spinner = new Spinner(28, palette::kPrimaryBright);
    QWidget *waiting = viewerCentred({spinner}, 0);
    waiting->setObjectName(QStringLiteral("viewer-media-waiting"));
    return waiting;
}

void AttachmentViewerScreen::runMessageActions() {
    if (onMessageActions_) onMessageActions_();
}

// Without message actions the event takes Qt's default path; otherwise it is accepted here and
// does not travel on to the parent widgets.
void AttachmentViewerScreen::contextMenuEvent(QContextMenuEvent *event) {
    if (!onMessageActions_) return QWidget::contextMenuEvent(event);
    event->accept();
    runMessageActions();
}

// Sees the events of the whole application, so it first drops everything but the three mouse
// types, then all widgets outside this screen. Returning false lets the event go on to its target,
// which keeps panning, scrolling and buttons working during a press.
bool AttachmentViewerScreen::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // isAncestorOf() is limited to the same window, so dialogs opened from the screen do not
    // count.
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Press and move may arrive at different child widgets, so positions are compared in global
    // coordinates.
    const QPoint at = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton) return false;
        // Clears a mark left by a long press whose release never came through here; otherwise the
        // next ordinary click would be swallowed.
        longPressed_ = false;
        pressAt_ = at;
        longPress_.start(kLongPress);
        return false;
    }
    if (type == QEvent::MouseMove) {
        // Once the pointer has moved too far, the press is taken as a drag, and coming back to the
        // start does not revive it.
        if (pressAt_ && (at - *pressAt_).manhattanLength() > kViewerLongPressSlop) {
            pressAt_.reset();
            longPress_.stop();
        }
        return false;
    }
    longPress_.stop();
    pressAt_.reset();
    // The release that ends a long press does not click what lies under it.
    return std::exchange(longPressed_, false);
}

} // namespace zelto
