#include "framework/navigator.h"

#include "framework/guard.h"

#include <QCoreApplication>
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
}

Navigator::~Navigator() {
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

QCoro::Task<QVariant> Navigator::push(QWidget *page, const QString &name) {
    if (!page) throw std::invalid_argument("Navigator::push: no page");
    auto outcome = std::make_shared<Outcome>();
    routes_.push_back(Route{page, name, outcome});
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    // A page that deletes itself leaves the stack as if popped without a value.
    connect(page, &QObject::destroyed, this, [this, outcome] { dropRoute(outcome); });
    emit stackChanged();
    return awaitOutcome(std::move(outcome));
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
    finish(outcome, {});
    return true;
}

void Navigator::removeTop(QVariant result) {
    Route route = std::move(routes_.back());
    routes_.pop_back();
    if (!routes_.empty() && routes_.back().page) stack_->setCurrentWidget(routes_.back().page);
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
    if (wasTop) {
        if (!routes_.empty() && routes_.back().page) stack_->setCurrentWidget(routes_.back().page);
        emit stackChanged();
    }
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
