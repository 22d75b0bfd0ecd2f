#pragma once
// Demo read receipts: the chat server's "message_reads" for a message of the
// demo workspace. In a one-to-one conversation the other person has read the
// demo user's older messages and not the newest; in a group some members
// have read a message and the others not, varying from message to message.

#include <nlohmann/json.hpp>

#include <QList>

namespace devserver {

using ReadsJson = nlohmann::ordered_json;

// The reply for `message` (null when unknown) of `conversation` (null when
// unknown), among the workspace's `contacts`, for the user `me`; `newest` is
// whether it is the newest message of its conversation.
ReadsJson demoMessageReads(qint64 messageId, const ReadsJson &message, const ReadsJson &conversation, const ReadsJson &contacts,
                           qint64 me, bool newest);

} // namespace devserver
