#pragma once
// Voice and video calls: the one call controller. Until the call transport is
// built it keeps only the call states the screens show: an outgoing or
// answered call in progress, and an incoming call ringing.

#include "framework/observable.h"

#include <QString>

#include <optional>

namespace zelto {

// The call in progress.
struct ActiveCall {
    qint64 conversationId = 0;
    qint64 sessionId = 0;
    bool video = false;
    bool operator==(const ActiveCall &) const = default;
};

// A call ringing here, not yet answered.
struct IncomingCall {
    QString name;
    qint64 conversationId = 0;
    bool video = false;
    qint64 sessionId = 0;
    bool operator==(const IncomingCall &) const = default;
};

class CallController {
public:
    static CallController &I();

    // None while no call is active.
    framework::Observable<std::optional<ActiveCall>> &activeCall() { return activeCall_; }
    // None while nothing rings.
    framework::Observable<std::optional<IncomingCall>> &incoming() { return incoming_; }
    // What the call screen calls the active call.
    const QString &activeName() const { return activeName_; }

    // Starts an outgoing call ("video" or "voice") named after the
    // conversation, unless a call is already active or ringing.
    void startCall(qint64 conversationId, bool video);
    // Shows an incoming call; ignored for a session id of 0 or below, the
    // session already ringing, or while a call is active. Named after the
    // conversation when it is known, else `callerName`, else the generic text.
    void onPushIncoming(const QString &callerName, qint64 conversationId, bool video, qint64 sessionId);
    // Answers the ringing call: it becomes the active call.
    void accept();
    // Declines the ringing call.
    void decline();
    // Ends the active call.
    void hangUp();
    // Clears every call state (sign-out, tests).
    void reset();

private:
    CallController() = default;
    framework::Observable<std::optional<ActiveCall>> activeCall_;
    framework::Observable<std::optional<IncomingCall>> incoming_;
    QString activeName_;
};

} // namespace zelto
