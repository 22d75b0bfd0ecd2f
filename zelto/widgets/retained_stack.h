#pragma once
// Retained pages: a stack that keeps every page it has built alive (state,
// scroll positions, text fields) while only the current one is shown, the
// scope through which a page learns whether it is the visible one, and the
// refresh helper that reloads a visible page every 60 s and once when it is
// shown again.
//
// A hidden page keeps its widgets but is neither painted nor given input.
// Pages pause their own timers and animations on `RetainedPageScope`'s
// change signals.
//
// Object names for widget tests: "retained-layer-<key>" for each kept page,
// "saved-data-warning" for the banner.

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace zelto {

class RetainedStack;

// The layer around one page of a RetainedStack. `active` is true while its
// page is the visible one (and every enclosing scope is active);
// `animating` also holds during the short hold after a page with a tooltip
// was left.
class RetainedPageScope : public QWidget {
    Q_OBJECT
public:
    explicit RetainedPageScope(const QString &key, QWidget *parent = nullptr);
    const QString &key() const { return key_; }
    bool active() const { return active_; }
    bool animating() const { return animating_; }

    // The `active` value of the nearest enclosing scope of `widget`, or true
    // when there is none.
    static bool isActive(const QWidget *widget);
    // The nearest enclosing scope of `widget` (itself included), or nullptr.
    static RetainedPageScope *of(const QWidget *widget);

signals:
    void activeChanged(bool active);
    void animatingChanged(bool animating);

private:
    friend class RetainedStack;
    friend class PanelSlot;
    void setState(bool active, bool animating);

    QString key_;
    bool active_ = false;
    bool animating_ = false;
};

class RetainedStack : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *()>;

    explicit RetainedStack(QWidget *parent = nullptr);
    ~RetainedStack() override;

    // The pages by key. Kept pages whose key disappears are discarded.
    void setPages(std::map<QString, Builder> pages);
    // The key of the page to show; a key without a page shows nothing.
    void setCurrent(const QString &key);
    // Pages not kept once another page is current.
    void setDropWhenLeft(QSet<QString> keys);

    const QString &current() const { return current_; }
    // The kept pages' keys, in the order they were first shown.
    const QStringList &kept() const { return kept_; }
    // The page built for `key`, or nullptr when it is not kept.
    QWidget *page(const QString &key) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void rebuild();
    void watchOuterScope();

    std::map<QString, Builder> pages_;
    QString current_;
    QSet<QString> dropWhenLeft_;
    QStringList kept_;
    std::map<QString, QPointer<RetainedPageScope>> layers_;
    QString previous_;  // the page just left, still animating while its tooltip fades
    framework::Timer holdTimer_;
    QPointer<RetainedPageScope> outer_;
    QMetaObject::Connection outerConnection_;
};

// Reloads a page's data while it is visible: every 60 s, and once right
// after it is shown again. A hidden page does no periodic work, and a tick
// that comes while the previous reload still runs is skipped.
class RetainedRefresh : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;
    static constexpr framework::Duration kInterval = std::chrono::seconds(60);

    // Watches the enclosing scope of `host` from when `host` is first shown.
    RetainedRefresh(QWidget *host, Refresh refresh);

    // What the host calls when its enclosing scope may have changed; the
    // helper calls it itself on the host's first show and on scope changes.
    void dependenciesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void runRefresh();
    QCoro::Task<void> refreshOnce();

    QPointer<QWidget> host_;
    Refresh refresh_;
    bool started_ = false;
    bool active_ = false;
    bool running_ = false;
    framework::Timer timer_;
    framework::Timer afterShow_;
    QPointer<RetainedPageScope> scope_;
    QMetaObject::Connection scopeConnection_;
};

// The amber strip above a page that shows its saved copy because its last
// reload failed; a tap runs `onRetry`.
class SavedDataWarning : public QWidget {
    Q_OBJECT
public:
    explicit SavedDataWarning(std::function<void()> onRetry, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> onRetry_;
};

} // namespace zelto
