#pragma once
// The workspace menu of the narrow layout, in a side drawer: the brand logo,
// the menu's sections under collapsible headers with counted items, the
// bottom items (profile, settings, ...), and sign-out after a confirmation.
// The drawer loads nothing itself: the shell loads the menu and refreshes the
// counters whenever it opens the drawer.
//
// Children for widget tests: "drawer-logo", "drawer-spinner", "drawer-empty",
// "drawer-error" with "drawer-retry", "drawer-section-<id>" (QPushButton
// header with "drawer-section-count" and "drawer-section-chevron"),
// "drawer-<key>" / "calls-rail" / "agents-rail" (rows), "drawer-revave-separator",
// "home-sign-out" (QPushButton).

#include "zelto/core/menu_store.h"
#include "zelto/widgets/coalesced_call.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

class AppDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;

    AppDrawer(std::function<void(const MenuItemData &)> open, std::function<QString(const MenuItemData &)> label,
              QWidget *parent = nullptr);

    // Whether a section shows its items (an unknown id does).
    bool expanded(const QString &sectionId) const { return expanded_.value(sectionId, true); }
    void toggleSection(const QString &sectionId);
    void rebuild();

    // Asks, then stops the engine, clears the menu and the stories, and logs
    // out, in this order. Cancelling changes nothing.
    static QCoro::Task<void> signOut(QPointer<QWidget> context);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Presses inside the drawer stay in it (the layer behind closes it).
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuildBottom();

    std::function<void(const MenuItemData &)> open_;
    std::function<QString(const MenuItemData &)> label_;
    QHash<QString, bool> expanded_;
    QScrollArea *scroll_ = nullptr;
    QWidget *bottom_ = nullptr;
    CoalescedCall rebuildSoon_{this, [this] { rebuild(); }};
};

} // namespace zelto
