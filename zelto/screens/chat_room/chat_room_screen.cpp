#include "zelto/screens/chat_room/chat_room_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/tr.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelto {

ChatRoomMessageModel::ChatRoomMessageModel(QObject *parent)
    : KeyedListModel([](const Message &m) { return m.key(); }, {}, parent) {}

QVariant ChatRoomMessageModel::rowData(const Message &m, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return m.senderName.isEmpty() ? m.body : m.senderName + QStringLiteral(": ") + m.body;
    case KeyRole: return m.key();
    case BodyRole: return m.body;
    default: return {};
    }
}

ChatRoomScreen::ChatRoomScreen(qint64 conversationId, QWidget *parent) : ChatRoomScreen(conversationId, false, parent) {}

ChatRoomScreen::ChatRoomScreen(qint64 conversationId, bool embedded, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), embedded_(embedded) {
    setObjectName(QStringLiteral("chat-room"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *back = new QPushButton(zelto::tr("Voltar", "戻る", "Back"), this);
    back->setObjectName(QStringLiteral("chat-room-back"));
    back->setVisible(!embedded);
    header->addWidget(back);
    const auto c = ChatController::I().conversation(conversationId);
    title_ = new QLabel(c ? c->displayName() : QString::number(conversationId), this);
    title_->setObjectName(QStringLiteral("chat-room-title"));
    header->addWidget(title_, 1);
    layout->addLayout(header);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("chat-room-messages"));
    model_ = new ChatRoomMessageModel(list_);
    list_->setModel(model_);
    list_->setUniformItemSizes(true);
    list_->setWordWrap(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(list_, 1);

    connect(back, &QPushButton::clicked, this, [this] {
        if (auto *nav = framework::Navigator::of(this)) nav->pop();
    });
    QPointer<ChatRoomScreen> self(this);
    messagesSub_ = ChatController::I().messagesFor(conversationId)->listen([self](const auto &) {
        if (self) self->showMessages();
    });
    showMessages();
}

ChatRoomScreen::~ChatRoomScreen() {
    if (opened_) ChatController::I().closeConversation(conversationId_);
}

void ChatRoomScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (opened_) return;
    opened_ = true;
    framework::detach(ChatController::I().openConversation(conversationId_), QStringLiteral("open conversation"));
}

void ChatRoomScreen::showMessages() {
    const bool atEnd = model_->rowCount() == 0 || list_->verticalScrollBar()->value() == list_->verticalScrollBar()->maximum();
    model_->setItems(ChatController::I().messagesFor(conversationId_)->value());
    if (atEnd) list_->scrollToBottom();
}

} // namespace zelto
