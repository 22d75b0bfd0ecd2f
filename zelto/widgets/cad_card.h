#pragma once
// The card of a drawing (DXF) or a 3D model (GLB): the server's rendered
// preview picture, the name, the kind and size, the scan chip, and the
// buttons "Open" and "Download". When the preview is missing or fails to
// load, the card is the plain file card (AttachmentCard) instead.
//
// The message list paints the card of every row with paintCadCard from its
// look (no widget); a failed preview makes the row lay out the file card.
//
// Children for widget tests: "cad-card-dxf" / "cad-card-glb" (the card with
// its preview), "cad-preview", "cad-open", "cad-download", "cad-fallback"
// (the file card).

#include "zelto/core/attachment_scan.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QPushButton;
class QVBoxLayout;

namespace zelto {

class AttachmentCard;
class NetImage;

inline constexpr char32_t kGlyphBox3d = 0xe061;
inline constexpr qreal kCadCardWidth = 260;

// What the painted card shows; the painter and the hit test read it.
struct CadCardLook {
    QRectF box;  // the whole card, 260 wide
    QString kind;  // "dxf" or "glb"
    QString fileName;
    QString meta;  // "DXF · 1.2 MB"
    QString previewUrl;
    bool isMine = false;
    std::optional<AttachmentScan> scan;
    bool canDownload = true;  // an address to download
};
// The preview area: the card's width, 1.6 times as wide as high.
QRectF cadPreviewRect(const CadCardLook &look);
qreal cadCardHeight(const CadCardLook &look);
// The two buttons, side by side, or the second under the first when narrow.
QRectF cadOpenRect(const CadCardLook &look);
QRectF cadDownloadRect(const CadCardLook &look);
enum class CadPreviewState { Loading, Shown, Failed };
// Paints the card; `preview` is the picture once shown (fitted inside the area
// by the painter); a failed picture leaves the area white for that frame.
void paintCadCard(QPainter &p, const CadCardLook &look, CadPreviewState state, const QImage &preview);

class CadAttachmentCard : public QWidget {
    Q_OBJECT
public:
    struct Config {
        qreal width = 260;
        QString kind;        // "dxf" or "glb"
        QString url;         // the attachment's absolute address
        QString previewUrl;  // the preview picture's absolute address
        QString name;
        QString mime;
        qint64 size = 0;
        bool isMine = false;
        std::optional<AttachmentScan> scan;
        std::function<void()> onOpen;
    };

    explicit CadAttachmentCard(Config config, QWidget *parent = nullptr);
    void setConfig(Config config);
    const Config &config() const { return config_; }
    bool previewFailed() const { return previewFailed_; }
    bool busy() const { return busy_; }

    QCoro::Task<void> open();
    QCoro::Task<void> download();

signals:
    void changed();

private:
    void rebuild();
    void markFailed();
    QCoro::Task<bool> guard();

    Config config_;
    bool previewFailed_ = false;
    bool busy_ = false;
    QVBoxLayout *column_ = nullptr;
    QPointer<QWidget> body_;
    QPointer<QPushButton> downloadButton_;
    QPointer<AttachmentCard> fallback_;
};

} // namespace zelto
