/*
 * Shows one overlay at a time above a chat room, hands its result to the coroutine that asked for
 * it, and opens a message's attachment on a matching in-app screen. show() creates a shared
 * Pending, gives the builder a close callback and suspends; finish() stores the value, takes the
 * layer down and queues the resume. Closing through the callback and destroying the host both end
 * in finish(), which acts once per Pending. openAttachmentInChat does not use the host: it
 * resolves the target, asks about a flagged file and then picks the screen by route.
 */
#include "zelto/screens/chat_room/attachment_host.h"

#include "zelto/core/attachment_scan.h"
#include "zelto/core/cad.h"
#include "zelto/core/config.h"
#include "zelto/core/in_chat_open.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/screens/routes.h"

#include "framework/guard.h"

#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>

#include <coroutine>

namespace zelto {

// Shared by the host, the close callback and the suspended coroutine, so a close call that comes
// after the host is gone still finds valid state with `done` set.
struct AttachmentHost::Pending {
    bool done = false;
    std::optional<QVariant> value;
    std::coroutine_handle<> waiter;
};

namespace {

// Does not suspend when `done` is already set, as when the builder calls close before it returns.
// `keep` holds the Pending that the two raw pointers point into.
struct PendingAwaiter {
    std::shared_ptr<void> keep;
    bool *done;
    std::coroutine_handle<> *waiter;
    bool await_ready() const noexcept { return *done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *waiter = h; }
    void await_resume() const noexcept {}
};

// Dims the room and holds the overlay; clicks on it go nowhere else.
class HostLayer : public QWidget {
public:
    explicit HostLayer(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("attachment-host-layer"));
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));  // 54 %
    }
};

} // namespace

AttachmentHost::AttachmentHost(QWidget *child, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("attachment-host"));
    if (child) {
        setChild(child);
    } else if (parent) {
        // The parent's size is followed through its Resize events, handled in eventFilter.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        hide();
    }
}

bool AttachmentHost::eventFilter(QObject *watched, QEvent *event) {
    // The filter stays installed if setChild later gives the host a child, so overParent() is
    // asked again here.
    if (watched == parentWidget() && event->type() == QEvent::Resize && overParent())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

AttachmentHost::~AttachmentHost() {
    // Emptying pending_ first makes finish() skip the layer and the hiding: it only records a
    // cancel and queues the resume.
    if (auto pending = std::exchange(pending_, {})) finish(pending, std::nullopt);
}

AttachmentHost *AttachmentHost::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<AttachmentHost *>(const_cast<QWidget *>(w))) return host;
        // A host lying over a room is a child of that room, not an ancestor of the room's other
        // widgets, so each level's direct children are searched too.
        if (auto *over = w->findChild<AttachmentHost *>(QString(), Qt::FindDirectChildrenOnly)) return over;
    }
    return nullptr;
}

void AttachmentHost::setChild(QWidget *child) {
    if (child_ == child) return;
    child_ = child;
    if (child) {
        child->setParent(this);
        child->show();
        // A newly parented child lands on top of its siblings and would cover a shown overlay.
        if (layer_) layer_->raise();
    }
    layoutChildren();
}

void AttachmentHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void AttachmentHost::layoutChildren() {
    if (child_) child_->setGeometry(rect());
    if (layer_) layer_->setGeometry(rect());
    // The overlay is a child of the layer, so its geometry is in the layer's coordinates.
    if (overlay_) overlay_->setGeometry(layer_ ? layer_->rect() : rect());
}

QCoro::Task<std::optional<QVariant>> AttachmentHost::show(Builder builder) {
    if (pending_) co_return std::nullopt;
    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    QPointer<AttachmentHost> self(this);
    Close close = [self, pending](std::optional<QVariant> value) {
        if (pending->done) return;
        if (self) self->finish(pending, std::move(value));
    };
    layer_ = new HostLayer(this);
    layer_->setGeometry(rect());
    QWidget *overlay = builder(close);
    // The builder may already have called close; finish() has then dropped the layer, and the
    // overlay is deleted unshown.
    if (!pending->done && overlay) {
        overlay_ = overlay;
        overlay->setParent(layer_);
        overlay->setGeometry(layer_->rect());
        if (overParent()) {
            setGeometry(parentWidget()->rect());
            QWidget::show();
            raise();
        }
        layer_->show();
        layer_->raise();
        overlay->show();
        // The overlay's own focus scope: the first control that takes focus.
        if (QWidget *first = overlay->focusWidget()) first->setFocus(Qt::OtherFocusReason);
        else overlay->setFocus(Qt::OtherFocusReason);
    } else {
        delete overlay;
    }
    PendingAwaiter wait{pending, &pending->done, &pending->waiter};
    co_await wait;
    // Reads only the shared state, not `this`, because the host may have been destroyed during the
    // wait.
    co_return pending->value;
}

void AttachmentHost::finish(const std::shared_ptr<Pending> &pending, std::optional<QVariant> value) {
    if (!pending || pending->done) return;
    pending->done = true;
    pending->value = std::move(value);
    if (pending_ == pending) {
        // Cleared before the waiter resumes, so the awaiting code can show another overlay at
        // once.
        pending_.reset();
        if (layer_) {
            // The overlay may be closing itself from one of its own handlers.
            layer_->hide();
            layer_->deleteLater();
            layer_ = nullptr;
            overlay_ = nullptr;
        }
        if (overParent()) hide();
    }
    if (!pending->waiter) return;
    // The awaiting code resumes on the next turn of the loop, after the
    // overlay's handler that closed it has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending] {
            // Queued on the application object, so it still runs after the host is destroyed;
            // taking the handle out keeps it from being resumed twice.
            if (auto h = std::exchange(pending->waiter, {})) h.resume();
        },
        Qt::QueuedConnection);
}

// ---- in-chat opening

InChatTarget inChatTarget(const Message &message) {
    InChatTarget target;
    target.route = inChatOpenRoute(message);
    const QString url = AppConfig::absChat(message.attachmentUrl.trimmed());
    if (target.route.isEmpty() || url.isEmpty()) return {};
    const auto scan = AttachmentScan::fromJson(message.attachmentScanRaw);
    target.url = scan ? scan->ackUrl(url) : url;
    if (target.route == QLatin1String("dxf"))
        target.previewUrl = cadPreviewUrl(AppConfig::absChat(message.attachmentThumbnailUrl.trimmed()));
    return target;
}

QCoro::Task<void> openAttachmentInChat(QWidget *context, Message message, std::function<QCoro::Task<void>()> fallback,
                                       bool guard) {
    const InChatTarget target = inChatTarget(message);
    // Ends before the scan dialog, so the user is not asked about a file that nothing would open.
    if (target.route.isEmpty() && !fallback) co_return;
    QPointer<QWidget> ctx(context);
    const auto scan = AttachmentScan::fromJson(message.attachmentScanRaw);
    // The fallback opens the file too, so it waits for the same answer.
    if (guard && scan && scan->warns()) {
        auto ask = framework::guarded(context, showScanDialog(context, message.attachmentName, *scan));
        const std::optional<bool> go = co_await std::move(ask);
        // An empty answer, a refusal and a vanished context all end here, before the fallback too.
        if (!go || !*go || !ctx) co_return;
    }
    if (target.route.isEmpty()) {
        auto run = fallback();
        co_await std::move(run);
        co_return;
    }
    // Only the in-app screens need this check: with no warning to ask, the fallback runs even on a
    // null context.
    if (!ctx) co_return;
    if (target.route == QLatin1String("glb")) {
        auto open = Routes::openGlb(ctx, target.url, message.attachmentName);
        co_await std::move(open);
    } else if (target.route == QLatin1String("dxf")) {
        auto open = Routes::openAttachment(ctx, target.url, message.attachmentName, message.attachmentMime, {},
                                           target.previewUrl);
        co_await std::move(open);
    } else {
        auto open = Routes::openDocPreview(ctx, target.url, message.attachmentName, target.route);
        co_await std::move(open);
    }
}

} // namespace zelto
