// The demo office endpoint's "layout" call.

#include "tools/devserver/demo_office.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Exercises DemoOffice by passing hand-built GET requests straight to its answer(), then checking
// the optional reply's status and parsed JSON. Each test makes its own office and sets the token
// t1, which the request's Bearer header has to match for the office calls. The request helper puts
// the call name first in the query and the language second; one test replaces the language by that
// position, so the order matters. The stage that "live" and "world" have reached and the forbidden
// switch are shared beyond a single office, so tests may not assume a starting stage and must undo
// the switch.
testing_support::RecordedRequest officeGet(const char *call, const QByteArray &token) {
    testing_support::RecordedRequest r;
    r.method = QStringLiteral("GET");
    r.path = QStringLiteral("/api/mobile/revave/v1/office_v3.php");
    r.query = {{QStringLiteral("call"), QString::fromLatin1(call)}, {QStringLiteral("screen_lang"), QStringLiteral("en")}};
    if (!token.isEmpty()) r.headers = {{"Authorization", "Bearer " + token}};
    return r;
}

TEST(DevserverOffice, LayoutCallAnswersTheDemoMap) {
    devserver::DemoOffice office;
    office.setToken(QStringLiteral("t1"));
    const auto answer = office.answer(officeGet("layout", "t1"));
    // Stops the test here when there is no answer, because the lines below dereference the
    // optional.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
    const auto doc = nlohmann::ordered_json::parse(answer->body.toStdString());
    EXPECT_EQ(doc["ok"], true);
    EXPECT_TRUE(doc["copy"].is_object());
    const auto &layout = doc["layout"];
    EXPECT_EQ(layout["v3"], true);
    EXPECT_FALSE(layout["saasProducts"].empty());
    EXPECT_EQ(layout["upper"].size(), 2u);
    EXPECT_EQ(layout["factory"]["available"], true);
    // Other calls keep their answer; the layout still needs a signed-in caller.
    const auto live = office.answer(officeGet("live", "t1"));
    ASSERT_TRUE(live.has_value());
    EXPECT_FALSE(nlohmann::ordered_json::parse(live->body.toStdString()).contains("layout"));
    // A wrong token still yields an answer, with status 401; it is not the empty optional that a
    // path the office does not serve gives.
    EXPECT_EQ(office.answer(officeGet("layout", "other"))->status, 401);
}

TEST(DevserverOffice, LiveAndWorldMoveOnEveryFewPolls) {
    devserver::DemoOffice office;
    office.setToken(QStringLiteral("t1"));
    const auto get = [&](const char *call) {
        return nlohmann::ordered_json::parse(office.answer(officeGet(call, "t1"))->body.toStdString());
    };
    // Gives false both when person 4 is listed as not present and when no entry has that id.
    const auto present4 = [](const nlohmann::ordered_json &live) {
        for (const auto &p : live["people"])
            if (p["id"] == 4)
                return p["present"] == true;
        return false;
    };
    // Wherever the shared cycle stands, within one round every stage shows.
    bool arrived = false, working = false, talking = false, clockedIn = false, absentAgain = false;
    // Each pass polls "live" and then "world". The flags can only turn from false to true, so one
    // sighting within the 30 passes is enough for each.
    for (int poll = 0; poll < 30; ++poll) {
        const auto live = get("live");
        ASSERT_TRUE(live["agents"].is_array());
        ASSERT_TRUE(live["metrics"].contains("load_percent"));
        arrived = arrived || present4(live);
        // Counts an absence only after an arrival, and relies on the line above having updated the
        // arrival first. Polls of absent, present, absent give false, false, true; a first poll
        // that finds the person away proves nothing.
        absentAgain = absentAgain || (arrived && !present4(live));
        // A single working entry does not count; there have to be at least two at once.
        working = working || live["working"].size() > 1;
        talking = talking || !live["conversations"].empty();
        const auto world = get("world");
        ASSERT_TRUE(world["factory"]["workers"].is_array());
        for (const auto &w : world["factory"]["workers"])
            clockedIn = clockedIn || w["uid"] == 204;
    }
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(working);
    EXPECT_TRUE(talking);
    EXPECT_TRUE(clockedIn);
    EXPECT_TRUE(absentAgain) << "the cycle starts over";
}

} // namespace

namespace {

// The boot's calls: access with the texts in the caller's language, the
// manifest, and the documents of its revisions.
TEST(DevserverOffice, AccessManifestAndDocuments) {
    devserver::DemoOffice office;
    office.setToken(QStringLiteral("t1"));
    // Entry 1 of the query is the language that officeGet puts there, so it is overwritten in
    // place instead of being added twice. The revision is appended only when one is given.
    const auto get = [&](const char *call, const char *lang = "en", const char *rev = nullptr) {
        auto r = officeGet(call, "t1");
        r.query[1].second = QString::fromLatin1(lang);
        if (rev) r.query.append({QStringLiteral("rev"), QString::fromLatin1(rev)});
        return nlohmann::ordered_json::parse(office.answer(r)->body.toStdString());
    };
    const auto access = get("access", "jp");
    EXPECT_EQ(access["allowed"], true);
    // The floor placeholder comes through unfilled: the answer carries the template, not a
    // finished text.
    EXPECT_EQ(access["copy"]["ov3_upper_lobby"], "{f}階ロビー");
    EXPECT_EQ(get("access", "pt")["copy"]["ov3_app_retry"], "Tentar agora");
    const auto manifest = get("v3")["manifest"];
    // Copied into strings of their own, since their c_str() pointers are passed to the document
    // calls below.
    const std::string mapRev = manifest["map_rev"], artRev = manifest["art_rev"];
    EXPECT_FALSE(mapRev.empty());
    const auto mapa = get("mapa", "en", mapRev.c_str());
    EXPECT_EQ(mapa["rev"], mapRev);
    EXPECT_EQ(mapa["floors"].size(), 2u);
    EXPECT_FALSE(mapa["products"].empty());
    EXPECT_EQ(get("arte", "en", artRev.c_str())["rev"], artRev);
    EXPECT_TRUE(get("ctl").is_object());
    // A call the office does not know is refused.
    EXPECT_EQ(office.answer(officeGet("state", "t1"))->status, 400);
    // The switch is static and so outlives this office. It has to be set back at the end, or later
    // tests in the same process would be refused; the check in between is an EXPECT, so a failure
    // there still reaches the reset.
    devserver::DemoOffice::setForbidden(true);
    // The token is the right one here, which sets 403 apart from the 401 of an unknown caller.
    EXPECT_EQ(office.answer(officeGet("access", "t1"))->status, 403);
    devserver::DemoOffice::setForbidden(false);
}

// The world's "city" section lets the office open conversations; product
// badges are drawn for plain keys only, without signing in.
TEST(DevserverOffice, CityAndProductBadges) {
    devserver::DemoOffice office;
    office.setToken(QStringLiteral("t1"));
    const auto world = nlohmann::ordered_json::parse(office.answer(officeGet("world", "t1"))->body.toStdString());
    EXPECT_EQ(world["city"]["enabled"], true);
    EXPECT_TRUE(world["city"]["copy"].is_object());
    // Sends no Authorization header and returns the optional itself, so that a path that is not
    // served can be told from an error status.
    const auto badge = [&](const char *path) {
        testing_support::RecordedRequest r;
        r.method = QStringLiteral("GET");
        r.path = QString::fromLatin1(path);
        return office.answer(r);
    };
    const auto ledger = badge("/assets/orvane-app-badges/icons/ledger.png");
    ASSERT_TRUE(ledger.has_value());
    EXPECT_EQ(ledger->status, 200);
    EXPECT_FALSE(QImage::fromData(ledger->body, "PNG").isNull());
    // No answer at all is expected, both for a key that climbs out of the folder and for one with
    // a capital letter.
    EXPECT_FALSE(badge("/assets/orvane-app-badges/icons/../secret.png").has_value());
    EXPECT_FALSE(badge("/assets/orvane-app-badges/icons/Ledger.png").has_value());
}

} // namespace
