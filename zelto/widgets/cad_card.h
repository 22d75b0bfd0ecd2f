#pragma once
// The card of a drawing (DXF) or a 3D model (GLB): the server's rendered
// preview picture, the name, the kind and size, the scan chip, and the
// buttons "Open" and "Download". When the preview is missing or fails to
// load, the card is the plain file card (AttachmentCard) instead.
//
// Children for widget tests: "cad-card-dxf" / "cad-card-glb" (the card with
// its preview), "cad-preview", "cad-open", "cad-download", "cad-fallback"
// (the file card).

#include "zelto/core/attachment_scan.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace zelto {

class AttachmentCard;
class NetImage;

inline constexpr char32_t kGlyphBox3d = 0xe061;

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
