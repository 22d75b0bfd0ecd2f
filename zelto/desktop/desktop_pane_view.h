#pragma once
// Draws the desktop pane beside the conversation list: the conversation
// panels side by side (each an embedded chat room), or the current page of
// the page area over them, and the side panel on the right on a wide layout.
// It tells the pane how many panels fit at every layout.
//
// Children for widget tests: "pane-panels" (QWidget holding one ChatRoomScreen
// per panel), "pane-pages", "pane-side".

#include "zelto/screens/chat_room/chat_room_screen.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace zelto {

class DesktopPaneView : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPaneView(QWidget *parent = nullptr);
    // The pane's pages and side panel outlive the view: a new home shell's
    // view takes them over.
    ~DesktopPaneView() override;

    // The chat room of the panel showing `id`, or nullptr.
    ChatRoomScreen *panel(qint64 id) const { return rooms_.value(id); }
    // Whether the view has anything to show now: a page, or on a wide layout
    // panels or the side panel.
    bool hasContent() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A click or the keyboard focus in a panel focuses its conversation.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();

    QWidget *panels_ = nullptr;
    QWidget *pages_ = nullptr;
    QWidget *side_ = nullptr;
    QHash<qint64, QPointer<ChatRoomScreen>> rooms_;
};

} // namespace zelto
