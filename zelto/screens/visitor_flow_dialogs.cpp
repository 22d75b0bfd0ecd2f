#include "zelto/screens/visitor_flow_dialogs.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

QCoro::Task<bool> confirmAndLeaveExternal(QWidget *context, Conversation conversation) {
    const bool sure = co_await confirmDialog(
        context,
        tr("Você sai do grupo deste atendimento e deixa de receber os avisos dele. Dá para voltar pela fila "
           "\"Aguardando atendimento\".",
           "この対応グループから抜け、今後の通知は届かなくなります。「対応待ち」から再び参加できます。",
           "You leave this service group and stop getting its alerts. You can rejoin from the \"Waiting for the "
           "team\" queue."),
        tr("Sair do atendimento", "対応から抜ける", "Leave"));
    if (!sure) co_return false;
    const bool left = co_await ChatController::I().leaveExternal(conversation.id);
    if (left) toast(tr("Você saiu do atendimento.", "対応から抜けました。", "You left the conversation."));
    co_return left;
}

QCoro::Task<bool> confirmAndDeleteConversation(QWidget *context, Conversation conversation) {
    QString text = tr("A conversa com \"{name}\" e todas as mensagens serão apagadas para todos (inclusive o "
                      "atendimento do site ligado). Não dá para desfazer pelo app — fica registro de quem excluiu.",
                      "「{name}」との会話とすべてのメッセージが全員から削除されます（紐づくサイト対応も含む）。"
                      "アプリからは元に戻せません。削除者は記録されます。",
                      "The conversation with \"{name}\" and all its messages will be deleted for everyone (including "
                      "the linked website chat). It cannot be undone from the app — who deleted it is recorded.");
    text.replace(QStringLiteral("{name}"), conversation.displayName());
    const bool sure = co_await confirmDialog(context, text, tr("Excluir", "削除", "Delete"), true);
    if (!sure) co_return false;
    const bool deleted = co_await ChatController::I().deleteConversation(conversation.id);
    if (deleted) toast(tr("Conversa excluída.", "会話を削除しました。", "Conversation deleted."));
    co_return deleted;
}

namespace {

QWidget *siteTransferBody(const Conversation &c) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("site-transfer-sheet"));
    body->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *title = new QLabel(s(QStringLiteral("site_transfer")));
    title->setProperty("textStyle", QStringLiteral("title"));
    layout->addWidget(title);
    QString said = tr("\"{name}\" volta para a equipe sem responsável, para outra pessoa assumir o atendimento.",
                      "「{name}」は担当者なしでチームに戻り、ほかの人が対応を引き受けられます。",
                      "\"{name}\" goes back to the team without an assignee, for someone else to take over.");
    said.replace(QStringLiteral("{name}"), c.displayName());
    auto *text = new QLabel(said);
    text->setObjectName(QStringLiteral("site-transfer-text"));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addSpacing(12);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(w(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("site-transfer-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *go = new QPushButton(s(QStringLiteral("site_transfer")));
    go->setObjectName(QStringLiteral("site-transfer-confirm"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel, false); });
    QObject::connect(go, &QPushButton::clicked, go, [go] { closeDialog(go, true); });
    row->addWidget(cancel);
    row->addWidget(go);
    layout->addLayout(row);
    return body;
}

MenuEntry siteMenuEntry(const char *value, QString label, char32_t icon) {
    MenuEntry e;
    e.value = QString::fromLatin1(value);
    e.label = std::move(label);
    e.icon = icon;
    return e;
}

// The entries of the least visitor menu for `c`.
QList<MenuEntry> siteMoreEntries(const Conversation &c, bool mayDelete) {
    QList<MenuEntry> out;
    const QString service = tr("ATENDIMENTO", "対応", "SERVICE");
    if (canLeaveExternal(c)) {
        out << siteMenuEntry("leave", tr("Sair do atendimento", "対応から抜ける", "Leave this conversation"),
                             lucide::kLogOut);
        out.last().section = service;
    }
    const bool open = isSiteOpen(c);
    if (open || c.threadId > 0) {
        out << (open ? siteMenuEntry("archive", tr("Arquivar", "アーカイブ", "Archive"), lucide::kArchive)
                     : siteMenuEntry("reopen", tr("Reabrir", "再開", "Reopen"), lucide::kRotateCcw));
        if (out.size() == 1) out.last().section = service;
    }
    if (mayDelete) {
        out << siteMenuEntry("delete", tr("Excluir conversa", "会話を削除", "Delete conversation"), lucide::kTrash);
        out.last().danger = true;
        out.last().separator = out.size() > 1;
    }
    return out;
}

// Closes the page that shows `context` when its navigator can close it.
void closePageOf(QWidget *context) {
    framework::Navigator *nav = framework::Navigator::of(context);
    if (!nav || !nav->canPop()) return;
    QWidget *page = nav->currentPage();
    if (page && (page == context || page->isAncestorOf(context))) nav->pop();
}

} // namespace

QCoro::Task<void> showSiteTransfer(QWidget *context, Conversation conversation) {
    auto shown = showAdaptiveSheet(context, [conversation] { return siteTransferBody(conversation); }, 420);
    const QVariant answer = co_await std::move(shown);
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
    auto transfer = ChatController::I().siteAction(conversation.id, QStringLiteral("transfer_conversation"));
    co_await std::move(transfer);
}

QCoro::Task<void> showSiteMoreMenu(QWidget *context, Conversation conversation, QPointer<QWidget> anchor,
                                   std::function<void(qint64)> openConversation) {
    Q_UNUSED(openConversation);  // none of these steps leads to another conversation
    QPointer<QWidget> caller(context);
    ChatController &engine = ChatController::I();
    MenuOptions options;
    options.anchor = anchor;
    options.title = conversation.displayName();
    auto shown = showAdaptiveMenu(context, siteMoreEntries(conversation, engine.canDeleteConversations), options);
    const std::optional<QString> chosen = co_await std::move(shown);
    if (!chosen || !caller) co_return;
    const QString &what = *chosen;
    if (what == u"archive") {
        auto archive = engine.siteAction(conversation.id, QStringLiteral("archive_conversation"));
        co_await std::move(archive);
    } else if (what == u"reopen") {
        auto reopen = engine.reopenSiteThread(conversation);
        co_await std::move(reopen);
    } else if (what == u"leave" || what == u"delete") {
        auto ask = what == u"leave" ? confirmAndLeaveExternal(caller, conversation)
                                    : confirmAndDeleteConversation(caller, conversation);
        const bool gone = co_await std::move(ask);
        if (gone && caller) closePageOf(caller);
    }
}

} // namespace zelto
