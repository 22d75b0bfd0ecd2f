#pragma once
// The round overlay on the media or file of one of the user's own messages
// still in the outbox: queued (a waiting icon), uploading (a ring with the
// percentage and a cancel icon) or failed (a retry icon). A tap on a queued or
// uploading one asks before cancelling that one upload; a tap on a failed one
// retries. The state follows the engine's upload phases and progress.
//
// The message list paints the overlay with paintUploadOverlay (no widget per
// row); UploadOverlay is the same circle as a widget, for rows on screen.
//
// Children for widget tests: the overlay is named "upload-retry-<client id>",
// "upload-progress-<client id>" or "upload-queued-<client id>"; the cancel
// dialog's confirm button "upload-cancel-confirm", its other one
// "upload-cancel-keep".

#include "zelto/core/models/message.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace zelto {

inline constexpr char32_t kGlyphRetry = 0xe149;
inline constexpr char32_t kGlyphCancel = 0xe1b2;
inline constexpr char32_t kGlyphWaiting = 0xe087;

struct UploadOverlayState {
    enum class Kind { Failed, Uploading, Queued } kind = Kind::Queued;
    double progress = 0;  // 0..1, known while uploading
    QString tooltip;
    QString key;          // "upload-retry-", "upload-progress-" or "upload-queued-" and the client id
    bool operator==(const UploadOverlayState &) const = default;
};

// Whether a message carries the overlay: no server id yet, pending or failed.
bool uploadOverlayShows(const Message &message);
// The overlay of a message from the engine's upload phases and progress (by client id).
UploadOverlayState uploadOverlayStateOf(const Message &message, const QMap<QString, QString> &phases,
                                        const QMap<QString, double> &progress);
// The percentage text ("43%"), empty when the ring shows none (no progress, or a circle under 48).
QString uploadPercentText(const UploadOverlayState &state, qreal diameter);
// Paints the overlay's circle; `spinTurn` (0..1) turns the ring of an upload without progress.
void paintUploadOverlay(QPainter &p, const QRectF &circle, const UploadOverlayState &state, qreal spinTurn = 0);

// Asks before cancelling the message's upload; only "Cancel sending" cancels
// it (and answers true).
QCoro::Task<bool> confirmCancelUpload(QWidget *context, Message message);

class UploadOverlay : public QWidget {
    Q_OBJECT
public:
    // `retry`: what a tap on the failed state does (none: the engine retries the whole outbox).
    UploadOverlay(Message message, std::function<void()> retry = {}, qreal diameter = 54, QWidget *parent = nullptr);

    void setMessage(const Message &message);
    const Message &message() const { return message_; }
    const UploadOverlayState &state() const { return state_; }
    // Runs what a tap does now.
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    Message message_;
    std::function<void()> retry_;
    qreal diameter_;
    UploadOverlayState state_;
    qreal spin_ = 0;
    framework::Timer spinner_;
};

// The keep-alive of uploads across application states: nothing to do on the desktop.
class UploadKeepAlive {
public:
    static UploadKeepAlive &I();
    QCoro::Task<void> didChangeAppLifecycleState(Qt::ApplicationState state);
    bool registered() const { return registered_; }

private:
    UploadKeepAlive() = default;
    bool registered_ = false;
};

} // namespace zelto
