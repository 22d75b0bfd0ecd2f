#pragma once
// A picture of the release notes: an asset path or a web address (through
// the image cache), decoded off the UI thread at the width it is shown, on a
// light backdrop; while it loads, and when it cannot be had, the entry
// type's icon stands in ("whats-new-image").

#include "orvane_whats_new/whats_new_data.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace orvane_whats_new {

enum class WhatsNewFit { Contain, Cover };

class WhatsNewImage : public QWidget {
    Q_OBJECT
public:
    WhatsNewImage(std::optional<QString> src, WhatsNewType type, WhatsNewFit fit, std::optional<QString> offlineLabel,
                  std::optional<int> cacheWidth = std::nullopt, QWidget *parent = nullptr);

    void setSrc(std::optional<QString> src);
    const std::optional<QString> &src() const { return src_; }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    const QImage &image() const { return image_; }

    // The decode width: the given one, else the box's width in device pixels, within 64…4096.
    static int decodeWidth(std::optional<int> cacheWidth, int boxWidth, qreal devicePixelRatio);

    void finishLoad(const QImage &image);

signals:
    void shown();  // a picture or the final placeholder is on screen

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void start();

    std::optional<QString> src_;
    WhatsNewType type_;
    WhatsNewFit fit_;
    std::optional<QString> offlineLabel_;
    std::optional<int> cacheWidth_;
    QImage image_;
    bool loading_ = false;
    bool failed_ = false;
    int generation_ = 0;
};

// The viewer's zoom and pan: the picture's box is the view scaled by
// `scale` (1 to 4) with its top left at `offset`, always covering the view.
struct WhatsNewZoom {
    static constexpr double kMax = 4;
    double scale = 1;
    QPointF offset;

    // Zooms by `factor` keeping the point `at` of the view where it is.
    void zoomAt(QPointF at, double factor, QSizeF view);
    void panBy(QPointF delta, QSizeF view);
    QRectF box(QSizeF view) const { return {offset, view * scale}; }

private:
    void clamp(QSizeF view);
};

// Shows the picture over the whole window on a dark backdrop, fitted whole,
// zoomed (up to 4 times) with the wheel or a pinch and panned by dragging;
// a tap anywhere or the close button closes it.
QCoro::Task<void> openWhatsNewImage(QWidget *context, QString src, WhatsNewType type, QString closeTooltip,
                                    QString offlineLabel);

} // namespace orvane_whats_new
