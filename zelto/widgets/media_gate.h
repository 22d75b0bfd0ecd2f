#pragma once
// What a message shows instead of a photo or video that the download policy
// holds back: a blurred tiny preview (or an icon) with the size and a
// "Download" pill; a tap runs the caller's action, which marks the media as
// fetched by hand so that the bubble shows it. Also the round save button of
// media bubbles, which saves the attachment into the downloads folder and
// spins while it does.
//
// The message list paints both with the painters below (one per row, no
// widget); the widgets use the same painters.
//
// Children for widget tests: "media-not-downloaded" (the placeholder),
// "media-download" (the save button).

#include "zelto/core/attachment_download.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zelto {

class NetImage;

inline constexpr double kMediaGateBlurSigma = 14;      // logical pixels
inline constexpr int kMediaGatePreviewDecodeWidth = 80;  // logical pixels
inline constexpr char32_t kGlyphDownload = 0xe0b2;
inline constexpr char32_t kGlyphImage = 0xe0f6;
inline constexpr char32_t kGlyphVideo = 0xe1a5;

// "Download" in the current language.
QString mediaDownloadWord();
// The size (when above 0) and the extra label (when not empty), joined by " · ".
QString mediaGateLabel(qint64 sizeBytes, const QString &extra);

// The tiny preview scaled to cover `size` and blurred with a Gaussian of
// sigma 14 logical pixels; computed at a quarter of the size (the painter
// draws it stretched over the area) and cached per address and size. A null
// image for a null preview or an empty size.
QImage blurredMediaPreview(const QString &url, const QImage &tiny, QSize size);

// The placeholder in `area`: the slate gradient, the blurred preview (when not
// null) or the fallback icon, and the centred pill with the download icon
// and the label.
void paintMediaGate(QPainter &p, const QRectF &area, const QImage &blurred, char32_t fallbackIcon, const QString &label);

// The save button's circle: a white icon on black at 45 % opacity, or with
// `light` an icon in 0xFF475569 on 0xFFF1F5F9; a spinner (turned by
// `spinTurn`, 0..1) while busy, else the download icon at half the diameter.
void paintMediaDownloadButton(QPainter &p, const QRectF &circle, bool light, bool busy, qreal spinTurn = 0);

class BlurredMediaPlaceholder : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString tinyUrl;                // may be empty: the icon is shown
        std::function<void()> onTap;
        std::optional<qreal> width;     // none: as wide as the parent allows
        qreal height = 200;
        qint64 sizeBytes = 0;           // 0 or less: no size
        char32_t fallbackIcon = kGlyphImage;
        QString extraLabel;             // the video's duration
    };
    explicit BlurredMediaPlaceholder(Params params, QWidget *parent = nullptr);

    QString label() const { return mediaGateLabel(params_.sizeBytes, params_.extraLabel); }
    // True once the blurred preview is painted (false while loading, on failure, without address).
    bool previewShown() const { return !tiny_.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onPreview();
    Params params_;
    QPointer<NetImage> loader_;
    QImage tiny_;
};

class MediaDownloadButton : public QWidget {
    Q_OBJECT
public:
    MediaDownloadButton(AttachmentRef ref, qreal diameter, bool light, QWidget *parent = nullptr);
    ~MediaDownloadButton() override;

    bool busy() const { return busy_; }
    // What a tap runs; the save into the downloads folder unless replaced (tests).
    std::function<QCoro::Task<QString>(AttachmentRef)> save = [](AttachmentRef ref) { return AttachmentDownload::download(std::move(ref)); };
    // Starts the save (nothing while busy); a failure reaches the error reporter.
    void tap();
    QSize sizeHint() const override;

signals:
    void busyChanged(bool busy);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> run();
    void setBusy(bool on);
    AttachmentRef ref_;
    qreal diameter_;
    bool light_;
    bool busy_ = false;
    qreal spin_ = 0;
    framework::Timer spinner_;
};

} // namespace zelto
