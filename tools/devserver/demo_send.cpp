/*
 * Connects the chat server's send actions to the fake send handler and records what it creates.
 * answerSend() sets the handler up at the first send, and the handler then calls back into
 * noteSent(), which stores the message and announces it. Both sides share one id counter, handed
 * over before each send and raised after it. Sends can also be made to fail at a steady rate.
 */
#include "tools/devserver/demo_send.h"

#include "tools/devserver/demo_services.h"

#include "testing/fake_chat_sends.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdio>

namespace devserver {

namespace {

// Every n-th send fails; 0 turns this off.
int flakyEvery = 0;

} // namespace

void setFlakySends(int every) { flakyEvery = every > 0 ? every : 0; }

std::optional<FakeResponse> DemoServices::answerSend(const QString &action, const RecordedRequest &request) {
    auto &s = sends_;
    if (!testing_support::FakeChatSends::actions().contains(action)) return std::nullopt;
    // onCreated doubles as the mark that setup is done, so the sender and the deletion window are
    // read once. The callbacks hold this, so the object must stay in place afterwards.
    if (!s.onCreated) {
        const Json account = workspace_.value("account", Json::object());
        const Json user = account.is_object() ? account.value("user", Json::object()) : Json::object();
        if (user.is_object()) {
            s.senderId = user.value("id", 1LL);
            s.senderName = QString::fromStdString(user.value("name", std::string()));
        }
        s.onCreated = [this](const Json &message) { noteSent(message); };
        // Deletion for everyone stays open for the bootstrap's window.
        const Json policy = workspace_.value("/chat/actions/bootstrap/message_delete"_json_pointer, Json::object());
        s.deleteWindowSeconds = (policy.is_object() ? policy.value("for_everyone_minutes", 15LL) : 15LL) * 60;
        // A reply quotes what the client was shown: the demo past and the live messages.
        s.findMessage = [this](qint64 conversationId, qint64 messageId) -> std::optional<Json> {
            if (findMessage_)
                if (auto shown = findMessage_(conversationId, messageId)) return shown;
            for (const Json &m : messagesOf(conversationId))
                if (m.value("id", 0LL) == messageId) return m;
            return std::nullopt;
        };
        // Counted across all actions except the two let through below. With flakyEvery 3, turn 3
        // gets a 503, turn 6 a dropped connection and turn 9 a 503 again.
        static int turn = 0;
        s.intercept = [](const QString &act, const RecordedRequest &) -> std::optional<FakeResponse> {
            if (flakyEvery == 0 || act == QLatin1String("media_policy") || act == QLatin1String("upload_chunk")) return std::nullopt;
            if (++turn % flakyEvery != 0) return std::nullopt;
            FakeResponse r;
            if ((turn / flakyEvery) % 2 == 0) {
                r.dropConnection = true;
            } else {
                r = FakeResponse::json(Json{{"ok", false}, {"error", "busy"}, {"message", "Server busy, try again."}}, 503);
            }
            std::fprintf(stderr, "[chat] flaky send: %s refused\n", qPrintable(act));
            return r;
        };
    }
    // The conversation's opening messages come first, so ids keep the order of the list.
    if (const qint64 conv = testing_support::FakeChatSends::field(request, QStringLiteral("conversation_id")).toLongLong(); conv > 0)
        messagesOf(conv);
    // nextMessageId_ is the highest id in use, hence the + 1. It is passed on every time because
    // messages made elsewhere may have raised it.
    s.setNextId(nextMessageId_ + 1);
    return s.answer(request);
}

// Any unknown path under "/files/" is answered with 404 here; none is returned only for other
// requests.
std::optional<FakeResponse> DemoServices::uploadedFile(const RecordedRequest &request) const {
    if (request.method != QLatin1String("GET") || !request.path.startsWith(QLatin1String("/files/"))) return std::nullopt;
    const auto *stored = sends_.fileAt(request.path);
    if (!stored) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}, {"message", "No such file."}}, 404);
    QByteArray mime = QByteArray::fromStdString(stored->message.value("attachment_mime", std::string()));
    if (mime.isEmpty()) mime = "application/octet-stream";
    return FakeResponse::text(stored->bytes, 200, mime);
}

// The message is stored before the event goes out, so a client that reacts at once finds it. The
// event carries ids, not the text.
void DemoServices::noteSent(const Json &message) {
    Json m = message;
    nextMessageId_ = std::max(nextMessageId_, m.value("id", 0LL));
    m["rev"] = 1;
    const qint64 id = m.value("conversation_id", 0LL);
    messagesOf(id).push_back(m);
    if (Json *c = conversation(id)) showNewest(*c, m);
    push(Json{{"type", "message_created"}, {"conversation_id", id}, {"sender_id", m.value("sender_id", 0LL)}});
}

} // namespace devserver
