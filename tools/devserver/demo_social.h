#pragma once
// A demo conversation of back-office pages: an assistant's messages with
// drawing-list links (opened through a browser ticket) and social posts in
// every status, three of them awaiting a decision. The back office answers
// the tickets, their entry page, the drawing-list pages, the social queue
// page, the posts' pictures and "api/chat/social_post.php"; a decision
// changes the post's status and version, and the conversation shows it.

#include "testing/fake_back_office_pages.h"
#include "testing/fake_server.h"

#include <QString>

#include <optional>

namespace devserver {

using Json = nlohmann::ordered_json;

class DemoSocial {
public:
    static constexpr qint64 kSocialId = 9341;
    // The first message's id; the posts are the messages from kFirstMessage + 2 to + 6.
    static constexpr qint64 kFirstMessage = 934100;

    static Json conversation();
    // The messages, oldest first, with the posts as the back office has them now.
    static Json messages(qint64 me);
    // The back office's address, known once it listens.
    static void setRevaveBase(const QString &base);
    // Chat server, signed in: the conversation.
    static std::optional<testing_support::FakeResponse> serveChat(const testing_support::RecordedRequest &request, qint64 me, bool signedIn);
    // Back office: the tickets, the pages, the pictures and the posts.
    static std::optional<testing_support::FakeResponse> serveRevave(const testing_support::RecordedRequest &request);
    // Lists the conversation in the workspace's bootstrap.
    static void addTo(Json &workspace);
};

} // namespace devserver
