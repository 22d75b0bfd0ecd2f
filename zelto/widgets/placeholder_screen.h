#pragma once
// A screen whose area is not built yet: its header bar (QAppBar) with its
// title, and a line saying what the screen will show. The named screens of
// each area derive from it and keep the values they were opened with.
//
// Children for widget tests: "app-bar" with its title, "placeholder-text".

#include <QWidget>

#include <functional>

class QLabel;

namespace zelto {

class QAppBar;

// Called with the id of a conversation the user chose to open from a screen.
using OpenConversationFn = std::function<void(qint64 conversationId)>;

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // `name` becomes the object name; `title` the header's; `what` says what
    // the screen is. Without `ownHeader` the screen draws no header bar.
    PlaceholderScreen(const QString &name, const QString &title, const QString &what, bool ownHeader = true,
                      QWidget *parent = nullptr);

    QAppBar *appBar() const { return appBar_; }
    QString text() const;

protected:
    // Closes this screen (when it is a pushed route) with `result`, then
    // hands `conversationId` to `open`, as the screens that lead to a
    // conversation do.
    void closeAndOpen(const OpenConversationFn &open, qint64 conversationId);

private:
    QAppBar *appBar_ = nullptr;
    QLabel *text_ = nullptr;
};

} // namespace zelto
