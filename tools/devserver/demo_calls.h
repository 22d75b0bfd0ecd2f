#pragma once
// The chat server's call API for the demo ("modules/chat_calls/api"): signals
// queued for the demo user with increasing ids, call sessions numbered here,
// and a demo colleague (Aiko, conversation 101) on a real call engine with
// test sources. She answers every call the demo user places, after a moment,
// and calls the demo user when told to (command(), or a time given at start):
// the test pattern is her picture, a tone her voice.

#include "framework/clock.h"
#include "framework/subscription.h"
#include "testing/fake_server.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace zelto_calls {
class CallMediaEngine;
}

namespace devserver {

class DemoCalls {
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kColleagueId = 2;
    static constexpr qint64 kColleagueConversation = 101;
    // How long the colleague lets a call ring before she answers it, and
    // before she gives up on hers.
    static constexpr framework::Duration kAnswerAfter{2500};
    static constexpr framework::Duration kGiveUpAfter{50000};

    DemoCalls();
    ~DemoCalls();
    DemoCalls(const DemoCalls &) = delete;
    DemoCalls &operator=(const DemoCalls &) = delete;

    void setToken(const QString &token) { token_ = token; }
    // Without media the colleague signals without an engine (tests): her
    // offer and answer are fixed texts.
    void setMedia(bool on) { media_ = on; }

    // POST "modules/chat_calls/api" of the demo user; none for other requests.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);

    // "call" or "video": the colleague calls the demo user; "hangup": she ends
    // her call. False for anything else.
    bool command(const QString &line);
    void colleagueCalls(bool video);
    void colleagueHangsUp();

    // The signals queued for the demo user so far.
    const std::vector<Json> &queued() const { return signals_; }
    bool inCall() const { return session_.has_value(); }

private:
    struct Session {
        qint64 id = 0;
        qint64 conversationId = 0;
        bool video = false;
        bool colleagueCalls = false;  // she placed it
        bool accepted = false;
        bool remoteReady = false;     // her engine has the other side's description
        QList<QVariant> heldCandidates;
        QString offer;                // the demo user's offer while she lets it ring
    };

    testing_support::FakeResponse action(const QString &name, const testing_support::RecordedRequest &request);
    void queue(const char *type, const Json &data = Json::object());
    Json sessionJson() const;
    void onEngineEvent(const QVariantMap &event);
    void pickUp();
    void end(bool tellUser, const char *type = "ended");
    zelto_calls::CallMediaEngine &engine();

    static QCoro::Task<void> answerOffer(std::shared_ptr<int> generation, int mine, DemoCalls *self, QString sdp,
                                         bool video);
    static QCoro::Task<void> placeCall(std::shared_ptr<int> generation, int mine, DemoCalls *self, bool video);
    static QCoro::Task<void> takeAnswer(std::shared_ptr<int> generation, int mine, DemoCalls *self, QString sdp);
    static QCoro::Task<void> stopEngine(DemoCalls *self);
    void flushHeld();

    QString token_;
    bool media_ = true;
    std::vector<Json> signals_;
    qint64 lastSignalId_ = 0;
    qint64 nextSession_ = 900;
    std::optional<Session> session_;
    // Moves on with every call, so late engine steps of an ended call stop.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    framework::Timer pickUp_;
    framework::Timer giveUp_;
    std::unique_ptr<zelto_calls::CallMediaEngine> engine_;
    framework::Subscription engineEvents_;
};

} // namespace devserver
