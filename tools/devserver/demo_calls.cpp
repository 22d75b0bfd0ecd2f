#include "tools/devserver/demo_calls.h"

#include "framework/task.h"
#include "tools/devserver/demo_replies.h"
#include "zelto_calls/desktop_calls.h"

#include <QJsonDocument>

#include <cstdio>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using Json = DemoCalls::Json;

namespace {

zelto_calls::CallMediaSources colleagueSources() {
    zelto_calls::CallMediaSources s;
    s.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=330 volume=0.05");
    s.videoSource =
        QStringLiteral("videotestsrc is-live=true pattern=smpte ! video/x-raw,width=640,height=480,framerate=15/1");
    s.audioSink = QStringLiteral("fakesink sync=false async=false");
    return s;
}

Json jsonOf(const QVariant &value) {
    const QByteArray text = QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    Json out = Json::parse(text.toStdString(), nullptr, false);
    return out.is_discarded() ? Json::object() : out;
}

QVariantMap startArguments(bool video) {
    return {{QStringLiteral("isVideo"), video},
            {QStringLiteral("iceServers"), QVariantList{}},
            {QStringLiteral("forceRelay"), false},
            {QStringLiteral("callkit"), false}};
}

void say(const char *what, qint64 session) { std::fprintf(stderr, "[calls] %s (session %lld)\n", what, static_cast<long long>(session)); }

} // namespace

DemoCalls::DemoCalls() {
    pickUp_.setCallback([this] { pickUp(); });
    giveUp_.setCallback([this] {
        if (session_ && session_->colleagueCalls && !session_->accepted) {
            say("the demo colleague gives up", session_->id);
            end(true, "missed");
        }
    });
}

DemoCalls::~DemoCalls() {
    ++*generation_;
    // The engine must outlive the tasks it may still run: it is left to the
    // process's end.
    if (engine_) (void)engine_.release();
}

zelto_calls::CallMediaEngine &DemoCalls::engine() {
    if (!engine_) {
        engine_ = std::make_unique<zelto_calls::CallMediaEngine>();
        engine_->setMediaSources(colleagueSources());
        engineEvents_ = engine_->events().listen([this](const QVariantMap &e) { onEngineEvent(e); });
    }
    return *engine_;
}

std::optional<FakeResponse> DemoCalls::answer(const RecordedRequest &request) {
    if (request.method != QLatin1String("POST") || request.path != QLatin1String("/modules/chat_calls/api")) return std::nullopt;
    if (token_.isEmpty() || request.header("Authorization") != "Bearer " + token_.toUtf8())
        return FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401);
    return action(formField(request, "action"), request);
}

bool DemoCalls::command(const QString &line) {
    const QString word = line.trimmed().toLower();
    if (word == u"call" || word == u"video") {
        colleagueCalls(word == u"video");
        return true;
    }
    if (word == u"hangup") {
        colleagueHangsUp();
        return true;
    }
    return false;
}

Json DemoCalls::sessionJson() const {
    if (!session_) return Json::object();
    return Json{{"id", session_->id},
                {"conversation_id", session_->conversationId},
                {"call_mode", session_->video ? "video" : "audio"},
                {"other_user", Json{{"id", kColleagueId}, {"name", "Aiko Tanaka"}, {"avatar_url", ""}}}};
}

void DemoCalls::queue(const char *type, const Json &data) {
    if (!session_) return;
    Json payload{{"session", sessionJson()}};
    if (!data.empty()) payload["data"] = data;
    signals_.push_back(Json{{"id", ++lastSignalId_}, {"signal_type", type}, {"session_id", session_->id}, {"payload", payload}});
}

FakeResponse DemoCalls::action(const QString &name, const RecordedRequest &request) {
    const qint64 session = formField(request, "session_id").toLongLong();
    const bool mine = session_ && session > 0 && session == session_->id;
    if (name == u"bootstrap") {
        Json active = Json::object();
        Json replay = Json::array();
        if (session_ && session_->colleagueCalls && !session_->accepted) {
            active = sessionJson();
            active["status"] = "ringing";
            active["direction"] = "incoming";
            for (const Json &s : signals_)
                if (s["session_id"] == session_->id) replay.push_back(s);
        }
        return ok(Json{{"last_signal_id", lastSignalId_}, {"active_session", active}, {"signals", replay}});
    }
    if (name == u"poll") {
        const qint64 last = formField(request, "last_signal_id").toLongLong();
        Json out = Json::array();
        for (const Json &s : signals_)
            if (s["id"].get<qint64>() > last) out.push_back(s);
        return ok(Json{{"signals", out}});
    }
    if (name == u"ice_servers") return ok(Json{{"ice_servers", Json::array()}});
    if (name == u"call_offer") {
        if (session_) return FakeResponse::json(Json{{"ok", false}, {"error", "callee_busy"}});
        Session s;
        s.id = ++nextSession_;
        s.conversationId = formField(request, "conversation_id").toLongLong();
        s.video = formField(request, "call_type") == u"video";
        s.offer = formField(request, "sdp");
        session_ = s;
        ++*generation_;
        say("the demo user calls the demo colleague", s.id);
        queue("received");
        pickUp_.start(kAnswerAfter);
        return ok(Json{{"session_id", s.id}});
    }
    if (!mine) return ok();
    if (name == u"call_answer") {
        framework::detach(takeAnswer(generation_, *generation_, this, formField(request, "sdp")), QStringLiteral("demo call answer"));
    } else if (name == u"call_ice") {
        const QVariant candidate = formField(request, "candidate");
        if (session_->remoteReady && media_) framework::detach(engine().remoteIce(candidate), QStringLiteral("demo call ice"));
        else session_->heldCandidates << candidate;
    } else if (name == u"respond_call") {
        session_->accepted = true;
        giveUp_.stop();
        say("the demo user answers", session_->id);
    } else if (name == u"call_reject") {
        say("the demo user declines", session_->id);
        end(false);
    } else if (name == u"call_end") {
        say("the demo user hangs up", session_->id);
        end(false);
    }
    return ok();
}

void DemoCalls::pickUp() {
    if (!session_ || session_->colleagueCalls) return;
    session_->accepted = true;
    say("the demo colleague answers", session_->id);
    queue("accepted");
    if (!media_) {
        queue("answer", Json{{"sdp", "v=0 demo answer"}});
        session_->remoteReady = true;
        return;
    }
    framework::detach(answerOffer(generation_, *generation_, this, session_->offer, session_->video),
                      QStringLiteral("demo call pick-up"));
}

void DemoCalls::colleagueCalls(bool video) {
    if (session_) {
        std::fprintf(stderr, "[calls] the demo colleague is in a call already\n");
        return;
    }
    Session s;
    s.id = ++nextSession_;
    s.conversationId = kColleagueConversation;
    s.video = video;
    s.colleagueCalls = true;
    session_ = s;
    ++*generation_;
    say(video ? "the demo colleague places a video call" : "the demo colleague places a voice call", s.id);
    queue("invite");
    giveUp_.start(kGiveUpAfter);
    if (!media_) {
        queue("offer", Json{{"sdp", "v=0 demo offer"}});
        return;
    }
    framework::detach(placeCall(generation_, *generation_, this, video), QStringLiteral("demo call"));
}

void DemoCalls::colleagueHangsUp() {
    if (!session_) return;
    say("the demo colleague hangs up", session_->id);
    end(true, session_->accepted ? "ended" : "cancelled");
}

void DemoCalls::end(bool tellUser, const char *type) {
    if (!session_) return;
    if (tellUser) queue(type);
    pickUp_.stop();
    giveUp_.stop();
    session_.reset();
    ++*generation_;
    if (engine_) framework::detach(stopEngine(this), QStringLiteral("demo call stop"));
}

void DemoCalls::onEngineEvent(const QVariantMap &event) {
    if (!session_) return;
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type == u"call_offer") {
        queue("offer", Json{{"sdp", event.value(QStringLiteral("sdp")).toString().toStdString()}});
    } else if (type == u"call_answer") {
        queue("answer", Json{{"sdp", event.value(QStringLiteral("sdp")).toString().toStdString()}});
    } else if (type == u"call_ice") {
        queue("ice-candidate", Json{{"candidate", jsonOf(event.value(QStringLiteral("candidate")))}});
    } else if (type == u"connection") {
        std::fprintf(stderr, "[calls] the demo colleague's connection: %s\n",
                     qPrintable(event.value(QStringLiteral("state")).toString()));
    }
}

void DemoCalls::flushHeld() {
    if (!session_) return;
    session_->remoteReady = true;
    const QList<QVariant> held = std::exchange(session_->heldCandidates, {});
    if (!media_) return;
    for (const QVariant &c : held)
        framework::detach(engine().remoteIce(c), QStringLiteral("demo call ice"));
}

QCoro::Task<void> DemoCalls::answerOffer(std::shared_ptr<int> generation, int mine, DemoCalls *self, QString sdp,
                                         bool video) {
    try {
        co_await self->engine().start(startArguments(video));
        if (*generation != mine) co_return;
        co_await self->engine().remoteOffer(sdp);
        if (*generation != mine) co_return;
        self->flushHeld();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[calls] the demo colleague could not answer: %s\n", e.what());
        if (*generation == mine) self->end(true);
    }
}

QCoro::Task<void> DemoCalls::placeCall(std::shared_ptr<int> generation, int mine, DemoCalls *self, bool video) {
    try {
        co_await self->engine().start(startArguments(video));
        if (*generation != mine) co_return;
        co_await self->engine().createOffer();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[calls] the demo colleague could not call: %s\n", e.what());
        if (*generation == mine) self->end(true, "cancelled");
    }
}

QCoro::Task<void> DemoCalls::takeAnswer(std::shared_ptr<int> generation, int mine, DemoCalls *self, QString sdp) {
    if (!self->media_) {
        self->flushHeld();
        co_return;
    }
    try {
        co_await self->engine().remoteAnswer(sdp);
        if (*generation != mine) co_return;
        self->flushHeld();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[calls] the demo colleague could not take the answer: %s\n", e.what());
    }
}

QCoro::Task<void> DemoCalls::stopEngine(DemoCalls *self) {
    try {
        co_await self->engine().dispose();
    } catch (const std::exception &) {
    }
}

} // namespace devserver
