#pragma once
// The workspace menu as a vertical rail at the left of the wide layout:
// collapsed to icons (56) or expanded with labels (232), the menu's sections
// with their counts and the highlight of the page on screen, the stories
// tile, and the bottom items (profile, settings). The helpers here are
// shared with the drawer of the narrow layout.
//
// Children for widget tests: "rail-toggle" (QToolButton), "rail-logo",
// "rail-<key>" / "calls-rail" / "agents-rail" (RailItem), "stories-rail" with
// "stories-rail-dot", "rail-section-<id>" (section captions),
// "rail-revave-separator", "rail-bottom".

#include "zelto/core/menu_store.h"
#include "zelto/widgets/coalesced_call.h"
#include "zelto/screens/home/home_layout.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelto {

class UnreadBadge;

// The rail's sections: bottom items left out, empty sections dropped, and
// the "revave" items gathered into a last section "REVAVE" (with a
// separator when other sections exist).
QList<MenuSection> railMainSections(const std::optional<WorkspaceMenu> &menu);
// The bottom items of all sections: the others, then profile, then settings.
QList<MenuItemData> railBottomItems(const std::optional<WorkspaceMenu> &menu);
// The count an entry shows: unread messages (chats), missed calls, or its badge counter.
int railItemCount(const MenuItemData &item);
// Whether the entry stands for `pageKey` (empty: no page, then only "chat:0").
bool railItemActive(const MenuItemData &item, const QString &pageKey);
// An entry's label: its own, its keyed text, the built-in one of its target,
// the assistant's for "ai…" keys, else its key.
QString homeItemLabel(const MenuItemData &item);
// A section's caption: its label, its keyed text, the built-in ones of
// "zelto" and "account", else its id.
QString railSectionLabel(const MenuSection &section);
// The keyed text of `key` from either keyed table; `key` itself when neither has it.
QString keyedText(const QString &key);
// "calls-rail", "agents-rail", else `prefix` + the key.
QString railItemViewKey(const MenuItemData &item, const QString &prefix);

// One entry of the rail, or a tile drawn like one.
class RailItem : public QPushButton {
    Q_OBJECT
public:
    struct Look {
        char32_t icon = 0;
        bool avatar = false;  // the signed-in user's small avatar instead of the icon
        QString label;
        int count = 0;
        bool external = false;
        bool highlighted = false;
        bool dot = false;     // the small blue dot of the stories tile
    };
    explicit RailItem(Look look, QWidget *parent = nullptr);
    const Look &look() const { return look_; }
    void setLabelsShown(bool shown);
    bool labelsShown() const { return labels_; }
    static constexpr int kHeight = 40;
    // The tooltip (collapsed rail) shows above the item this long after the pointer came.
    static constexpr framework::Duration kTipDelay{300};
    bool tipPending() const { return tip_.isActive(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Look look_;
    bool labels_ = false;
    UnreadBadge *badge_ = nullptr;
    QWidget *avatar_ = nullptr;
    QWidget *dot_ = nullptr;
    framework::Timer tip_;
};

class DesktopRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedWidth = 56;
    static constexpr int kExpandedWidth = 232;
    static constexpr int kLabelsFrom = 200;
    static constexpr framework::Duration kAnimation{160};

    struct Inputs {
        std::function<void(const MenuItemData &)> open;
        std::function<QString(const MenuItemData &)> label;
        std::function<void()> stories;  // none: no stories tile
        bool storiesActive = false;
    };
    explicit DesktopRail(Inputs inputs, QWidget *parent = nullptr);
    ~DesktopRail() override;

    // A new stories action (or none) and stories-active flag.
    void setStories(std::function<void()> stories, bool active);
    bool labelsShown() const { return labels_; }
    // Rebuilds the sections and items from the current state.
    void rebuild();
    void keepScrollPlace(int maximum);

    QSize sizeHint() const override;

private:
    void onWidth(double width);
    void onToggle();

    Inputs inputs_;
    Tween width_;
    bool labels_ = false;
    QWidget *header_ = nullptr;
    QWidget *logo_ = nullptr;
    QToolButton *toggle_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    // The place the list was last scrolled to, by the user or by a focused
    // item brought into view; whenever the range changes (a rebuilt list's
    // layout passes, a clamp) the bar goes back to it as far as the range allows.
    int keepScroll_ = 0;
    // Set while the rail moves the bar itself, which does not move the place.
    bool placing_ = false;
    QWidget *list_ = nullptr;
    QWidget *bottom_ = nullptr;
    CoalescedCall rebuildSoon_{this, [this] { rebuild(); }};
};

} // namespace zelto
