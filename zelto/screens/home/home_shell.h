#pragma once
// The signed-in home: the user's name, the conversation list the engine
// publishes, and sign-out. It opens the conversation a notification asked
// for (the push service's pending-open value).
//
// Children for widget tests: "home-user-name" (QLabel), "home-conversations"
// (QListView over HomeConversationModel: one row per conversation, its
// Qt::UserRole the id, the display text the name), "home-count"
// (QLabel), "home-open-conversation" (QLabel), "home-sign-out" (QPushButton),
// "home-column" (the list's column) and "desktop-pane" (DesktopPaneView).
//
// Conversations open through Routes. Whenever it lays out, the home reports
// the desktop layout to the desktop pane (from 820 px wide) and the engine's
// panelLayout; when it goes away it clears both.

#include "framework/keyed_list_model.h"
#include "framework/subscription.h"

#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;

namespace zelto {

class DesktopPaneView;

struct Conversation;

// What one row of the home list shows.
struct HomeConversationRow {
    qint64 id = 0;
    QString name;
    QString preview;
    qint64 unread = 0;
    bool operator==(const HomeConversationRow &) const = default;

    static HomeConversationRow of(const Conversation &c);
    enum Role { IdRole = Qt::UserRole, PreviewRole, UnreadRole };
};

// The engine's conversations as rows, fed with whole lists (a replaced list
// becomes row moves, inserts and changes: the view keeps its place).
class HomeConversationModel : public framework::KeyedListModel<HomeConversationRow, qint64> {
public:
    explicit HomeConversationModel(QObject *parent = nullptr);

protected:
    QVariant rowData(const HomeConversationRow &row, int role) const override;
};

// Paints a row: the name, the preview under it, the unread count on the right.
class HomeConversationDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class HomeShell : public QWidget {
    Q_OBJECT
public:
    // `identityKey` names this home: a new user or language makes a new one.
    explicit HomeShell(QString identityKey, QWidget *parent = nullptr);
    ~HomeShell() override;

    const QString &identityKey() const { return identityKey_; }
    // Marks the conversation with this id as the open one and opens it
    // through the routes (its room, or a desktop panel when wide).
    void openConversation(qint64 id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Reports the layout for the width available now and shows what fits.
    void reportLayout();
    void showPane();
    void showConversations();
    void consumePendingRoute();
    void signOut();

    QString identityKey_;
    QLabel *userName_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *open_ = nullptr;
    QListView *list_ = nullptr;
    HomeConversationModel *model_ = nullptr;
    QPushButton *signOut_ = nullptr;
    QWidget *column_ = nullptr;
    DesktopPaneView *pane_ = nullptr;
    framework::Subscription conversationsSub_;
    framework::Subscription pendingRouteSub_;
};

} // namespace zelto
