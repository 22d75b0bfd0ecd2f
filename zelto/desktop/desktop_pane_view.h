#pragma once
// Draws the desktop pane beside the conversation list: the conversation
// panels side by side (each an embedded chat room), and the side panel on
// the right once the shell is 1100 wide (392 wide, behind a 1-pixel line).
// The pages of the page area are hosted by the home shell, over the list and
// the panels. It tells the pane how many panels fit at every layout, and
// takes the drop of a conversation row (PanelDragData): docked, swapped or
// opened beside.
//
// Children for widget tests: "pane-panels" (QWidget holding one ChatRoomScreen
// per panel), "pane-side" (the DesktopSidePanel).

#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include "framework/subscription.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace zelto {

// The page of one key of the page area, as the home shell's page host shows
// it: it takes the pane's page of that key into itself when shown.
class DesktopPageArea : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPageArea(QString key, QWidget *parent = nullptr);
    // The pane's page outlives the area: a new home shell takes it over.
    ~DesktopPageArea() override;
    const QString &key() const { return key_; }
    // Takes in the pane's current page of the key (a new one after a drop).
    void adopt();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString key_;
};

// The side panel: the pane's side-panel entry (its DesktopSideScope, with
// what was pushed inside it) on a surface 392 wide. The entry belongs to the
// pane and outlives the panel: a new home shell's panel takes it over.
class DesktopSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 392;
    explicit DesktopSidePanel(QWidget *parent = nullptr);
    ~DesktopSidePanel() override;
    // Takes in the pane's current entry, if any.
    void adopt();
};

class DesktopPaneView : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPaneView(QWidget *parent = nullptr);
    // The pane's pages and side panel outlive the view: a new home shell's
    // view takes them over.
    ~DesktopPaneView() override;

    // The chat room of the panel showing `id`, or nullptr.
    ChatRoomScreen *panel(qint64 id) const { return rooms_.value(id); }
    // Where a drop at `at` (this view's coordinates) of conversation `id` goes.
    PanelDrop planDrop(QPoint at, qint64 id) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A click or the keyboard focus in a panel focuses its conversation.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void sync();

    QWidget *panels_ = nullptr;
    QWidget *sideLine_ = nullptr;
    DesktopSidePanel *side_ = nullptr;
    QHash<qint64, QPointer<ChatRoomScreen>> rooms_;
    framework::Subscription newMessages_;
};

} // namespace zelto
