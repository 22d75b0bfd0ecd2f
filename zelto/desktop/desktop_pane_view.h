#pragma once
// Draws the desktop pane beside the conversation list: the panel grid
// (DesktopPanelGrid), and the side panel on the right once the shell is 1100
// wide (392 wide, behind a 1-pixel line). The pages of the page area are
// hosted by the home shell, over the list and the panels.
//
// Children for widget tests: "pane-panels" (the DesktopPanelGrid), "pane-side"
// (the DesktopSidePanel), "desktop-empty-pane".

#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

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

// What the grid shows with no panel open: the product's tile, "Select a
// conversation" and the hint to pick one from the list.
class DesktopEmptyPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 384;
    explicit DesktopEmptyPane(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class DesktopPanelGrid;

class DesktopPaneView : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPaneView(QWidget *parent = nullptr);
    // The pane's pages and side panel outlive the view: a new home shell's
    // view takes them over.
    ~DesktopPaneView() override;

    DesktopPanelGrid *grid() const { return grid_; }
    // The chat room of the panel showing `id`, or nullptr.
    ChatRoomScreen *panel(qint64 id) const;

private:
    void sync();

    DesktopPanelGrid *grid_ = nullptr;
    QWidget *sideLine_ = nullptr;
    DesktopSidePanel *side_ = nullptr;
};

} // namespace zelto
