#include "zelto/calls/call_controller.h"

#include "zelto/core/chat_controller.h"
#include "zelto/l10n/texts.h"

namespace zelto {

namespace {
QString callConversationName(qint64 id) {
    const auto c = ChatController::I().conversation(id);
    return c ? c->displayName() : QString();
}
} // namespace

CallController &CallController::I() {
    static CallController *instance = new CallController();
    return *instance;
}

void CallController::startCall(qint64 conversationId, bool video) {
    if (activeCall_.value() || incoming_.value()) return;
    if (conversationId <= 0) return;
    activeName_ = callConversationName(conversationId);
    activeCall_.set(ActiveCall{conversationId, 0, video});
}

void CallController::onPushIncoming(const QString &callerName, qint64 conversationId, bool video, qint64 sessionId) {
    if (sessionId <= 0) return;
    if (incoming_.value() && incoming_.value()->sessionId == sessionId) return;
    if (activeCall_.value()) return;
    QString name = callConversationName(conversationId);
    if (name.trimmed().isEmpty()) name = callerName.trimmed();
    if (name.isEmpty()) name = s(QStringLiteral("call_incoming_generic"));
    incoming_.set(IncomingCall{name, conversationId, video, sessionId});
}

void CallController::accept() {
    const auto ringing = incoming_.value();
    if (!ringing) return;
    incoming_.set(std::nullopt);
    activeName_ = ringing->name;
    activeCall_.set(ActiveCall{ringing->conversationId, ringing->sessionId, ringing->video});
}

void CallController::decline() { incoming_.set(std::nullopt); }

void CallController::hangUp() { activeCall_.set(std::nullopt); }

void CallController::reset() {
    incoming_.set(std::nullopt);
    activeCall_.set(std::nullopt);
}

} // namespace zelto
