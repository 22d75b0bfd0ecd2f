#include "zelto/core/push_service.h"

#include "zelto/core/api.h"
#include "zelto/core/api_transport.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/conversation_notifications.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/clock.h"
#include "framework/json_parse.h"
#include "framework/task.h"
#include "platform/secure_store.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcPush, "zelto-push")

namespace {

constexpr framework::Duration kActionConnectTimeout{8000};
constexpr framework::Duration kActionReceiveTimeout{12000};

// Whether a chat-server answer took the action: a 2xx status whose JSON, when
// it says anything about it, does not say "ok": false.
bool accepted(const HttpResponse &response) {
    if (response.status < 200 || response.status > 299) return false;
    const Json body = framework::parseOutsideJson<Json>(response.body.constBegin(), response.body.constEnd());
    const Json &ok = json_fields::at(body, "ok");
    return !(ok.is_boolean() && !ok.get<bool>());
}

QCoro::Task<QString> actionToken() {
    QString token = Session::I().token();
    if (token.isEmpty()) {
        try {
            auto read = platform::SecureStore::I().read(QStringLiteral("auth_token"));
            token = (co_await std::move(read)).value_or(QString());
        } catch (const std::exception &) {
            token.clear();
        }
    }
    co_return token;
}

} // namespace

PushService &PushService::I() {
    static PushService *instance = new PushService();
    return *instance;
}

QCoro::Task<void> PushService::unregister() { co_return; }

QCoro::Task<void> firebaseBackgroundHandler(nlohmann::ordered_json) { co_return; }

QCoro::Task<void> handleNotificationAction(NotificationResponse response) {
    const QString action = response.actionId.value_or(QString());
    if (action != QLatin1String("reply") && action != QLatin1String("read")) co_return;
    const bool reply = action == QLatin1String("reply");
    const QByteArray payloadText = response.payload.value_or(QString()).toUtf8();
    const Json payload = framework::parseOutsideJson<Json>(payloadText.constBegin(), payloadText.constEnd());
    if (!payload.is_object()) co_return;
    const qint64 cid = asInt(json_fields::at(payload, "conversation_id"));
    const QString typed = response.input.value_or(QString()).trimmed();
    if (cid <= 0 || (reply && typed.isEmpty())) co_return;

    try {
        auto readToken = actionToken();
        const QString token = co_await std::move(readToken);
        if (token.isEmpty()) {
            qCDebug(lcPush).noquote() << "zelto-push action" << action << ": no session on this device";
            co_return;
        }
        const QString name = reply ? QStringLiteral("send_message") : QStringLiteral("mark_read");
        FormFields fields{{QStringLiteral("action"), name}, {QStringLiteral("conversation_id"), QString::number(cid)}};
        // The outbox sends a reply that failed here under the same id, so that
        // the server keeps one message should it have stored this one after all.
        const QString clientMsgId = QStringLiteral("notif-%1").arg(framework::Clock::I().wallMicros());
        if (reply) fields << qMakePair(QStringLiteral("body"), typed) << qMakePair(QStringLiteral("client_msg_id"), clientMsgId);
        HttpRequest req;
        req.method = "POST";
        QUrl url(AppConfig::chat(QStringLiteral("modules/chat/api")));
        url.setQuery(QStringLiteral("action=") + name);
        req.url = url;
        req.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"Accept", "application/json"},
                       {"User-Agent", Api::I().userAgent().toUtf8()},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
        req.body = encodeForm(fields);
        req.connectTimeout = kActionConnectTimeout;
        req.receiveTimeout = kActionReceiveTimeout;
        bool sent = false;
        QString failure;
        {
            HttpClient client;  // a client of its own, closed when the request ends
            try {
                auto send = client.send(std::move(req));
                const HttpResponse answer = co_await std::move(send);
                sent = accepted(answer);
                if (!sent) failure = QStringLiteral("HTTP %1").arg(answer.status);
            } catch (const HttpFailure &e) {
                failure = e.message();
            }
        }
        if (!sent) {
            qCDebug(lcPush).noquote() << "zelto-push action" << action << "failed:" << failure;
            // A lost read mark changes nothing the server will not correct; a
            // lost reply would be a message the user thinks was sent. With the
            // engine running for the same sign-in, the outbox takes it over
            // (and retries it) as the plain message it was, leaving the reply
            // target of the conversation's composer alone; otherwise the user is told.
            ChatController &engine = ChatController::I();
            if (reply && engine.started() && !Session::I().token().isEmpty() && Session::I().token() == token)
                engine.sendText(cid, typed, {}, clientMsgId, ChatController::ReplyTarget::Leave);
            else if (reply)
                engine.say(tr("Sua resposta pela notificação não foi enviada. Abra a conversa e envie de novo.",
                                           "通知からの返信は送信されませんでした。トークを開いてもう一度送信してください。",
                                           "Your reply from the notification was not sent. Open the conversation and send it again."));
            co_return;
        }
        auto cancel = cancelConversationNotification(cid);
        co_await std::move(cancel);
    } catch (const std::exception &e) {
        qCDebug(lcPush).noquote() << "zelto-push action" << action << "failed:" << e.what();
    }
}

void notificationActionBackground(NotificationResponse response) {
    framework::detach(handleNotificationAction(std::move(response)), QStringLiteral("notification action"));
}

} // namespace zelto
