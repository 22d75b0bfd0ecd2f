/*
 * Shows the pictures and videos of an album as pages side by side on black, with a bar of actions
 * for the current one. The strip's position is one pixel offset: a drag sets it directly, while
 * animateTo moves it frame by frame until settle makes the target the current page. After each
 * change of the offset placePages has to run, as no layout positions the pages. A page paints and
 * zooms its own picture, but the screen's event filter takes its left-button presses and drags and
 * decides between panning, turning the page and opening a video.
 */
#include "zelto/screens/album_viewer.h"

#include "zelto/core/album_text.h"
#include "zelto/core/attachment_bundle.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/core/config.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/widgets/album_paint.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"

#include "framework/clock.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// A video gives its poster, or an empty string when it has none, and never the video file itself.
// Other messages prefer the attachment's URL and fall back to the local path when there is none.
QString pictureOf(const Message &m) {
    if (m.isVideo()) {
        const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
        return media && !media->posterUrl.isEmpty() ? AppConfig::absChat(media->posterUrl) : QString();
    }
    if (!m.attachmentUrl.isEmpty()) return AppConfig::absChat(m.attachmentUrl);
    return m.localAttachmentPath;
}

// The glyph is an icon's name, such as "arrow_back", which the icon font draws as one symbol. The
// radius of 20 is half the size, which makes the hover area a circle.
QToolButton *barButton(QWidget *parent, const QString &objectName, const QString &glyph, const QString &tooltip) {
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(glyph);
    b->setFont(materialFont(22));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent; border-radius: 20px; }"
                                    "QToolButton:hover { background: rgba(255,255,255,0.14); }"));
    return b;
}

// These buttons belong to no layout; placePages positions them and updateBar shows or hides them.
QToolButton *arrowButton(QWidget *parent, const QString &objectName, const QString &glyph) {
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(glyph);
    b->setFont(materialFont(28));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(44, 44);
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: rgba(255,255,255,0.18); border-radius: 22px; }"
                                    "QToolButton:hover { background: rgba(255,255,255,0.28); }"));
    return b;
}

// The steps of an animation, driven by the clock in force.
constexpr framework::Duration kFrame{16};

} // namespace

// ---- one page

AlbumViewerPage::AlbumViewerPage(const Message &message, QWidget *parent) : QWidget(parent), video_(message.isVideo()) {
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(video_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QString url = pictureOf(message);
    // Without an address there is no loader, and the page stays black, with the play mark if it is
    // a video.
    if (url.isEmpty()) return;
    // The picture is loaded by a NetImage that is never shown: it fetches
    // through the image cache and decodes large pictures off the UI thread.
    auto *loader = new NetImage(this);
    loader->hide();
    loader->setBox(kDecodeWidth, kDecodeWidth);
    loader->setFit(ImageFit::Contain);
    loader->setCacheWidth(kDecodeWidth);
    loader_ = loader;
    connect(loader, &NetImage::stateChanged, this, [this] {
        if (!loader_) return;
        // Other states are ignored, so a picture that fails to load leaves the page as it was.
        if (loader_->state() == NetImage::State::Shown) setPicture(loader_->pixmap().toImage());
    });
    // Only a string that starts with a slash is opened as a local file.
    if (url.startsWith(QLatin1String("http")) || !url.startsWith(u'/')) loader->setUrl(url);
    else loader->setLocalFile(url);
}

void AlbumViewerPage::setPicture(const QImage &image) {
    picture_ = image;
    update();
}

// The size is taken in device-independent pixels, to match the widget's: an image 2000 pixels wide
// with a ratio of 2 counts as 1000. Without a picture the rectangle is empty.
QRectF AlbumViewerPage::fitted() const {
    return picture_.isNull() ? QRectF() : ZoomPan::fitted(picture_.deviceIndependentSize(), size());
}

// Videos never zoom, so their scale is not changed here. The anchor is a point in the page's
// coordinates, such as the cursor for the wheel.
void AlbumViewerPage::zoomTo(qreal scale, QPointF anchor) {
    if (video_) return;
    zoom_.zoomTo(scale, kMaxScale, anchor, fitted(), size());
    update();
}

// The delta is the movement since the last call, as it is added to the pan already there; the
// clamp then limits the sum.
void AlbumViewerPage::panBy(QPointF delta) {
    zoom_.pan += delta;
    zoom_.clamp(fitted(), size());
    update();
}

void AlbumViewerPage::wheelEvent(QWheelEvent *event) {
    // A usual wheel notch is 120, so one notch forward multiplies the scale by 1.25, two by
    // 1.5625, and one back by 0.8.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps != 0) zoomTo(zoom_.scale * std::pow(1.25, steps), event->position());
    event->accept();
}

void AlbumViewerPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The fitted rectangle depends on the widget's size, so a pan that was in bounds before may
    // not be now.
    zoom_.clamp(fitted(), size());
}

void AlbumViewerPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (!picture_.isNull()) p.drawImage(zoom_.shown(fitted()), picture_);
    if (video_) albumPaintPlay(p, rect().center(), 64, QColor(255, 255, 255, 70));
}

// ---- the screen

AlbumViewerScreen::AlbumViewerScreen(QList<Message> messages, int initialIndex, MessageFn onReply, MessageFn onForward,
                                     MessageFn onActions, QWidget *parent)
    : QWidget(parent), messages_(std::move(messages)), onReply_(std::move(onReply)), onForward_(std::move(onForward)),
      onActions_(std::move(onActions)) {
    setObjectName(QStringLiteral("album-viewer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // With three messages an index of 7 becomes 2 and -1 becomes 0. The empty list is handled
    // apart because std::clamp is undefined when its upper bound, here -1, is below the lower.
    index_ = messages_.isEmpty() ? 0 : std::clamp(initialIndex, 0, static_cast<int>(messages_.size()) - 1);
    // target_ is the page being moved to and index_ the one last settled on; they differ while an
    // animation runs.
    target_ = index_;

    // A flagged file passes the scan dialog first.
    onDownload = [this](const Message &m) { framework::detach(downloadScanned(this, m), QStringLiteral("album download")); };
    onOpenVideo = [this](const Message &m) { framework::detach(downloadScanned(this, m, true), QStringLiteral("album video")); };

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("album-viewer-bar"));
    bar->setAutoFillBackground(true);
    bar->setPalette(pal);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    auto *back = barButton(bar, QStringLiteral("album-viewer-back"), QStringLiteral("arrow_back"), QString());
    row->addWidget(back);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("album-viewer-title"));
    title_->setStyleSheet(QStringLiteral("color: white; font-size: 15px;"));
    row->addWidget(title_, 1);
    auto *download = barButton(bar, QStringLiteral("album-viewer-download"), QStringLiteral("download"), AlbumText::download());
    auto *reply = barButton(bar, QStringLiteral("album-viewer-reply"), QStringLiteral("reply"), AlbumText::reply());
    auto *forward = barButton(bar, QStringLiteral("album-viewer-forward"), QStringLiteral("forward"), AlbumText::forward());
    auto *more = barButton(bar, QStringLiteral("album-viewer-more"), QStringLiteral("more_vert"), QString());
    for (QToolButton *b : {download, reply, forward, more}) row->addWidget(b);
    col->addWidget(bar);

    pager_ = new QWidget(this);
    pager_->setObjectName(QStringLiteral("album-viewer-pager"));
    // Mouse events go to the widget under the cursor, so the filter is needed on the pages as well
    // as on the pager behind them.
    pager_->installEventFilter(this);
    // pages_[i] shows messages_[i]; the event filter relies on this when it takes the page and the
    // message by the same index. Every page starts to load its picture here, not when it is first
    // shown.
    for (int i = 0; i < messages_.size(); ++i) {
        auto *page = new AlbumViewerPage(messages_[i], pager_);
        page->setObjectName(QStringLiteral("album-viewer-page-%1").arg(i));
        page->installEventFilter(this);
        pages_ << page;
    }
    col->addWidget(pager_, 1);
    prev_ = arrowButton(pager_, QStringLiteral("album-viewer-prev"), QStringLiteral("chevron_left"));
    next_ = arrowButton(pager_, QStringLiteral("album-viewer-next"), QStringLiteral("chevron_right"));

    step_.setCallback([this] { stepFrame(); });

    connect(back, &QToolButton::clicked, this, [this] { close(); });
    connect(download, &QToolButton::clicked, this, [this] {
        if (!messages_.isEmpty() && onDownload) onDownload(current());
    });
    connect(reply, &QToolButton::clicked, this, [this] {
        if (messages_.isEmpty()) return;
        // The message and the callback are copied because closing pops this screen, which may not
        // outlive it. Nothing after close() may touch a member.
        const Message m = current();
        MessageFn fn = onReply_;
        close();  // the viewer goes first; the room then shows the reply
        if (fn) fn(m);
    });
    connect(forward, &QToolButton::clicked, this, [this] {
        if (!messages_.isEmpty() && onForward_) onForward_(current());
    });
    connect(more, &QToolButton::clicked, this, [this] {
        if (!messages_.isEmpty() && onActions_) onActions_(current());
    });
    connect(prev_, &QToolButton::clicked, this, [this] { go(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { go(1); });
    updateBar();
}

AlbumViewerScreen::~AlbumViewerScreen() = default;

QString AlbumViewerScreen::title() const { return AlbumText::pos(index_ + 1, count()); }

bool AlbumViewerScreen::animating() const { return step_.isActive(); }

// Steps count from the target, not the current page, so two quick clicks on page 0 lead to page 2
// even if the first animation is still running.
void AlbumViewerScreen::go(int step) { animateTo(target_ + step); }

// The animation starts from the offset as it is, so it can take over from a drag or from another
// animation. The target is clamped, so a step past either end leads back to the end page.
void AlbumViewerScreen::animateTo(int target) {
    if (messages_.isEmpty()) return;
    target_ = std::clamp(target, 0, count() - 1);
    stepStart_ = framework::Clock::I().now();
    stepFrom_ = offset_;
    stepTo_ = target_ * std::max(1, pager_->width());
    step_.start(kFrame, true);
}

void AlbumViewerScreen::stepFrame() {
    const auto elapsed = std::chrono::duration_cast<framework::Duration>(framework::Clock::I().now() - stepStart_).count();
    // Progress comes from the time passed, not from the number of frames, so late frames make the
    // movement coarser but not longer.
    const qreal t = std::clamp<qreal>(static_cast<qreal>(elapsed) / kStepMs, 0, 1);
    offset_ = stepFrom_ + (stepTo_ - stepFrom_) * curve_.valueForProgress(t);
    placePages();
    if (t >= 1) {
        step_.stop();
        // stepTo_ was worked out from the width at the start; settle computes the offset again,
        // which corrects it if the window was resized meanwhile.
        settle(target_);
    }
}

void AlbumViewerScreen::settle(int page) {
    index_ = page;
    offset_ = page * std::max(1, pager_->width());
    // Pages that are left go back to scale 1, so they show the whole picture when the user
    // returns.
    for (AlbumViewerPage *p : pages_)
        if (p != pages_.value(index_) && p->scale() != 1) p->zoomTo(1, p->rect().center());
    placePages();
    updateBar();
}

void AlbumViewerScreen::close() {
    // Only the first call acts, so a second click on the back button cannot pop another page.
    if (closed_) return;
    closed_ = true;
    if (auto *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) {
        nav->pop();
        return;
    }
    // Reached when there is no navigator or another page is on top; popping then would remove the
    // wrong page.
    hide();
}

void AlbumViewerScreen::updateBar() {
    title_->setText(title());
    const bool wide = width() >= kWideWindow;
    // The arrows follow the settled page, so they change when an animation ends, not when it
    // starts. With no messages both stay hidden.
    prev_->setVisible(wide && index_ > 0);
    next_->setVisible(wide && index_ < count() - 1);
}

void AlbumViewerScreen::placePages() {
    const int w = pager_->width(), h = pager_->height();
    // With a width of 800 and an offset of 1000, page 1 sits at -200 and page 2 at 600, so both
    // are partly visible.
    for (int i = 0; i < pages_.size(); ++i) pages_[i]->setGeometry(qRound(i * w - offset_), 0, w, h);
    prev_->move(12, (h - prev_->height()) / 2);
    next_->move(w - 12 - next_->width(), (h - next_->height()) / 2);
    prev_->raise();
    next_->raise();
}

void AlbumViewerScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The offset is in pixels and goes stale with the width: at rest on page 2, going from 800 to
    // 1000 wide moves it from 1600 to 2000. During an animation it is left to stepFrame.
    if (!animating()) offset_ = index_ * std::max(1, pager_->width());
    placePages();
    updateBar();
}

bool AlbumViewerScreen::eventFilter(QObject *watched, QEvent *event) {
    // The cast pointer is only compared with the list and never used as a page, so it does not
    // matter that watched may be another kind of object.
    if (watched != pager_ && !pages_.contains(static_cast<AlbumViewerPage *>(watched))) return QWidget::eventFilter(watched, event);
    // value() gives null for an empty album, hence the checks of page below.
    auto *page = pages_.value(index_);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) break;
        pressed_ = true;
        dragging_ = panning_ = false;
        // Global positions are used because the pages move under the cursor during a drag, which
        // would shift local ones.
        pressPos_ = lastPos_ = e->globalPosition().toPoint();
        pressOffset_ = offset_;
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!pressed_) break;
        const QPoint pos = e->globalPosition().toPoint();
        // The choice is made once per press, after more than 6 pixels across and down together:
        // (4, 3) is enough, (3, 3) is not.
        if (!dragging_ && !panning_ && (pos - pressPos_).manhattanLength() > 6) {
            if (page && page->pans()) panning_ = true;
            else dragging_ = true;
        }
        if (panning_ && page) page->panBy(pos - lastPos_);
        if (dragging_) {
            // Five pages of 800 give a limit of 3200, so the strip cannot be dragged past its
            // first or last page.
            const qreal maxOff = std::max(0, count() - 1) * std::max(1, pager_->width());
            offset_ = std::clamp<qreal>(pressOffset_ - (pos.x() - pressPos_.x()), 0, maxOff);
            placePages();
        }
        lastPos_ = pos;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!pressed_ || e->button() != Qt::LeftButton) break;
        pressed_ = false;
        if (dragging_) {
            const int dx = e->globalPosition().toPoint().x() - pressPos_.x();
            const int w = std::max(1, pager_->width());
            int target = index_;
            // A fifth of the width turns the page: at 800, a drag of 160 to the left goes on to
            // the next page, while 159 slides back to the current one.
            if (dx <= -w / 5) target = index_ + 1;
            else if (dx >= w / 5) target = index_ - 1;
            dragging_ = false;
            animateTo(target);
            return true;
        }
        // A release that ended neither a drag nor a pan is a tap, and on a video it opens it.
        if (!panning_ && page && page->isVideo() && onOpenVideo) onOpenVideo(current());
        panning_ = false;
        return true;
    }
    default:
        break;
    }
    // The base class does not consume the event, so wheel, paint and resize events still reach the
    // page.
    return QWidget::eventFilter(watched, event);
}

} // namespace zelto
