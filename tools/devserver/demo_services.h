#pragma once
// The answers of the demo servers: one demo account and a small workspace
// read from a JSON file.

#include "framework/clock.h"
#include "testing/fake_chat_sends.h"
#include "testing/fake_server.h"
#include "tools/devserver/demo_room.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devserver {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

class DemoServices {
public:
    // Reads the workspace file; returns false and sets `error` when it cannot.
    bool load(const QString &path, QString &error);

    // The demo sign-in: the account's e-mail and this password.
    void setCredentials(const QString &password, const QString &token);
    QString email() const;

    // POST "modules/chat/api", by its "action"; GET "modules/chat/stream".
    FakeResponse chat(const RecordedRequest &request);
    // The live side of the chat server: the realtime socket on "/realtime"
    // (text pings answered), the event stream, and a demo colleague who writes
    // every `colleagueEvery`, which moves the conversation list of the client.
    void attachRealtime(testing_support::FakeServer *chat, std::chrono::milliseconds colleagueEvery);
    // One message of the demo colleague: the workspace changes and the open
    // sockets and streams hear of it.
    void colleagueWrites();
    // The back office: the sign-in, error reports, then the workspace's "revave" routes.
    FakeResponse revave(const RecordedRequest &request) const;
    // "METHOD /path" routes of one section of the workspace ("quenda", "mail").
    FakeResponse routes(const char *section, const RecordedRequest &request) const;
    // The send actions (demo_send.cpp); none for other actions.
    std::optional<FakeResponse> answerSend(const QString &action, const RecordedRequest &request);
    // The location share actions (demo_location.cpp); none for other actions.
    std::optional<FakeResponse> answerLocation(const QString &action, const RecordedRequest &request);
    // The location demo of the second conversation: a colleague's one-time
    // location, the colleague's live share that walks, and the user's own live share.
    void addLocationDemo(qint64 conversationId);
    // One step of the colleague's scripted walk, told to every open socket.
    void walkColleague();
    // GET of a file sent with a message, at the address its message gives (demo_send.cpp).
    std::optional<FakeResponse> uploadedFile(const RecordedRequest &request) const;
    // Where a reply's quote is found first: a message as the client was shown it.
    void setMessageFinder(std::function<std::optional<Json>(qint64 conversationId, qint64 messageId)> find) {
        findMessage_ = std::move(find);
    }

private:
    void noteSent(const Json &message);
    FakeResponse login(const QString &email, const QString &password) const;
    // POST "api/mobile/client_error.php": logs the report's first line, answers ok.
    FakeResponse clientError(const RecordedRequest &request) const;
    bool authorized(const RecordedRequest &request) const;
    // "bootstrap" from the live workspace: sections the client holds at their
    // current revision are listed in "cache_unchanged" instead of sent.
    FakeResponse bootstrap(const RecordedRequest &request);
    Json realtimeSettings();
    void push(const Json &event);
    // "open_conversation": the newest `limit` demo messages, through the
    // message cache when the client asks for it; "mark_read" zeroes the unread
    // count and tells the sockets. "message_marks": the demo pins.
    FakeResponse openConversation(const RecordedRequest &request);
    FakeResponse messageMarks(const RecordedRequest &request);
    Json *conversation(qint64 id);
    testing_support::FakeResponse messageReads(const testing_support::RecordedRequest &request);
    // The answer of the rooms with fixed contents (DemoRoom and its kind), none for others.
    std::optional<FakeResponse> fixedRoomAnswer(const RecordedRequest &request, bool signedIn);
    // A fixed room's answer with the room's live messages after its fixed ones.
    FakeResponse withLiveMessages(const RecordedRequest &request, FakeResponse fixed);
    // "mark_read" = 1 zeroes the unread count of `conversation` and tells the
    // sockets, up to the newest of `window`.
    void markRead(const RecordedRequest &request, Json &conversation, const Json &window);
    // The list entry follows `message`, the conversation's new newest.
    void showNewest(Json &conversation, const Json &message);
    // Notes the rooms with fixed contents, and gives each conversation without
    // a preview the one of its newest message.
    void addPreviews();
    // The demo messages of a conversation (oldest first), made on first use;
    // a fixed room holds only the live ones (sent to it, or the colleague's).
    Json &messagesOf(qint64 id);
    // A message with the next live id, or with `id` when given (an opening message's).
    void addMessage(qint64 conversationId, qint64 senderId, const std::string &body, const std::string &at, qint64 id = 0);
    // The id of the conversation's next opening message (none past its slots or for a
    // conversation outside their range: the next live id then).
    qint64 nextOpeningId(qint64 conversationId) const;
    qint64 takeBackMessage(qint64 conversationId);

    Json workspace_;
    std::map<qint64, Json> messages_;  // conversation -> its messages, each with a "rev"
    std::set<qint64> fixedRooms_;  // conversations whose history is fixed data
    qint64 nextMessageId_ = kFirstLiveMessageId - 1;
    std::map<std::string, int> revisions_;  // section -> revision
    testing_support::FakeServer *chat_ = nullptr;
    framework::Timer colleague_;
    framework::Timer walk_;  // the location demo's walking colleague
    int walkStep_ = 0;
    testing_support::FakeChatSends sends_;
    std::function<std::optional<Json>(qint64, qint64)> findMessage_;
    std::map<qint64, Json> shares_;  // location shares by id
    qint64 lastShareId_ = 700;
    int colleagueTurn_ = 0;
    int realtimeTokens_ = 0;
    QString password_;
    QString token_;
};

} // namespace devserver
