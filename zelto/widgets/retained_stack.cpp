/*
 * Keeps visited pages alive in stacked layers, shows the current one and tells pages through their
 * RetainedPageScope whether they are active. Changes to the pages, the current key or the
 * enclosing scope lead to RetainedStack::rebuild(), which brings the kept keys, the layers and
 * their states into line. RetainedRefresh listens to the same scopes and reloads a host's data
 * while it is active. SavedDataWarning is independent of both and calls back when tapped.
 */
#include "zelto/widgets/retained_stack.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"

#include "framework/task.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

namespace zelto {

namespace {
constexpr auto kTooltipHold = std::chrono::milliseconds(300);
}

// ---- RetainedPageScope

RetainedPageScope::RetainedPageScope(const QString &key, QWidget *parent) : QWidget(parent), key_(key) {
    setObjectName(QStringLiteral("retained-layer-") + key);
}

RetainedPageScope *RetainedPageScope::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *scope = qobject_cast<RetainedPageScope *>(const_cast<QWidget *>(w))) return scope;
    return nullptr;
}

bool RetainedPageScope::isActive(const QWidget *widget) {
    const RetainedPageScope *scope = of(widget);
    // A widget outside any scope counts as active, so code that asks here also works on pages that
    // are not inside a stack.
    return !scope || scope->active();
}

void RetainedPageScope::setState(bool active, bool animating) {
    // Both changes are worked out and both fields written before a signal goes out, so a slot that
    // reads active() and animating() sees the new pair. Unchanged values emit nothing, which lets
    // rebuild() call this freely.
    const bool activeChange = active != active_, animatingChange = animating != animating_;
    active_ = active;
    animating_ = animating;
    if (activeChange) emit activeChanged(active);
    if (animatingChange) emit animatingChanged(animating);
}

// ---- RetainedStack

RetainedStack::RetainedStack(QWidget *parent) : QWidget(parent) {
    // When the hold ends, the page left is no longer named in previous_, and the rebuild turns its
    // animating state off.
    holdTimer_.setCallback([this] {
        previous_.clear();
        rebuild();
    });
}

RetainedStack::~RetainedStack() { holdTimer_.stop(); }

void RetainedStack::setPages(std::map<QString, Builder> pages) {
    // New builders do not replace pages already built: a kept key that is still present keeps its
    // widget, and its new builder runs only if the page is dropped and shown again.
    pages_ = std::move(pages);
    rebuild();
}

void RetainedStack::setDropWhenLeft(QSet<QString> keys) {
    dropWhenLeft_ = std::move(keys);
    rebuild();
}

void RetainedStack::setCurrent(const QString &key) {
    if (key == current_) return;
    const QString left = current_;
    current_ = key;
    // Tooltips of the page left would stay on screen: dismiss them, and let
    // that page animate a little longer so that they finish fading out.
    if (QToolTip::isVisible()) {
        QToolTip::hideText();
        previous_ = left;
        holdTimer_.start(kTooltipHold);
    } else if (!previous_.isEmpty() && previous_ == key) {
        // The user came back to the page still in its hold. It is current again and animates for
        // that reason, so the hold is no longer needed.
        previous_.clear();
        holdTimer_.stop();
    }
    rebuild();
}

QWidget *RetainedStack::page(const QString &key) const {
    const auto it = layers_.find(key);
    if (it == layers_.end() || !it->second) return nullptr;
    // The layer's direct child widget is the page itself; the box layout is a child too, but not a
    // widget. A builder that returned null leaves the layer without children, hence the second
    // null case.
    const auto children = it->second->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    return children.isEmpty() ? nullptr : children.front();
}

// Safe to repeat: existing layers are reused and setState() stays silent when nothing changed.
// Discarding comes first, so the loop further down meets only keys that still have a builder.
void RetainedStack::rebuild() {
    // Keys whose page went away, and left pages that are not to be kept.
    for (auto it = kept_.begin(); it != kept_.end();) {
        const bool gone = pages_.find(*it) == pages_.end();
        const bool dropped = *it != current_ && dropWhenLeft_.contains(*it);
        if (gone || dropped) {
            // The layer may already have been destroyed elsewhere, which the QPointer shows as
            // null. Otherwise it is hidden and made inactive at once, since deleteLater() leaves
            // it alive until the event loop gets to it.
            if (auto layer = layers_[*it]) {
                layer->hide();
                layer->setState(false, false);
                layer->deleteLater();
            }
            layers_.erase(*it);
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
    // Pages are built on first showing, not when setPages() registers them. A current key without
    // a builder is not added, so every layer ends up hidden.
    if (pages_.find(current_) != pages_.end() && !kept_.contains(current_)) kept_ << current_;

    watchOuterScope();
    // In nested stacks a page is active only if the enclosing page is too. The current page inside
    // a hidden outer page therefore gets active false, though its animating state stays true.
    const bool outerActive = !outer_ || outer_->active();
    for (const QString &key : kept_) {
        QPointer<RetainedPageScope> &layer = layers_[key];
        const bool isCurrent = key == current_;
        if (!layer) {
            layer = new RetainedPageScope(key, this);
            layer->setGeometry(rect());
            auto *box = new QHBoxLayout(layer);
            box->setContentsMargins(0, 0, 0, 0);
            // The state is set before the page is built and added, so a page that looks up its
            // scope on being added finds the right values rather than the initial false ones.
            layer->setState(outerActive && isCurrent, isCurrent || key == previous_);
            if (QWidget *built = pages_[key]()) box->addWidget(built);
        }
        // Example of leaving A for B with a tooltip open, outside any other scope: A gets active
        // false and animating true, B gets both true. After the 300 ms hold A gets both false.
        layer->setState(outerActive && isCurrent, isCurrent || key == previous_);
        layer->setVisible(isCurrent);
        if (isCurrent) layer->raise();
    }
}

void RetainedStack::watchOuterScope() {
    // The search starts at the parent because the stack's own layers lie below it, not around it.
    RetainedPageScope *outer = parentWidget() ? RetainedPageScope::of(parentWidget()) : nullptr;
    if (outer == outer_) return;
    // Without this the former scope would go on triggering rebuilds after the stack has moved
    // elsewhere.
    disconnect(outerConnection_);
    outer_ = outer;
    if (outer) outerConnection_ = connect(outer, &RetainedPageScope::activeChanged, this, [this] { rebuild(); });
}

void RetainedStack::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (auto &[key, layer] : layers_)
        if (layer) layer->setGeometry(rect());
}

bool RetainedStack::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // ParentChange reaches the stack only when its own parent changes. If an ancestor was put
        // into a scope later, no such event arrives here, so Show looks again for as long as no
        // scope has been found.
        if (event->type() == QEvent::ParentChange || !outer_) {
            const QPointer<RetainedPageScope> before = outer_;
            watchOuterScope();
            if (outer_ != before) rebuild();
        }
    }
    return QWidget::event(event);
}

// ---- RetainedRefresh

RetainedRefresh::RetainedRefresh(QWidget *host, Refresh refresh)
    : QObject(host), host_(host), refresh_(std::move(refresh)) {
    timer_.setCallback([this] { runRefresh(); });
    afterShow_.setCallback([this] { runRefresh(); });
    // The filter sees the host's show and parent changes without the host having to forward them.
    // A host that is visible already may send no further Show, so it is attached directly.
    host->installEventFilter(this);
    if (host->isVisible()) attach();
}

bool RetainedRefresh::eventFilter(QObject *watched, QEvent *event) {
    if (watched == host_ && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        if (event->type() == QEvent::ParentChange || !started_) attach();
    }
    return QObject::eventFilter(watched, event);
}

void RetainedRefresh::attach() {
    RetainedPageScope *scope = host_ ? RetainedPageScope::of(host_) : nullptr;
    if (scope != scope_) {
        disconnect(scopeConnection_);
        scope_ = scope;
        if (scope)
            scopeConnection_ = connect(scope, &RetainedPageScope::activeChanged, this, [this] { dependenciesChanged(); });
    }
    // Called even when the scope is the same, because the first call must still start the timer.
    dependenciesChanged();
}

void RetainedRefresh::dependenciesChanged() {
    if (!host_) return;
    const bool active = RetainedPageScope::isActive(host_);
    // Repeated notices with the same state must not restart the interval, or frequent calls could
    // keep postponing the reload. The started_ test lets the first call through even if the host
    // begins inactive.
    if (active == active_ && started_) return;
    const bool wasStarted = started_;
    started_ = true;
    active_ = active;
    // Both timers stop before the state is judged, so a host that becomes inactive also loses a
    // reload queued for its return.
    timer_.stop();
    afterShow_.stop();
    if (!active) return;
    // Shown again after being hidden: one reload once this turn's painting is done.
    if (wasStarted) afterShow_.start(framework::Duration(0));
    timer_.start(kInterval, true);
}

void RetainedRefresh::runRefresh() {
    if (!host_ || !active_ || !refresh_) return;
    // The previous reload still runs: a second one could land after it with older data.
    if (running_) return;
    // Set before the coroutine starts: a reload that finishes without suspending clears the flag
    // right away, and setting it afterwards would block all later reloads.
    running_ = true;
    framework::detach(refreshOnce(), QStringLiteral("retained refresh"));
}

QCoro::Task<void> RetainedRefresh::refreshOnce() {
    // The host owns this object and may be destroyed during the reload, so running_ is cleared
    // only if the object still exists. Clearing it after a failure as well is what allows the next
    // tick to run.
    QPointer<RetainedRefresh> self(this);
    try {
        auto reload = refresh_();
        co_await std::move(reload);
    } catch (...) {
        // The host shows its own failure; the cycle goes on.
    }
    if (self) self->running_ = false;
}

// ---- SavedDataWarning

SavedDataWarning::SavedDataWarning(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent), onRetry_(std::move(onRetry)) {
    setObjectName(QStringLiteral("saved-data-warning"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(10, 10, 10, 10);
    auto *text = new QLabel(zelto::tr("Exibindo dados salvos. Falha ao sincronizar — toque para tentar novamente.",
                               "保存済みデータを表示中。同期できません。タップして再試行。",
                               "Showing saved data. Sync failed — tap to retry."),
                            this);
    text->setObjectName(QStringLiteral("saved-data-warning-text"));
    text->setWordWrap(true);
    text->setFont(kitFont(12));
    text->setStyleSheet(QStringLiteral("color: #92400E;"));
    // Mouse events pass through the label to the strip, so a tap on the text counts like one
    // beside it.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SavedDataWarning::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    // The release must still be inside the strip, so dragging off it before letting go cancels the
    // tap.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The fade runs from 1 to 0 in 200 ms and is passed to paintEvent() through the dynamic
    // property "flash". The animation deletes itself at the end.
    auto *flash = new QVariantAnimation(this);
    flash->setStartValue(1.0);
    flash->setEndValue(0.0);
    flash->setDuration(200);
    connect(flash, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        setProperty("flash", v);
        update();
    });
    flash->start(QAbstractAnimation::DeleteWhenStopped);
    if (onRetry_) {
        const auto retry = onRetry_;  // the retry may replace this banner
        retry();
    }
}

void SavedDataWarning::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFE, 0xF3, 0xC7));
    // Before the first tap the property is unset and reads as 0, so no tint is drawn. Halfway
    // through the fade, 0.5 gives an alpha of 20 out of 255.
    const qreal flash = property("flash").toReal();
    if (flash > 0) p.fillRect(rect(), QColor(146, 64, 14, int(40 * flash)));
}

} // namespace zelto
