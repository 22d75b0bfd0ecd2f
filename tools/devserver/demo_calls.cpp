/*
 * Joins the fake call server to a scripted colleague, so one person can try calls alone. Requests
 * go through answer() to the server, while typed commands make the colleague ring or hang up. She
 * is created on first use, which is why setMedia() has to come before any request or command.
 */
#include "tools/devserver/demo_calls.h"

#include "zelto_calls/desktop_calls.h"

#include <cstdio>

namespace devserver {

namespace {

zelto_calls::CallMediaSources colleagueSources() {
    // Generated sound and picture stand in for devices, and the sound she receives is thrown away.
    zelto_calls::CallMediaSources s;
    s.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=330 volume=0.05");
    s.videoSource =
        QStringLiteral("videotestsrc is-live=true pattern=smpte ! video/x-raw,width=640,height=480,framerate=15/1");
    s.audioSink = QStringLiteral("fakesink sync=false async=false");
    return s;
}

} // namespace

DemoCalls::DemoCalls() {
    server_.setLastSessionId(900);
    server_.addUser(kColleagueId, {}, "Aiko Tanaka");
    server_.addConversation(kColleagueConversation, kDemoUserId, kColleagueId);
}

DemoCalls::~DemoCalls() {
    // The peer was given a raw pointer to the engine, so it goes first.
    peer_.reset();
    // The engine must outlive the tasks it may still run: it is left to the
    // process's end.
    if (engine_) (void)engine_.release();
}

void DemoCalls::setToken(const QString &token) { server_.addUser(kDemoUserId, token, "Demo"); }

testing_support::FakeCallPeer &DemoCalls::colleague() {
    if (!peer_) {
        if (media_) {
            engine_ = std::make_unique<zelto_calls::CallMediaEngine>();
            engine_->setMediaSources(colleagueSources());
        }
        // Without media `engine_` is still empty and the peer gets a null engine.
        peer_ = std::make_unique<testing_support::FakeCallPeer>(server_, kColleagueId, engine_.get());
        peer_->answerAfter = kAnswerAfter;
        peer_->giveUpAfter = kGiveUpAfter;
        peer_->log = [](const QString &line) { std::fprintf(stderr, "[calls] the demo colleague %s\n", qPrintable(line)); };
    }
    return *peer_;
}

std::optional<testing_support::FakeResponse> DemoCalls::answer(const testing_support::RecordedRequest &request) {
    // Makes sure she exists before the server handles the request, even if it is the first one.
    colleague();
    return server_.answer(request);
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

void DemoCalls::colleagueCalls(bool video) { colleague().call(kColleagueConversation, video); }

void DemoCalls::colleagueHangsUp() { colleague().hangUp(); }

} // namespace devserver
