/*
 * Loads a picture's bytes from the image cache or a file, decodes them on a worker thread and
 * paints the result or an icon, and wraps the same widget in a full-window viewer. setSrc raises a
 * generation counter and start launches a detached coroutine carrying that number; the coroutine
 * reaches finishLoad only while the widget lives and the number still matches. In the viewer,
 * wheel, pinch and drag handlers change one WhatsNewZoom value and then lay the picture out at its
 * box.
 */
#include "orvane_whats_new/whats_new_image.h"

#include "orvane_whats_new/whats_new_image_cache.h"
#include "orvane_whats_new/whats_new_visuals.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/workers.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane_whats_new {

namespace {

// The size is read before the pixels so that the reader can scale while decoding: 3000x2000 at
// width 600 is read as 600x400. Smaller pictures are not enlarged. Bytes that cannot be decoded
// give a null image, which finishLoad takes as a failure.
QImage decodeAtWidth(const QByteArray &bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The height is held to at least 1, since a very flat picture such as 5000x2 at width 600
    // would round from 0.24 to 0.
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(size.height()) * width / size.width())))));
    return reader.read();
}

// The coroutine can still be suspended after start() has returned, so it takes its inputs by value
// and they live in its frame.
QCoro::Task<void> loadInto(QPointer<WhatsNewImage> view, QString src, int generation, int width,
                           std::function<bool(int)> current) {
    std::optional<QByteArray> bytes;
    if (src.startsWith(u"http")) {
        bytes = co_await WhatsNewImageCache::instance().get(src);
    } else {
        // A relative path names a Qt resource: "img/a.png" opens ":/img/a.png".
        QFile file(QFileInfo(src).isAbsolute() ? src : QStringLiteral(":/") + src);
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    // During a wait the widget may have been deleted or given another source. The test is repeated
    // after the decode, before the view is touched.
    if (!view || !current(generation)) co_return;
    QImage image;
    // Missing or empty bytes skip the decode but still reach finishLoad with a null image, which
    // ends the loading state.
    if (bytes && !bytes->isEmpty()) {
        // The future is a variable of its own: a lambda inside the awaited expression is destroyed twice by g++ 12.
        QFuture<QImage> work = QtConcurrent::run(framework::workers(), [data = *bytes, width] { return decodeAtWidth(data, width); });
        image = co_await work;
    }
    if (!view || !current(generation)) co_return;
    view->finishLoad(image);
}

// The zoomable, pannable area of the viewer: the picture laid out at the
// zoom's box; a press and release without a drag is a tap.
class ZoomArea : public QWidget {
public:
    ZoomArea(WhatsNewImage *image, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), image_(image), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("whats-new-viewer-zoom"));
        image_->setParent(this);
        // The picture covers this widget, so without this flag it would be the target of the
        // presses and drags handled below.
        image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const WhatsNewZoom &zoom() const { return zoom_; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The offset is in pixels of the former size, so a resize starts again at scale 1 with no
        // offset.
        zoom_ = WhatsNewZoom{};
        place();
    }
    void wheelEvent(QWheelEvent *e) override {
        // A wheel notch of 120 units gives 1.0015^120, about 1.2 times; a notch back gives the
        // inverse. A purely sideways turn gives factor 1.
        zoom_.zoomAt(e->position(), std::pow(1.0015, e->angleDelta().y()), size());
        place();
        e->accept();
    }
    bool event(QEvent *e) override {
        if (e->type() == QEvent::NativeGesture) {
            auto *g = static_cast<QNativeGestureEvent *>(e);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                zoom_.zoomAt(g->position(), 1 + g->value(), size());
                place();
                return true;
            }
        }
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent *e) override {
        pressAt_ = lastAt_ = e->position();
        dragged_ = false;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        // The distance is |dx| + |dy|, so 4 right and 3 down already count as a drag. The flag
        // stays set until the next press: dragging away and back is no tap.
        if ((e->position() - pressAt_).manhattanLength() > 6) dragged_ = true;
        zoom_.panBy(e->position() - lastAt_, size());
        lastAt_ = e->position();
        place();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && !dragged_ && onTap_) onTap_();
    }

private:
    // Rounding outwards to whole pixels keeps the picture from leaving a thin uncovered edge.
    void place() { image_->setGeometry(zoom_.box(size()).toAlignedRect()); }

    WhatsNewImage *image_;
    std::function<void()> onTap_;
    WhatsNewZoom zoom_;
    QPointF pressAt_, lastAt_;
    bool dragged_ = false;
};

class ImageViewer : public QWidget {
public:
    ImageViewer(const QString &src, WhatsNewType type, const QString &tooltip, const QString &offline) {
        setObjectName(QStringLiteral("whats-new-viewer"));
        // The whole window is the zoomable view; the close button lies over its top right corner.
        auto *image = new WhatsNewImage(src, type, WhatsNewFit::Contain, offline, std::nullopt, this);
        area_ = new ZoomArea(image, [this] { leave(); }, this);
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("whats-new-viewer-close"));
        close_->setText(QStringLiteral("close"));
        close_->setFont(whatsNewGlyphFont(GlyphStyle::Filled, 22));
        close_->setToolTip(tooltip);
        connect(close_, &QToolButton::clicked, this, [this] { leave(); });
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        area_->setGeometry(rect().adjusted(12, 12, -12, -12));
        close_->adjustSize();
        close_->move(width() - 12 - close_->width(), 12);
        // The button and the zoom area are overlapping siblings; the button has to be on top to be
        // seen and clicked.
        close_->raise();
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 222)); }
    // Receives releases in the 12 px margin around the zoom area, which handles its own.
    void mouseReleaseEvent(QMouseEvent *) override { leave(); }

private:
    void leave() {
        // Pops only while this page is the current one, so a late call cannot close another page.
        if (framework::Navigator *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
    }
    ZoomArea *area_ = nullptr;
    QToolButton *close_ = nullptr;
};

} // namespace

// With offset 0, scale 1 and factor 2 at x = 100, the offset becomes 100 - 100 * 2 = -100, and the
// picture's point 100, now drawn at 200, still lands on 100.
void WhatsNewZoom::zoomAt(QPointF at, double factor, QSizeF view) {
    // The limited scale, not `factor`, drives the offset: from 3 with factor 2 the scale stops at
    // 4 and the ratio is 4/3.
    const double next = std::clamp(scale * factor, 1.0, kMax);
    // The picture's point under `at` stays under it.
    offset = at - (at - offset) * (next / scale);
    // The offset above needs the old scale and clamp needs the new one, so the assignment belongs
    // between them.
    scale = next;
    clamp(view);
}

void WhatsNewZoom::panBy(QPointF delta, QSizeF view) {
    offset += delta;
    clamp(view);
}

// Scale is at least 1, so the lower bound never exceeds 0. A view 400 wide at scale 2.5 lets x run
// from -600 to 0; at scale 1 only 0 is left.
void WhatsNewZoom::clamp(QSizeF view) {
    offset.setX(std::clamp(offset.x(), view.width() - view.width() * scale, 0.0));
    offset.setY(std::clamp(offset.y(), view.height() - view.height() * scale, 0.0));
}

// A box of 300 at ratio 1.5 gives 450, and a box of 20 at ratio 1 gives 64. A given cacheWidth is
// returned without these limits.
int WhatsNewImage::decodeWidth(std::optional<int> cacheWidth, int boxWidth, qreal devicePixelRatio) {
    if (cacheWidth) return *cacheWidth;
    return std::clamp(int(std::lround(boxWidth * devicePixelRatio)), 64, 4096);
}

WhatsNewImage::WhatsNewImage(std::optional<QString> src, WhatsNewType type, WhatsNewFit fit,
                             std::optional<QString> offlineLabel, std::optional<int> cacheWidth, QWidget *parent)
    : QWidget(parent), type_(type), fit_(fit), offlineLabel_(std::move(offlineLabel)), cacheWidth_(cacheWidth) {
    setObjectName(QStringLiteral("whats-new-image"));
    setSrc(std::move(src));
}

// With a new source the former picture stays on show until finishLoad; with none it is cleared at
// once and shown() is not emitted.
void WhatsNewImage::setSrc(std::optional<QString> src) {
    src_ = std::move(src);
    // A load still running carries the older number, so its result is dropped.
    ++generation_;
    failed_ = false;
    loading_ = src_.has_value();
    if (!src_) {
        image_ = QImage();
        update();
        return;
    }
    start();
}

void WhatsNewImage::start() {
    const QWidget *window = this->window();
    // QWIDGETSIZE_MAX is Qt's default and means that no maximum was set; the window's width then
    // serves as the box.
    const int box = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : (window ? window->width() : 800);
    const int width = decodeWidth(cacheWidth_, box, devicePixelRatioF());
    QPointer<WhatsNewImage> self(this);
    framework::detach(loadInto(self, *src_, generation_, width,
                               [self](int generation) { return self && self->generation_ == generation; }));
    update();
}

// A failure leaves the former image_ in place, but paintEvent draws the icon as long as failed_ is
// set.
void WhatsNewImage::finishLoad(const QImage &image) {
    loading_ = false;
    failed_ = image.isNull();
    if (!failed_) image_ = image;
    update();
    emit shown();
}

void WhatsNewImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor backdrop = palette().color(QPalette::AlternateBase);
    backdrop.setAlphaF(0.6);
    p.fillRect(rect(), backdrop);
    if (!image_.isNull() && !failed_) {
        // A 400x200 picture in a 200x200 widget stays 400x200 for Cover and becomes 200x100 for
        // Contain.
        const QSize scaled =
            image_.size().scaled(size(), fit_ == WhatsNewFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        // For Cover the origin can be negative, (200 - 400) / 2 = -100 in that case, which crops
        // both sides evenly.
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.setClipRect(rect());
        p.drawImage(target, image_);
        return;
    }
    const bool compact = width() < 150 || height() < 150;
    QColor color = whatsNewTypeColor(palette(), type_);
    color.setAlphaF(0.55);
    const auto [glyph, style] = whatsNewTypeIcon(type_);
    const int icon = compact ? 28 : 48;
    const bool isWeb = src_ && src_->startsWith(u"http");
    const QString label = !compact && failed_ && isWeb && offlineLabel_ ? *offlineLabel_ : QString();
    // Room for the label moves the icon up so that both are centred together: at height 200 a 48
    // px icon starts at 64 instead of 76.
    const int below = label.isEmpty() ? 0 : 24;
    p.setPen(color);
    p.setFont(whatsNewGlyphFont(style, icon));
    const QRect iconBox((width() - icon) / 2, (height() - icon - below) / 2, icon, icon);
    p.drawText(iconBox, Qt::AlignCenter, glyph);
    if (!label.isEmpty()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        QFont small = font();
        small.setPixelSize(12);
        p.setFont(small);
        p.drawText(QRect(8, iconBox.bottom() + 6, width() - 16, 20), Qt::AlignCenter | Qt::TextWordWrap, label);
    }
}

QCoro::Task<void> openWhatsNewImage(QWidget *context, QString src, WhatsNewType type, QString closeTooltip,
                                    QString offlineLabel) {
    // The context's own navigator goes first and the root one is the fallback; with neither, no
    // viewer is created.
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return;
    co_await nav->push(new ImageViewer(src, type, closeTooltip, offlineLabel), QStringLiteral("whats_new_image"));
}

} // namespace orvane_whats_new
