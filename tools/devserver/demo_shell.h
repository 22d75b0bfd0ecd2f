#pragma once
// The demo servers' home-shell layer, in front of DemoOps: the workspace
// menu of the back office ("api/mobile/zelto_rail.php"; with
// ZELTO_DEMO_RAIL_404=1 that path answers 404 and "api/mobile/menu.php"
// serves the menu instead), a few more AI agents in the bootstrap, their
// direct conversations under their own names, and the call history: a few
// pages of calls with Aiko, Bruno, Chloe, the sales team and the company
// phone, all four actions, and each call the demo user ends with Aiko added.

#include "testing/fake_call_history.h"
#include "testing/fake_server.h"

#include <functional>

namespace devserver {

class DemoShell {
public:
    using Json = nlohmann::ordered_json;
    using Next = std::function<testing_support::FakeResponse(const testing_support::RecordedRequest &)>;

    DemoShell();

    void setToken(const QString &token) { token_ = token; }
    testing_support::FakeResponse chat(const testing_support::RecordedRequest &request, const Next &next) const;
    testing_support::FakeResponse revave(const testing_support::RecordedRequest &request, const Next &next) const;

    // A request of the call API: an ended or declined call with Aiko joins the history.
    void noteCallRequest(const testing_support::RecordedRequest &request);
    const testing_support::FakeCallHistory &history() const { return history_; }

    // The demo's extra agents (ids 9101 and up).
    static Json agents();
    // The workspace menu with its labels in `lang` (the "ui_lang" of the request).
    static Json menu(const QString &lang);

private:
    bool authorized(const testing_support::RecordedRequest &request) const;
    QString token_;
    mutable testing_support::FakeCallHistory history_;
    qint64 nextCallId_ = 0;
};

} // namespace devserver
