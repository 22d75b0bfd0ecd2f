/*
 * Two widgets that show the item being edited, one for photos and one for videos, and share a
 * StoryEditorState owned elsewhere. The photo canvas keeps only short-lived gesture data: mouse,
 * wheel and pinch input is turned into calls on the state, and painting reads the item back from
 * it. Mouse and pinch both use the state's scaleStart, scaleUpdate and scaleEnd, and two flags
 * decide which of them is in charge. In both widgets sync() brings the child widgets in line with
 * the state and asks for a repaint.
 */
#include "zelto/screens/stories/story_editor_canvas.h"

#include "zelto/api/stories_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_crop_overlay.h"
#include "zelto/screens/stories/story_editor_widgets.h"
#include "zelto/widgets/common.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace zelto::detail {

namespace {
constexpr double kTapSlop = 4;  // px a press may move and still be a tap
} // namespace

EditorCanvas::EditorCanvas(StoryEditorState &state, QWidget *parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("story-canvas"));
    // Qt sends touch events only to widgets with this attribute; without it event() would never
    // see a pinch.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(false);
    sync();
}

void EditorCanvas::sync() {
    const bool cropping = state_.tool() == Tool::crop && state_.editable();
    if (cropping) {
        const Geo geo = state_.geometry();
        if (!crop_) {
            crop_ = new CropOverlay(geo.full, state_.editable()->crop, [this](QRectF r) { state_.setCrop(r); }, this);
            crop_->setGeometry(rect());
            crop_->show();
        } else if (crop_->handle() < 0) {
            // While handle() is 0 or more the overlay keeps its own rectangle, which it reports
            // through setCrop, so a sync in between does not overwrite it.
            crop_->setGeometryOf(geo.full, state_.editable()->crop);
        }
    } else if (crop_) {
        crop_->hide();
        // deleteLater() leaves the old overlay among the children until the event loop runs;
        // without its name a lookup cannot find it in place of a new one.
        crop_->setObjectName(QString());
        crop_->deleteLater();
        crop_ = nullptr;
    }
    const Tool t = state_.tool();
    setCursor(t == Tool::draw || t == Tool::shape || t == Tool::mosaic ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void EditorCanvas::paintEvent(QPaintEvent *) {
    const ItemPtr it = state_.editable();
    if (!it) return;
    QPainter p(this);
    const bool cropMode = state_.tool() == Tool::crop;
    const Geo geo = Geo::of(*it, QSizeF(size()), cropMode);
    paintCache_.paint(p, *it, geo, cropMode ? nullptr : state_.selected().get());
}

void EditorCanvas::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The size goes to the state first, because the geometry used below is asked of the state and
    // not of this widget.
    state_.setCanvasSize(QSizeF(size()));
    if (crop_) {
        crop_->setGeometry(rect());
        const Geo geo = state_.geometry();
        if (state_.editable()) crop_->setGeometryOf(geo.full, state_.editable()->crop);
    }
}

void EditorCanvas::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || touching_) return;
    pressed_ = true;
    moved_ = false;
    pressAt_ = event->position();
    state_.scaleStart(pressAt_, 1);
}

void EditorCanvas::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_ || touching_) return;
    const QPointF d = event->position() - pressAt_;
    // Moving 3 px right and 3 px down gives about 4.24, which is a drag. The flag stays set until
    // the next press, so returning to the start does not make it a tap again.
    if (std::hypot(d.x(), d.y()) > kTapSlop) moved_ = true;
    state_.scaleUpdate(event->position(), 1, 0, 1);
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressed_) return;
    pressed_ = false;
    state_.scaleEnd();
    // The gesture is closed before the tap is reported, so tap() runs after scaleEnd().
    if (!moved_) state_.tap(event->position());
}

void EditorCanvas::mouseDoubleClickEvent(QMouseEvent *event) {
    const OverlayPtr hit = state_.hitOverlay(event->position());
    if (hit && hit->kind == u"text" && onEditText) {
        onEditText(hit);
        return;
    }
    // Qt sends the second press of a double click here instead of to mousePressEvent, so it is
    // passed on; otherwise a quick second tap or drag would be lost.
    mousePressEvent(event);
}

void EditorCanvas::wheelEvent(QWheelEvent *event) {
    if (!state_.selected()) {
        event->ignore();
        return;
    }
    // One notch (120) counts as 100 px of scrolling; down is positive.
    const double dy = event->pixelDelta().isNull() ? -event->angleDelta().y() / 1.2 : -double(event->pixelDelta().y());
    state_.wheel(dy);
    event->accept();
}

bool EditorCanvas::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *touch = static_cast<QTouchEvent *>(event);
        const QList<QEventPoint> points = touch->points();
        if (event->type() == QEvent::TouchEnd || points.size() < 2) {
            if (touching_) state_.scaleEnd();
            touching_ = false;
            // One finger acts as the mouse (Qt synthesises it).
            return QWidget::event(event);
        }
        const QPointF a = points[0].position(), b = points[1].position();
        const QPointF focal = (a + b) / 2;
        const double distance = std::hypot(b.x() - a.x(), b.y() - a.y());
        const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
        if (!touching_) {
            touching_ = true;
            // A mouse press still under way is dropped, so its release neither ends the pinch nor
            // counts as a tap.
            pressed_ = false;
            // At least 1, so that two fingers reported at the same point cannot cause a division
            // by zero.
            startDistance_ = std::max(1.0, distance);
            startAngle_ = angle;
            state_.scaleStart(focal, int(points.size()));
        } else {
            // Scale and angle are relative to the start of the pinch, not to the previous update:
            // fingers 100 px apart at first and 150 px now give 1.5.
            state_.scaleUpdate(focal, distance / startDistance_, angle - startAngle_, int(points.size()));
        }
        event->accept();
        return true;
    }
    default: return QWidget::event(event);
    }
}

// ---- the video preview

VideoPreview::VideoPreview(StoryEditorState &state, QWidget *parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("story-video-preview"));
    spinner_ = new Spinner(20, QColor(Qt::white), this);
    auto *hint = new QLabel(zelto::tr("Vídeo: até ", "動画：", "Video: up to ") + QString::number(StoriesStore::I().maxVideoSeconds) +
                                zelto::tr(" s (o resto é cortado)", "秒まで（超えた分はカット）", " s (the rest is cut)"),
                            this);
    hint->setObjectName(QStringLiteral("story-video-hint"));
    hint->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,138); color: rgba(255,255,255,179); font-size: 12px;"
                                       " border-radius: 12px; padding: 4px 10px; }"));
    hint->adjustSize();
    hint_ = hint;
    // Has to come last, since sync() lays out the spinner and the hint through resizeEvent().
    sync();
}

void VideoPreview::setPlayer(platform::VideoPlayer *player) {
    player_ = player;
    sync();
}

void VideoPreview::sync() {
    const bool running = player_ && player_->initialized();
    spinner_->setVisible(!running);
    if (sound_) {
        sound_->hide();
        sound_->setObjectName(QString());
        // The button is replaced on each sync. Deletion is deferred because sync() may be reached
        // from this button's own clicked handler, where deleting it at once would destroy the
        // sender.
        sound_->deleteLater();
    }
    const bool muted = state_.muted();
    auto *sound = new EditorButton(muted ? char32_t(0xe1ac) : char32_t(0xe1ab),
                                   muted ? zelto::tr("Ligar som", "音を出す", "Unmute") : zelto::tr("Sem som", "ミュート", "Mute"), 40, this);
    sound->setObjectName(QStringLiteral("story-sound"));
    sound->setActive(true);
    connect(sound, &QAbstractButton::clicked, this, [this] {
        if (onToggleSound) onToggleSound();
    });
    sound->show();
    sound_ = sound;
    // Called directly to place the new button, as no resize follows its creation; the handler
    // never reads its event, so null is fine.
    resizeEvent(nullptr);
    update();
}

void VideoPreview::resizeEvent(QResizeEvent *) {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    if (sound_) sound_->move(width() - sound_->width() - 12, height() - sound_->height() - 12);
    hint_->move(12, height() - hint_->height() - 18);
}

void VideoPreview::paintEvent(QPaintEvent *) {
    if (!player_ || !player_->initialized()) return;
    const QImage frame = player_->frame();
    const double aspect = player_->aspectRatio();
    if (frame.isNull() || aspect <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame is stretched to the player's aspect ratio, whatever its pixel size: 16:9 in a 320
    // by 480 widget is drawn 320 by 180, starting at y = 150.
    p.drawImage(Geo::contain(QSizeF(size()), aspect), frame);
}

} // namespace zelto::detail
