#pragma once
// The demo servers' operations, in front of DemoServices: older history
// (a longer demo past for every conversation), message deletion, the
// conversation and group actions, direct conversations opened by user, the
// visitor queue with a few demo visitors and a website chat, personal
// contacts, the back office's tasks and calendar, demo avatars, and a demo
// agent that answers each message with its phases and a streamed reply.
//
// Changes are kept here and laid over the workspace's bootstrap; each change
// moves an overlay version that is part of the section revisions, so a
// client holding an older copy receives the section again.

#include "testing/fake_server.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace devserver {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

class DemoOps {
public:
    using Next = std::function<FakeResponse(const RecordedRequest &)>;

    // Reads the users and conversations of the workspace file.
    bool load(const QString &workspacePath, QString &error);
    void setToken(const QString &token) { token_ = token; }
    // Where a reply's quote is found: a message as the client was shown it.
    void setMessageFinder(std::function<std::optional<Json>(qint64 conversationId, qint64 messageId)> find) {
        findMessage_ = std::move(find);
    }
    // The chat server whose sockets and streams hear the demo agent.
    void attach(testing_support::FakeServer *chat) { chat_ = chat; }

    // Answers what this layer serves and hands the rest to `next`, adjusting
    // the bootstrap and conversation answers that come back.
    FakeResponse chat(const RecordedRequest &request, const Next &next);
    FakeResponse revave(const RecordedRequest &request, const Next &next);

private:
    bool authorized(const RecordedRequest &request) const;
    FakeResponse bootstrap(const RecordedRequest &request, const Next &next);
    FakeResponse openConversation(const RecordedRequest &request, const Next &next);
    FakeResponse loadOlder(const RecordedRequest &request, const Next &next);
    FakeResponse deleteMessages(const RecordedRequest &request);
    FakeResponse saveGroup(const RecordedRequest &request);
    FakeResponse groupMembers(qint64 id) const;
    FakeResponse siteStatus(const QString &action, qint64 id);
    FakeResponse externalOpen(qint64 threadId);
    FakeResponse sendMessage(const RecordedRequest &request, const Next &next);
    FakeResponse avatar(const QString &path) const;

    // Every message of a conversation, oldest first: the demo past, then the
    // live messages (from `next`, or this layer's own for its conversations).
    Json fullHistory(qint64 id, const Next &next);
    Json pastOf(qint64 id);
    Json shownForm(qint64 conversation, const Json &message) const;
    void remember(qint64 conversation, const Json &messages);
    Json *extraConversation(qint64 id);
    Json queue() const;
    Json userById(qint64 id) const;
    void changed() { ++version_; }
    void push(const Json &event);
    void agentAnswers(qint64 conversation, const QString &question);

    Json users_ = Json::array();          // contacts of the workspace, and the account
    Json conversations_ = Json::array();  // of the workspace
    Json groups_ = Json::array();
    qint64 me_ = 1;
    QString token_;
    testing_support::FakeServer *chat_ = nullptr;
    std::function<std::optional<Json>(qint64, qint64)> findMessage_;

    int version_ = 1;
    std::set<qint64> hidden_;                 // archived, deleted or left
    std::map<qint64, bool> muted_;
    std::map<qint64, Json> extra_;            // conversations of this layer
    Json extraGroups_ = Json::array();
    std::map<qint64, Json> own_;              // messages of this layer's conversations
    std::map<qint64, Json> past_;             // the demo past of the workspace's conversations
    std::map<qint64, std::map<qint64, Json>> seen_;  // messages handed out, by conversation and id
    std::map<qint64, std::set<qint64>> deletedForAll_;
    // Conversation -> the time and list preview of its newest message, taken back for all:
    // while the list entry still shows that message, it shows the deleted line.
    std::map<qint64, std::pair<std::string, std::string>> takenBackNewest_;
    std::map<qint64, std::set<qint64>> deletedForMe_;
    std::map<qint64, Json> visitors_;         // thread id -> queue item
    qint64 nextId_ = 50000;
    int agentRuns_ = 0;
};

} // namespace devserver
