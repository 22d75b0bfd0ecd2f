/*
 * Carries a whole call inside one process by turning each engine's events into calls on the other
 * engine. The caller's offer event starts answer(), whose remoteOffer() lets the callee reply, and
 * the callee's answer event starts takeAnswer(). Candidates go both ways at any time, so each
 * direction has a waiting list and a ready flag that decide between queueing and passing on.
 */
#include "zelto_calls/call_loopback.h"

#include "framework/task.h"

#include <QJsonDocument>

namespace zelto_calls {

CallLoopback::CallLoopback(const CallMediaSources &callerSources, const CallMediaSources &calleeSources)
    : caller_(std::make_unique<CallMediaEngine>()), callee_(std::make_unique<CallMediaEngine>()) {
    caller_->setMediaSources(callerSources);
    callee_->setMediaSources(calleeSources);
    callerEvents_ = caller_->events().listen([this](const QVariantMap &e) {
        const QString type = e.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("call_offer")) {
            framework::detach(answer(alive_, this, e.value(QStringLiteral("sdp")).toString()), QStringLiteral("loopback answer"));
        } else if (type == QLatin1String("call_ice")) {
            const QVariant text = QString::fromUtf8(
                QJsonDocument::fromVariant(e.value(QStringLiteral("candidate"))).toJson(QJsonDocument::Compact));
            if (calleeReady_) framework::detach(callee_->remoteIce(text));
            else toCallee_ << text;
        }
    });
    calleeEvents_ = callee_->events().listen([this](const QVariantMap &e) {
        const QString type = e.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("call_answer")) {
            framework::detach(takeAnswer(alive_, this, e.value(QStringLiteral("sdp")).toString()),
                              QStringLiteral("loopback answer"));
        } else if (type == QLatin1String("call_ice")) {
            const QVariant nested = QVariantMap{{QStringLiteral("candidate"), e.value(QStringLiteral("candidate"))}};
            if (callerReady_) framework::detach(caller_->remoteIce(nested));
            else toCaller_ << nested;
        }
    });
}

CallLoopback::~CallLoopback() { *alive_ = false; }

// Static, with `alive` held by value, because the object may be destroyed during an await. The
// destructor clears the flag, so `self` may be touched after an await only once the flag was
// checked.
QCoro::Task<void> CallLoopback::answer(std::shared_ptr<bool> alive, CallLoopback *self, QString sdp) {
    co_await self->callee_->remoteOffer(sdp);
    if (!*alive) co_return;
    // Ready goes up before the list is emptied: a candidate arriving during the awaits below is
    // passed on directly and cannot land in a list nobody reads again.
    self->calleeReady_ = true;
    for (const QVariant &c : std::exchange(self->toCallee_, {})) {
        co_await self->callee_->remoteIce(c);
        if (!*alive) co_return;
    }
}

QCoro::Task<void> CallLoopback::takeAnswer(std::shared_ptr<bool> alive, CallLoopback *self, QString sdp) {
    co_await self->caller_->remoteAnswer(sdp);
    if (!*alive) co_return;
    self->callerReady_ = true;
    for (const QVariant &c : std::exchange(self->toCaller_, {})) {
        co_await self->caller_->remoteIce(c);
        if (!*alive) co_return;
    }
}

QCoro::Task<void> CallLoopback::start(bool video) {
    // A second start must queue candidates again until the new descriptions are in.
    calleeReady_ = callerReady_ = false;
    toCallee_.clear();
    toCaller_.clear();
    const QVariantMap args{{QStringLiteral("isVideo"), video}, {QStringLiteral("iceServers"), QVariantList{}},
                           {QStringLiteral("forceRelay"), false}, {QStringLiteral("callkit"), false}};
    // Both engines are started before the offer is made, since the offer's event makes answer()
    // use the callee.
    co_await caller_->start(args);
    co_await callee_->start(args);
    co_await caller_->createOffer();
}

QCoro::Task<void> CallLoopback::stop() {
    co_await caller_->dispose();
    co_await callee_->dispose();
}

} // namespace zelto_calls
