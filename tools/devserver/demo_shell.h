#pragma once
// The demo servers' home-shell layer, in front of DemoOps: the workspace
// menu of the back office ("api/mobile/zelto_rail.php"; with
// ZELTO_DEMO_RAIL_404=1 that path answers 404 and "api/mobile/menu.php"
// serves the menu instead), a few more AI agents in the bootstrap, their
// direct conversations under their own names, and the call history's "list"
// with a count of unseen missed calls.

#include "testing/fake_server.h"

#include <functional>

namespace devserver {

class DemoShell {
public:
    using Json = nlohmann::ordered_json;
    using Next = std::function<testing_support::FakeResponse(const testing_support::RecordedRequest &)>;

    void setToken(const QString &token) { token_ = token; }
    testing_support::FakeResponse chat(const testing_support::RecordedRequest &request, const Next &next) const;
    testing_support::FakeResponse revave(const testing_support::RecordedRequest &request, const Next &next) const;

    // The demo's extra agents (ids 9101 and up).
    static Json agents();
    // The workspace menu with its labels in `lang` (the "ui_lang" of the request).
    static Json menu(const QString &lang);

private:
    bool authorized(const testing_support::RecordedRequest &request) const;
    QString token_;
};

} // namespace devserver
