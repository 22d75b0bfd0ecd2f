#include "zelto/screens/home/home_shell.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/push_service.h"
#include "zelto/core/session.h"
#include "zelto/core/tr.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {
QCoro::Task<void> endSession() {
    auto stop = ChatController::I().stop();
    co_await std::move(stop);
    auto logout = Session::I().logout();
    co_await std::move(logout);
}
} // namespace

HomeShell::HomeShell(QString identityKey, QWidget *parent) : QWidget(parent), identityKey_(std::move(identityKey)) {
    setObjectName(QStringLiteral("home-shell"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    userName_ = new QLabel(ChatController::I().me().name, this);
    userName_->setObjectName(QStringLiteral("home-user-name"));
    QFont f = userName_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    userName_->setFont(f);
    header->addWidget(userName_, 1);
    signOut_ = new QPushButton(zelto::tr("Sair", "ログアウト", "Sign out"), this);
    signOut_->setObjectName(QStringLiteral("home-sign-out"));
    header->addWidget(signOut_);
    layout->addLayout(header);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("home-count"));
    layout->addWidget(count_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("home-conversations"));
    layout->addWidget(list_, 1);
    open_ = new QLabel(this);
    open_->setObjectName(QStringLiteral("home-open-conversation"));
    layout->addWidget(open_);

    connect(signOut_, &QPushButton::clicked, this, &HomeShell::signOut);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { openConversation(item->data(Qt::UserRole).toLongLong()); });

    QPointer<HomeShell> self(this);
    conversationsSub_ = ChatController::I().conversations.listen([self](const auto &) {
        if (self) self->showConversations();
    });
    pendingOpenSub_ = PushService::I().pendingOpen().listen([self](const auto &) {
        if (self) self->consumePendingOpen();
    });
    showConversations();
    // After the first frame, as the home shell does when it starts.
    QMetaObject::invokeMethod(this, [self] { if (self) self->consumePendingOpen(); }, Qt::QueuedConnection);
}

HomeShell::~HomeShell() {
    // The conversation is no longer on screen once its home is gone.
    ChatController &engine = ChatController::I();
    if (engine.openConversationId) {
        engine.onScreen.remove(*engine.openConversationId);
        engine.openConversationId.reset();
    }
}

void HomeShell::showConversations() {
    const auto &all = ChatController::I().conversations.value();
    list_->clear();
    for (const Conversation &c : all) {
        auto *item = new QListWidgetItem(c.displayName(), list_);
        item->setData(Qt::UserRole, c.id);
    }
    count_->setText(zelto::tr("%1 conversas", "%1 件のトーク", "%1 chats").arg(all.size()));
}

void HomeShell::consumePendingOpen() {
    auto &pending = PushService::I().pendingOpen();
    if (!pending.value()) return;
    const Json value = *pending.value();
    pending.set(std::nullopt);
    const qint64 id = asInt(json_fields::at(value, "conversation_id"));
    if (id < 1) return;
    if (auto *nav = rootNavigator()) nav->popToFirst();
    openConversation(id);
}

void HomeShell::openConversation(qint64 id) {
    ChatController &engine = ChatController::I();
    if (engine.openConversationId) engine.onScreen.remove(*engine.openConversationId);
    engine.openConversationId = id;
    engine.onScreen.insert(id);
    const auto c = engine.conversation(id);
    open_->setText(c ? c->displayName() : QString::number(id));
    open_->setProperty("conversationId", id);
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(Qt::UserRole).toLongLong() == id) list_->setCurrentRow(i);
}

void HomeShell::signOut() {
    signOut_->setEnabled(false);
    framework::detach(endSession());
}

} // namespace zelto
