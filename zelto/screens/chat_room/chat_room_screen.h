#pragma once
// A conversation's room: its title and its messages, one row each in a
// virtualized list over the engine's message list. Shown, it opens the
// conversation in the engine; destroyed, it closes it.
//
// Children for widget tests: "chat-room-title" (QLabel), "chat-room-messages"
// (QListView over ChatRoomMessageModel: Qt::UserRole the message key, the
// display text the sender and the body, with "sending" and its upload share
// or the failure of a message of mine still waiting), "chat-room-back"
// (QPushButton); the composer: "chat-room-input" (QLineEdit, Enter sends),
// "chat-room-send", "chat-room-attach" (a file picker), and for the selected
// waiting message "chat-room-retry" and "chat-room-discard" (QPushButtons).
//
// Scrolling tells the engine whether the list is at its newest message
// (setAtEnd) and, at the top, asks for the next page of older history; the
// rows in view stay in place when older ones arrive above them.

#include "zelto/core/models/message.h"

#include "framework/keyed_list_model.h"
#include "framework/subscription.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace zelto {

class ChatRoomMessageModel : public framework::KeyedListModel<Message, QString> {
public:
    enum Role { KeyRole = Qt::UserRole, BodyRole };
    explicit ChatRoomMessageModel(QObject *parent = nullptr);
    // Rows show upload progress: a change of it repaints them.
    void refreshAll();

protected:
    QVariant rowData(const Message &m, int role) const override;
};

class ChatRoomScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatRoomScreen(qint64 conversationId, QWidget *parent = nullptr);
    // `embedded`: shown inside a desktop panel rather than pushed on its own.
    ChatRoomScreen(qint64 conversationId, bool embedded, QWidget *parent = nullptr);
    ~ChatRoomScreen() override;

    qint64 conversationId() const { return conversationId_; }
    bool embedded() const { return embedded_; }
    // What the attach button sends; the file picker by default (tests replace it).
    std::function<QStringList()> pickFiles;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showMessages();
    void onScrolled(int value);
    void send();
    void attach();
    std::optional<Message> selectedWaiting() const;
    void updateActions();

    qint64 conversationId_;
    bool embedded_ = false;
    bool opened_ = false;
    bool atEnd_ = true;
    QLabel *title_ = nullptr;
    QListView *list_ = nullptr;
    ChatRoomMessageModel *model_ = nullptr;
    QLineEdit *input_ = nullptr;
    QPushButton *retry_ = nullptr;
    QPushButton *discard_ = nullptr;
    framework::Subscription messagesSub_;
    framework::Subscription progressSub_;
    framework::Subscription uploadStateSub_;
};

} // namespace zelto
