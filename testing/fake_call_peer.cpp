/*
 * Plays one user of the fake call server, driven by the server's signals on one side and by engine
 * events, or fixed texts without an engine, on the other. A placed call sends its offer, learns
 * its session from the reply and waits for the answer; an incoming one is stored on the invite and
 * taken up once she has accepted and the offer is there. Candidates are held in both directions
 * until they can be used. Ending a call raises a shared counter, which stops coroutines still
 * waiting on the engine.
 */
#include "testing/fake_call_peer.h"

#include "framework/task.h"
#include "zelto_calls/desktop_calls.h"

#include <QJsonDocument>

namespace testing_support {

namespace {

QVariantMap startArguments(bool video) {
    return {{QStringLiteral("isVideo"), video},
            {QStringLiteral("iceServers"), QVariantList{}},
            {QStringLiteral("forceRelay"), false},
            {QStringLiteral("callkit"), false}};
}

QString text(const Json &value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString(); }

// Text is passed on as it is, since encoding it again would add a second pair of quotes.
QString jsonText(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) return value.toString();
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

} // namespace

FakeCallPeer::FakeCallPeer(FakeCallServer &server, qint64 userId, zelto_calls::CallMediaEngine *engine)
    : server_(server), user_(userId), engine_(engine) {
    pickUp_.setCallback([this] { pickUp(); });
    giveUp_.setCallback([this] {
        if (!call_ || !call_->placed || call_->accepted) return;
        say(QStringLiteral("gives up"));
        // Sent before endHere(), which drops the call and with it the session id that post() adds.
        post("call_end", {{QStringLiteral("reason"), QStringLiteral("missed")}});
        endHere();
    });
    server_.listen(user_, [this](const Json &signal) { onSignal(signal); });
    if (engine_) engineEvents_ = engine_->events().listen([this](const QVariantMap &e) { onEngineEvent(e); });
}

FakeCallPeer::~FakeCallPeer() {
    // Tasks waiting on the engine hold the counter by shared pointer, so they can still see this
    // change and return without touching the destroyed peer.
    ++*generation_;
    server_.listen(user_, {});
}

void FakeCallPeer::say(const QString &what) const {
    if (log) log(call_ ? QStringLiteral("%1 (session %2)").arg(what).arg(call_->session) : what);
}

Json FakeCallPeer::post(const char *action, FakeCallServer::Fields fields) {
    if (call_ && call_->session > 0) fields.prepend({QStringLiteral("session_id"), QString::number(call_->session)});
    return server_.act(user_, QLatin1String(action), fields);
}

bool FakeCallPeer::call(qint64 conversation, bool video) {
    if (call_) {
        say(QStringLiteral("is in a call already"));
        return false;
    }
    Call c;
    c.conversation = conversation;
    c.video = video;
    c.placed = true;
    call_ = c;
    ++*generation_;
    say(video ? QStringLiteral("places a video call") : QStringLiteral("places a voice call"));
    giveUp_.start(giveUpAfter);
    // Without an engine the offer event is made up here and takes the same path as a real one. The
    // server's refusal ends the call at once, so true means only that the call was tried, and
    // inCall() may already be false.
    if (!engine_) {
        onEngineEvent({{QStringLiteral("type"), QStringLiteral("call_offer")}, {QStringLiteral("sdp"), QStringLiteral("v=0 demo offer")}});
        return true;
    }
    framework::detach(placeCall(generation_, *generation_, this, video), QStringLiteral("fake peer call"));
    return true;
}

void FakeCallPeer::hangUp() {
    if (!call_) return;
    say(QStringLiteral("hangs up"));
    // Before the offer has a session there is nothing the server could end.
    if (call_->session > 0) post("call_end");
    endHere();
}

// Does nothing without a call, so it may run twice. The raised counter makes results of the old
// call's engine steps stale.
void FakeCallPeer::endHere() {
    if (!call_) return;
    pickUp_.stop();
    giveUp_.stop();
    call_.reset();
    ++*generation_;
    if (engine_) framework::detach(engine_->dispose(), QStringLiteral("fake peer stop"));
}

void FakeCallPeer::onSignal(const Json &signal) {
    const QString type = text(signal.value("signal_type", Json()));
    const qint64 session = signal.value("session_id", Json(0)).get<qint64>();
    // Each signal must carry a payload object: the const operator[] needs the key to exist.
    const Json data = signal["payload"].value("data", Json::object());
    if (type == u"invite") {
        if (call_) return;  // the server answers busy for her
        const Json s = signal["payload"]["session"];
        Call c;
        c.session = session;
        c.conversation = s.value("conversation_id", Json(0)).get<qint64>();
        c.video = s.value("call_mode", Json()) == "video";
        // Stored before post(), which takes the session id from it.
        call_ = c;
        ++*generation_;
        say(QStringLiteral("is called"));
        post("call_received");
        if (answers) pickUp_.start(answerAfter);
        return;
    }
    // Late signals of an earlier session must not touch the running call.
    if (!call_ || session != call_->session) return;
    if (type == u"offer") {
        call_->offer = text(data.value("sdp", Json()));
        // She accepted before the offer came, so pickUp() had stopped halfway and now goes on.
        if (call_->accepted) pickUp();
    } else if (type == u"answer") {
        say(QStringLiteral("is answered"));
        framework::detach(takeAnswer(generation_, *generation_, this, text(data.value("sdp", Json()))),
                          QStringLiteral("fake peer answer"));
    } else if (type == u"ice-candidate") {
        const QVariant candidate = QString::fromStdString(data.value("candidate", Json::object()).dump());
        // Candidates wait until the engine has the other side's description; flushHeld() hands
        // them over then.
        if (call_->remoteReady && engine_) framework::detach(engine_->remoteIce(candidate), QStringLiteral("fake peer ice"));
        else call_->held << candidate;
    } else if (type == u"accepted") {
        call_->accepted = true;
        // Accepting only ends the wait; the description comes in a separate "answer" signal.
        giveUp_.stop();
    } else if (type == u"declined" || type == u"busy" || type == u"missed" || type == u"ended" ||
               type == u"cancelled") {
        say(QStringLiteral("hears the call end: ") + type);
        endHere();
    }
}

// May run twice for one call: the timer accepts while no offer is there, then the offer's arrival
// brings it back. The accepted flag keeps the acceptance from being posted again.
void FakeCallPeer::pickUp() {
    if (!call_ || call_->placed) return;
    if (!call_->accepted) {
        call_->accepted = true;
        say(QStringLiteral("answers"));
        post("respond_call", {{QStringLiteral("decision"), QStringLiteral("accept")}});
    }
    if (call_->offer.isEmpty()) return;  // taken up when it comes
    if (!engine_) {
        onEngineEvent({{QStringLiteral("type"), QStringLiteral("call_answer")}, {QStringLiteral("sdp"), QStringLiteral("v=0 demo answer")}});
        flushHeld();
        return;
    }
    // Taking the offer out leaves it empty, so another pickUp() returns early instead of answering
    // twice.
    framework::detach(answerOffer(generation_, *generation_, this, std::exchange(call_->offer, {}), call_->video),
                      QStringLiteral("fake peer pick-up"));
}

void FakeCallPeer::onEngineEvent(const QVariantMap &event) {
    if (!call_) return;
    const QString type = event.value(QStringLiteral("type")).toString();
    const QString sdp = event.value(QStringLiteral("sdp")).toString();
    // Session 0 means not yet offered, so a later offer event opens no second session.
    if (type == u"call_offer" && call_->placed && call_->session == 0) {
        const Json reply = server_.act(user_, QStringLiteral("call_offer"),
                                       {{QStringLiteral("conversation_id"), QString::number(call_->conversation)},
                                        {QStringLiteral("sdp"), sdp},
                                        {QStringLiteral("call_type"), call_->video ? QStringLiteral("video") : QStringLiteral("voice")},
                                        {QStringLiteral("call_mode"), call_->video ? QStringLiteral("video") : QStringLiteral("audio")}});
        // The call may have ended while act() ran, and the lines below need it.
        if (!call_) return;
        if (reply.value("ok", false) != true) {
            say(QStringLiteral("cannot call: ") + text(reply.value("error", Json())));
            endHere();
            return;
        }
        // Set before flushHeldOwn(), whose posts need the session id.
        call_->session = reply["session_id"].get<qint64>();
        flushHeldOwn();
    } else if (type == u"call_answer") {
        post("call_answer", {{QStringLiteral("sdp"), sdp}});
    } else if (type == u"call_ice") {
        const QString candidate = jsonText(event.value(QStringLiteral("candidate")));
        // The engine can find candidates before the offer's reply brought a session to send them
        // under.
        if (call_->session > 0) post("call_ice", {{QStringLiteral("candidate"), candidate}});
        else ownHeld_ << candidate;
    } else if (type == u"connection") {
        states_ << event.value(QStringLiteral("state")).toString();
        say(QStringLiteral("connection: ") + states_.last());
    }
}

void FakeCallPeer::flushHeldOwn() {
    for (const QString &c : std::exchange(ownHeld_, {})) post("call_ice", {{QStringLiteral("candidate"), c}});
}

void FakeCallPeer::flushHeld() {
    if (!call_) return;
    // From here on new candidates go straight to the engine; those held so far follow below, in
    // the order they came.
    call_->remoteReady = true;
    const QList<QVariant> held = std::exchange(call_->held, {});
    if (!engine_) return;
    for (const QVariant &c : held) framework::detach(engine_->remoteIce(c), QStringLiteral("fake peer ice"));
}

// Static, with its own share of the counter, so the check after each wait works even when the peer
// is gone. If the call began at 4 and ended, the counter is 5, and a task holding 4 returns before
// using `self`. The order is fixed: start, offer, then held candidates.
QCoro::Task<void> FakeCallPeer::answerOffer(std::shared_ptr<int> generation, int mine, FakeCallPeer *self, QString sdp,
                                            bool video) {
    try {
        co_await self->engine_->start(startArguments(video));
        if (*generation != mine) co_return;
        co_await self->engine_->remoteOffer(sdp);
        if (*generation != mine) co_return;
        self->flushHeld();
    } catch (const std::exception &e) {
        if (*generation != mine) co_return;
        self->say(QStringLiteral("could not answer: ") + QString::fromUtf8(e.what()));
        self->hangUp();
    }
}

// Returns no offer: it arrives as a "call_offer" event, and onEngineEvent() sends it to the
// server.
QCoro::Task<void> FakeCallPeer::placeCall(std::shared_ptr<int> generation, int mine, FakeCallPeer *self, bool video) {
    try {
        co_await self->engine_->start(startArguments(video));
        if (*generation != mine) co_return;
        co_await self->engine_->createOffer();
    } catch (const std::exception &e) {
        if (*generation != mine) co_return;
        self->say(QStringLiteral("could not call: ") + QString::fromUtf8(e.what()));
        self->hangUp();
    }
}

QCoro::Task<void> FakeCallPeer::takeAnswer(std::shared_ptr<int> generation, int mine, FakeCallPeer *self, QString sdp) {
    if (!self->engine_) {
        // Nothing was awaited yet, so the counter needs no check here.
        self->flushHeld();
        co_return;
    }
    try {
        co_await self->engine_->remoteAnswer(sdp);
        if (*generation != mine) co_return;
        self->flushHeld();
    } catch (const std::exception &e) {
        if (*generation != mine) co_return;
        // Unlike the other two tasks this one only logs the failure; the call stays up until
        // someone ends it.
        self->say(QStringLiteral("could not take the answer: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace testing_support
