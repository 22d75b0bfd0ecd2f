#pragma once
// The layer around a chat room that shows one overlay above the room only:
// in a desktop panel the overlay covers and measures that panel, not the
// window. The room is its child; the overlay sits on a black layer at 54 %
// opacity over it and takes the keyboard focus when shown.
//
// Children for widget tests: "attachment-host-layer" (the dimming layer, only
// while an overlay is shown).
//
// Also the in-chat opening of received attachments (openAttachmentInChat).

#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class AttachmentHost : public QWidget {
    Q_OBJECT
public:
    // What an overlay calls to end itself: a value, or none for a cancel.
    using Close = std::function<void(std::optional<QVariant>)>;
    using Builder = std::function<QWidget *(Close close)>;

    // With a child: the host holds it and fills the area it is given. Without
    // one: the host lies over its parent, following its size, and stays out
    // of the way (hidden) while no overlay is shown; a room creates it so.
    explicit AttachmentHost(QWidget *child = nullptr, QWidget *parent = nullptr);
    // A pending overlay completes with none (a cancel).
    ~AttachmentHost() override;

    // The nearest host at or above `context` (a host lying over an ancestor
    // counts), or nullptr.
    static AttachmentHost *of(const QWidget *context);

    QWidget *child() const { return child_; }
    void setChild(QWidget *child);
    // The overlay shown now, or nullptr.
    QWidget *overlay() const { return overlay_; }
    bool busy() const { return static_cast<bool>(pending_); }

    // Builds the overlay once with its close callback, shows it and completes
    // with what close receives (none when the host goes first). While another
    // overlay is pending it completes with none at once and builds nothing.
    QCoro::Task<std::optional<QVariant>> show(Builder builder);
    using QWidget::show;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pending;
    void finish(const std::shared_ptr<Pending> &pending, std::optional<QVariant> value);
    void layoutChildren();
    bool overParent() const { return !child_ && parentWidget(); }

    QPointer<QWidget> child_;
    QWidget *layer_ = nullptr;
    QPointer<QWidget> overlay_;
    std::shared_ptr<Pending> pending_;
};

// Opens a received attachment on the application's own screen when it has
// one (the 3D viewer for GLB, the attachment viewer on a DXF's rendered
// picture at 1280 px, the document preview the server prepared); the opened
// address carries the scan's acknowledgement. Anything else runs `fallback`
// (and completes with it). Either comes after the scan warning when `guard`
// holds and the scan warns; declining it, or `context` going meanwhile, ends
// it with nothing opened.
QCoro::Task<void> openAttachmentInChat(QWidget *context, Message message, std::function<QCoro::Task<void>()> fallback,
                                       bool guard = true);

// The address openAttachmentInChat opens for a message (absolute, with the
// acknowledgement of a dangerous scan), and its preview address for a
// drawing; both empty when the message has no in-chat route.
struct InChatTarget {
    QString route;
    QString url;
    QString previewUrl;
};
InChatTarget inChatTarget(const Message &message);

} // namespace zelto
