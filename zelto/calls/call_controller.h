#pragma once
// Voice and video calls: the one owner of every call of the program. It learns
// of calls by polling the chat server's call API (woken by a 3 s timer, by
// realtime call events and the return to the foreground, and every 1.2 s
// while a call rings or runs), keeps the present call in observable values
// for the call screens, drives the media engine through ZeltoCalls and posts
// the engine's descriptions and candidates back. One call at a time: a
// ringing incoming call or a call in progress.
//
// The controller lives for the whole process, so its coroutines keep `this`
// across suspensions; the call generation stops every late step of a call
// that has ended.

#include "framework/clock.h"
#include "framework/observable.h"
#include "zelto/core/models/json_read.h"
#include "zelto_calls/zelto_calls.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zelto {

using zelto_calls::CallAudioRoute;
using zelto_calls::CallAudioRoutes;

// A call ringing here, not yet answered.
struct IncomingCall {
    qint64 sessionId = 0;
    qint64 conversationId = 0;
    QString name;
    QString avatarUrl;
    bool video = false;
};

// The call in progress, placed or answered here.
struct ActiveCallSession {
    qint64 conversationId = 0;
    QString name;
    QString avatarUrl;
    bool isGroup = false;
    QString callType;  // "video" or "voice"
    QDateTime startedAt;
    bool answered = false;   // the callee accepted
    bool delivered = false;  // the callee's device received the invitation
    bool video() const { return callType == u"video"; }
    ActiveCallSession copyWith(std::optional<bool> answered, std::optional<bool> delivered) const;
};

// Present while the media engine runs for the active call.
struct CallEngineState {
    bool video = false;  // the engine was started for video
    bool localVideo = false;
    bool remoteVideo = false;
    bool frontCamera = true;
    QString connection;  // the last peer-connection state name
};

// Media progress of the active call.
struct CallMediaState {
    std::optional<QDateTime> connectedAt;  // when media first connected
    bool reconnecting = false;             // media dropped after having connected
};

// Arrives, as a new instance, each time a call that was active ends.
struct CallOutcome {};

class CallController {
public:
    static CallController &I();

    static constexpr framework::Duration kBackgroundPoll{3000};
    static constexpr framework::Duration kCallPoll{1200};
    static constexpr framework::Duration kNoAnswerDeadline{55000};
    static constexpr framework::Duration kNoMediaDeadline{30000};
    // How many of the latest sessions that ended here are remembered, so
    // that their late signals reach no later call.
    static constexpr qsizetype kEndedSessionsKept = 16;

    framework::Observable<std::optional<IncomingCall>> &incoming() { return incoming_; }
    framework::Observable<std::optional<ActiveCallSession>> &active() { return active_; }
    framework::Observable<std::optional<CallOutcome>> &outcome() { return outcome_; }
    framework::Observable<std::optional<CallEngineState>> &engine() { return engine_; }
    framework::Observable<bool> &muted() { return muted_; }
    framework::Observable<CallMediaState> &media() { return media_; }
    framework::Observable<std::optional<CallAudioRoutes>> &audioRoutes() { return audioRoutes_; }

    // Once per process: the engine hooks, the engine's events, the desktop
    // ring and the 3 s timer.
    void attach();
    // Starts one bootstrap-or-poll run after those already asked for.
    void drainSignals();
    // Places a call; completes when set-up ended. Nothing while a call
    // rings or runs.
    QCoro::Task<void> startCall(qint64 conversationId, bool video);
    // Answers the ringing call; completes when set-up ended.
    QCoro::Task<void> acceptIncomingCall(bool fromSystem = false);
    // Rejects the ringing call; completes after the server was told.
    QCoro::Task<void> declineIncomingCall();
    // Hangs up whatever call exists.
    void clearActiveCall();
    // The program ends: the call in progress goes, and completes once the
    // server was told. A call that only rings is left to the other devices.
    QCoro::Task<void> endForQuit();
    // Ends the call here and resets every call state.
    void teardown(const QString &reason = QStringLiteral("local"));
    // Shows a ringing call learned outside the poll.
    void onPushIncoming(const QString &callerName, qint64 conversationId, bool video, qint64 sessionId);

    void setMuted(bool muted);
    void setCameraEnabled(bool enabled);
    QCoro::Task<void> switchCamera();
    QCoro::Task<bool> setAudioRoute(QString id);
    QCoro::Task<void> refreshAudioRoutes();

    // The present server session (0 while unknown) and signal position.
    qint64 sessionId() const { return sessionId_; }
    qint64 lastSignalId() const { return lastSignalId_; }
    bool bootstrapped() const { return bootstrapped_; }
    bool polling() const { return polling_; }

    // Tests: forgets every call and the attachment.
    void resetForTesting();

private:
    CallController();
    struct ChainLink;

    QCoro::Task<void> serialized(std::function<QCoro::Task<void>()> body);
    QCoro::Task<void> drain();
    QCoro::Task<void> drainBody(int sessionGeneration);
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> ensureBootstrapped();
    QCoro::Task<void> handleSignal(Json record);
    void onEngineEvent(const QVariantMap &event);
    QCoro::Task<void> sendCallSignal(QVariantMap event);
    QCoro::Task<void> flushPendingIceCandidates();
    QCoro::Task<void> applyRemoteOffer();
    QCoro::Task<void> flushRemoteIce();
    void onMediaState(bool connected);
    void deadline(framework::Duration after, const QString &reason);
    // Drops the descriptions and candidates kept for the present session.
    void forgetSessionSignalling();
    // A session that ended or was declined here: none of its later signals
    // is taken until a push or the bootstrap shows it ringing again.
    void rememberEnded(qint64 sessionId);
    bool hasEnded(qint64 sessionId) const;
    void startPolling();
    void stopPolling();
    QCoro::Task<void> pollLoop(int generation);
    void sendFireAndForget(const char *action, Json fields, const char *logWhat);
    void hangUpSession(qint64 sessionId, bool ringing);
    // Tells the server and waits for its answer; a failure is only logged.
    QCoro::Task<void> sendHangUp(const char *action, qint64 sessionId);
    void tone(const QString &kind);
    void desktopIncomingChanged();
    void onSessionEnd();
    void setupFailed(int callGeneration, const QString &logPrefix, std::exception_ptr error);
    void showIncoming(qint64 sessionId, qint64 conversationId, const QString &name, const QString &avatarUrl,
                      bool video);
    void setEngineFromStart(bool video, const QVariantMap &started);
    QCoro::Task<QVariantList> fetchIceServers();
    // Starts the engine for the call of `generation`: false when that call
    // ended meanwhile. A start that fails or comes too late is disposed.
    QCoro::Task<bool> startEngine(int generation, bool video);
    void disposeEngine();
    static QString errText(std::exception_ptr error);

    framework::Observable<std::optional<IncomingCall>> incoming_;
    framework::Observable<std::optional<ActiveCallSession>> active_;
    framework::Observable<std::optional<CallOutcome>> outcome_;
    framework::Observable<std::optional<CallEngineState>> engine_;
    framework::Observable<bool> muted_{false};
    framework::Observable<CallMediaState> media_;
    framework::Observable<std::optional<CallAudioRoutes>> audioRoutes_;

    bool attached_ = false;
    qint64 sessionId_ = 0;
    std::optional<qint64> conversationId_;
    qint64 lastSignalId_ = 0;
    bool bootstrapped_ = false;
    int callGeneration_ = 0;
    bool polling_ = false;
    int pollingGeneration_ = 0;
    framework::Timer deadline_;
    framework::Timer backgroundTimer_;
    std::shared_ptr<ChainLink> chainTail_;
    std::optional<QString> pendingRemoteOffer_;
    bool offerWanted_ = false;
    QList<Json> pendingLocalCandidates_;
    QList<Json> pendingRemoteCandidates_;
    bool remoteDescriptionApplied_ = false;
    qint64 lastRingingSession_ = 0;
    QList<qint64> endedSessions_;  // oldest first, at most kEndedSessionsKept
    std::vector<framework::Subscription> subscriptions_;
};

} // namespace zelto
