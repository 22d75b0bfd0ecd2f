#pragma once
// The page stack. Every page is a QWidget that the navigator owns while it is
// on the stack; the top page is the one shown. An overlay (a dialog, a sheet)
// is laid over the pages under it, which stay shown and live beneath it down
// to the first full page; while covered they take no focus and their
// shortcuts rest. push() answers, when awaited,
// with the value the page is popped with (an invalid QVariant when the page
// goes away without one: popToFirst, or the navigator being destroyed).
// A page awaiting its own push goes when the navigator goes: it awaits
// pushFor() / pushNamedFor() instead, which answer std::nullopt then.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QShortcut;
class QStackedWidget;

namespace framework {

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Makes the page of a named route; `arguments` is what pushNamed was given.
    using RouteBuilder = std::function<QWidget *(const QVariant &arguments)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The process-wide root navigator: the one that last called makeRoot() and
    // still exists, or nullptr.
    static Navigator *root();
    void makeRoot();
    // The navigator that holds `widget` (its nearest ancestor), or nullptr.
    static Navigator *of(const QWidget *widget);

    void registerRoute(const QString &name, RouteBuilder builder);
    bool hasRoute(const QString &name) const;

    // Puts `page` on top (the navigator takes ownership) under the route name
    // `name`. The task finishes when the page leaves the stack.
    QCoro::Task<QVariant> push(QWidget *page, const QString &name = {});
    // push() for an overlay: a page that covers the whole navigator and draws
    // only what it lays over the page below (its barrier, its card).
    QCoro::Task<QVariant> pushOverlay(QWidget *page, const QString &name = {});
    // Builds the page of the registered route `name` and pushes it. Throws
    // std::invalid_argument for a name without a route.
    QCoro::Task<QVariant> pushNamed(const QString &name, const QVariant &arguments = {});

    // push() and pushNamed() for a coroutine that runs on behalf of `requester`
    // (usually the page that pushes, which goes when this navigator goes): the
    // answer is std::nullopt when `requester` is gone by the time the pushed
    // page leaves, and the coroutine must then end without touching it.
    QCoro::Task<std::optional<QVariant>> pushFor(QObject *requester, QWidget *page, const QString &name = {});
    QCoro::Task<std::optional<QVariant>> pushNamedFor(QObject *requester, const QString &name,
                                                      const QVariant &arguments = {});

    // Whether there is a page below the top one.
    bool canPop() const { return routes_.size() > 1; }
    // Removes the top page, answering its push with `result`. The first page is
    // never popped: returns false then.
    bool pop(const QVariant &result = {});
    // Pops every page above the first one.
    void popToFirst();
    // Takes `page` off the stack wherever it stands (deleted later, as a pop
    // does; its push answers with no value). False when it is not on the stack.
    bool remove(QWidget *page);

    int depth() const { return static_cast<int>(routes_.size()); }
    QWidget *currentPage() const;
    QString currentRouteName() const;
    // Route names from the bottom of the stack to the top.
    QStringList routeNames() const;

signals:
    // The top page changed (push or pop).
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Outcome;
    struct Route {
        QPointer<QWidget> page;
        QString name;
        std::shared_ptr<Outcome> outcome;
        bool overlay = false;
        QPointer<QWidget> focusBefore;  // an overlay's: the focus it took, back when it goes
    };
    QCoro::Task<QVariant> pushRoute(QWidget *page, const QString &name, bool overlay);
    // Shows the top page and, under overlays, the pages down to the first
    // full one; hides the rest; rests the covered pages' shortcuts.
    void syncShown();
    // The index of the first page shown (the top full page, or the lowest
    // overlay when no full page is under it).
    std::size_t firstShown() const;
    bool covered(const QWidget *widget) const;
    // The focus widget, or the window's own while a popup holds the focus.
    QWidget *focusInWindow() const;
    void keepFocusOnTop(QWidget *old, QWidget *now);
    static QCoro::Task<QVariant> awaitOutcome(std::shared_ptr<Outcome> outcome);
    static void finish(const std::shared_ptr<Outcome> &outcome, QVariant result);
    void removeTop(QVariant result);
    void dropRoute(const std::shared_ptr<Outcome> &outcome);

    QStackedWidget *stack_ = nullptr;
    std::vector<Route> routes_;
    std::vector<QPointer<QShortcut>> restingShortcuts_;
    QHash<QString, RouteBuilder> builders_;
};

} // namespace framework
