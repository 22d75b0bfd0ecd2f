// The team location screen: the status line and pins of each person against
// a fixed now, overlapping loads (the newest reply wins both ways), refreshes
// that leave the rules form and the scroll alone, the rules form's save
// transcript, and the person's own page.

#include "zelto/core/tests/live_share_fixture.h"

#include "zelto/core/location_time_text.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/common.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/widgets/avatar.h"
#include "zelto/screens/location/team_location_screen.h"
#include "zelto/widgets/location_history.h"
#include "zelto/widgets/location_log.h"


#include "framework/task.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

// Checks the team location screen on two levels: the static functions that turn a person's Json
// into a status line and map pins, and the whole screen fed by queued location_team replies. Ages
// are measured against the fixture's clock, and advance() moves it to bring in a late reply or the
// periodic refresh. The people and the rules form are filled by the same reply but live
// differently: a newer reply replaces the people, while the fields keep what they hold. The last
// test covers one person's own page.
class TeamLocationTest : public LiveShareFixture {
protected:
    void SetUp() override {
        LiveShareFixture::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        // The screen refreshes itself on a timer, so it is destroyed before the location state and
        // the fixture it works with.
        screen.reset();
        ConnectionLocation::I().resetForTesting();
        LiveShareFixture::TearDown();
    }
    // A time `secondsAgo` before the fixed now, as the server writes it (UTC).
    QString ago(int secondsAgo) const { return clock.wallNow().toUTC().addSecs(-secondsAgo).toString(Qt::ISODate); }
    // Queues one answer for one load, so the order of the calls is the order in which loads are
    // answered. The keys of extra are laid over the body last: they can add a field such as
    // interval_min and would also replace ok or items.
    void team(Json items, std::chrono::milliseconds delay = 0ms, Json extra = Json::object()) {
        Json body{{"ok", true}, {"items", items}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        FakeResponse r = FakeResponse::json(body);
        r.delay = delay;
        replies[QStringLiteral("location_team")].push_back(r);
    }
    std::vector<RecordedRequest> teamLoads() const { return sent(QStringLiteral("location_team")); }

    std::unique_ptr<TeamLocationScreen> screen;
};

TEST_F(TeamLocationTest, EachPersonsStatusAndPinsFollowTheStaleAndLiveRules) {
    const QDateTime now = clock.wallNow();
    // The record itself is an hour old. Where seen_at is given, that time and not the record's age
    // is shown, so the first case reads as seen 600 s ago although its place was recorded 3600 s
    // ago.
    const Json place{{"place_en", "Shibuya"}, {"lat", 35.6}, {"lng", 139.7}, {"created_at", ago(3600).toStdString()}};
    Json ipLast{{"source", "ip"}, {"created_at", ago(100).toStdString()}};
    Json company = place;
    company["policy"] = "company";
    // Each device is a copy of the place with its own seen_at, which decides whether the device is
    // live. An empty net is left out altogether, so the case tests an absent field and not an
    // empty one.
    auto device = [&](const char *key, int secondsAgo, const char *platform = "windows", const char *net = "") {
        Json d = place;
        d["key"] = key, d["platform"] = platform, d["seen_at"] = ago(secondsAgo).toStdString();
        if (*net) d["net"] = net;
        return d;
    };
    struct Case {
        const char *what;
        Json person;
        QString status;
        QStringList pinIds;
    };
    const QString lastAt = whenText(now.addSecs(-3600)), lastAgo = agoText(now.addSecs(-3600));
    // The limit is 600 s inclusive: 600 is current and 601 is stale. The person's own seen_at
    // rules first, so the 601 s case has no pin although its device was seen 10 s ago. The fourth
    // case is the reverse, a current person whose only device is 900 s old. Without the pin flag
    // the limit does not apply, and the company record is shown an hour later. The flag may also
    // be the number 1.
    const Case cases[] = {
        {"600 s old is current",
         Json{{"user_id", 1}, {"pin", true}, {"enabled", true}, {"last", place}, {"seen_at", ago(600).toStdString()},
              {"devices", Json::array({device("a", 600)})}},
         "near Shibuya · seen " + agoText(now.addSecs(-600)), {"1~a"}},
        {"601 s old is stale",
         Json{{"user_id", 2}, {"pin", true}, {"enabled", true}, {"last", place}, {"seen_at", ago(601).toStdString()},
              {"devices", Json::array({device("a", 10)})}},
         "No current position · last position at " + lastAt + " (" + lastAgo + ")", {}},
        {"two live devices on one platform",
         Json{{"user_id", 3}, {"pin", 1}, {"enabled", true}, {"last", place}, {"seen_at", ago(30).toStdString()},
              {"devices", Json::array({device("a", 30, "windows", "office"), device("b", 40)})}},
         "at the office (company network) · seen " + agoText(now.addSecs(-30)) + " · 2 devices", {"3~a", "3~b"}},
        {"pin, no live device: the last record",
         Json{{"user_id", 4}, {"pin", true}, {"enabled", false}, {"last", place}, {"seen_at", ago(60).toStdString()},
              {"devices", Json::array({device("a", 900)})}},
         "near Shibuya · seen " + agoText(now.addSecs(-60)) + " · off", {}},
        {"no pin, IP-only last",
         Json{{"user_id", 5}, {"enabled", true}, {"last", ipLast}},
         LocationLogItem(ipLast).nearText() + " · seen " + agoText(now.addSecs(-100)), {}},
        {"no pin, switched off but a company record",
         Json{{"user_id", 6}, {"enabled", false}, {"last", company}},
         "near Shibuya · seen " + lastAgo, {"6"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TeamLocationScreen::statusLine(c.person, now), c.status);
        QStringList ids;
        // A live device's pin is named by user and device key, as in "3~a" and "3~b", so two
        // devices of one person stay apart. A pin made from the last record carries the user id
        // alone, as in "6".
        for (const MapPin &p : TeamLocationScreen::_pins(Json::array({c.person}), now)) ids << p.id;
        EXPECT_EQ(ids, c.pinIds);
    }
    // Taken by position: the company record has to stay the sixth case, or this checks another
    // person.
    const auto companyPin = TeamLocationScreen::_pins(Json::array({cases[5].person}), now);
    ASSERT_EQ(companyPin.size(), 1);
    EXPECT_TRUE(companyPin[0].active) << "a company record is active although switched off";
}

// Rings take room around an avatar; in the list every avatar keeps the room
// of the widest ring, so the names start at one line whatever rings they have.
TEST_F(TeamLocationTest, NamesLineUpBesideRingedAndPlainAvatars) {
    // The rings are noted before the screen is built, so the rows have them from their first
    // layout. Person 3 gets none and is the measure for the other two.
    AvatarRings::I().note(1, QStringLiteral("aurora"));  // a decoration
    AvatarRings::I().note(2, QStringLiteral("ocean"));   // a colour ring
    team(Json::array({Json{{"user_id", 1}, {"name", "Aiko"}}, Json{{"user_id", 2}, {"name", "Bruno"}},
                      Json{{"user_id", 3}, {"name", "Daichi"}}}));
    screen = std::make_unique<TeamLocationScreen>(true, QString());
    screen->resize(1100, 700);
    screen->show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->people() && screen->people()->size() == 3; }));
    testing_support::pumpEvents();
    QList<int> nameLefts, avatarCentres;
    for (const int id : {1, 2, 3}) {
        QWidget *row = nullptr;
        // More than one widget can carry a person's name, so the visible one is picked; positions
        // in a row that is not shown would say nothing about the layout.
        for (QWidget *r : screen->findChildren<QWidget *>(QStringLiteral("team-person-%1").arg(id)))
            if (r->isVisible()) row = r;
        ASSERT_TRUE(row) << id;
        auto *name = row->findChild<ElidedLabel *>();
        auto *avatar = row->findChild<Avatar *>();
        ASSERT_TRUE(name && avatar) << id;
        // Positions are taken relative to each row, which makes them comparable between rows. For
        // the avatar the centre is used, because a ring may change the widget's size while its
        // middle should stay in place.
        nameLefts << name->mapTo(row, QPoint(0, 0)).x();
        avatarCentres << avatar->mapTo(row, avatar->rect().center()).x();
    }
    EXPECT_EQ(nameLefts[0], nameLefts[2]) << "decoration and none";
    EXPECT_EQ(nameLefts[1], nameLefts[2]) << "colour ring and none";
    EXPECT_EQ(avatarCentres[0], avatarCentres[2]);
    EXPECT_EQ(avatarCentres[1], avatarCentres[2]);
    // The ring notes live in a singleton that this class's own TearDown does not reset, so they
    // are dropped here to keep them from the avatars of later tests.
    AvatarRings::I().resetForTesting();
}

TEST_F(TeamLocationTest, AnOlderReplyNeverReplacesANewerList) {
    const Json first = Json::array({Json{{"user_id", 1}, {"name", "Old"}}});
    const Json second = Json::array({Json{{"user_id", 2}, {"name", "New"}}, Json{{"user_id", 3}, {"name", "Newer"}}});
    for (bool slowFirst : {true, false}) {
        SCOPED_TRACE(slowFirst ? "first reply late" : "replies in order");
        replies.clear();
        chatServer.clearRequests();
        // The two replies carry different intervals, so the field tells which was applied first.
        // With the first reply held for 5 s, the second fills the form with 99 and the late 20
        // must not replace it. In order, 20 is applied first and the second reply changes only the
        // people.
        team(first, slowFirst ? 5s : 0ms, Json{{"interval_min", 20}});
        team(second, 0ms, Json{{"interval_min", 99}});
        screen = std::make_unique<TeamLocationScreen>(true, QString());
        screen->resize(600, 700);
        screen->show();
        // The second load may start only once the first has taken its reply from the queue. In the
        // slow round the list cannot be there yet, so the request itself is awaited.
        if (!slowFirst) ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->people().has_value(); }));
        else ASSERT_TRUE(testing_support::pumpUntil([&] { return teamLoads().size() == 1; }));
        framework::detach(screen->_load());  // a second load while the first may still run
        ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->people() && screen->people()->size() == 2; }));
        advance(6s);  // the late first reply comes in now
        // Waits the full 300 ms on purpose: the late reply should change nothing, so there is no
        // condition that could end the wait.
        testing_support::pumpUntil([&] { return false; }, 300ms);
        ASSERT_TRUE(screen->people());
        EXPECT_EQ(screen->people()->size(), 2u) << "the newest list stays";
        EXPECT_EQ(screen->intervalField()->text(), QString(slowFirst ? "99" : "20")) << "the fields come from the first applied";
        // The 60 s refresh loads again.
        advance(TeamLocationScreen::kRefresh);
        // Three loads are the one at opening, the one called by hand and the one from the refresh
        // timer.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return teamLoads().size() == 3; }));
    }
    // Closing the screen ends the refresh.
    chatServer.clearRequests();
    screen.reset();
    // Two whole refresh periods pass with the screen gone, so a timer that outlived it would have
    // sent at least one load.
    advance(TeamLocationScreen::kRefresh * 2);
    testing_support::pumpEvents();
    EXPECT_TRUE(teamLoads().empty());
}

TEST_F(TeamLocationTest, ARefreshReplacesThePeopleAndKeepsTheRuleBeingTypedAndTheScroll) {
    struct Case {
        const char *what;
        int width;
        bool pins;
    };
    const Case cases[] = {{"narrow list", 600, false}, {"wide, beside the map", 1000, true}, {"wide grid of cards", 1000, false}};
    auto people = [&](int firstId, bool pins) {
        Json items = Json::array();
        for (int id = firstId; id < firstId + 20; ++id) {
            Json p{{"user_id", id}, {"name", "Person " + std::to_string(id)}, {"enabled", true}};
            if (pins) p["last"] = Json{{"lat", 35.6}, {"lng", 139.7}, {"created_at", ago(60).toStdString()}};
            items.push_back(p);
        }
        return items;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        replies.clear();
        // The two lists share no id, 1 to 20 and then 101 to 120, so a row left over from the
        // first list cannot pass for one of the second.
        team(people(1, c.pins));
        team(people(101, c.pins));
        screen = std::make_unique<TeamLocationScreen>(true, QString());
        screen->resize(c.width, 400);
        screen->show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->people().has_value(); }));
        testing_support::pumpEvents();
        QLineEdit *interval = screen->intervalField();
        // Walks up from the interval field to the scroll area around it. Asking again after the
        // refresh shows whether the field still sits in the same area. The cast gives both returns
        // one type, as a lambda with a deduced return type needs.
        auto scrollOf = [&] {
            for (QWidget *w = interval; w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) return area;
            return static_cast<QScrollArea *>(nullptr);
        };
        QPointer<QScrollArea> area = scrollOf();
        ASSERT_TRUE(area);
        // A scroll bar clamps its value to its maximum, so with a shorter list the 100 set below
        // would not hold and the later comparison would mean nothing.
        ASSERT_GT(area->verticalScrollBar()->maximum(), 100) << "the list must scroll for this case";
        area->verticalScrollBar()->setValue(100);
        // Keyboard focus needs an active window, and hasFocus() stays false without one.
        QApplication::setActiveWindow(screen.get());
        interval->setFocus();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return interval->hasFocus(); }));
        interval->selectAll();
        QTest::keyClicks(interval, QStringLiteral("4"));

        advance(TeamLocationScreen::kRefresh);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->people()->at(0).at("user_id") == 101; }));
        testing_support::pumpEvents();
        auto *newcomer = screen->findChild<QWidget *>(QStringLiteral("team-person-101"));
        ASSERT_TRUE(newcomer);
        EXPECT_TRUE(newcomer->isVisible());
        EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("team-person-1"))) << "the old people are gone";
        EXPECT_TRUE(interval->hasFocus());
        EXPECT_EQ(interval->text(), "4");
        ASSERT_EQ(scrollOf(), area.data()) << "the same scroll area";
        EXPECT_EQ(area->verticalScrollBar()->value(), 100);
        // Closed before the next case queues its lists; otherwise this screen's refresh could take
        // a reply meant for the next screen.
        screen.reset();
    }
}

TEST_F(TeamLocationTest, TheRulesSaveSendsTheFieldsAndShowsTheServersValues) {
    struct Case {
        const char *what;
        QString interval, retention;
        FakeResponse reply;
        QString sentInterval, sentRetention;
        QString shownInterval, shownRetention, message;
    };
    // Sent and shown values are listed apart because they may differ. The server answers 2 and
    // 1000 with 5 and 365, and the fields take those. An empty interval and the text "x" go out as
    // the defaults 15 and 30. After a refusal or a failure the fields keep what was typed.
    const Case cases[] = {
        {"saved: the server's values", "2", "1000", FakeResponse::json(Json{{"ok", true}, {"interval_min", 5}, {"retention_days", 365}}),
         "2", "1000", "5", "365", "Saved."},
        {"empty fields send the defaults", "", "x", FakeResponse::json(Json{{"ok", true}, {"interval_min", 15}, {"retention_days", 30}}),
         "15", "30", "15", "30", "Saved."},
        {"refused with ok false", "7", "40", FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}), "7", "40",
         "7", "40", "Could not save."},
        {"failed", "8", "50", FakeResponse::json(Json{{"ok", false}}, 500), "8", "50", "8", "50", "Could not save."},
    };
    team(Json::array({Json{{"user_id", 1}, {"name", "Aiko"}}}));
    screen = std::make_unique<TeamLocationScreen>(false, QString());
    screen->resize(600, 700);
    screen->show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->people().has_value(); }));
    auto *bar = screen->findChild<QWidget *>(QStringLiteral("app-bar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->findChildren<QLabel *>().size() > 0);
    // One screen serves all the cases, so both fields are set afresh each time and the recorded
    // requests are cleared to keep the count at one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        chatServer.clearRequests();
        replies[QStringLiteral("location_admin_save")].push_back(c.reply);
        screen->intervalField()->setText(c.interval);
        screen->retentionField()->setText(c.retention);
        settle(screen->_save());
        const auto saves = sent(QStringLiteral("location_admin_save"));
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].formValue(QStringLiteral("interval_min")), c.sentInterval);
        EXPECT_EQ(saves[0].formValue(QStringLiteral("retention_days")), c.sentRetention);
        EXPECT_EQ(screen->intervalField()->text(), c.shownInterval);
        EXPECT_EQ(screen->retentionField()->text(), c.shownRetention);
        EXPECT_EQ(screen->message(), c.message);
    }
}

TEST_F(TeamLocationTest, ARefusedFirstLoadShowsTheServersTextAndKeepsTheForm) {
    replies[QStringLiteral("location_team")].push_back(
        FakeResponse::json(Json{{"ok", false}, {"message", "Admins only."}}, 403));
    screen = std::make_unique<TeamLocationScreen>(true, QString());
    screen->resize(1000, 700);
    screen->show();
    // A refused load also gives people() a value, an empty list, and that is what ends this wait.
    // The interval stays blank because no reply has filled the form.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->people().has_value(); }));
    testing_support::pumpEvents();
    EXPECT_TRUE(screen->people()->empty());
    auto *empty = screen->findChild<QLabel *>(QStringLiteral("team-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "Admins only.");
    EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("team-save")));
    EXPECT_EQ(screen->intervalField()->text(), "");
}

TEST_F(TeamLocationTest, ThePersonsPageShowsTheMapOnlyForAPrecisePosition) {
    struct Case {
        const char *what;
        Json reply;
        bool map;
    };
    // The IP-only record carries a latitude and still gets no map: its source is "ip" and it has
    // no longitude.
    const Case cases[] = {
        {"precise", Json{{"ok", true}, {"last", {{"id", 4}, {"lat", 35.1}, {"lng", 139.2}}}}, true},
        {"IP only", Json{{"ok", true}, {"last", {{"id", 4}, {"source", "ip"}, {"lat", 35.1}}}}, false},
        {"no last", Json{{"ok", true}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        chatServer.clearRequests();
        replies[QStringLiteral("location_user")].push_back(FakeResponse::json(c.reply));
        TeamLocationScreen::UserLocationScreen page(9, QStringLiteral("Ken"));
        page.resize(600, 700);
        page.show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return sent(QStringLiteral("location_user")).size() == 1; }));
        // The result is not checked here, because two of the cases must never show a map. The wait
        // gives a wrong map up to 300 ms to appear before the comparison.
        testing_support::pumpUntil([&] { return page.hasLastMap(); }, 300ms);
        EXPECT_EQ(page.hasLastMap(), c.map);
        EXPECT_EQ(sent(QStringLiteral("location_user"))[0].formValue(QStringLiteral("user_id")), "9");
        ASSERT_TRUE(testing_support::pumpUntil([&] { return page.history()->loaded(); }));
        EXPECT_EQ(sent(QStringLiteral("location_history_days"))[0].formValue(QStringLiteral("user_id")), "9");
    }
}

} // namespace
} // namespace zelto::test
