#pragma once
// The row of tab buttons under the home header: each tab's icon, label and
// the count of unread work it holds; the stories button shows a dot while
// other people have stories not yet seen. The recount after a change of the
// engine's lists runs once per event-loop turn, however many lists changed.
//
// Children for widget tests: "tab-<name>" (QPushButton per tab, with an
// "unread-badge" child and, for stories, "status-dot").

#include "zelto/widgets/coalesced_call.h"
#include "zelto/screens/home/home_layout.h"
#include "zelto/screens/home/home_targets.h"

#include "zelto/core/chat_types.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/models/external_queue.h"

#include <QHash>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace zelto {

class UnreadBadge;

// The unread work per tab.
struct HomeTabCounts {
    qint64 chats = 0;
    qint64 groups = 0;
    qint64 context = 0;
    qint64 site = 0;
    bool operator==(const HomeTabCounts &) const = default;
    qint64 of(HomeTab tab) const;
};

// Waiting queue items nobody has taken (site or context by kind), then the
// conversations' unread counts by list tab (a group conversation counts for
// chats and groups), then the group entries not counted through their
// conversation. One pass over each list.
HomeTabCounts homeTabCounts(const QList<Conversation> &conversations, const QList<GroupItem> &groups,
                            const std::optional<ExternalQueue> &queue);

// The tab icon's code point.
char32_t homeTabIcon(HomeTab tab);

// One tab button: icon over label, its count and (stories) the unseen dot.
class HomeTabButton : public QPushButton {
    Q_OBJECT
public:
    HomeTabButton(HomeTab tab, QWidget *parent = nullptr);
    HomeTab tab() const { return tab_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // The selected tab's background fades in and out over this time.
    static constexpr framework::Duration kFade{200};
    // How much of the selected background shows now, 0 to 1.
    double fill() const { return fill_.value(); }
    void setCount(qint64 count);
    void setDot(bool on);
    UnreadBadge *badge() const { return badge_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QRect iconRect() const;

    HomeTab tab_;
    bool selected_ = false;
    UnreadBadge *badge_ = nullptr;
    QWidget *dot_ = nullptr;
    Tween fill_{[this](double) { update(); }};
};

class HomeTabStrip : public QWidget {
    Q_OBJECT
public:
    // `onSelect` runs for a tapped tab (the shell selects it).
    explicit HomeTabStrip(std::function<void(HomeTab)> onSelect, QWidget *parent = nullptr);

    // The tabs the user may see, the selected one and whether the layout is wide.
    void show(const QList<HomeTab> &allowed, HomeTab selected, bool wide);
    HomeTabButton *button(HomeTab tab) const { return buttons_.value(tab); }
    const HomeTabCounts &counts() const { return counts_; }
    // Recounts now (the listeners call it once per event-loop turn).
    void recount();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRecount();

    std::function<void(HomeTab)> onSelect_;
    QHash<HomeTab, HomeTabButton *> buttons_;
    HomeTabCounts counts_;
    CoalescedCall recountSoon_{this, [this] { recount(); }};
};

} // namespace zelto
