#pragma once
// Small shared rules of the outside-visitor flows: the label of an outside
// kind and whether the user may leave a conversation's service group.

#include "zelto/core/models/conversation.h"

#include <QString>

namespace zelto {

// "Supplier portal", "Client portal", "DX client", "Website", else "Portal".
QString externalKindLabel(const QString &kind);

// True when `c` has a hand-off group, the user takes part, and the signed-in
// user is not the service's assignee (who cannot leave it).
bool canLeaveExternal(const Conversation &c);

} // namespace zelto
