#pragma once
// A demo conversation of rich messages: an assistant's payloads with text
// blocks and their spans, action blocks (an e-mail card long enough to
// collapse, app links and web links, every state), one block of each media
// kind (picture, file with a preview, PDF, archive, video, 3D model, link)
// with files served from here, and the block kinds that still show their
// fallback text; and the data blocks: statistics, a long table, a progress
// block that advances each time the conversation is opened, a deck of slides,
// one chart of each kind and a live chart whose data change on every
// "rich_block_data" request until its live period ends. The chat server
// answers "open_conversation" and "rich_block_data" for it.

#include "testing/fake_server.h"

#include <QString>

#include <optional>

namespace devserver {

using Json = nlohmann::ordered_json;

class DemoRich {
public:
    static constexpr qint64 kRichId = 9331;

    static Json conversation();
    // The messages, oldest first; the files lie on `chatBase`.
    static Json messages(qint64 me, const QString &chatBase);
    // The chat server's address, known once it listens.
    static void setChatBase(const QString &base);
    // Chat server: the demo files (GET /demo/rich/<name>) and, signed in, the conversation.
    static std::optional<testing_support::FakeResponse> serve(const testing_support::RecordedRequest &request, qint64 me, bool signedIn);
    // Lists the conversation in the workspace's bootstrap.
    static void addTo(Json &workspace);

    // The data blocks' messages (ids from `firstId` on), at `elapsed` seconds after the first opening.
    static Json dataMessages(qint64 firstId, const std::string &createdAt, int elapsedSeconds, const QString &chatBase);
    // The answer to "rich_block_data" for a block: fresh data, or "live_ended" after kLiveRequests.
    static constexpr int kLiveRequests = 12;
    static Json liveData(qint64 messageId, const QString &blockId, qint64 nowSeconds);
    // Tests: the live counters and the first opening forgotten.
    static void resetForTesting();
};

} // namespace devserver
