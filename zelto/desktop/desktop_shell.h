#pragma once
// The desktop frame placed around every screen: the application's keyboard
// shortcuts (search, new conversation, settings, close the window, the next
// or previous conversation, the text size, and the Escape chain through the
// root navigator, the page over the panels and the panels), each with its
// exact modifiers, and the record of the last pointer press that popover menus
// open at. The shortcuts are one application event filter, shared by every
// frame, so they work wherever the focus is, dialogs included; the frame
// itself takes the focus when nothing else holds it.

#include <QKeyCombination>
#include <QList>
#include <QWidget>

namespace zelto {

class DesktopShell : public QWidget {
    Q_OBJECT
public:
    enum class Shortcut { None, Search, NewConversation, Settings, CloseWindow, Previous, Next, ZoomIn, ZoomOut, ZoomReset, Escape };

    // Takes ownership of `child` and shows it filling the frame.
    explicit DesktopShell(QWidget *child, QWidget *parent = nullptr);
    ~DesktopShell() override;
    QWidget *child() const { return child_; }

    // The key combinations of one text-size step larger, smaller and back to the default.
    static QList<QKeyCombination> zoomInActivators();
    static QList<QKeyCombination> zoomOutActivators();
    static QList<QKeyCombination> zoomResetActivators();
    // The shortcut of a key press; the modifiers must match exactly.
    static Shortcut shortcutFor(QKeyCombination key);
    // Runs a shortcut's action (what a key press of it does).
    static void run(Shortcut shortcut);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *child_ = nullptr;
};

} // namespace zelto
