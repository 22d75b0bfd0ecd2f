#include "framework/navigator.h"

#include "framework/guard.h"

#include <QApplication>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <coroutine>
#include <stdexcept>

namespace framework {

namespace {
QPointer<Navigator> &rootSlot() {
    static QPointer<Navigator> root;
    return root;
}
} // namespace

// The result of one pushed route, shared by the stack entry and the awaiting
// coroutine, so either may go first.
struct Navigator::Outcome {
    bool done = false;
    QVariant value;
    std::coroutine_handle<> waiter;
};

namespace {
// Holds no owning members: the awaiting frame keeps the outcome alive (and
// g++ 12 mishandles non-trivial temporaries inside co_await).
template <typename O>
struct OutcomeAwaiter {
    O *outcome;
    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { outcome->waiter = h; }
    void await_resume() const noexcept {}
};
} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    stack_->setObjectName(QStringLiteral("navigator-stack"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack_);
    connect(qApp, &QApplication::focusChanged, this, &Navigator::keepFocusOnTop);
}

Navigator::~Navigator() {
    // The pages' focus moves as they go: none of it is this navigator's to keep.
    disconnect(qApp, nullptr, this, nullptr);
    // Pages still on the stack go with the navigator, top first; their pushes
    // answer with no value (on the next turn of the loop, see finish()).
    auto routes = std::move(routes_);
    routes_.clear();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (it->page) {
            disconnect(it->page, nullptr, this, nullptr);
            delete it->page.data();
        }
        finish(it->outcome, {});
    }
}

Navigator *Navigator::root() { return rootSlot().data(); }

void Navigator::makeRoot() { rootSlot() = this; }

Navigator *Navigator::of(const QWidget *widget) {
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w)) return nav;
    return nullptr;
}

void Navigator::registerRoute(const QString &name, RouteBuilder builder) { builders_.insert(name, std::move(builder)); }

bool Navigator::hasRoute(const QString &name) const { return builders_.contains(name); }

QCoro::Task<QVariant> Navigator::push(QWidget *page, const QString &name) { return pushRoute(page, name, false); }

QCoro::Task<QVariant> Navigator::pushOverlay(QWidget *page, const QString &name) { return pushRoute(page, name, true); }

QCoro::Task<QVariant> Navigator::pushRoute(QWidget *page, const QString &name, bool overlay) {
    if (!page) throw std::invalid_argument("Navigator::push: no page");
    auto outcome = std::make_shared<Outcome>();
    Route route{page, name, outcome, overlay, {}};
    if (overlay) {
        if (QWidget *focus = focusInWindow(); focus && isAncestorOf(focus)) route.focusBefore = focus;
        page->setParent(this);
        page->setGeometry(rect());
    } else {
        stack_->addWidget(page);
    }
    routes_.push_back(std::move(route));
    syncShown();
    // A page that deletes itself leaves the stack as if popped without a value.
    connect(page, &QObject::destroyed, this, [this, outcome] { dropRoute(outcome); });
    emit stackChanged();
    return awaitOutcome(std::move(outcome));
}

QWidget *Navigator::focusInWindow() const {
    // While a popup menu is open (one that pushes a dialog, say) the focus is
    // the menu's; the window's own focus widget is what it goes back to.
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) return focus;
    return window()->focusWidget();
}

namespace {
// Focus for a page that comes on top while the focus is on one that went or
// is covered: the page's own focus child, else its first widget that takes
// the Tab key, else the page itself (as a stacked layout does).
void focusInto(QWidget *page) {
    if (QWidget *own = page->focusWidget(); own && own != page && own->isVisible() && own->isEnabled()) {
        own->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isVisible() && w->isEnabled() &&
            page->isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    page->setFocus(Qt::OtherFocusReason);
}
} // namespace

std::size_t Navigator::firstShown() const {
    std::size_t first = routes_.empty() ? 0 : routes_.size() - 1;
    while (first > 0 && routes_[first].overlay) --first;
    return first;
}

void Navigator::syncShown() {
    for (const QPointer<QShortcut> &shortcut : restingShortcuts_)
        if (shortcut) shortcut->setEnabled(true);
    restingShortcuts_.clear();
    if (routes_.empty()) return;
    QWidget *focusWas = focusInWindow();
    const std::size_t first = firstShown();
    for (std::size_t i = 0; i < routes_.size(); ++i) {
        QWidget *page = routes_[i].page;
        if (!page) continue;
        const bool shown = i >= first;
        if (!routes_[i].overlay) {
            if (shown) stack_->setCurrentWidget(page);
            continue;
        }
        page->setVisible(shown);
        if (shown) page->raise();
    }
    // What lies under the top page keeps its pixels live, not its keys.
    for (std::size_t i = first; i + 1 < routes_.size(); ++i)
        if (QWidget *page = routes_[i].page)
            for (QShortcut *shortcut : page->findChildren<QShortcut *>())
                if (shortcut->isEnabled()) {
                    shortcut->setEnabled(false);
                    restingShortcuts_.emplace_back(shortcut);
                }
    QWidget *top = routes_.back().page;
    QWidget *focus = focusInWindow();
    if (!top || !focusWas || !isAncestorOf(focusWas)) return;
    if (focus && (focus == top || top->isAncestorOf(focus))) return;
    focusInto(top);
}

bool Navigator::covered(const QWidget *widget) const {
    if (routes_.empty() || !routes_.back().overlay || !widget || !isAncestorOf(widget)) return false;
    const QWidget *top = routes_.back().page;
    return top && widget != top && !top->isAncestorOf(widget);
}

void Navigator::keepFocusOnTop(QWidget *old, QWidget *now) {
    if (!covered(now)) return;
    // Tab, a click or a page's own call reached a page under the overlay.
    QWidget *top = routes_.back().page;
    if (old && old->isVisible() && top->isAncestorOf(old)) old->setFocus(Qt::OtherFocusReason);
    else focusInto(top);
}

void Navigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (const Route &route : routes_)
        if (route.overlay && route.page) route.page->setGeometry(rect());
}

QCoro::Task<QVariant> Navigator::pushNamed(const QString &name, const QVariant &arguments) {
    const auto it = builders_.constFind(name);
    if (it == builders_.constEnd())
        throw std::invalid_argument(QStringLiteral("no route named \"%1\"").arg(name).toStdString());
    return push((*it)(arguments), name);
}

QCoro::Task<std::optional<QVariant>> Navigator::pushFor(QObject *requester, QWidget *page, const QString &name) {
    return guarded(requester, push(page, name));
}

QCoro::Task<std::optional<QVariant>> Navigator::pushNamedFor(QObject *requester, const QString &name,
                                                             const QVariant &arguments) {
    return guarded(requester, pushNamed(name, arguments));
}

bool Navigator::pop(const QVariant &result) {
    if (!canPop()) return false;
    removeTop(result);
    emit stackChanged();
    return true;
}

void Navigator::popToFirst() {
    if (!canPop()) return;
    while (canPop()) removeTop({});
    emit stackChanged();
}

bool Navigator::remove(QWidget *page) {
    const auto it = std::find_if(routes_.begin(), routes_.end(), [&](const Route &r) { return page && r.page == page; });
    if (it == routes_.end()) return false;
    if (std::next(it) == routes_.end()) {
        removeTop({});
        emit stackChanged();
        return true;
    }
    const std::shared_ptr<Outcome> outcome = it->outcome;
    routes_.erase(it);
    disconnect(page, nullptr, this, nullptr);
    stack_->removeWidget(page);
    page->hide();
    page->deleteLater();
    syncShown();
    finish(outcome, {});
    return true;
}

void Navigator::removeTop(QVariant result) {
    Route route = std::move(routes_.back());
    routes_.pop_back();
    QWidget *focus = focusInWindow();
    const bool focusOnIt = route.page && focus && (focus == route.page || route.page->isAncestorOf(focus));
    syncShown();  // moves a focus on the leaving page onto the new top page
    // An overlay gives the focus back where it found it.
    if (focusOnIt && route.overlay && route.focusBefore && route.focusBefore->isVisible() && !covered(route.focusBefore) &&
        route.focusBefore->isEnabled())
        route.focusBefore->setFocus(Qt::OtherFocusReason);
    if (route.page) {
        disconnect(route.page, nullptr, this, nullptr);
        stack_->removeWidget(route.page);
        route.page->hide();
        // Later: the pop may come from a slot of the page itself.
        route.page->deleteLater();
    }
    finish(route.outcome, std::move(result));
}

void Navigator::dropRoute(const std::shared_ptr<Outcome> &outcome) {
    const auto it = std::find_if(routes_.begin(), routes_.end(), [&](const Route &r) { return r.outcome == outcome; });
    if (it == routes_.end()) return;
    const bool wasTop = std::next(it) == routes_.end();
    routes_.erase(it);
    finish(outcome, {});
    syncShown();
    if (wasTop) emit stackChanged();
}

QWidget *Navigator::currentPage() const { return routes_.empty() ? nullptr : routes_.back().page.data(); }

QString Navigator::currentRouteName() const { return routes_.empty() ? QString() : routes_.back().name; }

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const auto &route : routes_) names << route.name;
    return names;
}

QCoro::Task<QVariant> Navigator::awaitOutcome(std::shared_ptr<Outcome> outcome) {
    co_await OutcomeAwaiter<Outcome>{outcome.get()};
    co_return outcome->value;
}

void Navigator::finish(const std::shared_ptr<Outcome> &outcome, QVariant result) {
    if (!outcome || outcome->done) return;
    outcome->done = true;
    outcome->value = std::move(result);
    if (!outcome->waiter) return;
    // The awaiting code resumes on the next turn of the loop, after the
    // navigator has finished changing its stack.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [outcome] {
            if (auto h = std::exchange(outcome->waiter, {})) h.resume();
        },
        Qt::QueuedConnection);
}

} // namespace framework
