/*
 * Builds the visitor menu of a website conversation and carries out the entry the user picks.
 * showSiteMoreMenu asks the server for the visitor's profile, turns the reply into facts for
 * siteMoreEntries, waits for a choice and then opens a sheet, sends a request or asks for
 * confirmation. The string value of an entry ties the two functions together, so a key changed in
 * one has to change in the other. The page can go away during a wait, which is why its widget is
 * held through a QPointer and tested again before use.
 */
#include "zelto/screens/visitor_flow_dialogs.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"


namespace zelto {

// The conversation comes by value because the coroutine still needs its id after the dialog has
// closed, when the caller's object may be gone. Declining ends here without a request. A leave
// that fails also gives false, and this function shows no toast for it.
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
    // The name goes in after tr() has picked the language, so the three translations stay fixed
    // strings that share one {name} placeholder.
    text.replace(QStringLiteral("{name}"), conversation.displayName());
    const bool sure = co_await confirmDialog(context, text, tr("Excluir", "削除", "Delete"), true);
    if (!sure) co_return false;
    const bool deleted = co_await ChatController::I().deleteConversation(conversation.id);
    if (deleted) toast(tr("Conversa excluída.", "会話を削除しました。", "Conversation deleted."));
    co_return deleted;
}

namespace {

// The key is plain ASCII, so fromLatin1 loses nothing. It must match one of the strings compared
// in showSiteMoreMenu; a key without a branch there would close the menu and do nothing.
MenuEntry siteMenuEntry(const char *value, QString label, char32_t icon) {
    MenuEntry e;
    e.value = QString::fromLatin1(value);
    e.label = std::move(label);
    e.icon = icon;
    return e;
}

namespace menu_glyph {
// Code points of the icon font. The two tag entries share kTag and are told apart by label and
// tick.
constexpr char32_t kUser = 0xe19f;
constexpr char32_t kBriefcase = 0xe062;
constexpr char32_t kUsers = 0xe1a4;
constexpr char32_t kForward = 0xe229;
constexpr char32_t kListTodo = 0xe4c3;
constexpr char32_t kTag = 0xe17f;
} // namespace menu_glyph

// Closes the page that shows `context` when its navigator can close it.
void closePageOf(QWidget *context) {
    framework::Navigator *nav = framework::Navigator::of(context);
    if (!nav || !nav->canPop()) return;
    // Pops only when the current page is `context` or contains it, so a page the user has since
    // moved to stays open.
    QWidget *page = nav->currentPage();
    if (page && (page == context || page->isAncestorOf(context))) nav->pop();
}

// The tag request of a menu key: "mark_client", "mark_supplier" or "unmark".
QCoro::Task<void> markKind(qint64 conversationId, QString key) {
    // Skips the five characters of "mark_": "mark_client" gives "client" and "mark_supplier" gives
    // "supplier". For "unmark" the kind is sent as an empty string.
    const QString kind = key == u"unmark" ? QString() : key.mid(5);
    try {
        auto call = siteRequest(QStringLiteral("website_mark_kind"), Json{{"conversation_id", conversationId}, {"kind", utf8(kind)}});
        co_await std::move(call);
        toast(tr("Marcação salva.", "タグを保存しました。", "Tag saved."));
    } catch (...) {
        // The failure ends here as a toast, so the menu coroutine that waits for this one does not
        // see the exception.
        toast(siteErrorText(std::current_exception()));
    }
}

} // namespace

QList<MenuEntry> siteMoreEntries(const Conversation &c, const SiteMenuFacts &facts, bool mayDelete) {
    QList<MenuEntry> out;
    out << siteMenuEntry("profile", tr("Ver perfil do cliente", "お客様のプロフィール", "View client profile"), menu_glyph::kUser);
    // Section and separator are set on the entry just added, so these lines must directly follow
    // its append. A heading sits on the first entry of its group.
    out.last().section = tr("CLIENTE", "お客様", "CLIENT");
    out << siteMenuEntry("lead", tr("Informações de lead", "リード情報", "Lead information"), menu_glyph::kBriefcase);
    out << siteMenuEntry("group", tr("Criar grupo", "グループを作成", "Create group"), menu_glyph::kUsers);
    out.last().section = tr("EQUIPE", "チーム", "TEAM");
    out.last().separator = true;
    out << siteMenuEntry("email", tr("Encaminhar por e-mail", "メールで転送", "Forward by e-mail"), menu_glyph::kForward);
    if (facts.createTask) out << siteMenuEntry("task", tr("Criar tarefa", "タスクを作成", "Create task"), menu_glyph::kListTodo);
    const bool client = facts.crmKind == u"client", supplier = facts.crmKind == u"supplier";
    // A visitor already tagged as client gets a ticked entry with the key "unmark", so choosing it
    // again takes the tag off. With crmKind "client" the two keys are "unmark" and
    // "mark_supplier"; with neither kind they are "mark_client" and "mark_supplier".
    out << siteMenuEntry(client ? "unmark" : "mark_client", tr("Marcar como cliente", "顧客としてマーク", "Mark as client"), menu_glyph::kTag);
    out.last().section = tr("MARCAÇÃO", "タグ", "TAG");
    out.last().separator = true;
    out.last().checked = client;
    out << siteMenuEntry(supplier ? "unmark" : "mark_supplier", tr("Marcar como fornecedor", "仕入先としてマーク", "Mark as supplier"),
                         menu_glyph::kTag);
    out.last().checked = supplier;
    const QString service = tr("ATENDIMENTO", "対応", "SERVICE");
    // Remembered because the service heading goes to whichever entry comes first: leave when it is
    // offered, otherwise archive or reopen.
    const bool leave = canLeaveExternal(c);
    if (leave) {
        out << siteMenuEntry("leave", tr("Sair do atendimento", "対応から抜ける", "Leave this conversation"), lucide::kLogOut);
        out.last().section = service;
        out.last().separator = true;
    }
    const bool open = isSiteOpen(c);
    // A conversation that is not open can be reopened only if it has a thread; with threadId 0
    // neither entry appears.
    if (open || c.threadId > 0) {
        out << (open ? siteMenuEntry("archive", tr("Arquivar", "アーカイブ", "Archive"), lucide::kArchive)
                     : siteMenuEntry("reopen", tr("Reabrir", "再開", "Reopen"), lucide::kRotateCcw));
        if (!leave) {
            out.last().section = service;
            out.last().separator = true;
        }
    }
    if (mayDelete) {
        out << siteMenuEntry("delete", tr("Excluir conversa", "会話を削除", "Delete conversation"), lucide::kTrash);
        out.last().danger = true;
        out.last().separator = true;
    }
    return out;
}

QCoro::Task<void> showSiteMoreMenu(QWidget *context, Conversation conversation, QPointer<QWidget> anchor,
                                   std::function<void(qint64)> openConversation) {
    QPointer<QWidget> caller(context);
    // Stays an empty object when the request fails, so the facts below are then read from an empty
    // profile.
    Json profile = Json::object();
    try {
        auto ask = siteRequest(QStringLiteral("website_profile"), Json{{"conversation_id", conversation.id}});
        profile = co_await std::move(ask);
    } catch (...) {
        // The menu opens all the same, with the entries that need no permission.
    }
    // A room the user left for another conversation meanwhile opens no menu over the one shown now.
    if (!viewStillInPlace(caller)) co_return;
    ChatController &engine = ChatController::I();
    MenuOptions options;
    options.anchor = anchor;
    options.title = conversation.displayName();
    // What the menu offers rests on two sources: the task entry and the ticks follow the profile
    // reply, the delete entry follows the engine's own flag.
    auto shown = showAdaptiveMenu(caller, siteMoreEntries(conversation, SiteMenuFacts::of(profile), engine.canDeleteConversations),
                                  options);
    const std::optional<QString> chosen = co_await std::move(shown);
    // Tested a second time because the page may have gone while the menu stood open. No value
    // means that nothing was chosen.
    if (!chosen || !viewStillInPlace(caller)) co_return;
    // A reference is enough, since `chosen` lives in the coroutine's frame across the waits below.
    const QString &what = *chosen;
    if (what == u"profile" || what == u"lead") {
        auto sheet = showSiteProfile(caller, conversation, what == u"lead", openConversation);
        co_await std::move(sheet);
    } else if (what == u"group") {
        auto sheet = showSiteGroup(caller, conversation, openConversation);
        co_await std::move(sheet);
    } else if (what == u"email") {
        auto sheet = showSiteEmail(caller, conversation);
        co_await std::move(sheet);
    } else if (what == u"task") {
        auto sheet = showSiteTask(caller, conversation);
        co_await std::move(sheet);
    } else if (what == u"mark_client" || what == u"mark_supplier" || what == u"unmark") {
        auto mark = markKind(conversation.id, what);
        co_await std::move(mark);
    } else if (what == u"archive") {
        auto archive = engine.siteAction(conversation.id, QStringLiteral("archive_conversation"));
        co_await std::move(archive);
    } else if (what == u"reopen") {
        auto reopen = engine.reopenSiteThread(conversation);
        co_await std::move(reopen);
    } else if (what == u"leave" || what == u"delete") {
        // Both return true only after the engine's step went through, so a refusal or a failure
        // leaves the page open.
        auto ask = what == u"leave" ? confirmAndLeaveExternal(caller, conversation)
                                    : confirmAndDeleteConversation(caller, conversation);
        const bool gone = co_await std::move(ask);
        // `caller` is null by now if the widget was destroyed during the question or the request.
        if (gone && caller) closePageOf(caller);
    }
}

} // namespace zelto
