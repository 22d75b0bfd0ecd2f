#pragma once
// A conversation as a request outside the syncs saw it when it asked for a
// window: the window is left unapplied when the conversation changed since.

#include "zelto/core/models/message.h"

#include <QList>

#include <string>

namespace zelto {

struct ConversationSeen {
    QList<Message> messages;  // held, so its storage tells this list from any later one
    std::string record;       // the conversation record's JSON text; empty when not listed
    quint64 syncRequests = 0;

    bool sameAs(const ConversationSeen &now) const {
        return messages.constData() == now.messages.constData() && messages.size() == now.messages.size() &&
               record == now.record && syncRequests == now.syncRequests;
    }
};

} // namespace zelto
