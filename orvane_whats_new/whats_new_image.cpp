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
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane_whats_new {

namespace {

QImage decodeAtWidth(const QByteArray &bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(size.height()) * width / size.width())))));
    return reader.read();
}

QCoro::Task<void> loadInto(QPointer<WhatsNewImage> view, QString src, int generation, int width,
                           std::function<bool(int)> current) {
    std::optional<QByteArray> bytes;
    if (src.startsWith(u"http")) {
        bytes = co_await WhatsNewImageCache::instance().get(src);
    } else {
        QFile file(QFileInfo(src).isAbsolute() ? src : QStringLiteral(":/") + src);
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    }
    if (!view || !current(generation)) co_return;
    QImage image;
    if (bytes && !bytes->isEmpty()) {
        // The future is a variable of its own: a lambda inside the awaited expression is destroyed twice by g++ 12.
        QFuture<QImage> work = QtConcurrent::run(framework::workers(), [data = *bytes, width] { return decodeAtWidth(data, width); });
        image = co_await work;
    }
    if (!view || !current(generation)) co_return;
    view->finishLoad(image);
}

class ImageViewer : public QWidget {
public:
    ImageViewer(const QString &src, WhatsNewType type, const QString &tooltip, const QString &offline) {
        setObjectName(QStringLiteral("whats-new-viewer"));
        auto *layout = new QVBoxLayout(this);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("whats-new-viewer-close"));
        close->setText(QStringLiteral("close"));
        close->setFont(whatsNewGlyphFont(GlyphStyle::Filled, 22));
        close->setToolTip(tooltip);
        connect(close, &QToolButton::clicked, this, [this] { leave(); });
        layout->addWidget(close, 0, Qt::AlignRight);
        layout->addWidget(new WhatsNewImage(src, type, WhatsNewFit::Contain, offline, std::nullopt, this), 1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 222)); }
    void mouseReleaseEvent(QMouseEvent *) override { leave(); }

private:
    void leave() {
        if (framework::Navigator *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
    }
};

} // namespace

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

void WhatsNewImage::setSrc(std::optional<QString> src) {
    src_ = std::move(src);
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
    const int box = maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : (window ? window->width() : 800);
    const int width = decodeWidth(cacheWidth_, box, devicePixelRatioF());
    QPointer<WhatsNewImage> self(this);
    framework::detach(loadInto(self, *src_, generation_, width,
                               [self](int generation) { return self && self->generation_ == generation; }));
    update();
}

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
        const QSize scaled =
            image_.size().scaled(size(), fit_ == WhatsNewFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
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
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return;
    co_await nav->push(new ImageViewer(src, type, closeTooltip, offlineLabel), QStringLiteral("whats_new_image"));
}

} // namespace orvane_whats_new
