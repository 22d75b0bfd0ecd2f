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
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatRoomScreen::onScrolled);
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
    QScrollBar *bar = list_->verticalScrollBar();
    const bool atEnd = model_->rowCount() == 0 || bar->value() == bar->maximum();
    // The row at the top of the view, so that older rows arriving above it do not move it.
    const QModelIndex top = list_->indexAt(QPoint(1, 1));
    const QString anchor = top.isValid() ? top.data(ChatRoomMessageModel::KeyRole).toString() : QString();
    model_->setItems(ChatController::I().messagesFor(conversationId_)->value());
    if (atEnd) {
        list_->scrollToBottom();
        return;
    }
    if (anchor.isEmpty()) return;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->index(row, 0).data(ChatRoomMessageModel::KeyRole).toString() == anchor) {
            list_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop);
            break;
        }
}

void ChatRoomScreen::onScrolled(int value) {
    auto &engine = ChatController::I();
    QScrollBar *bar = list_->verticalScrollBar();
    const bool atEnd = value >= bar->maximum();
    if (atEnd != atEnd_) {
        atEnd_ = atEnd;
        engine.setAtEnd(conversationId_, atEnd);
    }
    if (value <= bar->minimum() && bar->maximum() > bar->minimum() && engine.hasMoreHistory(conversationId_) &&
        !engine.isLoadingOlder(conversationId_))
        framework::detach(engine.loadOlder(conversationId_), QStringLiteral("older history"));
}

} // namespace zelto
