// The demo office's staff controls and notification preferences: the
// catalogue, a request and its confirmation with the right and a wrong
// code, the argument checks, the view-only switch, and the preferences kept
// in memory with the blocked switch; then what the room panel reads in the
// "v3" document.

#include "tools/devserver/demo_office.h"
#include "tools/devserver/demo_office_ctl.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;
using devserver::DemoOfficeCtl;

// Fixture for the office calls: the tests talk to one DemoOffice through get() and post(), while
// DemoOfficeCtl holds its requests, preferences and switches in static state shared by the whole
// process. That state is therefore reset on both sides of each test.
class DevserverOfficeCtl : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        DemoOfficeCtl::reset();
        // Has to match the Bearer header that request() sends.
        office.setToken(QStringLiteral("t1"));
    }
    // Also runs after an ASSERT has ended a test early, so a switch set in the middle of a test
    // does not reach the next one.
    void TearDown() override {
        DemoOfficeCtl::setViewOnly(false);
        DemoOfficeCtl::setPushBlocked(false);
        DemoOfficeCtl::reset();
        FakeClockTest::TearDown();
    }
    testing_support::RecordedRequest request(const char *method, const char *call) const {
        testing_support::RecordedRequest r;
        r.method = QString::fromLatin1(method);
        r.path = QStringLiteral("/api/mobile/revave/v1/office_v3.php");
        r.query = {{QStringLiteral("call"), QString::fromLatin1(call)}, {QStringLiteral("screen_lang"), QStringLiteral("en")}};
        r.headers = {{"Authorization", "Bearer t1"}};
        return r;
    }
    Json get(const char *call) const { return Json::parse(office.answer(request("GET", call))->body.toStdString()); }
    // The body travels as a parsed value in r.json, not as text; the answer comes back as text and
    // is parsed here.
    Json post(const char *call, const Json &body) const {
        auto r = request("POST", call);
        r.json = body;
        return Json::parse(office.answer(r)->body.toStdString());
    }

    devserver::DemoOffice office;
};

TEST_F(DevserverOfficeCtl, RequestsAndConfirmations) {
    const Json ctl = get("ctl");
    EXPECT_EQ(ctl["can"], true);
    EXPECT_EQ(ctl["dry"], true);

    // Read before the request is made, because it tells the code that the next request will carry.
    const std::string expected = DemoOfficeCtl::nextCode().toStdString();
    const Json req = post("ctl", Json{{"op", "request"}, {"action", "pause"}, {"task", "app-a"}});
    ASSERT_EQ(req["ok"], true);
    EXPECT_EQ(req["code"], expected);
    EXPECT_EQ(req["code"].get<std::string>().size(), 6u);
    // A wrong code does not use up the request: the same id is confirmed with the right code just
    // below.
    EXPECT_EQ(post("ctl", Json{{"op", "confirm"}, {"id", req["id"]}, {"code", "000000"}}),
              (Json{{"ok", false}, {"error", "bad_code"}}));
    EXPECT_EQ(post("ctl", Json{{"op", "confirm"}, {"id", req["id"]}, {"code", expected}}),
              (Json{{"ok", true}, {"state", "dry_run"}}));
    // Used once.
    EXPECT_EQ(post("ctl", Json{{"op", "confirm"}, {"id", req["id"]}, {"code", expected}})["error"], "expired");

    struct Case {
        const char *name;
        Json body;
        Json error;
    };
    // The first entry is used again after the loop to read the bounds, so it has to stay the
    // out-of-range one.
    const Case cases[] = {
        {"slots out of range", Json{{"op", "request"}, {"action", "slots"}, {"task", ""}, {"arg", 9}}, "range"},
        {"slots without arg", Json{{"op", "request"}, {"action", "slots"}, {"task", ""}}, "range"},
        {"unknown action", Json{{"op", "request"}, {"action", "drop"}, {"task", "a"}}, "action"},
        {"no task", Json{{"op", "request"}, {"action", "skip"}}, "task"},
        {"unknown op", Json{{"op", "x"}}, "op"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(post("ctl", c.body)["error"], c.error) << c.name;
    // A range error also carries the allowed bounds. With 1 to 6, the 9 above is refused and the 4
    // below is accepted.
    const Json range = post("ctl", cases[0].body);
    EXPECT_EQ(range["min"], 1);
    EXPECT_EQ(range["max"], 6);
    // An empty task is fine for slots, whereas skip with no task at all was refused above.
    EXPECT_EQ(post("ctl", Json{{"op", "request"}, {"action", "slots"}, {"task", ""}, {"arg", 4}})["ok"], true);
    EXPECT_FALSE(post("ctl", Json{{"op", "request"}, {"action", "view"}, {"task", "app-a"}})["lines"].empty());

    // The switch shows in what the GET reports and is also enforced on the POST, so a panel that
    // ignores "can" is still refused.
    DemoOfficeCtl::setViewOnly(true);
    EXPECT_EQ(get("ctl")["can"], false);
    EXPECT_EQ(post("ctl", Json{{"op", "request"}, {"action", "skip"}, {"task", "a"}})["error"], "forbidden");
}

TEST_F(DevserverOfficeCtl, PushPreferencesInMemory) {
    Json doc = get("push");
    ASSERT_TRUE(doc["prefs"].is_object());
    EXPECT_EQ(doc["types"].size(), 4u);
    doc["prefs"]["enabled"] = false;
    doc["prefs"]["quiet"]["from"] = 23;
    // A key the client made up has to survive the round trip along with the edited ones.
    doc["prefs"]["own"] = "kept";
    // Only the prefs object is posted, not the whole document that get() returned.
    const Json saved = post("push", doc["prefs"]);
    EXPECT_EQ(saved["prefs"], doc["prefs"]);
    EXPECT_EQ(get("push")["prefs"], doc["prefs"]);
    // The body must be an object; an array is refused.
    EXPECT_EQ(post("push", Json::array())["ok"], false);
    DemoOfficeCtl::setPushBlocked(true);
    EXPECT_EQ(get("push")["blocked"], true);
    // While blocked, the answer leaves the preferences out altogether instead of sending empty
    // ones.
    EXPECT_FALSE(get("push").contains("prefs"));
}

TEST_F(DevserverOfficeCtl, TheFeedCarriesWhatThePanelReads) {
    const qint64 now = 1768471200;  // 19:00 in Japan
    // Poll 30 at five seconds a poll is 150 seconds into the run, hence the start at now - 150.
    const Json doc = devserver::DemoOffice::v3Document(30, now - 150, now);
    for (const char *part : {"vps", "builds", "reception"}) {
        ASSERT_TRUE(doc[part]["hours"].is_object()) << part;
        for (const auto &[key, series] : doc[part]["hours"].items()) {
            EXPECT_EQ(series.size(), 24u) << part << " " << key;
            // Index 23 is the last hour of the day, still ahead at 19:00, so it must be zero in
            // each series.
            EXPECT_EQ(series[23], 0) << "hours to come are empty";
        }
    }
    EXPECT_FALSE(doc["fronts"]["sales"].empty());
    EXPECT_FALSE(doc["fronts"]["products"].empty());
    EXPECT_TRUE(doc["vps"]["today"].is_array());
    EXPECT_EQ(doc["games"]["games"][0]["key"], "game:quiz");
    EXPECT_TRUE(doc["games"]["games"][0]["players"].is_number());
}

} // namespace
