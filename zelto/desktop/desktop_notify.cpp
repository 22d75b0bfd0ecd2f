/*
 * Turns new messages into system notifications, and clicks on those back into an open
 * conversation. init registers with the platform and installs the hook through which the chat
 * engine starts onMessageCreated. That method takes the newest message of the conversation,
 * filters it, and shows a title, a body and a JSON payload holding the conversation's id. A click
 * hands the payload to _open, which raises the window and passes the id on as a pending route.
 * Until init has succeeded, onMessageCreated does nothing.
 */
#include "zelto/desktop/desktop_notify.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/mentions.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/previews.h"
#include "zelto/core/push_service.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"
#include "platform/notifications.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcNotify, "zelto-desktop")

DesktopNotify &DesktopNotify::I() {
    static DesktopNotify notify;
    return notify;
}

QCoro::Task<void> DesktopNotify::init() {
    if (initialised_) co_return;
    try {
        platform::Notifications::Registration registration{kAppName, kAppUserModelId, kActivatorId};
        auto setUp = platform::Notifications::I().initialize(
            std::move(registration), [](const QString &payload) { DesktopNotify::I()._open(payload); });
        const platform::Notifications::Result result = co_await std::move(setUp);
        if (!result.ok) {
            qCDebug(lcNotify).noquote() << "zelto-desktop notifications: " + result.error;
            co_return;
        }
        if (initialised_) co_return;  // a parallel init finished first
        initialised_ = true;
        // The hook has no caller that could await the coroutine, so it runs detached.
        ChatController::newMessageHook = [](qint64 conversationId) {
            framework::detach(DesktopNotify::I().onMessageCreated(conversationId), QStringLiteral("notification"));
        };
        // A click that started the program takes the same path as a later one, once the set-up has
        // succeeded.
        if (const std::optional<QString> launch = platform::Notifications::I().takeLaunchPayload()) _open(*launch);
    } catch (const std::exception &e) {
        qCDebug(lcNotify).noquote() << "zelto-desktop notifications: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> DesktopNotify::onMessageCreated(qint64 conversationId) {
    if (!initialised_) co_return;
    ChatController &engine = ChatController::I();
    const QList<Message> messages = engine.messagesFor(conversationId)->value();
    if (messages.isEmpty()) co_return;
    const Message message = messages.last();
    const qint64 me = engine.me().id;
    // Own and unsent messages return before lastNotified_ is touched, so they do not replace the
    // key of the last message from someone else.
    if (message.isMine || message.senderId == me || message.inOutbox()) co_return;
    const QString key = message.key();
    // value gives an empty string for an unknown conversation; contains tells that case from a
    // stored key that is empty.
    if (lastNotified_.value(conversationId) == key && lastNotified_.contains(conversationId)) co_return;
    // Recorded before the checks on focus and muting, so a message held back by them is not
    // announced by a later synchronisation, for example after the window has lost focus.
    lastNotified_.insert(conversationId, key);

    const bool focused = DesktopWindow::I().isFocused();
    // Focus alone does not hold a notification back: it is still shown when the focused window has
    // another conversation on screen.
    if (focused && engine.isOnScreen(conversationId)) co_return;
    // A mention of the user gets through a muted conversation. The test for 0 keeps an unknown
    // user from counting as mentioned.
    const bool mentioned = me != 0 && mentionIds(message.mentions).contains(me);
    if (engine.isMuted(conversationId) && !mentioned) co_return;
    // The presence "busy" holds back only the call for attention; the notification below is still
    // shown.
    if (!focused && engine.me().manualPresence != QLatin1String("busy")) DesktopWindow::I().requestAttention();

    const QString title = notificationTitle(message, engine.conversation(conversationId));
    QString body = _preview(message);
    if (mentioned) body = mentionPushBody(body);
    try {
        auto show = platform::Notifications::I().show({conversationId, title, body, payloadFor(conversationId)});
        const platform::Notifications::Result result = co_await std::move(show);
        if (!result.ok) qCDebug(lcNotify).noquote() << "zelto-desktop notification failed: " + result.error;
    } catch (const std::exception &e) {
        qCDebug(lcNotify).noquote() << "zelto-desktop notification failed: " + QString::fromUtf8(e.what());
    }
}

QString DesktopNotify::_preview(const Message &message) {
    const QString preview = messagePreview(message);
    return preview.isEmpty() ? zelto::tr("Nova mensagem", "新しいメッセージ", "New message") : preview;
}

QString DesktopNotify::notificationTitle(const Message &message, const std::optional<Conversation> &conversation) {
    const QString display = conversation ? conversation->displayName() : QString();
    QString title = message.senderName;
    if (title.isEmpty()) title = display;
    if (title.isEmpty()) title = kAppName;
    // Sender Ana in the group Sales gives "Ana · Sales". Where the title already is the
    // conversation's name, the name is not added a second time.
    if (conversation && (conversation->isGroup() || conversation->source == QLatin1String("context")) &&
        !display.isEmpty() && display != title)
        title += QStringLiteral(" · ") + display;
    return title;
}

QString DesktopNotify::payloadFor(qint64 conversationId) {
    return QString::fromStdString(Json{{"conversation_id", conversationId}}.dump());
}

qint64 DesktopNotify::conversationOf(const QString &payload) {
    // With exceptions turned off, broken text gives a discarded value instead of a throw.
    const Json decoded = Json::parse(payload.toStdString(), nullptr, false);
    if (decoded.is_discarded()) return 0;
    const Json &map = asMap(decoded);
    const auto it = map.find("conversation_id");
    return it == map.end() ? 0 : asInt(*it);
}

void DesktopNotify::_open(const std::optional<QString> &payload) {
    if (!payload || payload->isEmpty()) return;
    const Json decoded = Json::parse(payload->toStdString(), nullptr, false);
    if (decoded.is_discarded()) return;
    const qint64 id = conversationOf(*payload);
    // Any payload that parses as JSON brings the window forward, but only an id above 0 sets a
    // route.
    DesktopWindow::I().showAndFocus();
    if (id > 0) PushService::I().pendingRoute().force(Json{{"conversation_id", id}});
}

void DesktopNotify::resetForTesting() {
    initialised_ = false;
    lastNotified_.clear();
}

} // namespace zelto
