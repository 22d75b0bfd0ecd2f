#pragma once
// Demo conversations for the chat room: one with a message of every kind the
// bubble draws (texts, photos as PNG, JPEG and GIF, a sticker, a video, a
// voice note, a PDF, a DXF drawing, a GLB model, a location, deleted, rich,
// notification, internal note, automatic message, failed and pending sends,
// reactions, AI runtime footers) with their files, and one of 10,000 messages.
// The chat server answers "open_conversation" and "load_older_messages" for
// them from here.

#include "testing/fake_server.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace devserver {

using Json = nlohmann::ordered_json;

// The demo past of a workspace conversation: its n-th message (from 0) has
// an id below every live message id, so ids keep the order of time as a real
// server's do (DemoServices numbers live messages from kFirstLiveMessageId).
constexpr int kPastMessages = 45;
constexpr qint64 kFirstLiveMessageId = 10'000'001;
constexpr qint64 pastMessageId(qint64 conversation, int n) { return conversation * 100 + n + 1; }

// The opening messages every other conversation starts with (and the location
// demo's) have the same ids at every start of the server, above the demo past
// and below every live message: a client that kept them from an earlier run
// finds them again instead of holding a second copy under new ids.
constexpr qint64 kOpeningConversations = 10'000;
constexpr int kOpeningSlots = 100;
constexpr qint64 kFirstOpeningMessageId = 1'000'001;
constexpr qint64 openingMessageId(qint64 conversation, int n) {
    return kFirstOpeningMessageId + conversation * kOpeningSlots + n;
}
static_assert(pastMessageId(kOpeningConversations - 1, kPastMessages - 1) < kFirstOpeningMessageId);

// The conversation list of the workspace's bootstrap answer
// ("chat" / "actions" / "bootstrap" / "conversations"), or null when the
// workspace has none.
Json *bootstrapConversations(Json &workspace);

class DemoRoom {
public:
    static constexpr qint64 kKindsId = 9301;
    static constexpr qint64 kLongId = 9302;
    static constexpr int kLongCount = 10000;
    static constexpr int kPage = 50;
    // How long the signed addresses of the room's files are valid (seconds):
    // after half a minute they are about to expire and the client renews them.
    static constexpr qint64 kSignedSeconds = 90;

    // The two conversations, as the workspace lists them.
    static Json conversations(qint64 me);
    // Every kind of message, oldest first. Files are addressed under `fileBase`.
    static Json kindsMessages(qint64 me, const QString &fileBase);
    // The long conversation's messages, oldest first.
    static Json longMessages(qint64 me);
    // The demo file of a name under "/demo/room/" (PNG, JPEG, GIF, MP4, M4A, PDF, DXF, GLB), or none.
    static std::optional<QByteArray> file(const QString &name);
    // The answer of the chat server's `action` for one of the two conversations; none for others.
    static std::optional<testing_support::FakeResponse> answer(const QString &action, const testing_support::RecordedRequest &request,
                                                               qint64 me, const QString &fileBase);
    // The chat server's hook: the demo files (GET /demo/room/<name>, at signed
    // addresses checked as the chat server checks them, renewed with "json=1")
    // and, for
    // a signed-in request, the two conversations' history; none for anything else.
    static std::optional<testing_support::FakeResponse> serve(const testing_support::RecordedRequest &request, const Json &workspace,
                                                              bool signedIn);
    static bool owns(qint64 conversationId) { return conversationId == kKindsId || conversationId == kLongId; }
    // Lists the two conversations in the workspace's bootstrap.
    static void addTo(Json &workspace);
};
// The long conversation's ids (kLongId * 1000 + n) lie above the opening ones and below the live ones.
static_assert(DemoRoom::kLongId * 1000 + DemoRoom::kLongCount < kFirstLiveMessageId);
static_assert(openingMessageId(kOpeningConversations - 1, kOpeningSlots - 1) < DemoRoom::kLongId * 1000);

} // namespace devserver
