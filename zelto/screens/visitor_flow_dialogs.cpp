#include "zelto/screens/visitor_flow_dialogs.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/tr.h"
#include "zelto/widgets/item_menu.h"
#include "zelto/widgets/toast.h"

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

} // namespace zelto
