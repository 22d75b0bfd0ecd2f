#pragma once
// The chat server's call API ("modules/chat_calls/api") for tests and the
// demo: users known by their tokens, direct conversations between two of
// them, call sessions numbered here, and the signals of each user queued with
// ids increasing per user, handed out by "poll" and replayed by "bootstrap".
// Users in the same process (a fake peer) may act without HTTP and hear their
// signals as they are queued. Answers may wait a delay on framework::Clock.

#include "testing/fake_server.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class FakeCallServer {
public:
    using Fields = QList<QPair<QString, QString>>;
    using Listener = std::function<void(const Json &signal)>;

    struct Session {
        qint64 id = 0;
        qint64 conversationId = 0;
        qint64 caller = 0;
        qint64 callee = 0;
        bool video = false;
        bool accepted = false;
    };

    void addUser(qint64 id, const QString &token, std::string name, std::string avatarUrl = {});
    // A direct conversation of users `a` and `b`.
    void addConversation(qint64 conversation, qint64 a, qint64 b);
    void setIceServers(Json servers) { iceServers_ = std::move(servers); }
    // Clock time before every HTTP answer.
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }
    // The first session id handed out is one above this.
    void setLastSessionId(qint64 id) { lastSession_ = id; }

    // A POST of the call API: the action's reply, 401 for an unknown token;
    // none for every other request.
    std::optional<FakeResponse> answer(const RecordedRequest &request);
    // The reply `user` gets for `action` with `fields`.
    Json act(qint64 user, const QString &action, const Fields &fields = {});
    // `listener` hears each signal queued for `user` once the action that
    // queued it is over (it may act again from there).
    void listen(qint64 user, Listener listener) { listeners_[user] = std::move(listener); }

    const std::vector<Json> &queued(qint64 user) const;
    // The running session `user` takes part in.
    std::optional<Session> sessionOf(qint64 user) const;
    // Every action taken, in order: "<user> <action>".
    const QStringList &actions() const { return actions_; }

private:
    struct User {
        QString token;
        std::string name;
        std::string avatarUrl;
        std::vector<Json> inbox;
    };

    Json reply(qint64 user, const QString &action, const Fields &fields);
    Json offer(qint64 user, const Fields &fields);
    void queue(qint64 to, const Session &session, const char *type, const Json &data = Json::object());
    Json sessionJson(const Session &session, qint64 viewer) const;
    void end(const Session &session, qint64 by, const char *typeForOther);
    qint64 otherOf(qint64 conversation, qint64 user) const;

    std::map<qint64, User> users_;
    std::map<qint64, std::pair<qint64, qint64>> conversations_;
    std::map<qint64, Session> sessions_;  // running ones
    std::map<qint64, Listener> listeners_;
    std::vector<std::pair<qint64, Json>> pending_;  // heard once the outermost action ends
    int depth_ = 0;
    qint64 lastSession_ = 0;
    Json iceServers_ = Json::array();
    std::chrono::milliseconds delay_{0};
    QStringList actions_;
};

} // namespace testing_support
