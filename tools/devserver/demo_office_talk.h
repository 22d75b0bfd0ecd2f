#pragma once
// The demo back office's side of talking to an agent from the office: the
// "talk" call (GET a thread by "thread"; POST "op" "talk" with "thread",
// "text" and "nonce", "confirm" with "mode" and "message_id", "dismiss" with
// "message_id") keeps its threads in memory, and the demo agent answers each
// message with a turn that runs through its states for a few seconds and
// ends with a reply, every third one with a proposal. The "chat" call (GET by
// "key" and "receipt"; POST "op" "note") keeps notes whose receipts move from
// "pending" to "delivered" and "read". The "access" answer gets the panel's
// texts and, unless the note protocol is switched on, "talk_version" 2.
//
// The state is process-wide, as the devserver is one demo back office.

#include "testing/fake_server.h"

#include <QCommandLineParser>

#include <optional>

namespace devserver {

class DemoOfficeTalk {
public:
    using Json = nlohmann::ordered_json;

    // The turn's states and how long each lasts (ms), in order.
    struct TurnStep {
        const char *state;
        int millis;
    };
    static constexpr TurnStep kTurn[] = {{"queued", 800}, {"thinking", 1700}, {"working", 2000}, {"writing", 1500}};
    static constexpr int kProposalEvery = 3;  // every third reply holds a proposal
    static constexpr int kMaxText = 6000;

    // The switch --office-talk-notes: the panel speaks the note protocol.
    static void addOptions(QCommandLineParser &cli);
    static void applyOptions(const QCommandLineParser &cli);
    static void setNoteProtocol(bool notes);

    // Adds the panel's "ov3_chat_" texts in `lang` to the access answer's
    // "copy", and "talk_version" 2 unless the note protocol is on.
    static void addToAccess(Json &access, const QString &lang);
    // The answer of a GET or POST of "talk" or "chat"; none for other calls.
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request,
                                                               const QString &call, const QString &lang);
    // Forgets every thread and note.
    static void reset();
};

} // namespace devserver
