/*
 * Lets the user take or pick one photo, shows it under a framing outline and hands its path to the
 * caller. CaptureScreen::open pushes the page and waits; pick fills _picked through setPicked,
 * which refreshes the preview and the buttons. The use button empties _picked before it pops the
 * path, and that passes ownership of the file to the caller. A path still in _picked belongs to
 * the screen and is discarded on retake, on going back or in the destructor. The outline is
 * computed by guideShape from the paint area alone and never crops the photo.
 */
#include "orvane_profile/capture_screen.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane_profile {

namespace {

const QColor kPreviewFill = QColor::fromRgba(0xFF1E2427);

// The parts become separate subpaths of one path and are not united, so a stroke follows the
// border of each part. The radius is ignored for ovals.
QPainterPath pathOf(const std::vector<OutlinePart> &parts) {
    QPainterPath path;
    for (const OutlinePart &part : parts) {
        if (part.kind == OutlinePart::Oval) path.addEllipse(part.rect);
        else path.addRoundedRect(part.rect, part.radius, part.radius);
    }
    return path;
}

// The dark preview area: the picked image whole, the outline over it all.
class Preview : public QWidget {
public:
    // The parent must not be null: the outline colour is read from its palette, once, so a later
    // palette change does not reach the painter.
    Preview(CaptureGuide guide, QWidget *parent) : QWidget(parent), painter_(guide, parent->palette().color(QPalette::Highlight)) {
        setObjectName(QStringLiteral("kp_preview"));
        setMinimumHeight(200);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // A null image clears the preview back to the plain fill and the outline.
    void setImage(const QImage &image) {
        image_ = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 16, 16);
        // The clip stays set for the rest of the event, so the fill, the photo and the dimming all
        // get the rounded corners.
        p.setClipPath(clip);
        p.fillRect(rect(), kPreviewFill);
        if (!image_.isNull()) {
            // Fits the whole photo and centres it: 4000 x 3000 in a 400 x 400 area becomes 400 x
            // 300, starting at y = 50.
            const QSizeF size = QSizeF(image_.size()).scaled(QSizeF(size_()), Qt::KeepAspectRatio);
            const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, image_);
        }
        painter_.paint(p, QSizeF(size_()));
    }

private:
    // Inside paintEvent a local variable named size hides QWidget::size(), even in its own
    // initializer; this gives another way to reach it.
    QSize size_() const { return size(); }
    GuidePainter painter_;
    QImage image_;
};

} // namespace

std::vector<OutlinePart> guideShape(CaptureGuide guide, const QSizeF &size) {
    const qreal w = size.width(), h = size.height();
    switch (guide) {
    case CaptureGuide::face: {
        // The oval is 1.32 times as high as wide until that exceeds 75% of the height. For 600 x
        // 400 the width is 336 and the height would be 443.52, so it is capped at 300, with its
        // top at 176 - 150 = 26.
        const qreal ow = 0.56 * w;
        const qreal oh = std::min(1.32 * ow, 0.75 * h);
        return {{OutlinePart::Oval, QRectF(w / 2 - ow / 2, 0.44 * h - oh / 2, ow, oh), 0}};
    }
    case CaptureGuide::body: {
        // Every measure of the figure comes from the height; the width only centres it. With h =
        // 500, f is 430 and top 35, the head is 51.6 high, and the torso is 111.8 wide and starts
        // at 89.18, just below the head's end at 86.6. The legs start 0.4 f below the torso's top
        // while the torso is 0.42 f high, so they overlap slightly.
        const qreal f = 0.86 * h;
        const qreal top = (h - f) / 2;
        const qreal headH = 0.12 * f, headW = 0.8 * 0.12 * f;
        const qreal b = 0.26 * f;
        const qreal torsoTop = top + 1.05 * 0.12 * f;
        const qreal legW = 0.36 * b, legH = 0.42 * f, legTop = torsoTop + 0.4 * f;
        return {
            {OutlinePart::Oval, QRectF(w / 2 - headW / 2, top + 0.06 * f - headH / 2, headW, headH), 0},
            {OutlinePart::Rect, QRectF(w / 2 - b / 2, torsoTop, b, 0.42 * f), 0.25 * b},
            {OutlinePart::Rect, QRectF(w / 2 - 0.42 * b, legTop, legW, legH), 0},
            {OutlinePart::Rect, QRectF(w / 2 + 0.42 * b - legW, legTop, legW, legH), 0},
        };
    }
    case CaptureGuide::card: {
        // Width decides first, and height takes over when the card would be too tall. In 400 x 300
        // the card is 360 x 227; in 400 x 200 that exceeds the limit of 160, so it becomes 253.76
        // x 160.
        qreal cw = 0.9 * w, ch = cw / kCardRatio;
        if (ch > 0.8 * h) {
            ch = 0.8 * h;
            cw = kCardRatio * ch;
        }
        return {{OutlinePart::Rect, QRectF((w - cw) / 2, (h - ch) / 2, cw, ch), 14}};
    }
    }
    // Reached when guide matches no case; paint then dims the whole area, as there is nothing to
    // cut out.
    return {};
}

void GuidePainter::paint(QPainter &p, const QSizeF &size) const {
    const QPainterPath outline = pathOf(guideShape(guide_, size));
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0, 0), size));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Alpha 0x66 is 102 of 255, a 40% black. Subtracting the outline first keeps the inside at
    // full brightness.
    p.fillPath(outside.subtracted(outline), QColor::fromRgba(0x66000000));
    p.setPen(QPen(color_, 3));
    // drawPath also fills with the current brush, which would cover the photo inside the outline.
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
}

CaptureScreen::CaptureScreen(ProfileCtx ctx, CaptureGuide guide, QString title, QString hint, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), guide_(guide) {
    setObjectName(QStringLiteral("kp_capture"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->addWidget(pageHeader(this, title));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(12);
    auto *preview = new Preview(guide, this);
    // Kept as a plain QWidget pointer because Preview is local to this source file; setPicked
    // casts it back, so nothing else may be stored here.
    preview_ = preview;
    body->addWidget(preview, 1);
    auto *hintRow = new QHBoxLayout;
    hintRow->addWidget(iconLabel(glyph::kInfo, 18, palette().color(QPalette::Highlight), this), 0, Qt::AlignTop);
    auto *hintLabel = new QLabel(hint, this);
    hintLabel->setObjectName(QStringLiteral("kp_capture_hint"));
    hintLabel->setWordWrap(true);
    hintRow->addWidget(hintLabel, 1);
    body->addLayout(hintRow);
    buttons_ = new QWidget(this);
    // rebuildButtons casts this layout to QHBoxLayout, so it has to exist, with that type, before
    // the first call below.
    new QHBoxLayout(buttons_);
    buttons_->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(buttons_);
    column->addLayout(body, 1);
    rebuildButtons();
}

// Shows gallery and camera while nothing is picked, retake and use afterwards. It reads _picked,
// so it has to run after each change of it.
void CaptureScreen::rebuildButtons() {
    auto *row = static_cast<QHBoxLayout *>(buttons_->layout());
    clearLayout(row);
    const ProfileStrings s = ctx_.s();
    const auto button = [&](const QString &name, const QString &text, char32_t icon, bool filled) {
        auto *b = new QPushButton(text, buttons_);
        b->setObjectName(name);
        if (icon) b->setIcon(glyphIcon(icon, filled ? QColor(Qt::white) : palette().color(QPalette::Highlight), 18));
        b->setMinimumHeight(44);
        b->setProperty("kpFilled", filled);
        if (filled)
            styleFilled(b);
        else
            styleOutlined(b);
        row->addWidget(b, 1);
        return b;
    };
    if (!_picked) {
        QPushButton *gallery = button(QStringLiteral("kp_gallery"), s.t("from_gallery"), glyph::kGallery, false);
        QPushButton *camera = button(QStringLiteral("kp_camera"), s.t("take_photo"), glyph::kCamera, true);
        connect(gallery, &QPushButton::clicked, this, [this] { framework::detach(pick(false), QStringLiteral("orvane_profile: pick")); });
        connect(camera, &QPushButton::clicked, this, [this] { framework::detach(pick(true), QStringLiteral("orvane_profile: pick")); });
    } else {
        QPushButton *retake = button(QStringLiteral("kp_retake"), s.t("retake"), 0, false);
        QPushButton *use = button(QStringLiteral("kp_use_photo"), s.t("use_photo"), 0, true);
        connect(retake, &QPushButton::clicked, this, [this] { setPicked(std::nullopt, QImage()); });
        connect(use, &QPushButton::clicked, this, [this] {
            framework::Navigator *nav = framework::Navigator::of(this);
            // A tap counts only while this page is on top and still holds a photo, so a second tap
            // after the hand-over pops nothing.
            if (!nav || nav->currentPage() != this || !_picked) return;
            // Handed over: from now on the caller deletes it.
            const QString path = *std::exchange(_picked, std::nullopt);
            nav->pop(QVariant(path));
        });
    }
}

CaptureScreen::~CaptureScreen() { discardUnused(); }

void CaptureScreen::discardUnused() {
    // Emptying _picked along with the discard makes a repeated call harmless: open calls this
    // after the pop, and the destructor calls it again.
    if (_picked) discardCapture(*std::exchange(_picked, std::nullopt));
}

void CaptureScreen::setPicked(std::optional<QString> path, const QImage &image) {
    // The old file is kept when the same path comes in again, as deleting it would remove the
    // photo about to be shown. With no new path, as on retake, it is discarded.
    if (_picked && _picked != path) discardCapture(*_picked);
    _picked = std::move(path);
    image_ = image;
    static_cast<Preview *>(preview_)->setImage(image_);
    rebuildButtons();
}

QCoro::Task<void> CaptureScreen::pick(bool camera) {
    if (!ctx_.picker) co_return;
    // The screen may be deleted while the picker is open, so after the co_await no member may be
    // touched until self has been checked.
    QPointer<CaptureScreen> self(this);
    auto picking = ctx_.picker(this, camera, guide_ == CaptureGuide::face);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path) co_return;
    if (!self) {
        discardCapture(*path);  // the screen went meanwhile
        co_return;
    }
    QImageReader reader(*path);
    // Applies the orientation stored in the photo's metadata; without it a photo held upright
    // could show lying on its side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        // Not an image: nothing is taken.
        discardCapture(*path);
        showInfo(this, ctx_.s().t("error"));
        co_return;
    }
    setPicked(*path, image);
}

QCoro::Task<std::optional<QString>> CaptureScreen::open(QWidget *context, ProfileCtx ctx, CaptureGuide guide, QString title,
                                                        QString hint) {
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) co_return std::nullopt;
    auto *page = new CaptureScreen(std::move(ctx), guide, std::move(title), std::move(hint));
    // Not tied to `context`: a used photo reaches the caller even when
    // `context` went meanwhile, so that the caller can delete it.
    QPointer<CaptureScreen> left(page);
    auto pushing = nav->push(page);
    const QVariant result = co_await std::move(pushing);
    // After use, _picked is already empty and this does nothing. The pointer is null if the page
    // was deleted first, and then its destructor has done the discarding.
    if (left) left->discardUnused();  // gone back without using it: not kept until the page is deleted
    // An invalid QVariant means that the page was left without a path, so the caller gets none
    // rather than an empty string.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toString();
}

} // namespace orvane_profile
