/*
 * Runs one voice or video call at a time, carrying signals between the server and the media engine
 * and publishing the result through observable values such as incoming_, active_, engine_ and
 * media_. Server signals arrive through drain() and handleSignal(), engine events through
 * onEngineEvent(), and sendCallSignal() posts the engine's offers, answers and candidates. Polls
 * and bootstraps queue in serialized(), so lastSignalId_ moves in order. teardown() and
 * startCall() raise callGeneration_; a coroutine that notes it before a co_await can tell
 * afterwards whether its call is still the current one. attach() has to run first, since it
 * connects the engine events and the chat hooks.
 */
#include "zelto/calls/call_controller.h"

#include "framework/task.h"
#include "zelto/calls/call_signals.h"
#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>

#include <coroutine>

namespace zelto {

Q_LOGGING_CATEGORY(lcCall, "zelto-call")

namespace cs = call_signals;
using zelto_calls::ZeltoCalls;

namespace {

// The category prints the "zelto-call: " prefix.
QString callLog(const QString &text) { return text; }

// An unknown conversation gives an empty string, which the callers take as the cue to try the next
// source of a name.
QString callDisplayName(const std::optional<Conversation> &c) { return c ? c->displayName() : QString(); }

QString genericCallName() { return s(QString::fromUtf8("call_incoming_generic")); }

QString micDeniedText() {
    return tr(QString::fromUtf8("permissão do microfone negada"), QString::fromUtf8("マイクの権限がありません"),
              QString::fromUtf8("microphone permission denied"));
}

// A candidate of the engine as JSON: `candidate`, `sdpMid`, `sdpMLineIndex`
// in that order, then anything else it carries.
Json jsonOfVariant(const QVariant &v) {
    // Integers and booleans keep their JSON type, so a line index of 0 goes out as 0 and not as
    // "0". Other values become strings, and a null or invalid one becomes JSON null.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Bool:
        return v.toBool();
    default:
        return v.isNull() || !v.isValid() ? Json(nullptr) : Json(v.toString().toStdString());
    }
}

// Accepts a candidate either as JSON text or as a map. A value that is neither gives an empty
// object, which sendCallSignal() drops instead of posting.
Json candidateJson(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) return cs::decodeMap(Json(value.toString().toStdString()));
    const QVariantMap map = value.toMap();
    Json out = Json::object();
    for (const char *key : {"candidate", "sdpMid", "sdpMLineIndex"})
        if (map.contains(QLatin1String(key))) out[key] = jsonOfVariant(map.value(QLatin1String(key)));
    // The contains test keeps the three keys written above from being written a second time.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!out.contains(it.key().toStdString())) out[it.key().toStdString()] = jsonOfVariant(it.value());
    return out;
}

} // namespace

// An argument left as nullopt keeps the field as it is, so an "accepted" signal can set answered
// without touching delivered, and a "received" signal the other way round.
ActiveCallSession ActiveCallSession::copyWith(std::optional<bool> answered_, std::optional<bool> delivered_) const {
    ActiveCallSession copy = *this;
    if (answered_) copy.answered = *answered_;
    if (delivered_) copy.delivered = *delivered_;
    return copy;
}

// One link of the chain that keeps bootstraps and polls one after another.
struct CallController::ChainLink {
    // Stays true once the run is over, so a run that queues behind a finished link goes ahead
    // without suspending.
    bool done = false;
    // One slot is enough: serialized() makes its own link the tail before it waits, so two runs
    // never wait on the same predecessor.
    std::coroutine_handle<> waiter;
};

namespace {
// Holds plain pointers only: the waiting run keeps its link alive.
struct ChainAwaiter {
    bool *done;
    std::coroutine_handle<> *slot;
    bool await_ready() const noexcept { return *done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *slot = h; }
    void await_resume() const noexcept {}
};
} // namespace

// The instance is never deleted, so detached coroutines and callbacks that hold `this` cannot
// outlive it.
CallController &CallController::I() {
    static CallController *instance = new CallController();
    return *instance;
}

// The background poll stands aside while pollLoop() runs, which already drains at the pace of a
// call.
CallController::CallController() {
    backgroundTimer_.setCallback([this] {
        if (!polling_) drainSignals();
    });
}

// Runs `body` after the runs queued before it. With A, B and C started in that order, B waits on
// A's link and C on B's. `body` is taken by value so that it lives in this coroutine's frame: a
// lambda that is itself a coroutine reads its captures from that object after each suspension.
QCoro::Task<void> CallController::serialized(std::function<QCoro::Task<void>()> body) {
    const std::shared_ptr<ChainLink> previous = chainTail_;
    const auto mine = std::make_shared<ChainLink>();
    chainTail_ = mine;
    if (previous) co_await ChainAwaiter{&previous->done, &previous->waiter};
    // An exception is held back until the link has been released. Thrown straight away it would
    // leave the next run suspended for good; rethrown at the end it still reaches the caller of
    // this run.
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    // Set before the waiter is looked at: a run already waiting is resumed below, and one that
    // queues later sees done and does not wait.
    mine->done = true;
    if (const std::coroutine_handle<> next = std::exchange(mine->waiter, {})) {
        // The next run starts on the next turn, not inside this one.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }
    if (failure) std::rethrow_exception(failure);
}

// Connects the controller to the chat hooks, the engine events and the quit step. A second call
// does nothing, which keeps events from being handled twice.
void CallController::attach() {
    if (attached_) return;
    attached_ = true;
    ChatController::callEventHook = [] { CallController::I().drainSignals(); };
    ChatController::foregroundHook = [] { CallController::I().drainSignals(); };
    ChatController::sessionEndHook = [] { CallController::I().onSessionEnd(); };
    subscriptions_.push_back(ZeltoCalls::events().listen([this](const QVariantMap &event) { onEngineEvent(event); }));
    // With a stored session the first drain, and so the bootstrap, starts here at once; otherwise
    // it comes with a later hook or timer tick, since drain() returns without a token.
    if (!Session::I().token().isEmpty()) drainSignals();
    subscriptions_.push_back(incoming_.listen([this](const auto &) { desktopIncomingChanged(); }));
    backgroundTimer_.start(kBackgroundPoll, true);
    DesktopWindow::I().beforeQuit = [] { return CallController::I().endForQuit(); };
}

void CallController::drainSignals() { framework::detach(drain(), QString::fromUtf8("call drain")); }

// The session generation is noted before the run queues, so a drain asked for under one sign-in
// does nothing if its turn comes under another. A failed poll is only logged, and the next drain
// asks again from the same lastSignalId_.
QCoro::Task<void> CallController::drain() {
    if (Session::I().token().isEmpty()) co_return;
    const int generation = Session::I().generation();
    try {
        co_await serialized([this, generation] { return drainBody(generation); });
    } catch (const std::exception &e) {
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("poll failed: ")) + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> CallController::drainBody(int sessionGeneration) {
    if (Session::I().generation() != sessionGeneration) co_return;
    // The run that bootstraps does not poll as well; polling starts with the next drain. A failed
    // bootstrap leaves the flag false, so that drain tries the bootstrap again.
    if (!bootstrapped_) {
        co_await bootstrap();
        co_return;
    }
    Json fields = Json::object();
    fields["last_signal_id"] = lastSignalId_;
    const Json reply = co_await Api::I().calls(QString::fromLatin1(cs::kPoll), std::move(fields));
    // The reply may belong to a session that ended while it was under way. Using it would raise
    // lastSignalId_ after onSessionEnd() had set it to 0, and the next session would miss signals.
    if (Session::I().generation() != sessionGeneration) co_return;
    QList<Json> batch;
    for (const Json &entry : asList(json_fields::at(reply, "signals"))) {
        if (!entry.is_object()) continue;
        batch << entry;
        // The maximum keeps the position from going back when ids come out of order: from 40, a
        // batch with 43 and then 41 leaves it at 43.
        lastSignalId_ = std::max(lastSignalId_, cs::signalId(entry));
    }
    // Each signal on its own: one that fails to apply does not cost the
    // later ones of the batch (an answer, an end), which are not fetched again.
    for (const Json &signal : batch) {
        try {
            co_await handleSignal(signal);
        } catch (const std::exception &e) {
            qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("signal failed: ")) + QString::fromUtf8(e.what());
        }
    }
}

// Brings this side in line with the server after sign-in: takes over the position in the signal
// stream, drops a ring the server no longer has, and shows one it still has. Failures are logged
// and not passed on.
QCoro::Task<void> CallController::bootstrap() {
    if (Session::I().token().isEmpty()) co_return;
    const int generation = Session::I().generation();
    try {
        const Json reply = co_await Api::I().calls(QString::fromLatin1(cs::kBootstrap));
        if (Session::I().generation() != generation) co_return;
        lastSignalId_ = std::max(lastSignalId_, asInt(json_fields::at(reply, "last_signal_id")));
        bootstrapped_ = true;
        const cs::ActiveSession server = cs::readActiveSession(reply);
        // A call that rings here goes on only if the server names the same session and still calls
        // it ringing. If 7 rings here and the server reports 8, or 7 with another status, the ring
        // is torn down. An active call is left alone.
        if (incoming_.value() && !active_.value()) {
            const bool stillRinging = !server.empty && server.id == incoming_.value()->sessionId &&
                                      server.status == u"ringing";
            if (!stillRinging) teardown(QString::fromUtf8("remote"));
        }
        if (!server.empty && server.direction == u"incoming" && server.status == u"ringing") {
            // Has to come before the replay below: it makes this the current session and takes it
            // off the ended list, and handleSignal() would drop its signals otherwise.
            onPushIncoming(server.otherName, server.conversationId, server.video, server.id);
            for (const Json &entry : asList(json_fields::at(reply, "signals"))) {
                if (!entry.is_object() || asInt(json_fields::at(entry, "session_id")) != server.id) continue;
                const QString type = cs::signalType(entry);
                // Just the offer and the candidates are replayed. With no engine running yet,
                // handleSignal() stores them until the call is accepted.
                if (type != u"offer" && type != u"ice-candidate" && type != u"ice") continue;
                try {
                    co_await handleSignal(entry);
                } catch (const std::exception &e) {
                    qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("signal failed: ")) + QString::fromUtf8(e.what());
                }
            }
            // Steps back by one id, but not below 0, so the next poll asks from slightly earlier:
            // 57 becomes 56, and 0 stays 0. Signals read twice this way must do no harm, which is
            // why an invite for an active call is ignored.
            lastSignalId_ = std::max<qint64>(0, lastSignalId_ - 1);
        }
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("bootstrap last=%1 active=%2")
                                                 .arg(lastSignalId_)
                                                 .arg(server.empty ? QString::fromUtf8("false") : QString::fromUtf8("true")));
    } catch (const std::exception &e) {
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("bootstrap failed: ")) + QString::fromUtf8(e.what());
    }
}

// The flag is tested again inside the chain because a run ahead of this one may have bootstrapped
// meanwhile. A bootstrap that fails is not reported: the caller goes on and the flag stays false.
QCoro::Task<void> CallController::ensureBootstrapped() {
    if (bootstrapped_) co_return;
    co_await serialized([this]() -> QCoro::Task<void> {
        if (!bootstrapped_) co_await bootstrap();
    });
}

// Applies one server signal to the current call. The record is taken by value so that it outlives
// the suspensions. A type that matches no branch and is no ending is ignored.
QCoro::Task<void> CallController::handleSignal(Json record) {
    const cs::CallSignal signal = cs::readSignal(record);
    qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("signal %1 session=%2 conv=%3")
                                             .arg(signal.type)
                                             .arg(signal.sessionId)
                                             .arg(signal.conversationId));
    // While session 12 is current, an "accepted" for 11 is dropped. A signal without a session id
    // passes, and so does one that comes before this side has a session. An invite is exempt
    // because it may replace the call that is ringing.
    if (signal.type != u"invite" && sessionId_ > 0 && signal.sessionId > 0 && signal.sessionId != sessionId_) co_return;
    // Late signals of a call that is over here (an ICE candidate, an offer,
    // an end) are not the next call's.
    if (hasEnded(signal.sessionId)) co_return;

    if (signal.type == u"invite") {
        if (signal.sessionId <= 0) co_return;
        // Also the active call's own invite, read again after the bootstrap:
        // an answered call does not ring again.
        if (active_.value()) co_return;
        const bool video = asStr(json_fields::at(signal.session, "call_mode"), QString::fromUtf8("audio")) == u"video";
        outcome_.force(std::nullopt);
        // The name and the avatar come from the local conversation first and from the invite's
        // other_user next. The name alone has a generic text as its last resort.
        const std::optional<Conversation> conversation =
            signal.conversationId >= 1 ? ChatController::I().conversation(signal.conversationId) : std::nullopt;
        const Json other = cs::decodeMap(json_fields::at(signal.session, "other_user"));
        QString name = callDisplayName(conversation);
        if (name.isEmpty()) name = asStr(json_fields::at(other, "name"));
        if (name.isEmpty()) name = genericCallName();
        QString avatar = conversation ? conversation->avatarUrl() : QString();
        if (avatar.isEmpty()) avatar = asStr(json_fields::at(other, "avatar_url"));
        showIncoming(signal.sessionId, signal.conversationId, name, avatar, video);
        co_return;
    }
    if (signal.type == u"offer") {
        const QString sdp = cs::signalSdp(signal);
        if (sdp.isEmpty()) co_return;
        // The offer is kept even if nobody waits for it: it usually comes while the call still
        // rings, and acceptIncomingCall() picks it up from here.
        pendingRemoteOffer_ = sdp;
        if (offerWanted_) {
            // Cleared before the wait, so another offer that comes during it is stored and does
            // not start a second pass.
            offerWanted_ = false;
            co_await applyRemoteOffer();
        }
        co_return;
    }
    if (signal.type == u"answer") {
        tone(QString::fromUtf8("stop"));
        const QString sdp = cs::signalSdp(signal);
        if (sdp.isEmpty() || !engine_.value()) co_return;
        // The call can end while the engine takes the answer. Without this check the flag below
        // would be set for the next call, whose candidates would then reach the engine too early.
        const int generation = callGeneration_;
        co_await ZeltoCalls::onRemoteAnswer(sdp);
        if (generation != callGeneration_) co_return;
        remoteDescriptionApplied_ = true;
        co_await flushRemoteIce();
        co_return;
    }
    if (signal.type == u"ice-candidate" || signal.type == u"ice") {
        const std::optional<Json> candidate = cs::signalCandidate(signal);
        if (!candidate) co_return;
        // A candidate can be added only once the remote description is in place, so earlier ones
        // wait in the list until flushRemoteIce() hands them over.
        if (engine_.value() && remoteDescriptionApplied_) {
            co_await ZeltoCalls::onRemoteIce(QString::fromStdString(safeDump(*candidate)));
        } else {
            pendingRemoteCandidates_ << *candidate;
        }
        co_return;
    }
    if (signal.type == u"handled_elsewhere") {
        // Ends a ring alone. When a call is active here, this may be the very device that took it,
        // so it stays.
        if (incoming_.value() && incoming_.value()->sessionId == signal.sessionId && !active_.value())
            teardown(QString::fromUtf8("remote"));
        co_return;
    }
    if (signal.type == u"accepted") {
        tone(QString::fromUtf8("stop"));
        // Replaces the wait for an answer with the wait for media: deadline() has a single timer,
        // so the "missed" one set after the offer no longer fires.
        deadline(kNoMediaDeadline, QString::fromUtf8("failed"));
        if (active_.value()) active_.force(active_.value()->copyWith(true, std::nullopt));
        co_return;
    }
    if (signal.type == u"received") {
        if (active_.value()) active_.force(active_.value()->copyWith(std::nullopt, true));
        co_return;
    }
    // The ending's reason goes to teardown(), where it picks the closing tone. An ending without a
    // toast key closes the call with no message.
    if (const std::optional<cs::CallEnding> ending = cs::endingOf(signal.type)) {
        if (!ending->toastKey.isEmpty()) toast(s(ending->toastKey));
        teardown(ending->reason);
    }
}

// Makes a session the ringing one, whether it came by invite, push or bootstrap. Callers have
// already made sure that no call is active.
void CallController::showIncoming(qint64 sessionId, qint64 conversationId, const QString &name,
                                  const QString &avatarUrl, bool video) {
    // A new session in place of the one ringing (or still being declined):
    // the offer and candidates kept so far are that session's, not this one's.
    if (sessionId_ > 0 && sessionId_ != sessionId) {
        rememberEnded(sessionId_);
        forgetSessionSignalling();
    }
    // Shown ringing again (by a push or the bootstrap, which asked the
    // server): its signals count again.
    endedSessions_.removeAll(sessionId);
    // Set while the call only rings, so that handleSignal() already filters by session and keeps
    // this caller's offer and candidates.
    sessionId_ = sessionId;
    conversationId_ = conversationId;
    incoming_.force(IncomingCall{sessionId, conversationId, name, avatarUrl, video});
    // Lets the server know that the ring arrived here. A failure is not even logged, since the
    // call can go on without it.
    sendFireAndForget(cs::kCallReceived, cs::sessionFields(sessionId), nullptr);
    startPolling();
}

// A push may repeat a call the poll has already shown; the same session then returns early and
// does not ring afresh. An active call also wins over a push. The name is taken from the
// conversation, then from the push, then from the generic text.
void CallController::onPushIncoming(const QString &callerName, qint64 conversationId, bool video, qint64 sessionId) {
    if (sessionId <= 0) return;
    if (incoming_.value() && incoming_.value()->sessionId == sessionId) return;
    if (active_.value()) return;
    const std::optional<Conversation> conversation = ChatController::I().conversation(conversationId);
    QString name = callDisplayName(conversation);
    if (name.isEmpty()) name = callerName;
    if (name.isEmpty()) name = genericCallName();
    showIncoming(sessionId, conversationId, name, conversation ? conversation->avatarUrl() : QString(), video);
}

// Sorts the engine's events: descriptions and candidates go to the server, and the rest updates
// the published state. The state tests matter because an event can still arrive after teardown()
// has emptied engine_ and active_.
void CallController::onEngineEvent(const QVariantMap &event) {
    const QString type = event.value(QString::fromUtf8("type")).toString();
    if (type == u"call_offer" || type == u"call_answer" || type == u"call_ice") {
        framework::detach(sendCallSignal(event), QString::fromUtf8("call signal"));
        return;
    }
    if (type == u"remote_video") {
        if (engine_.value()) {
            // The state is copied, changed and forced back whole, so the other fields keep their
            // values.
            CallEngineState state = *engine_.value();
            state.remoteVideo = true;
            engine_.force(state);
        }
        return;
    }
    if (type == u"local_video") {
        if (engine_.value()) {
            CallEngineState state = *engine_.value();
            state.localVideo = true;
            const QVariant front = event.value(QString::fromUtf8("front"));
            // Only an explicit false means the rear camera. If the event has no "front" value, the
            // camera counts as the front one.
            state.frontCamera = !(front.typeId() == QMetaType::Bool && !front.toBool());
            engine_.force(state);
        }
        return;
    }
    const QString state = event.value(QString::fromUtf8("state")).toString();
    if (type == u"ice_state") {
        // Just the good news is taken from ice_state; a lost connection is read from the
        // "connection" events below.
        if (state == u"CONNECTED" || state == u"COMPLETED") onMediaState(true);
        return;
    }
    if (type == u"connection") {
        if (engine_.value()) {
            CallEngineState next = *engine_.value();
            next.connection = state;
            engine_.force(next);
        }
        if (state == u"CONNECTED") onMediaState(true);
        else if (state == u"DISCONNECTED" || state == u"FAILED") onMediaState(false);
        return;
    }
    if (type == u"audio_routes") {
        if (active_.value()) audioRoutes_.force(CallAudioRoutes::fromMap(event));
    }
}

// Posts what the engine produced to the server. The event is taken by value because the engine's
// own map need not last until the reply. Only a failed offer ends the call.
QCoro::Task<void> CallController::sendCallSignal(QVariantMap event) {
    const QString type = event.value(QString::fromUtf8("type")).toString();
    if (Session::I().token().isEmpty()) {
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("no token: signal %1 dropped").arg(type));
        co_return;
    }
    const int generation = callGeneration_;
    try {
        if (type == u"call_offer") {
            if (!conversationId_) co_return;
            const qint64 conversationId = *conversationId_;
            const std::optional<Conversation> conversation = ChatController::I().conversation(conversationId);
            // A peer of 0 stands for an unknown conversation or one without a counterpart; the
            // conversation id is sent in either case.
            const qint64 peer = conversation ? conversation->counterpartId().value_or(0) : 0;
            const bool video = event.value(QString::fromUtf8("call_type")).toString() == u"video";
            const Json reply = co_await Api::I().calls(
                QString::fromLatin1(cs::kCallOffer),
                cs::offerFields(conversationId, peer, event.value(QString::fromUtf8("sdp")).toString(), video));
            if (!cs::offerAccepted(reply)) {
                const QString error = asStr(json_fields::at(reply, "error"));
                // A refusal can come inside a reply that succeeded as a request. Thrown with
                // status 200, it takes the same path as a request error below, and its code can
                // still mark the peer as busy.
                throw ApiException(200, error.isEmpty() ? QString::fromUtf8("call_offer_failed") : error,
                                   reply.is_object() ? reply : Json::object());
            }
            const qint64 newSession = asInt(json_fields::at(reply, "session_id"));
            if (callGeneration_ != generation) {
                // The call ended while the server made its session: end that too.
                if (newSession > 0) sendFireAndForget(cs::kCallEnd, cs::endFields(newSession), "hangup");
                co_return;
            }
            // Must be set before the held candidates are flushed, because
            // flushPendingIceCandidates() returns at once without a session id.
            if (newSession > 0) sessionId_ = newSession;
            qCDebug(lcCall).noquote()
                << callLog(QString::fromUtf8("offer enviada session=%1 conv=%2").arg(newSession).arg(conversationId));
            startPolling();
            // The wait for an answer counts from the moment the server took the offer, not from
            // the tap on the call button, so permission prompts and engine start do not use it up.
            deadline(kNoAnswerDeadline, QString::fromUtf8("missed"));
            co_await flushPendingIceCandidates();
            co_return;
        }
        if (type == u"call_answer") {
            if (sessionId_ <= 0) co_return;
            co_await Api::I().calls(QString::fromLatin1(cs::kCallAnswer),
                                    cs::answerFields(sessionId_, event.value(QString::fromUtf8("sdp")).toString()));
            if (callGeneration_ != generation) co_return;
            co_await flushPendingIceCandidates();
            co_return;
        }
        if (type == u"call_ice") {
            const Json candidate = candidateJson(event.value(QString::fromUtf8("candidate")));
            if (candidate.empty()) co_return;
            if (sessionId_ <= 0) {
                // The engine may find candidates before the server has given the call a session
                // id. They wait here until the reply to the offer.
                pendingLocalCandidates_ << candidate;
                co_return;
            }
            co_await Api::I().calls(QString::fromLatin1(cs::kCallIce), cs::iceFields(sessionId_, candidate));
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("sending %1 failed: %2").arg(type, errText(error)));
        // A lost candidate is only logged, as others may still connect the call. A failed answer
        // is left to the no-media deadline that acceptIncomingCall() set. An offer of a call that
        // is already over must not tear down the next one.
        if (type != u"call_offer" || callGeneration_ != generation) co_return;
        QString code;
        QString shown = s(QString::fromUtf8("toast_call_failed"));
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &e) {
            code = e.code();
            // A request with status 0, a 404, or a 403 that is not a sign-in failure shows its own
            // text. Others, including a refusal with status 200, show the general message.
            if (e.status == 0 || e.status == 404 || (e.status == 403 && !e.authFailure)) shown = apiErrorText(e);
        } catch (...) {
        }
        toast(shown);
        teardown(cs::isBusyCode(code) ? QString::fromUtf8("busy") : QString::fromUtf8("failed"));
    }
}

QCoro::Task<void> CallController::flushPendingIceCandidates() {
    if (sessionId_ <= 0 || pendingLocalCandidates_.isEmpty()) co_return;
    // The list is emptied before the first wait so that a second flush cannot send the same
    // candidates again. The session id is copied too: sessionId_ may belong to another call by the
    // time the loop ends.
    const QList<Json> held = std::exchange(pendingLocalCandidates_, {});
    const qint64 session = sessionId_;
    for (const Json &candidate : held) {
        try {
            co_await Api::I().calls(QString::fromLatin1(cs::kCallIce), cs::iceFields(session, candidate));
        } catch (const std::exception &) {
        }
    }
    qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("%1 candidatos ICE represados enviados").arg(held.size()));
}

// Needs both the offer and a running engine, and leaves the offer in place if the engine is
// absent. Taking it out before the wait keeps it from being applied twice.
QCoro::Task<void> CallController::applyRemoteOffer() {
    if (!pendingRemoteOffer_ || !engine_.value()) co_return;
    const QString offer = *std::exchange(pendingRemoteOffer_, std::nullopt);
    const int generation = callGeneration_;
    co_await ZeltoCalls::onRemoteOffer(offer);
    // The description of a call that ended meanwhile is not the next call's.
    if (generation != callGeneration_) co_return;
    remoteDescriptionApplied_ = true;
    co_await flushRemoteIce();
}

QCoro::Task<void> CallController::flushRemoteIce() {
    // Candidates can be added to the list while the engine takes the current ones, so the loop
    // swaps the list out and looks again until it is empty or the engine is gone. One that fails
    // does not hold up the rest.
    while (engine_.value() && !pendingRemoteCandidates_.isEmpty()) {
        const QList<Json> held = std::exchange(pendingRemoteCandidates_, {});
        for (const Json &candidate : held) {
            try {
                co_await ZeltoCalls::onRemoteIce(QString::fromStdString(safeDump(candidate)));
            } catch (const std::exception &) {
            }
        }
    }
}

// Tracks the first connection, losses and recoveries. If media connects at 10:00:00, drops at
// 10:02:00 and returns at 10:02:05, connectedAt stays 10:00:00 and only `reconnecting` goes on and
// off, so the call's length counts from the first connection.
void CallController::onMediaState(bool connected) {
    if (!active_.value() || !engine_.value()) return;
    const CallMediaState now = media_.value();
    if (!connected) {
        // A loss before the first connection changes nothing: the running deadline decides about a
        // call that never connects.
        if (now.connectedAt && !now.reconnecting) media_.force(CallMediaState{now.connectedAt, true});
        return;
    }
    deadline_.stop();
    if (!now.connectedAt) tone(QString::fromUtf8("connected"));
    // ice_state and connection events may both report the same success; the second one stops here
    // and listeners are not told again.
    if (now.connectedAt && !now.reconnecting) return;
    media_.force(CallMediaState{now.connectedAt ? now.connectedAt : framework::Clock::I().wallNow(), false});
}

// Ends the call with `reason` unless media flows by then. There is one timer, so a new deadline
// replaces the one before it.
void CallController::deadline(framework::Duration after, const QString &reason) {
    deadline_.stop();
    const int generation = callGeneration_;
    deadline_.setCallback([this, generation, reason] {
        if (generation != callGeneration_ || !active_.value()) return;
        const CallMediaState media = media_.value();
        // A call that connected once but is reconnecting when the timer fires counts as not
        // connected and is ended.
        if (media.connectedAt && !media.reconnecting) return;
        // Sent before teardown(), which sets sessionId_ to 0.
        if (sessionId_ > 0) sendFireAndForget(cs::kCallEnd, cs::endFields(sessionId_, reason), nullptr);
        teardown(reason);
    });
    deadline_.start(after);
}

// Places an outgoing call; it does nothing while another is active or ringing. active_ is set
// before the first wait, so a second tap stops at the guard below.
QCoro::Task<void> CallController::startCall(qint64 conversationId, bool video) {
    if (active_.value() || incoming_.value()) co_return;
    outcome_.force(std::nullopt);
    const std::optional<Conversation> conversation = ChatController::I().conversation(conversationId);
    QString name = callDisplayName(conversation);
    if (name.isEmpty()) name = genericCallName();
    ActiveCallSession call;
    call.conversationId = conversationId;
    call.name = name;
    call.avatarUrl = conversation ? conversation->avatarUrl() : QString();
    call.isGroup = conversation && conversation->isGroup();
    call.callType = video ? QString::fromUtf8("video") : QString::fromUtf8("voice");
    call.startedAt = framework::Clock::I().wallNow();
    active_.force(call);
    // Raised here as well as in teardown(): a declineIncomingCall() still waiting for the server
    // then sees that a new call has begun and leaves it alone.
    const int generation = ++callGeneration_;
    if (Session::I().token().isEmpty()) {
        toast(s(QString::fromUtf8("toast_call_session_missing")));
        teardown();
        co_return;
    }
    // A ring that was just declined may have left candidates behind, as its teardown is skipped
    // once this call has started.
    pendingLocalCandidates_.clear();
    pendingRemoteCandidates_.clear();
    remoteDescriptionApplied_ = false;
    // The server gives the id in its reply to the offer. Until then 0 makes sendCallSignal() hold
    // back the local candidates.
    sessionId_ = 0;
    conversationId_ = conversationId;
    try {
        const zelto_calls::CallPermissions permissions = co_await ZeltoCalls::requestPermissions(video);
        if (generation != callGeneration_) co_return;
        // Only the microphone is required. A video call without camera permission still goes on to
        // the engine.
        if (!permissions.audio) {
            toast(s(QString::fromUtf8("toast_call_media_failed"), {micDeniedText()}));
            teardown();
            co_return;
        }
        co_await ensureBootstrapped();
        if (!co_await startEngine(generation, video)) co_return;
        tone(QString::fromUtf8("ringback"));
        // The offer is not sent from here: it comes back as a call_offer event, which
        // sendCallSignal() posts.
        co_await ZeltoCalls::createOffer();
    } catch (...) {
        setupFailed(generation, QString::fromUtf8("engine setup failed: "), std::current_exception());
    }
}

// A failed request gives an empty list, so the call is still tried without any servers.
QCoro::Task<QVariantList> CallController::fetchIceServers() {
    try {
        co_return cs::iceServers(co_await Api::I().calls(QString::fromLatin1(cs::kIceServers)));
    } catch (const std::exception &e) {
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("ice_servers failed: ")) + QString::fromUtf8(e.what());
    }
    co_return QVariantList{};
}

// Returns true when the engine runs for this call and false when the call ended meanwhile, in
// which case the caller simply stops. An engine that fails to start is reported by an exception.
QCoro::Task<bool> CallController::startEngine(int generation, bool video) {
    const QVariantList servers = co_await fetchIceServers();
    if (generation != callGeneration_) co_return false;
    QVariantMap started;
    try {
        started = co_await ZeltoCalls::start(false, servers, video);
    } catch (...) {
        // A half-started engine still holds the devices; once the call has
        // ended the engine may already serve the next one, and the failure
        // (often the cancel of that call's start) is this call's alone.
        if (generation == callGeneration_) disposeEngine();
        throw;
    }
    if (generation != callGeneration_) {
        disposeEngine();
        co_return false;
    }
    // From here on engine_ has a value, which lets remote descriptions, candidates, mute and
    // camera requests through to the engine.
    setEngineFromStart(video, started);
    // A mute asked for while the engine started never reached it: the new
    // stream sends sound until it is told.
    if (muted_.value()) setMuted(true);
    framework::detach(refreshAudioRoutes(), QString::fromUtf8("call routes"));
    co_return true;
}

// Detached so that teardown(), which is no coroutine, can use it. Errors are swallowed because the
// call is already over for the user.
void CallController::disposeEngine() {
    framework::detach(
        []() -> QCoro::Task<void> {
            try {
                co_await ZeltoCalls::dispose();
            } catch (const std::exception &) {
            }
        }(),
        QString::fromUtf8("call dispose"));
}

void CallController::setEngineFromStart(bool video, const QVariantMap &started) {
    CallEngineState state;
    state.video = video;
    // `video` is what was asked for, while localVideo is what the engine reports, so a video call
    // can start without a picture from this side.
    state.localVideo = started.value(QString::fromUtf8("localVideo")).toBool();
    const QVariant front = started.value(QString::fromUtf8("front"));
    state.frontCamera = !(front.typeId() == QMetaType::Bool && !front.toBool());
    engine_.force(state);
}

void CallController::setupFailed(int callGeneration, const QString &logPrefix, std::exception_ptr error) {
    const QString text = errText(error);
    qCDebug(lcCall).noquote() << callLog(logPrefix + text);
    // The failure is logged in any case, but a call that has already ended must not show a toast
    // or tear down its successor.
    if (callGeneration != callGeneration_) return;
    bool engineMissing = false;
    try {
        std::rethrow_exception(error);
    } catch (const zelto_calls::CallEngineMissing &) {
        engineMissing = true;
    } catch (...) {
    }
    // Without the engine no device was ever asked for: the toast names what is missing.
    toast(engineMissing ? s(QString::fromUtf8("toast_call_engine_missing"))
                        : s(QString::fromUtf8("toast_call_media_failed"), {text}));
    teardown(QString::fromUtf8("failed"));
}

// Turns the ringing call into the active one, tells the server, then brings up the engine and
// applies the caller's offer.
QCoro::Task<void> CallController::acceptIncomingCall(bool fromSystem) {
    Q_UNUSED(fromSystem);
    // Copied, since incoming_ is emptied a few lines down while its values are needed up to the
    // end.
    const std::optional<IncomingCall> ringing = incoming_.value();
    if (!ringing) co_return;
    tone(QString::fromUtf8("stop"));
    const std::optional<Conversation> conversation = ChatController::I().conversation(ringing->conversationId);
    incoming_.force(std::nullopt);
    sessionId_ = ringing->sessionId;
    conversationId_ = ringing->conversationId;
    remoteDescriptionApplied_ = false;
    ActiveCallSession call;
    call.conversationId = ringing->conversationId;
    call.name = ringing->name;
    call.avatarUrl = ringing->avatarUrl;
    call.isGroup = conversation && conversation->isGroup();
    call.callType = ringing->video ? QString::fromUtf8("video") : QString::fromUtf8("voice");
    call.startedAt = framework::Clock::I().wallNow();
    call.answered = true;
    active_.force(call);
    // Covers all that follows, the permission prompt included: if no media flows in time, the call
    // ends as failed.
    deadline(kNoMediaDeadline, QString::fromUtf8("failed"));
    const int generation = callGeneration_;
    const qint64 session = ringing->sessionId;
    if (Session::I().token().isEmpty()) {
        // Signed out meanwhile: nothing to answer with.
        toast(s(QString::fromUtf8("toast_call_session_missing")));
        teardown();
        co_return;
    }
    // Becomes true only after the server took the answer, and decides in the catch block whether
    // the caller has to be told that the call is over.
    bool toldAccepted = false;
    try {
        // The answer goes out before the permission prompt, so the caller's side learns of it
        // without waiting for the user to deal with the prompt.
        co_await Api::I().calls(QString::fromLatin1(cs::kRespondCall), cs::respondFields(session));
        toldAccepted = true;
        if (generation != callGeneration_) co_return;
        const zelto_calls::CallPermissions permissions = co_await ZeltoCalls::requestPermissions(ringing->video);
        if (generation != callGeneration_) co_return;
        if (!permissions.audio) {
            toast(s(QString::fromUtf8("toast_call_media_failed"), {micDeniedText()}));
            sendFireAndForget(cs::kCallEnd, cs::endFields(session), "hangup");
            teardown();
            co_return;
        }
        if (!co_await startEngine(generation, ringing->video)) co_return;
        startPolling();
        if (pendingRemoteOffer_) {
            co_await applyRemoteOffer();
        } else {
            // The offer has not come yet: the flag makes handleSignal() apply it on arrival, and
            // the extra drain asks for it now instead of at the next poll.
            offerWanted_ = true;
            drainSignals();
        }
    } catch (...) {
        // The caller was told this side accepts: tell it the call is over
        // too, or it waits in silence for media that never comes. An answer
        // the server refused (the call taken on another device) told nobody,
        // and an end would cut the call off there.
        if (toldAccepted && generation == callGeneration_)
            sendFireAndForget(cs::kCallEnd, cs::endFields(session), "hangup");
        setupFailed(generation, QString::fromUtf8("answering failed: "), std::current_exception());
    }
}

QCoro::Task<void> CallController::declineIncomingCall() {
    const std::optional<IncomingCall> ringing = incoming_.value();
    if (!ringing) co_return;
    // Emptied before the server is told, so the ringing stops at once even if the request is slow.
    incoming_.force(std::nullopt);
    // Also when another call comes while the server is told.
    rememberEnded(ringing->sessionId);
    const int generation = callGeneration_;
    if (!Session::I().token().isEmpty()) co_await sendHangUp(cs::kCallReject, ringing->sessionId);
    // A call placed or a new one ringing while the server was told is not
    // this call: it stays.
    if (generation != callGeneration_ || sessionId_ != ringing->sessionId) co_return;
    teardown();
}

// Hangs up, or rejects if the call still rings, and has to do so before teardown() clears both
// values. With no session id yet nothing is sent here; sendCallSignal() ends the session when the
// reply to the offer brings one.
void CallController::clearActiveCall() {
    if (sessionId_ > 0) hangUpSession(sessionId_, incoming_.value().has_value());
    teardown();
}

// Unlike clearActiveCall(), this waits for the server's reply, so whoever awaits the task knows
// that the attempt to end the call is finished. The id is saved first because teardown() resets
// it. A call that only rings is not ended.
QCoro::Task<void> CallController::endForQuit() {
    if (!active_.value()) co_return;
    const qint64 session = sessionId_;
    teardown();
    if (session > 0 && !Session::I().token().isEmpty()) co_await sendHangUp(cs::kCallEnd, session);
}

// Failures are logged and not thrown, so a decline goes on to its local cleanup even when the
// server cannot be reached.
QCoro::Task<void> CallController::sendHangUp(const char *action, qint64 sessionId) {
    try {
        co_await Api::I().calls(QString::fromLatin1(action), cs::sessionFields(sessionId));
    } catch (const std::exception &e) {
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("hangup failed: ")) + QString::fromUtf8(e.what());
    }
}

void CallController::hangUpSession(qint64 sessionId, bool ringing) {
    sendFireAndForget(ringing ? cs::kCallReject : cs::kCallEnd, cs::sessionFields(sessionId), "hangup");
}

// Posts an action without waiting for it; without a token nothing is sent. A null logWhat keeps a
// failure out of the log.
void CallController::sendFireAndForget(const char *action, Json fields, const char *logWhat) {
    if (Session::I().token().isEmpty()) return;
    framework::detach(
        [](QString action, Json fields, QString logWhat) -> QCoro::Task<void> {
            try {
                co_await Api::I().calls(action, fields);
            } catch (const std::exception &e) {
                if (!logWhat.isEmpty())
                    qCDebug(lcCall).noquote() << callLog(logWhat + QString::fromUtf8(" failed: ")) + QString::fromUtf8(e.what());
            }
        }(QString::fromLatin1(action), std::move(fields), logWhat ? QString::fromLatin1(logWhat) : QString()),
        QString::fromUtf8("call action"));
}

// Brings the controller back to idle from any state. What the end of the function needs is read
// first, because the steps between clear it. With nothing active it still cleans up, but reports
// no outcome and plays no closing tone.
void CallController::teardown(const QString &reason) {
    deadline_.stop();
    const bool wasActive = active_.value().has_value();
    const bool mediaConnected = media_.value().connectedAt.has_value();
    tone(QString::fromUtf8("stop"));
    if (wasActive) outcome_.force(CallOutcome{});
    // Has to come before sessionId_ is set to 0, since it is what lets hasEnded() recognise late
    // signals of this call.
    rememberEnded(sessionId_);
    if (incoming_.value()) rememberEnded(incoming_.value()->sessionId);
    // Waiting coroutines of this call see the change when they resume and stop there, and a
    // deadline already on its way does nothing.
    ++callGeneration_;
    muted_.set(false);
    media_.force(CallMediaState{});
    audioRoutes_.force(std::nullopt);
    if (engine_.value()) disposeEngine();
    engine_.force(std::nullopt);
    conversationId_.reset();
    sessionId_ = 0;
    forgetSessionSignalling();
    if (active_.value()) active_.force(std::nullopt);
    if (incoming_.value()) incoming_.force(std::nullopt);
    stopPolling();
    if (!wasActive) return;
    // A busy or declined call and a missed one have their own tones. Otherwise the media decides:
    // a hang-up after the connection plays "ended", while a setup that failed before it just falls
    // silent.
    if (reason == u"busy" || reason == u"declined") tone(QString::fromUtf8("busy"));
    else if (reason == u"missed") tone(QString::fromUtf8("missed"));
    else tone(mediaConnected ? QString::fromUtf8("ended") : QString::fromUtf8("stop"));
}

// Clears what belongs to a single session. It is separate from teardown() so that showIncoming()
// can swap one ringing session for another without ending anything else.
void CallController::forgetSessionSignalling() {
    pendingRemoteOffer_.reset();
    offerWanted_ = false;
    pendingLocalCandidates_.clear();
    pendingRemoteCandidates_.clear();
    remoteDescriptionApplied_ = false;
}

// Keeps the most recent ended sessions, oldest first, and drops the oldest when there are more
// than kEndedSessionsKept. Ids of 0 or below are not kept, nor is one already in the list.
void CallController::rememberEnded(qint64 sessionId) {
    if (sessionId <= 0 || endedSessions_.contains(sessionId)) return;
    endedSessions_ << sessionId;
    if (endedSessions_.size() > kEndedSessionsKept) endedSessions_.removeFirst();
}

// A signal without a session id does not count as ended, so handleSignal() lets it through.
bool CallController::hasEnded(qint64 sessionId) const { return sessionId > 0 && endedSessions_.contains(sessionId); }

// Does nothing while a loop runs, so a ring followed by an accept shares one loop.
void CallController::startPolling() {
    if (polling_) return;
    polling_ = true;
    framework::detach(pollLoop(++pollingGeneration_), QString::fromUtf8("call poll loop"));
}

void CallController::stopPolling() {
    polling_ = false;
    // The flag alone is not enough. If loop 3 sleeps while polling stops and starts again,
    // polling_ is true when it wakes, but the generation is 5, so it ends and leaves the polling
    // to the new loop.
    ++pollingGeneration_;
}

QCoro::Task<void> CallController::pollLoop(int generation) {
    while (polling_ && generation == pollingGeneration_) {
        // Waits for the drain to finish before it sleeps, so a slow server does not pile up
        // requests from this loop.
        co_await drain();
        if (!polling_ || generation != pollingGeneration_) break;
        co_await framework::sleepFor(kCallPoll);
    }
}

// Starts or stops a sound without waiting for it. A failure is only logged, so a missing tone
// cannot break a call.
void CallController::tone(const QString &kind) {
    framework::detach(
        [](QString kind) -> QCoro::Task<void> {
            try {
                co_await ZeltoCalls::callTone(kind);
            } catch (const std::exception &e) {
                qCDebug(lcCall).noquote()
                    << callLog(QString::fromUtf8("tone %1 failed: %2").arg(kind, QString::fromUtf8(e.what())));
            }
        }(kind),
        QString::fromUtf8("call tone"));
}

void CallController::desktopIncomingChanged() {
    const qint64 ringing = incoming_.value() ? incoming_.value()->sessionId : 0;
    // incoming_ can be forced again with the same session, which must not restart the ringtone.
    // Going from 0 to 8 rings and shows the window, 8 again does nothing, and 8 to 0 stops the
    // tone.
    if (ringing == lastRingingSession_) return;
    lastRingingSession_ = ringing;
    tone(ringing ? QString::fromUtf8("incoming") : QString::fromUtf8("stop"));
    if (!ringing) return;
    try {
        DesktopWindow::I().showAndFocus();
    } catch (const std::exception &e) {
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("show window failed: ")) + QString::fromUtf8(e.what());
    }
}

void CallController::onSessionEnd() {
    // The token still holds here: without a word the server keeps the call
    // going (the peer left reconnecting, this user busy for new calls). A
    // call that only rings is left to the other devices.
    if (active_.value() && sessionId_ > 0) hangUpSession(sessionId_, false);
    teardown();
    // The server may still ring a call that was only torn down here: the
    // bootstrap after the next sign-in shows it and replays its signals.
    endedSessions_.clear();
    // teardown() has just set an outcome if a call was active; it must not be shown after the next
    // sign-in.
    outcome_.force(std::nullopt);
    bootstrapped_ = false;
    // With the flag false and the position at 0, the next sign-in bootstraps and takes its
    // position from the server again.
    lastSignalId_ = 0;
}

// The wish is stored even when no engine runs yet; startEngine() passes it on once there is one.
// teardown() resets it, so a new call starts unmuted.
void CallController::setMuted(bool muted) {
    muted_.set(muted);
    if (engine_.value())
        framework::detach(
            [](bool muted) -> QCoro::Task<void> {
                try {
                    co_await ZeltoCalls::toggleMute(muted);
                } catch (const std::exception &) {
                }
            }(muted),
            QString::fromUtf8("call mute"));
}

// Without an engine the request is dropped and, unlike a mute, not remembered.
void CallController::setCameraEnabled(bool enabled) {
    if (!engine_.value()) return;
    framework::detach(
        [](bool enabled) -> QCoro::Task<void> {
            try {
                co_await ZeltoCalls::toggleCamera(enabled);
            } catch (const std::exception &) {
            }
        }(enabled),
        QString::fromUtf8("call camera"));
}

QCoro::Task<void> CallController::switchCamera() {
    if (!engine_.value()) co_return;
    try {
        const bool front = co_await ZeltoCalls::switchCamera();
        // Tested again because the call may have ended during the switch. The state is read afresh
        // as well, which keeps changes made by events in the meantime.
        if (engine_.value()) {
            CallEngineState state = *engine_.value();
            state.frontCamera = front;
            engine_.force(state);
        }
    } catch (const std::exception &) {
    }
}

QCoro::Task<bool> CallController::setAudioRoute(QString id) {
    if (!engine_.value()) co_return false;
    bool result = false;
    try {
        result = co_await ZeltoCalls::setAudioRoute(id);
    } catch (const std::exception &e) {
        qCDebug(lcCall).noquote()
            << callLog(QString::fromUtf8("setAudioRoute(%1) failed: %2").arg(id, QString::fromUtf8(e.what())));
        result = false;
    }
    // Read again after a failure too, so the published routes show what the engine uses and not
    // what was asked for.
    co_await refreshAudioRoutes();
    co_return result;
}

QCoro::Task<void> CallController::refreshAudioRoutes() {
    if (!engine_.value()) co_return;
    try {
        const CallAudioRoutes routes = co_await ZeltoCalls::audioRoutes();
        // The answer may come after the call has ended; storing it would bring back the routes
        // that teardown() cleared.
        if (engine_.value() && active_.value()) audioRoutes_.force(routes);
    } catch (const std::exception &e) {
        qCDebug(lcCall).noquote() << callLog(QString::fromUtf8("audioRoutes failed: ")) + QString::fromUtf8(e.what());
    }
}

// Turns an exception into text for a toast or the log. "Failure(busy, Camera in use, null)" loses
// "Failure(busy, " to the pattern and everything from ", null" on, which leaves "Camera in use".
// Text that does not fit the pattern is returned as it is.
QString CallController::errText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return apiErrorText(e);
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        // A platform-channel failure reads "Type(code, message, details)":
        // keep the message alone.
        static const QRegularExpression channel(QString::fromUtf8("^[A-Za-z_]\\w*\\([^,]*,\\s*"));
        const QRegularExpressionMatch m = channel.match(text);
        if (m.hasMatch()) {
            text = text.mid(m.capturedLength());
            const qsizetype tail = text.indexOf(QString::fromUtf8(", null"));
            if (tail >= 0) text = text.left(tail);
        }
        return text;
    } catch (...) {
        return QString::fromUtf8("unknown error");
    }
}

void CallController::resetForTesting() {
    // Comes first, while the listeners are still attached: it can change incoming_, and
    // desktopIncomingChanged() then writes lastRingingSession_, which is reset below.
    teardown();
    endedSessions_.clear();
    outcome_.force(std::nullopt);
    bootstrapped_ = false;
    lastSignalId_ = 0;
    lastRingingSession_ = 0;
    // Forgets the queue, so the next run does not wait for one left over from an earlier test.
    chainTail_.reset();
    subscriptions_.clear();
    backgroundTimer_.stop();
    if (attached_) DesktopWindow::I().beforeQuit = nullptr;
    attached_ = false;
}

} // namespace zelto
