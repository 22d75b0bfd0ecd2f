/*
 * Decides which actions a conversation row offers, reading only the conversation and the state
 * passed in. Each condition appends its entry or leaves it out, so the order of the statements is
 * the order of the menu. An entry is given an id and no callback, which leaves running it to the
 * caller.
 */
#include "zelto/screens/home/conversation_menu.h"

#include "zelto/l10n/tr.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/panel_strings.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/icon_font.h"

namespace zelto {

std::vector<SheetAction> conversationMenuEntries(const Conversation &c, const ConversationMenuState &state) {
    std::vector<SheetAction> out;
    // Gives back the entry just appended so the same statement can set its subtitle or danger
    // flag. The next push_back may move the vector's storage, so the pointer must not be kept.
    const auto add = [&out](const char *id, const QString &label, char32_t icon) {
        out.push_back(SheetAction{QString::fromLatin1(id), label, icon, false, QString()});
        return &out.back();
    };
    const bool self = c.isSelf();
    const bool takesPart = c.isParticipant;

    add("open", w(QStringLiteral("item_menu_open")), lucide::kMessageCircle);
    if (state.wide && !state.panels.contains(c.id))
        add("open_beside", panelOpenBesideText(), lucide::kPanelRight)->subtitle =
            tr("Ctrl+clique", "Ctrl+クリック", "Ctrl+Click");
    if (c.isContext() && c.context && !c.context->entityUrl().isEmpty())
        add("open_link", w(QStringLiteral("item_menu_open_link")), lucide::kExternalLink);
    if (!self) {
        const bool pinned = state.pinned.contains(c.id);
        add("pin", s(pinned ? QStringLiteral("unpin_conversation") : QStringLiteral("pin_conversation")),
            pinned ? lucide::kPinOff : lucide::kPin);
    }
    if (takesPart && !self) {
        if (state.muted)
            add("unmute", w(QStringLiteral("item_menu_unmute")), lucide::kBell);
        else
            add("mute", w(QStringLiteral("item_menu_mute")), lucide::kBellOff);
    }
    // These entries do not ask whether the user takes part, and they replace the personal archive
    // of the else branch. A conversation that is assigned and whose status is neither empty nor
    // "open" gets site_archive alone.
    if (c.isSite()) {
        if (!c.assignedUserId) add("site_assign", w(QStringLiteral("item_menu_assign")), lucide::kUserCheck);
        if (c.siteStatus.isEmpty() || c.siteStatus == u"open")
            add("site_resolve", w(QStringLiteral("item_menu_resolve")), lucide::kCircleCheck);
        add("site_archive", w(QStringLiteral("item_menu_archive")), lucide::kArchive);
    } else if (takesPart && !self) {
        add("archive_for_me", w(QStringLiteral("item_menu_archive_mine")), lucide::kArchive);
    }
    if (canLeaveExternal(c))
        add("leave", tr("Sair do atendimento", "対応から抜ける", "Leave this conversation"), lucide::kLogOut);
    if (state.canDeleteConversations && takesPart && !self)
        add("delete", tr("Excluir conversa", "会話を削除", "Delete conversation"), lucide::kTrash)->danger = true;
    return out;
}

} // namespace zelto
