/*
 * Draws the viewer's parts: a picture that zooms and pans, a progress ring and the panel for files
 * without a body of their own. PanZoomImage gets its picture from a hidden loader or from
 * setPicture(), and wheel, drag and double click change one zoom state that paintEvent() applies.
 * After a pan or a resize that state is clamped again to the fitted picture. The panel holds no
 * progress of its own: its buttons call the viewer state, and follow() copies busy and progress
 * back whenever changed() fires.
 */
#include "zelto/screens/details/attachment_viewer_views.h"

#include "zelto/core/own_host.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/attachment_viewer_state.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

struct ViewerTileLook {
    char32_t icon;
    QColor color;
};

// Pictures take the same look as plain files, through the break.
ViewerTileLook viewerTileLook(AttachmentKind kind) {
    switch (kind) {
    case AttachmentKind::pdf: return {0xe0cc, QColor(0xDC, 0x26, 0x26)};
    case AttachmentKind::video: return {0xe1a5, QColor(0x7C, 0x3A, 0xED)};
    case AttachmentKind::audio: return {0xe122, QColor(0x08, 0x91, 0xB2)};
    case AttachmentKind::image:
    case AttachmentKind::file: break;
    }
    return {0xe0c0, palette::kPrimary};
}

QString viewerFilledButtonSheet() {
    return QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 10px;"
                          " padding: 11px 16px; font-weight: 600; }"
                          "QPushButton:disabled { background: #93C5FD; }");
}

QString viewerOutlinedButtonSheet() {
    return QStringLiteral("QPushButton { background: white; color: #0A58CA; border: 1px solid #93C5FD; border-radius: 10px;"
                          " padding: 9px 12px; font-weight: 600; }"
                          "QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }");
}

} // namespace

// Gives the button's rectangle in global coordinates. A button not yet laid out, or with no width
// or height, gives none, and share() is then called without an anchor.
std::optional<QRect> viewerAnchorOf(const QWidget *button) {
    if (!button || button->width() <= 0 || button->height() <= 0) return std::nullopt;
    return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
}

// ---- PanZoomImage

PanZoomImage::PanZoomImage(qreal maxScale, QWidget *parent) : QWidget(parent), maxScale_(maxScale) {
    setObjectName(QStringLiteral("viewer-zoom"));
    // Without tracking, moves arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
}

// Starts loading a picture through a hidden NetImage child. The child is never shown: its pixmap
// is copied to picture_ and this widget paints it, so that zoom and pan apply.
void PanZoomImage::load(const QString &address, bool localPath, int decodeWidth) {
    auto *loader = new NetImage(this);
    loader->hide();
    loader->setFit(ImageFit::Contain);
    loader->setCacheWidth(decodeWidth);
    // Only a remote address on the own host is passed on for authorisation; local paths and other
    // hosts go without it.
    if (!localPath && isOwnHost(address)) loader->setAuthAddress(address);
    loader_ = loader;
    connect(loader, &NetImage::stateChanged, this, [this] {
        if (!loader_) return;
        // The picture is stored before the state changes, so a listener of stateChanged() that
        // sees Shown already finds it in place.
        if (loader_->state() == NetImage::State::Shown) picture_ = loader_->pixmap().toImage();
        setState(loader_->state());
        update();
    });
    // The connection and the Loading state come before the address is set. A loader that answers
    // at once is then still heard, and its result is not overwritten by Loading.
    setState(NetImage::State::Loading);
    if (localPath) loader->setLocalFile(address);
    else loader->setUrl(address);
}

void PanZoomImage::setPicture(const QImage &image) {
    picture_ = image;
    // A null image counts as a failure, so callers can pass on the result of a failed decode
    // without a test.
    setState(image.isNull() ? NetImage::State::Failed : NetImage::State::Shown);
    update();
}

void PanZoomImage::setState(NetImage::State state) {
    // Repeats are silent: replacing one shown picture with another emits nothing, which is why the
    // callers ask for the repaint themselves.
    if (state_ == state) return;
    state_ = state;
    emit stateChanged();
}

// Uses the size in logical pixels, so a 2000 by 1000 picture with a device pixel ratio of 2 counts
// as 1000 by 500. It is worked out on each call and so follows the widget's present size; without
// a picture it is an empty rectangle.
QRectF PanZoomImage::fitted() const {
    return picture_.isNull() ? QRectF() : ZoomPan::fitted(picture_.deviceIndependentSize(), size());
}

void PanZoomImage::zoomTo(qreal scale, QPointF anchor) {
    zoom_.zoomTo(scale, maxScale_, anchor, fitted(), size());
    update();
}

void PanZoomImage::panBy(QPointF delta) {
    // Moves first and clamps after, so a drag past the edge stops at the limit instead of being
    // refused whole.
    zoom_.pan += delta;
    zoom_.clamp(fitted(), size());
    update();
}

void PanZoomImage::wheelEvent(QWheelEvent *event) {
    // Qt reports 120 units for one notch of a common wheel, and a touchpad may send less: 30 units
    // make a quarter step. Raising kWheelStep to that power makes four such events equal one
    // notch, and a notch down undoes a notch up while no limit is hit.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps != 0 && hasPicture()) zoomTo(zoom_.scale * std::pow(kWheelStep, steps), event->position());
    // Accepted even when nothing zooms, so the wheel does not reach a parent widget.
    event->accept();
}

void PanZoomImage::mousePressEvent(QMouseEvent *event) {
    // A drag starts only on a zoomed picture; at the fitted size there is nothing to pan.
    if (event->button() == Qt::LeftButton && zoom_.zoomed()) {
        dragFrom_ = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    event->ignore();  // a long press is the screen's
}

void PanZoomImage::mouseMoveEvent(QMouseEvent *event) {
    // Without a drag the move is passed on to the parent, like the press before it.
    if (!dragFrom_) return event->ignore();
    panBy(event->position() - *dragFrom_);
    // The start moves along with the pointer, so each event pans by the distance since the last
    // one. Keeping the first point would add the earlier distance again every time.
    dragFrom_ = event->position();
    event->accept();
}

void PanZoomImage::mouseReleaseEvent(QMouseEvent *event) {
    // The release of any button ends the drag, and the closed hand goes with it.
    if (dragFrom_) unsetCursor();
    dragFrom_.reset();
    event->ignore();
}

void PanZoomImage::mouseDoubleClickEvent(QMouseEvent *event) {
    if (!hasPicture()) return;
    // Works as a switch: a zoomed picture returns to 1, a fitted one goes to kDoubleClickScale, or
    // to maxScale_ if that is smaller. The point under the pointer is the anchor.
    zoomTo(zoom_.zoomed() ? 1.0 : std::min(kDoubleClickScale, maxScale_), event->position());
    event->accept();
}

void PanZoomImage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The fitted rectangle changes with the widget, so a pan that was within limits before may now
    // be outside them.
    zoom_.clamp(fitted(), size());
}

void PanZoomImage::paintEvent(QPaintEvent *) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(zoom_.shown(fitted()), picture_);
}

// ---- ProgressRing

ProgressRing::ProgressRing(int size, QColor color, QWidget *parent) : QWidget(parent), size_(size), color_(color) {
    setObjectName(QStringLiteral("viewer-progress-ring"));
    setFixedSize(size, size);
    spinner_ = new Spinner(size, color, this);
}

// A known fraction hides the spinner and lets paintEvent() draw the arc; no value does the
// reverse, so the two are not seen together. Zero is a known fraction and shows an empty track.
void ProgressRing::setValue(std::optional<double> value) {
    value_ = value;
    spinner_->setVisible(!value);
    update();
}

void ProgressRing::paintEvent(QPaintEvent *) {
    if (!value_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = size_ >= 24 ? 3 : 2;
    // A pen paints half its width on each side of the line, so the circle is drawn in by half a
    // stroke. At size 24 the stroke is 3, the inset 1.5 and the circle 21 wide, which keeps its
    // outer edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor track = color_;
    track.setAlphaF(0.18f);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(r);
    QPen pen(color_, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. The start of
    // 90 * 16 is therefore the top and the minus sign makes it run clockwise: 0.25 spans -1440,
    // from twelve to three o'clock. Values outside 0 to 1 are clamped.
    p.drawArc(r, 90 * 16, -int(std::clamp(*value_, 0.0, 1.0) * 360 * 16));
}

// ---- the file panel

ViewerFilePanel::ViewerFilePanel(AttachmentViewerState *state, AttachmentKind kind, std::optional<QString> error,
                                 std::function<void()> retry, QWidget *parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("viewer-file-panel"));
    const AttachmentViewerFile &file = state->file();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the height of the window, which the stretches above and below the
    // content need to centre it; when the window is lower than the content, the area scrolls.
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(20, 24, 20, 24);
    auto *content = new QWidget(page);
    content->setMaximumWidth(440);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Equal stretches on both sides keep the content in the middle, and once it is 440 wide any
    // further width goes to them.
    centre->addStretch(1);
    centre->addWidget(content, 4);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    const ViewerTileLook look = viewerTileLook(kind);
    auto *tile = new QLabel(lucideGlyph(look.icon), content);
    tile->setObjectName(QStringLiteral("viewer-file-icon"));
    tile->setFixedSize(84, 84);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFont(lucideFont(40));
    // The tile's background is the icon's own colour with an alpha of 0.08, so a new colour in
    // viewerTileLook() changes both.
    QColor tint = look.color;
    tint.setAlphaF(0.08f);
    tile->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 22px; }")
                            .arg(look.color.name())
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue())
                            .arg(tint.alphaF()));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    auto *name = new QLabel(file.name, content);
    name->setObjectName(QStringLiteral("viewer-file-name"));
    name->setWordWrap(true);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(kitFont(16, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kInk.name()));
    column->addWidget(name);
    if (!file.ext.isEmpty()) {
        auto *ext = new QLabel(s(QStringLiteral("attachment_extension"), {file.ext.toUpper()}), content);
        ext->setObjectName(QStringLiteral("viewer-file-ext"));
        ext->setAlignment(Qt::AlignCenter);
        ext->setFont(kitFont(12));
        ext->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlateLight.name()));
        column->addSpacing(4);
        column->addWidget(ext);
    }
    // The retry button exists only when there is an error and the opener gave a way to retry.
    // Otherwise retry_ stays null, and follow() allows for that.
    if (error) {
        column->addSpacing(14);
        column->addWidget(new ErrorBox(*error, content));
        if (retry) {
            retry_ = new QPushButton(zelto::tr("Tentar de novo", "再試行", "Try again"), content);
            retry_->setObjectName(QStringLiteral("viewer-retry"));
            retry_->setFlat(true);
            retry_->setCursor(Qt::PointingHandCursor);
            retry_->setStyleSheet(QStringLiteral("QPushButton { color: #0A58CA; border: none; padding: 8px 12px; font-weight: 600; }"
                                                 "QPushButton:disabled { color: #94A3B8; }"));
            connect(retry_, &QPushButton::clicked, this, [retry = std::move(retry)] { retry(); });
            column->addWidget(retry_, 0, Qt::AlignHCenter);
        }
    }
    column->addSpacing(16);

    auto *cardBody = new QWidget;
    auto *cardColumn = new QVBoxLayout(cardBody);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(12);
    auto *hint = new QLabel(s(QStringLiteral("attachment_open_hint")), cardBody);
    hint->setObjectName(QStringLiteral("viewer-file-hint"));
    hint->setWordWrap(true);
    hint->setFont(kitFont(13));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlate.name()));
    cardColumn->addWidget(hint);
    open_ = new QPushButton(s(QStringLiteral("attachment_open_external")), cardBody);
    open_->setObjectName(QStringLiteral("viewer-file-open"));
    open_->setStyleSheet(viewerFilledButtonSheet());
    open_->setCursor(Qt::PointingHandCursor);
    cardColumn->addWidget(open_);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(10);
    save_ = new QPushButton(s(QStringLiteral("attachment_save_to_device")), cardBody);
    save_->setObjectName(QStringLiteral("viewer-file-save"));
    share_ = new QPushButton(s(QStringLiteral("attachment_share")), cardBody);
    share_->setObjectName(QStringLiteral("viewer-file-share"));
    for (QPushButton *b : {save_, share_}) {
        b->setStyleSheet(viewerOutlinedButtonSheet());
        b->setCursor(Qt::PointingHandCursor);
        pair->addWidget(b, 1);
    }
    cardColumn->addLayout(pair);
    progress_ = new QProgressBar(cardBody);
    progress_->setObjectName(QStringLiteral("viewer-file-progress"));
    // The bar counts in thousandths, so that small steps of the fraction still move it.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    progress_->setStyleSheet(QStringLiteral("QProgressBar { background: #DBEAFE; border: none; border-radius: 2px; }"
                                            "QProgressBar::chunk { background: #0D6EFD; border-radius: 2px; }"));
    cardColumn->addWidget(progress_);
    column->addWidget(new QCard(cardBody, QMargins(16, 16, 16, 16)));
    column->addStretch(1);
    // Done last, when the page has its layout and contents: Qt does not show a page whose layout
    // is added after this call. The scroll area owns the page from here on.
    scroll->setWidget(page);

    connect(open_, &QPushButton::clicked, this, [this] {
        if (state_) state_->open();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        if (state_) state_->download();
    });
    connect(share_, &QPushButton::clicked, this, [this] {
        // The anchor is measured at the click, so it is right even if the window has moved or been
        // resized since the panel was built.
        if (state_) state_->share(viewerAnchorOf(share_));
    });
    connect(state, &AttachmentViewerState::changed, this, &ViewerFilePanel::follow);
    // changed() tells only of later changes, so a panel built during a fetch needs this first call
    // to start with its buttons off and its progress bar right.
    follow();
}

void ViewerFilePanel::follow() {
    if (!state_) return;
    const bool busy = state_->busy();
    for (QPushButton *b : {retry_, open_, save_, share_})
        if (b) b->setEnabled(!busy);
    const std::optional<double> p = state_->progress();
    // The state keeps its last fraction after a fetch ends, so busy is tested as well; otherwise a
    // full bar would stay on. A fetch of unknown length shows no bar, only disabled buttons.
    progress_->setVisible(busy && p.has_value());
    // A fraction of 0.4567 becomes 457, and one above 1 stays at 1000. Without a fraction the bar
    // keeps its old value, which is hidden then.
    if (p) progress_->setValue(static_cast<int>(std::lround(std::clamp(*p, 0.0, 1.0) * 1000)));
}

} // namespace zelto
