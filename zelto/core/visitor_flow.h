#pragma once
// Small shared rules of the outside-visitor flows: the label of an outside
// kind, whether the user may leave a conversation's service group and
// whether a visitor conversation is open.

#include "zelto/core/models/conversation.h"

#include <QString>

namespace zelto {

// "Supplier portal", "Client portal", "DX client", "Website", else "Portal".
QString externalKindLabel(const QString &kind);

// True when `c` has a hand-off group, the user takes part, and the signed-in
// user is not the service's assignee (who cannot leave it).
bool canLeaveExternal(const Conversation &c);

// True while a visitor conversation is open: its website-chat status is empty or "open".
bool isSiteOpen(const Conversation &c);

// The id of the signed-in user, 0 when there is none.
qint64 signedInUserId();

} // namespace zelto
