#pragma once
// One entry of the chat server's call history as the client holds it, the
// rule that folds runs of calls with the same party into one row, and the
// server's permission to start calls. The four history actions ("list",
// "detail", "contact", "seen") go through Api::callHistory.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace zelto {

using Json = nlohmann::ordered_json;

// The record map as it came, read tolerantly: a missing or malformed value
// reads as 0, "" or false.
class CallRecord {
public:
    CallRecord() : map_(Json::object()) {}
    // A value that is not a map gives an empty record.
    explicit CallRecord(Json map);

    const Json &map() const { return map_; }
    // The record's id; 0 for an entry that stands for a party only.
    qint64 id() const;
    qint64 conversationId() const;
    qint64 peerId() const;
    QString name() const;
    QString avatar() const;
    QString started() const;
    QString disposition() const;
    QString source() const;
    bool isGroup() const;
    bool isVideo() const;
    bool isPhone() const { return source() == QLatin1String("phone"); }
    qint64 durationSeconds() const;
    // `missed` reads true, or the disposition is "missed".
    bool missed() const;
    // `can_call` when the map has it; otherwise a person of this system with a conversation.
    bool canCall() const;
    // The same record with another conversation id.
    CallRecord withConversationId(qint64 conversationId) const;

private:
    Json map_;
};

// Runs of adjacent records with the same conversation, peer and source, in order.
QList<QList<CallRecord>> groupConsecutiveCalls(const QList<CallRecord> &records);

// Whether a "list" reply lets the user start calls (true without the key).
bool callHistoryCanStartCall(const Json &reply);

// The record objects of a reply's `items` (other values are skipped).
QList<CallRecord> callRecordsOf(const Json &reply);

// ---- how a record reads on the calls page
// The start as "dd/MM/yyyy HH:mm" in local time (a zone converted); the raw text when it does not parse.
QString callDateText(const CallRecord &record);
// "Duration: 62:05": whole minutes, then the seconds in two digits.
QString callDurationText(const CallRecord &record);
// The disposition's label, " · ", "Video" or "Voice"; with `withPhone` " · Phone" for a phone record.
QString callKindText(const CallRecord &record, bool withPhone);
enum class CallDirection { Missed, Outgoing, Incoming };
CallDirection callDirection(const CallRecord &record);

} // namespace zelto
