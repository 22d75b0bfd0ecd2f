#pragma once
// The demo servers' home-window layer, in front of the menu: the back
// office's menu counters ("api/mobile/menu_badges.php") and the badge keys
// that the demo menu's entries count by. The counters change a little on
// every read, so the rail's counts move while the demo runs.

#include "testing/fake_server.h"

#include <functional>

namespace devserver {

class DemoHome {
public:
    using Json = nlohmann::ordered_json;
    using Next = std::function<testing_support::FakeResponse(const testing_support::RecordedRequest &)>;

    void setToken(const QString &token) { token_ = token; }
    testing_support::FakeResponse revave(const testing_support::RecordedRequest &request, const Next &next);

private:
    QString token_;
    int reads_ = 0;
};

} // namespace devserver
