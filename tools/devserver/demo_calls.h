#pragma once
// The chat server's call API for the demo ("modules/chat_calls/api"): the
// fake call server with the demo user and a demo colleague (Aiko,
// conversation 101) on a real call engine with test sources. She answers
// every call the demo user places, after a moment, and calls the demo user
// when told to (command()): the test pattern is her picture, a tone her voice.

#include "framework/clock.h"
#include "testing/fake_call_peer.h"
#include "testing/fake_call_server.h"

#include <QString>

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
    static constexpr qint64 kDemoUserId = 1;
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

    void setToken(const QString &token);
    // Without media the colleague signals without an engine (tests): her
    // offer and answer are fixed texts. Before the first request.
    void setMedia(bool on) { media_ = on; }

    // POST "modules/chat_calls/api" of the demo user; none for other requests.
    std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request);

    // "call" or "video": the colleague calls the demo user; "hangup": she ends
    // her call. False for anything else.
    bool command(const QString &line);
    void colleagueCalls(bool video);
    void colleagueHangsUp();

    // The signals queued for the demo user so far.
    const std::vector<Json> &queued() const { return server_.queued(kDemoUserId); }
    bool inCall() const { return peer_ && peer_->inCall(); }

private:
    testing_support::FakeCallPeer &colleague();

    bool media_ = true;
    testing_support::FakeCallServer server_;
    std::unique_ptr<zelto_calls::CallMediaEngine> engine_;
    std::unique_ptr<testing_support::FakeCallPeer> peer_;
};

} // namespace devserver
