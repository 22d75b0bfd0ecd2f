#pragma once
// The signed-in home: the user's name, the conversation list the engine
// publishes, and sign-out. It opens the conversation a notification asked
// for (the push service's pending-open value).
//
// Children for widget tests: "home-user-name" (QLabel), "home-conversations"
// (QListWidget, one row per conversation, its data the id), "home-count"
// (QLabel), "home-open-conversation" (QLabel), "home-sign-out" (QPushButton).

#include "framework/subscription.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace zelto {

class HomeShell : public QWidget {
    Q_OBJECT
public:
    // `identityKey` names this home: a new user or language makes a new one.
    explicit HomeShell(QString identityKey, QWidget *parent = nullptr);
    ~HomeShell() override;

    const QString &identityKey() const { return identityKey_; }
    // Shows the conversation with this id as the open one.
    void openConversation(qint64 id);

private:
    void showConversations();
    void consumePendingOpen();
    void signOut();

    QString identityKey_;
    QLabel *userName_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *open_ = nullptr;
    QListWidget *list_ = nullptr;
    QPushButton *signOut_ = nullptr;
    framework::Subscription conversationsSub_;
    framework::Subscription pendingOpenSub_;
};

} // namespace zelto
