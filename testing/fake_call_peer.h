#pragma once
// A user of FakeCallServer in this process, who answers calls and places
// them: with a real call engine (test sources) the call carries media, without
// one her descriptions are fixed texts. She answers a call after
// `answerAfter`, gives up on her own after `giveUpAfter`, both on
// framework::Clock, and logs what she does through `log`.

#include "framework/clock.h"
#include "framework/subscription.h"
#include "testing/fake_call_server.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace zelto_calls {
class CallMediaEngine;
}

namespace testing_support {

class FakeCallPeer {
public:
    // `engine` (may be null) must outlive the peer's tasks: dispose it and
    // await that before destroying it.
    FakeCallPeer(FakeCallServer &server, qint64 userId, zelto_calls::CallMediaEngine *engine);
    ~FakeCallPeer();
    FakeCallPeer(const FakeCallPeer &) = delete;
    FakeCallPeer &operator=(const FakeCallPeer &) = delete;

    framework::Duration answerAfter{2500};
    framework::Duration giveUpAfter{50000};
    bool answers = true;
    std::function<void(const QString &)> log;

    // Calls the other user of `conversation`; false when in a call already.
    bool call(qint64 conversation, bool video);
    void hangUp();
    bool inCall() const { return call_.has_value(); }
    // The session of the running call, 0 while hers is not yet offered.
    qint64 sessionId() const { return call_ ? call_->session : 0; }
    // The engine's connection states, in order.
    const QStringList &connectionStates() const { return states_; }

private:
    struct Call {
        qint64 session = 0;
        qint64 conversation = 0;
        bool video = false;
        bool placed = false;       // she called
        bool accepted = false;
        bool remoteReady = false;  // her engine holds the other side's description
        QString offer;             // the caller's, until she answers
        QList<QVariant> held;      // candidates before that
    };

    void onSignal(const Json &signal);
    void onEngineEvent(const QVariantMap &event);
    void pickUp();
    void endHere();
    void flushHeld();
    void flushHeldOwn();
    void say(const QString &what) const;
    Json post(const char *action, FakeCallServer::Fields fields = {});

    static QCoro::Task<void> answerOffer(std::shared_ptr<int> generation, int mine, FakeCallPeer *self, QString sdp,
                                         bool video);
    static QCoro::Task<void> placeCall(std::shared_ptr<int> generation, int mine, FakeCallPeer *self, bool video);
    static QCoro::Task<void> takeAnswer(std::shared_ptr<int> generation, int mine, FakeCallPeer *self, QString sdp);

    FakeCallServer &server_;
    qint64 user_;
    zelto_calls::CallMediaEngine *engine_;
    std::optional<Call> call_;
    // Moves on with every call, so late engine steps of an ended one stop.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    framework::Timer pickUp_;
    framework::Timer giveUp_;
    framework::Subscription engineEvents_;
    QStringList states_;
    QStringList ownHeld_;  // own candidates before her offer has a session
};

} // namespace testing_support
