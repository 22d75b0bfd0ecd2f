#pragma once
// The entries of a conversation row's context menu, by what applies to the
// conversation, in their order.

#include "zelto/core/models/conversation.h"
#include "zelto/widgets/common.h"

#include <QSet>

#include <vector>

namespace zelto {

// What the entries depend on besides the conversation.
struct ConversationMenuState {
    bool wide = false;                  // the desktop's wide layout
    QList<qint64> panels;               // conversations open in panels
    QSet<qint64> pinned;
    bool muted = false;                 // this conversation
    bool canDeleteConversations = false;
};

// Ids in order: "open", "open_beside", "open_link", "pin", "mute"/"unmute",
// "site_assign", "site_resolve", "site_archive", "archive_for_me", "leave",
// "delete" — each only where it applies.
std::vector<SheetAction> conversationMenuEntries(const Conversation &c, const ConversationMenuState &state);

} // namespace zelto
