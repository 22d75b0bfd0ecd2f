#include "zelto/screens/chat_room/chat_room_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelto {

ChatRoomMessageModel::ChatRoomMessageModel(QObject *parent)
    : KeyedListModel([](const Message &m) { return m.key(); }, {}, parent) {}

void ChatRoomMessageModel::refreshAll() {
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

namespace {
// "sending", with the share of its file sent, or the failure, of a message of mine still waiting.
QString sendStateText(const Message &m) {
    if (m.id >= 1 || !m.inOutbox()) return {};
    if (m.isFailed()) return QStringLiteral("  ⚠ ") + (m.lastSendError.isEmpty() ? s(QStringLiteral("outbox_failed")) : m.lastSendError);
    const auto &progress = ChatController::I().uploadProgress.value();
    if (const auto it = progress.constFind(m.clientMsgId); it != progress.constEnd())
        return QStringLiteral("  ⏳ %1%").arg(static_cast<int>(*it * 100));
    return QStringLiteral("  ⏳ ") + s(QStringLiteral("outbox_sending"));
}
} // namespace

QVariant ChatRoomMessageModel::rowData(const Message &m, int role) const {
    switch (role) {
    case Qt::DisplayRole: {
        QString text = m.body;
        if (!m.attachmentName.isEmpty()) text = text.isEmpty() ? QStringLiteral("📎 ") + m.attachmentName : QStringLiteral("📎 ") + m.attachmentName + u' ' + text;
        return (m.senderName.isEmpty() ? text : m.senderName + QStringLiteral(": ") + text) + sendStateText(m);
    }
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
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list_, 1);

    auto *waiting = new QHBoxLayout;
    retry_ = new QPushButton(zelto::tr("Tentar de novo", "再送信", "Retry"), this);
    retry_->setObjectName(QStringLiteral("chat-room-retry"));
    discard_ = new QPushButton(zelto::tr("Descartar", "破棄", "Discard"), this);
    discard_->setObjectName(QStringLiteral("chat-room-discard"));
    waiting->addStretch(1);
    waiting->addWidget(retry_);
    waiting->addWidget(discard_);
    layout->addLayout(waiting);

    auto *composer = new QHBoxLayout;
    auto *attachButton = new QPushButton(s(QStringLiteral("action_attach")), this);
    attachButton->setObjectName(QStringLiteral("chat-room-attach"));
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("chat-room-input"));
    auto *sendButton = new QPushButton(zelto::tr("Enviar", "送信", "Send"), this);
    sendButton->setObjectName(QStringLiteral("chat-room-send"));
    composer->addWidget(attachButton);
    composer->addWidget(input_, 1);
    composer->addWidget(sendButton);
    layout->addLayout(composer);

    pickFiles = [this] { return QFileDialog::getOpenFileNames(this); };
    connect(sendButton, &QPushButton::clicked, this, [this] { send(); });
    connect(input_, &QLineEdit::returnPressed, this, [this] { send(); });
    connect(attachButton, &QPushButton::clicked, this, [this] { attach(); });
    connect(retry_, &QPushButton::clicked, this, [] { framework::detach(ChatController::I().retryNow(), QStringLiteral("retry")); });
    connect(discard_, &QPushButton::clicked, this, [this] {
        if (const auto m = selectedWaiting())
            framework::detach(ChatController::I().discardPending(*m), QStringLiteral("discard"));
    });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateActions(); });

    connect(back, &QPushButton::clicked, this, [this] {
        if (auto *nav = framework::Navigator::of(this)) nav->pop();
    });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatRoomScreen::onScrolled);
    QPointer<ChatRoomScreen> self(this);
    messagesSub_ = ChatController::I().messagesFor(conversationId)->listen([self](const auto &) {
        if (self) self->showMessages();
    });
    progressSub_ = ChatController::I().uploadProgress.listen([self](const auto &) {
        if (self) self->model_->refreshAll();
    });
    uploadStateSub_ = ChatController::I().uploadStates.listen([self](const auto &) {
        if (self) self->model_->refreshAll();
    });
    showMessages();
}

void ChatRoomScreen::send() {
    const QString text = input_->text();
    if (text.trimmed().isEmpty()) return;
    input_->clear();
    ChatController::I().sendText(conversationId_, text);
}

void ChatRoomScreen::attach() {
    QList<OutgoingAttachment> files;
    for (const QString &path : pickFiles()) {
        OutgoingAttachment a;
        a.path = path;
        files << a;
    }
    if (!files.isEmpty()) ChatController::I().sendAttachments(conversationId_, files);
}

std::optional<Message> ChatRoomScreen::selectedWaiting() const {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid()) return std::nullopt;
    const QString key = current.data(ChatRoomMessageModel::KeyRole).toString();
    for (const Message &m : ChatController::I().messagesFor(conversationId_)->value())
        if (m.key() == key && m.id < 1 && m.inOutbox()) return m;
    return std::nullopt;
}

void ChatRoomScreen::updateActions() {
    const auto m = selectedWaiting();
    retry_->setEnabled(m && m->isFailed());
    discard_->setEnabled(m.has_value());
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
    model_->refreshAll();  // a send state may change without the key
    updateActions();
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
