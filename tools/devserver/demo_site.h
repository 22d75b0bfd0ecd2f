#pragma once
// The demo's website and portal conversations in each state the hand-off
// bar knows: a website chat open and unassigned, one open and held by the
// demo user, one resolved with a thread to reopen, one archived without a
// thread, and a supplier-portal conversation. The demo operations answer
// take over, transfer, resolve, archive and reopen on them.

#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <map>

namespace devserver {

// Adds the conversations to `conversations` (id -> map) and their first
// messages to `messages` (id -> list); `me` is the demo user's id.
void addDemoSiteConversations(std::map<qint64, nlohmann::ordered_json> &conversations,
                              std::map<qint64, nlohmann::ordered_json> &messages, qint64 me);

} // namespace devserver
