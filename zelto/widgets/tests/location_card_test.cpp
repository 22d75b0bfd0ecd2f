// The location card from message fixtures (derived values, lines, buttons,
// Stop, Directions), its renders in the three states, the live map's choice
// of people and its reaction to the store, and the last-seen line.

#include "zelto/core/tests/live_share_fixture.h"

#include "framework/navigator.h"
#include "testing/fake_launcher.h"
#include "testing/scoped_tz.h"
#include "zelto/core/location_time_text.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/core/chat_controller.h"
#include "zelto/widgets/live_map_screen.h"
#include "zelto/widgets/location_card.h"
#include "zelto/widgets/profile_last_seen.h"
#include "zelto/widgets/zelto_map.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace zelto::test {
namespace {

using Action = LocationCardLook::Action;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

// Runs the card and the live map against a fixed moment, language and time zone, so that texts
// with clock times and ages can be compared letter by letter. The shared hub and tile cache are
// process-wide singletons, so they are reset both before and after a test, and state left by one
// test cannot reach the next.
class LocationCardTest : public LiveShareFixture {
protected:
    // The base set-up runs first, because the steps after it use its dir and clock.
    void SetUp() override {
        LiveShareFixture::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        LocationCardHub::I().resetForTesting();
        map::TileCache::I().resetForTesting(dir.filePath(QStringLiteral("tiles")));
        // 18:29:20 local time in Tokyo
        clock.setWall(QDateTime(QDate(2026, 3, 7), QTime(9, 29, 20), Qt::UTC));
    }
    // Reverse order of SetUp: the singletons let go of their state while the base fixture still
    // stands, then the base is torn down.
    void TearDown() override {
        LocationCardHub::I().resetForTesting();
        map::TileCache::I().resetForTesting();
        LiveShareFixture::TearDown();
    }
    // Counts from the fake wall clock, not the system clock. With the clock at 09:29:20 UTC,
    // iso(40) is 09:30:00 UTC, which the card shows as 18:30 in Tokyo.
    QString iso(int secondsFromNow) const {
        return clock.wallNow().addSecs(secondsFromNow).toUTC().toString(Qt::ISODate);
    }
    // The sender name "Ken" differs from the user names inside the location objects ("Mika"), so
    // an expected text tells whether the name came from the share or fell back to the sender.
    Message message(Json location, bool mine = false) const {
        Message m;
        m.id = 501;
        m.conversationId = 42;
        m.senderName = QStringLiteral("Ken");
        m.senderAvatarUrl = QStringLiteral("https://example.test/ken.png");
        m.mediaType = QStringLiteral("location");
        m.isMine = mine;
        m.locationRaw = std::move(location);
        return m;
    }
    static QStringList labels(const LocationCardLook &look) {
        QStringList out;
        for (const auto &b : look.buttons) out << b.label;
        return out;
    }
    // POSIX zone strings count hours west of UTC, so "JST-9" means nine hours ahead. As a member
    // it is in force before SetUp runs and stays until after TearDown.
    testing_support::ScopedTz tz{"JST-9"};
};

// Colours of antialiased edges come within a few steps of the drawn one.
bool nearColour(QRgb a, QRgb b) {
    // Compares channel by channel and leaves alpha out. A difference of 12 in one channel still
    // passes, 13 does not.
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 && std::abs(qBlue(a) - qBlue(b)) <= 12;
}

// Lays out messages without creating a card widget and compares the derived look with a table. The
// later part repeats two of the messages after the sharing service and the language have changed,
// to show that the look follows that state and not the message alone.
TEST_F(LocationCardTest, CardReadsItsShareFromTheMessageAndTheStore) {
    const Json staticOther = {{"share_id", 31}, {"conversation_id", 42}, {"user_id", 8}, {"user_name", "Mika"},
                              {"kind", "static"}, {"lat", 35.6812}, {"lng", 139.7671}, {"accuracy_m", 15}};
    Json ownLive = shareMap(32, 1);  // ends at 18:30
    // 09:29:20 plus 40 seconds is 09:30:00 UTC, hence "until 18:30". This replaces the end that
    // shareMap filled in.
    ownLive["expires_at"] = iso(40).toStdString();
    // Forty seconds before the fake now, which gives "updated 40s ago".
    ownLive["position_at"] = iso(-40).toStdString();
    ownLive["lat"] = 35.0;
    ownLive["lng"] = 139.0;
    // The share still says it is active, but its end passed 20 seconds ago. The card must go by
    // the end time and show it as ended. Its position time is 18:29:00 local, hence "last position
    // 18:29".
    Json ended = {{"share_id", 33}, {"conversation_id", 42}, {"user_id", 8}, {"user_name", "Mika"}, {"kind", "live"},
                  {"active", true}, {"expires_at", iso(-20).toStdString()}, {"position_at", iso(-20).toStdString()},
                  {"lat", 35.2}, {"lng", 139.2}, {"accuracy_m", 8}};
    struct Case {
        const char *what;
        Message m;
        QString title, detail, device;
        QStringList buttons;
        bool badge;
        std::optional<QRgb> pinColour;  // none: no point, the grey panel
        // Set in the same rows as pinColour, because the loop reads it whenever a colour is
        // expected.
        std::optional<map::LatLng> point;
    };
    // With an empty location object the card has just the texts to go by: the alternative text
    // marks the share as live, and the numbers after "query=" in the body give the point. No share
    // record confirms that it still runs, so the expected title is "Sharing ended".
    Message fromText = message(Json::object());
    fromText.mediaAlt = QStringLiteral("Localização em tempo real");
    fromText.body = QStringLiteral("Minha posição: https://maps.example/?query=35.68,139.76");
    // Neither source can be read here: the words after "query=" are not numbers, and the media id
    // has no "share-" number. The card then has no pin and no Directions button, and its share id
    // is 0.
    Message bare = message(Json::object());
    bare.body = QStringLiteral("query=north,south");
    bare.mediaId = QStringLiteral("loc-abc");
    // The message brings nothing but the id 31 inside its media id. Name, accuracy and point have
    // to come from the store.
    Message byMediaId = message(Json::object());
    byMediaId.mediaId = QStringLiteral("share-31");
    // The expected pin colours tell three situations apart: green for another user's current
    // location, blue for the signed-in user's own, grey for one that has ended.
    const std::vector<Case> cases = {
        {"a static share of another user", message(staticOther), "Location", "Mika · ±15 m", "", {"Directions", "View map"}, false,
         0xFF059669, map::LatLng{35.6812, 139.7671}},
        {"my live share from another device", message(ownLive, true), "Live location", "You · until 18:30 · updated 40s ago",
         "Sharing from another device", {"Stop", "View map"}, true, 0xFF0D6EFD, map::LatLng{35.0, 139.0}},
        {"a live share past its end", message(ended), "Sharing ended", "Mika · last position 18:29", "", {"Directions", "View map"},
         false, 0xFF94A3B8, map::LatLng{35.2, 139.2}},
        {"the text form of a live share", fromText, "Sharing ended", "Ken", "", {"Directions", "View map"}, false, 0xFF94A3B8,
         map::LatLng{35.68, 139.76}},
        {"nothing readable", bare, "Location", "Ken", "", {"View map"}, false, std::nullopt, std::nullopt},
        {"the share id from the media id, found in the store", byMediaId, "Location", "Mika · ±15 m", "", {"Directions", "View map"},
         false, 0xFF059669, map::LatLng{35.6812, 139.7671}},
    };
    // Puts share 31 into the store before the loop, since the last case has no position of its
    // own. Shares 32 and 33 are not stored at this point, so their cases read the message alone.
    LocationStore::I().apply(staticOther);
    for (const Case &c : cases) {
        const LocationCardLook look = LocationCard::layout(c.m);
        EXPECT_EQ(look.model.title, c.title) << c.what;
        EXPECT_EQ(look.model.detail, c.detail) << c.what;
        EXPECT_EQ(look.model.deviceLine, c.device) << c.what;
        EXPECT_EQ(labels(look), c.buttons) << c.what;
        EXPECT_EQ(!look.badge.isEmpty(), c.badge) << c.what;
        // Stops the test on a mismatch, since the lines below dereference the pin and reading an
        // empty optional is undefined.
        ASSERT_EQ(look.model.pin.has_value(), c.pinColour.has_value()) << c.what;
        if (c.pinColour) {
            EXPECT_EQ(map::pinColor(*look.model.pin).rgba(), *c.pinColour) << c.what;
            EXPECT_NEAR(look.model.pin->point.lat, c.point->lat, 1e-9) << c.what;
            EXPECT_NEAR(look.model.pin->point.lng, c.point->lng, 1e-9) << c.what;
        }
    }
    EXPECT_EQ(LocationCard::layout(message(staticOther)).model.pin->accuracyM, 15);
    // Zero stands for "no share id", as the media id "loc-abc" yields none.
    EXPECT_EQ(LocationCard::layout(bare).model.shareId, 0);
    EXPECT_EQ(LocationCard::layout(byMediaId).model.shareId, 31);

    // running here: the device line says so
    LocationStore::I().apply(ownLive);
    // The same message gave "Sharing from another device" in the loop above. What changes the line
    // is that the service on this device now runs share 32.
    settle(LiveShareService::I().start(LiveShare(ownLive)));
    ASSERT_TRUE(LiveShareService::I().isRunning(32));
    EXPECT_EQ(LocationCard::layout(message(ownLive, true)).model.deviceLine, "You are sharing from this device");
    // The texts are made at each layout call, so the new language shows at once for unchanged
    // messages. The Japanese lines also differ in word order and spacing, not just in words.
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(LocationCard::layout(message(ownLive, true)).model.detail, "あなた · 18:30まで · 40秒前に更新");
    EXPECT_EQ(LocationCard::layout(message(staticOther)).model.detail, "Mika · 精度 ±15m");
}

// A card hands its share to the store after it is built, and does so again when the location text
// of its message changes. The memory of what was already handed over must not survive a clearing
// of the store, or a later card with the same text would leave the store empty.
TEST_F(LocationCardTest, CardFeedsTheStoreOncePerMapTextUntilTheStoreIsCleared) {
    Json share = {{"share_id", 40}, {"conversation_id", 42}, {"user_id", 8}, {"kind", "static"}, {"lat", 1.5}, {"lng", 2.5}};
    LocationMessageCard card(message(share));
    EXPECT_FALSE(LocationStore::I().byId(40).has_value()) << "after the first frame, not during the build";
    // Runs the deferred hand-over. Before this the store must still be without share 40.
    pumpEvents();
    ASSERT_TRUE(LocationStore::I().byId(40).has_value());
    // Same message id and same share id, but another latitude, so the location text differs and
    // the store has to be fed again. Both 1.5 and 1.75 are exact in binary, so the comparisons
    // below need no tolerance.
    share["lat"] = 1.75;
    card.setMessage(message(share));
    pumpEvents();
    EXPECT_DOUBLE_EQ(*LocationStore::I().byId(40)->lat(), 1.75);
    EXPECT_EQ(card.look().model.point->lat, 1.75);

    // Signed out and in again: the same message's card feeds the emptied store anew.
    LocationStore::I().clear();
    // Carries the same location text that the first card has already fed. The first card is still
    // alive here, so the new feed cannot depend on it having gone.
    LocationMessageCard again(message(share));
    pumpEvents();
    EXPECT_TRUE(LocationStore::I().byId(40).has_value());
}

// Drives the Stop button through its confirmation dialog: first cancelled, then pressed twice with
// both questions confirmed. The hub marks the message as busy while a stop is under way, and that
// mark has to swallow the second confirmation.
TEST_F(LocationCardTest, StopAsksOnceAndSendsOneStop) {
    // Uses the same id and length as the startShare call below, so that the card's share is the
    // one the service runs on this device and Stop is offered.
    Json own = shareMap(50, 30);
    own["lat"] = 35.0;
    own["lng"] = 139.0;
    startShare(50, 30);
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
    slow.delay = std::chrono::seconds(5);  // both answers come while the first stop is on its way
    // Two answers are queued, so a second stop request would be answered as well and would show up
    // in the count at the end.
    replies[QStringLiteral("location_share_stop")] = {slow, slow};
    QWidget window;
    window.resize(400, 600);
    // The navigator is a child of the window on the stack and is deleted with it. No layout
    // manages it, so its size is set by hand below.
    auto *nav = new framework::Navigator(&window);
    nav->resize(window.size());
    nav->makeRoot();
    auto *page = new QWidget;
    auto *card = new LocationMessageCard(message(own, true), page);
    // The push is asynchronous and its result is not needed, so the task is detached instead of
    // awaited.
    framework::detach(nav->push(page, QStringLiteral("room")));
    window.show();
    pumpEvents();
    ASSERT_TRUE(card->look().model.showStop);
    QRectF stop;
    // The buttons are painted areas of the card and not child widgets, so the click position has
    // to come from the look. It stays an empty rectangle if no Stop button is laid out, which the
    // next assertion catches.
    for (const auto &b : card->look().buttons)
        if (b.action == Action::Stop) stop = b.rect;
    ASSERT_FALSE(stop.isEmpty());
    // Returns null while the top page is no dialog or has no such button, so pumpUntil can call it
    // again and again until the dialog is up.
    auto button = [&](const char *name) -> QPushButton * {
        return nav->currentRouteName() == u"dialog" ? nav->currentPage()->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    };
    // a cancelled question sends nothing
    QTest::mouseClick(card, Qt::LeftButton, {}, stop.center().toPoint());
    ASSERT_TRUE(pumpUntil([&] { return button("confirm-dialog-cancel") != nullptr; }));
    // Cancelling has to leave the request list empty, which is checked after the events have run
    // and the dialog's answer has been handled.
    QTest::mouseClick(button("confirm-dialog-cancel"), Qt::LeftButton);
    pumpEvents();
    EXPECT_TRUE(sent(QStringLiteral("location_share_stop")).empty());
    // two presses before the answer, both confirmed: one stop goes out
    QTest::mouseClick(card, Qt::LeftButton, {}, stop.center().toPoint());
    // The second press goes directly to the card's action with the same message. No events are
    // pumped between the two presses, so the first question is still unanswered when the second is
    // asked.
    LocationCard::activate(card, card->look().message, Action::Stop);
    // The two questions are confirmed one after the other. Pumping after each click lets the
    // answered dialog close; otherwise the next round could find the same button again.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pumpUntil([&] { return button("confirm-dialog-confirm") != nullptr; })) << i;
        QTest::mouseClick(button("confirm-dialog-confirm"), Qt::LeftButton);
        pumpEvents();
    }
    ASSERT_TRUE(pumpUntil([&] { return !sent(QStringLiteral("location_share_stop")).empty(); }));
    // The answer is held back for five seconds of the fake clock, so at this point the stop has
    // been sent but not finished, and the message must count as busy.
    EXPECT_TRUE(LocationCardHub::I().busy(card->look().messageKey));
    // Moves the fake clock to the moment the delayed answer is due.
    advance(std::chrono::seconds(5));
    ASSERT_TRUE(pumpUntil([&] { return !LocationCardHub::I().busy(card->look().messageKey); }));
    pumpEvents();
    // Counted once the message is no longer busy and events have run, so a second request sent
    // late would be included.
    EXPECT_EQ(sent(QStringLiteral("location_share_stop")).size(), 1u);
    EXPECT_FALSE(LiveShareService::I().isRunning(50));
}

// Checks the address text first, then what happens when the system launcher accepts or refuses it,
// and last the replaceable host.
TEST_F(LocationCardTest, DirectionsOpenTheRoutePlannerAndFallBack) {
    // Coordinates are written with six decimals and a point: 35.6812 becomes 35.681200. The next
    // line shows that the minus sign is kept for south and west.
    EXPECT_EQ(directionsUrl(35.6812, 139.7671), "https://www.google.com/maps/dir/?api=1&destination=35.681200,139.767100");
    EXPECT_EQ(directionsUrl(-23.5, -46.25), "https://www.google.com/maps/dir/?api=1&destination=-23.500000,-46.250000");
    testing_support::FakeLauncher launcher;
    settle(openDirections(1, 2));
    EXPECT_EQ(launcher.calls, QStringList{"open https://www.google.com/maps/dir/?api=1&destination=1.000000,2.000000"});
    // Makes the launcher refuse. The earlier call is cleared from the list so that the count of
    // two covers the refused attempt and the fallback alone.
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    launcher.calls.clear();
    settle(openDirections(1, 2));
    EXPECT_EQ(launcher.calls.size(), 2) << "refused by the system, then the same address through openExternal";
    // the host is a setting; the path and query stay
    qputenv("ZELTO_ROUTE_PLANNER_BASE", "http://127.0.0.1:8123/");
    // The base ends in a slash and the path follows it without a second one. The new host takes
    // effect at once, so the setting is read at the call and not remembered.
    EXPECT_EQ(directionsUrl(1, 2), "http://127.0.0.1:8123/maps/dir/?api=1&destination=1.000000,2.000000");
    // The environment belongs to the whole process, so the setting is removed again before other
    // tests build addresses.
    qunsetenv("ZELTO_ROUTE_PLANNER_BASE");
}

// Paints the card off screen in three states and reads single pixels back. The positions come from
// the card's own look, so the test follows the layout and checks the colours.
TEST_F(LocationCardTest, CardRendersItsStates) {
    Json live = {{"share_id", 60}, {"conversation_id", 42}, {"user_id", 8}, {"user_name", "Mika"}, {"kind", "live"},
                 {"active", true}, {"expires_at", iso(600).toStdString()}, {"position_at", iso(-5).toStdString()},
                 {"lat", 35.0}, {"lng", 139.0}};
    // Ended by its flag although its end time is still ten minutes away, the reverse of the
    // earlier case where the flag says active and the time has passed. Its own share id keeps it
    // apart from the live one.
    Json endedShare = live;
    endedShare["share_id"] = 61;
    endedShare["active"] = false;
    // The signed-in user's share: it has the blue border, while the header icon and the badge stay
    // as for another user's live share.
    Json mineLive = shareMap(62, 10);
    mineLive["lat"] = 35.0;
    mineLive["lng"] = 139.0;
    struct Case {
        const char *what;
        Message m;
        QRgb border, headerIcon;
        bool badge;
    };
    const std::vector<Case> cases = {
        {"live", message(live), 0xFFE2E8F0, 0xFF059669, true},
        {"ended", message(endedShare), 0xFFE2E8F0, 0xFF94A3B8, false},
        {"mine", message(mineLive, true), 0xFFBFDBFE, 0xFF059669, true},
    };
    for (const Case &c : cases) {
        LocationMessageCard card(c.m);
        // The card is never shown, so no layout gives it a size. It must have its own preferred
        // size before grab() paints it.
        card.resize(card.sizeHint());
        const QImage img = card.grab().toImage();
        const LocationCardLook &look = card.look();
        const QRgb edge = img.pixel(0, int(look.detail.center().y()));  // the left side of the border
        EXPECT_TRUE(nearColour(edge, c.border)) << c.what << " " << std::hex << edge;
        bool iconSeen = false;
        // The icon covers only part of its rectangle, so the whole area is searched and one pixel
        // near the expected colour is enough. The rectangle is rounded outwards so that edge
        // pixels are included.
        const QRect icon = look.headerIcon.toAlignedRect();
        for (int y = icon.top(); y <= icon.bottom() && !iconSeen; ++y)
            for (int x = icon.left(); x <= icon.right() && !iconSeen; ++x) iconSeen = nearColour(img.pixel(x, y), c.headerIcon);
        EXPECT_TRUE(iconSeen) << c.what;
        // Compared exactly, unlike the border and icon, so the probe near the left edge has to hit
        // the flat fill and not an antialiased edge or a letter.
        if (c.badge) EXPECT_EQ(img.pixel(look.badge.toRect().topLeft() + QPoint(4, 11)), 0xFF059669u) << c.what;
        // View map is the last button in all three states, so its fill can be probed without
        // searching by action.
        const QRectF last = look.buttons.back().rect;
        EXPECT_EQ(img.pixel(last.toRect().topLeft() + QPoint(4, 14)), 0xFFF1F5F9u) << c.what << ": View map";
    }
}

// Clicks in the real chat list, where the card is painted inside a message row. The message also
// has a map link in its text form, and that link must not win over the card.
TEST_F(LocationCardTest, InTheRoomThePreviewAndViewMapOpenTheLiveMap) {
    ChatController::I().resetForTesting();
    // Replaces the conversation sync with a coroutine that finishes at once, so opening the room
    // uses the message set below and no network answer.
    ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    ChatController::I().conversations.force(
        {Conversation::fromJson(Json{{"id", 42}, {"type", "group"}, {"name", "Equipe"}, {"is_participant", true}})});
    Message m = Message::fromJson(
        Json{{"id", 501}, {"conversation_id", 42}, {"sender_id", 3}, {"sender_name", "Mika"}, {"media_type", "location"},
             {"body", "Localização: https://www.google.com/maps/search/?api=1&query=35.681200,139.767100"},
             {"created_at", "2026-03-07 18:28:00"},
             {"location", {{"share_id", 31}, {"conversation_id", 42}, {"user_id", 8}, {"user_name", "Mika"}, {"kind", "static"},
                           {"lat", 35.6812}, {"lng", 139.7671}}}},
        42);
    ChatController::I().messagesFor(42)->force({m});
    framework::Navigator nav;
    nav.resize(560, 900);
    nav.makeRoot();
    // A plain page goes in below the room, so the room is not the bottom of the stack.
    framework::detach(nav.push(new QWidget));
    auto *room = new ChatRoomScreen(42);
    framework::detach(nav.push(room, QStringLiteral("room")));
    nav.show();
    pumpEvents();
    ChatListView *list = room->list();
    // A missing message must stop the test here, since the row is used as an index below.
    const int row = list->model()->rowOf(m.key());
    ASSERT_GE(row, 0);
    const BubbleLayout *l = list->layoutOf(row);
    ASSERT_TRUE(l && l->locationCard) << "a location card in the room";
    // Laid out apart from the list, this gives the areas in the card's own coordinates. Adding the
    // card's origin in the list turns them into click positions.
    const LocationCardLook look = LocationCard::layout(m);
    ASSERT_EQ(look.buttons.back().action, Action::ViewMap);
    // The first row of a group has a gap of 10 pixels above the bubble, later rows 2. If such a
    // first row starts at y 100 and the image area at 30 within the bubble, the card begins at 100
    // + 10 + 30 = 140.
    const QPointF origin = QPointF(list->rowRect(row).topLeft() + QPoint(0, list->model()->itemAt(row)->firstOfGroup ? 10 : 2)) +
                           l->image.topLeft();
    struct Case {
        const char *what;
        QPointF at;  // in the card
    };
    const Case cases[] = {{"the preview", look.preview.center() + QPointF(30, 20)},
                          {"View map", look.buttons.back().rect.center()}};
    // Counts link requests from the list over both clicks, so it has to exist before the first
    // one.
    QSignalSpy links(list, &ChatListView::linkRequested);
    for (const Case &c : cases) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (origin + c.at).toPoint());
        ASSERT_TRUE(pumpUntil([&] { return nav.currentRouteName() == u"live_map"; })) << c.what;
        EXPECT_TRUE(qobject_cast<LiveMapScreen *>(nav.currentPage())) << c.what;
        EXPECT_EQ(links.count(), 0) << c.what << ": the text form's link under the card is not what a tap opens";
        // Goes back to the room and waits for it, because the next case clicks in the same list
        // and waits for the live map to appear anew.
        nav.pop();
        ASSERT_TRUE(pumpUntil([&] { return nav.currentRouteName() == u"room"; })) << c.what;
    }
    ChatController::I().resetForTesting();
}

// The rules behind the table: a person appears once, with the newest active share; the share of
// the tapped card is also shown when it is no longer active, unless its owner has an active one;
// shares without a position are left out.
TEST_F(LocationCardTest, LiveMapChoosesEachPersonsNewestActiveShare) {
    // All shares get the same position time, 12 seconds ago, so the expected order cannot come
    // from that time. The latitude depends on the id, for example 35.07 for share 7.
    auto share = [&](qint64 id, qint64 user, const char *kind, bool active, bool placed = true) {
        Json s = {{"share_id", id}, {"conversation_id", 42}, {"user_id", user}, {"user_name", "U"}, {"kind", kind},
                  {"active", active}, {"position_at", iso(-12).toStdString()}};
        if (placed) {
            s["lat"] = 35.0 + id / 100.0;
            s["lng"] = 139.0;
        }
        return LiveShare(s);
    };
    auto ids = [](const QList<LiveShare> &people) {
        QList<qint64> out;
        for (const auto &p : people) out << p.id();
        return out;
    };
    struct Case {
        const char *what;
        QList<LiveShare> shares;
        qint64 cardShare;
        QList<qint64> shown;
    };
    // A card share of 0 means that the map was opened without one. Where several people are shown,
    // the expected ids run from high to low, as in 8, 7, 6.
    const std::vector<Case> cases = {
        {"two live shares of one person", {share(1, 8, "live", true), share(2, 8, "live", true)}, 0, {2}},
        {"the card's ended share while its owner shares nothing", {share(3, 8, "live", false), share(4, 9, "live", true)}, 3, {4, 3}},
        {"the ended one gives way to a new live share", {share(3, 8, "live", false), share(5, 8, "live", true)}, 3, {5}},
        {"a one-time location after two live shares",
         {share(6, 10, "static", false), share(7, 8, "live", true), share(8, 9, "live", true)}, 6, {8, 7, 6}},
        {"no position, never shown", {share(9, 8, "live", true, false)}, 9, {}},
        {"shares without a user count as user 0", {share(10, 0, "live", true), share(11, 0, "live", true)}, 0, {11}},
    };
    for (const Case &c : cases) EXPECT_EQ(ids(liveMapPeople(c.shares, c.cardShare)), c.shown) << c.what;
    EXPECT_EQ(liveMapSubtitle(share(1, 8, "live", true)), "updated 12s ago");
    // Twelve seconds before 18:29:20 is 18:29:08, shown as 18:29. An ended share gives the clock
    // time in place of an age.
    EXPECT_EQ(liveMapSubtitle(share(3, 8, "live", false)), "Sharing ended · 18:29");
    EXPECT_EQ(liveMapSubtitle(share(6, 8, "static", false)), "Location sent");
    // A one-time location is never "ended": its pin stays in the active style although its flag is
    // false. A live share with the same flag loses that style.
    EXPECT_TRUE(liveMapPin(share(6, 8, "static", false)).active);
    EXPECT_FALSE(liveMapPin(share(3, 8, "live", false)).active);
}

// Loads the conversation's shares a single time, then relies on the store for changes and on the
// clock for the age shown in the row.
TEST_F(LocationCardTest, LiveMapLoadsOnceThenFollowsTheStore) {
    Json other = {{"share_id", 70}, {"conversation_id", 42}, {"user_id", 8}, {"user_name", "Mika"}, {"kind", "live"},
                  {"active", true}, {"position_at", iso(-3).toStdString()}, {"lat", 35.0}, {"lng", 139.0}, {"accuracy_m", 9},
                  {"expires_at", iso(1800).toStdString()}};
    // The number 5 among the shares is no object and must be skipped without losing the valid
    // share beside it.
    replies[QStringLiteral("location_conversation")] = {FakeResponse::json(Json{{"ok", true}, {"shares", Json::array({other, 5})}})};
    LiveMapScreen page(42, 0, std::nullopt);
    page.resize(420, 700);
    page.show();
    // Checked directly after show(), before any events are pumped, so the answer cannot have been
    // handled yet.
    EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("live-map-spinner"))->isVisible());
    EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("live-map-empty"))->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return page.loaded(); }));
    // The map view is fetched through a pointer that may be null, so it is checked before ready()
    // is asked of it.
    ASSERT_TRUE(page.mapView());
    ASSERT_TRUE(pumpUntil([&] { return page.mapView()->ready(); }));
    EXPECT_EQ(sent(QStringLiteral("location_conversation")).size(), 1u);
    auto *subtitle = page.findChild<QLabel *>(QStringLiteral("live-map-row-subtitle"));
    ASSERT_TRUE(subtitle);
    // Three seconds of age still count as "just now". The end is 18:29:20 plus 1800 seconds, so
    // 18:59:20, shown without seconds.
    EXPECT_EQ(subtitle->text(), "updated just now · ±9 m · until 18:59");
    EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("live-map-directions")));
    // a realtime update moves the pin; the camera follows it
    Json moved = {{"share_id", 70}, {"lat", 35.01}, {"lng", 139.01}, {"active", true}, {"position_at", iso(0).toStdString()}};
    // The update has no name, accuracy or end time. The store has to merge it into the share it
    // knows, which is why the row below still reads "±9 m" and "until 18:59".
    LocationStore::I().apply(moved);
    pumpEvents();
    ASSERT_EQ(page.mapView()->inputs().pins.size(), 1);
    EXPECT_NEAR(page.mapView()->inputs().pins[0].point.lat, 35.01, 1e-9);
    EXPECT_NEAR(page.mapView()->camera().center.lat, 35.01, 1e-9);
    // the 5-second redraw keeps the relative time true, without loading again
    advance(std::chrono::seconds(15));
    // The label is looked up again, because the redraw may have replaced the row and the earlier
    // pointer could be stale. The position was taken at the old now, so 15 seconds on the clock
    // make "15s ago".
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("live-map-row-subtitle"))->text(), "updated 15s ago · ±9 m · until 18:59");
    EXPECT_EQ(sent(QStringLiteral("location_conversation")).size(), 1u);
}

// Two ways to end up without shares: an answer that lacks the list, and a server error. The pin
// handed over by the card decides whether there is still a map to show.
TEST_F(LocationCardTest, LiveMapWithNothingShowsTheCardPinOrTheEmptyText) {
    // Replies are used in order, so the first belongs to the page for conversation 43 and the
    // second to the one for 44.
    replies[QStringLiteral("location_conversation")] = {FakeResponse::json(Json{{"ok", true}}), FakeResponse::text("down", 500)};
    MapPin pin;
    pin.id = QStringLiteral("0");
    pin.point = {35.5, 139.5};
    // With no shares loaded the map falls back to this pin. The list of people stays hidden, since
    // a bare pin belongs to no share.
    LiveMapScreen withPin(43, 0, pin);
    withPin.show();
    ASSERT_TRUE(pumpUntil([&] { return withPin.loaded(); }));
    ASSERT_TRUE(withPin.mapView());
    EXPECT_EQ(withPin.mapView()->inputs().pins.size(), 1);
    EXPECT_FALSE(withPin.findChild<QWidget *>(QStringLiteral("live-map-empty"))->isVisible());
    EXPECT_FALSE(withPin.findChild<QWidget *>(QStringLiteral("live-map-list"))->isVisible());
    LiveMapScreen nothing(44, 0, std::nullopt);
    nothing.show();
    ASSERT_TRUE(pumpUntil([&] { return nothing.loaded(); }));  // a failed load still ends loading
    EXPECT_TRUE(nothing.findChild<QWidget *>(QStringLiteral("live-map-spinner"))->isVisible());
    EXPECT_TRUE(nothing.findChild<QWidget *>(QStringLiteral("live-map-empty"))->isVisible());
}

// Each case builds the line for one user and checks the number of requests, the text and the space
// it takes. Without a text there is no label and the height is 0.
TEST_F(LocationCardTest, LastSeenLineFetchesOnceAndShowsWhatItCan) {
    struct Case {
        const char *what;
        qint64 userId;
        FakeResponse answer;
        bool asks;
        QString line;  // empty: nothing shown
    };
    // One hour before 18:29:20 local time is 17:29:20 on the same day, so the line gives the time
    // without a date.
    const QString today = iso(-3600);
    // A record without a zone, like "2026-03-05 18:40:00", is shown with its clock time unchanged,
    // and the older day adds "3/5". The last two cases have an answer ready although none may be
    // asked for, so a request there would show in the count.
    const std::vector<Case> cases = {
        {"a record of today", 8,
         FakeResponse::json(Json{{"ok", true}, {"last", {{"lat", 35.66}, {"place_en", "Shibuya"}, {"created_at", today.toStdString()}}}}),
         true, "Last seen near Shibuya · 17:29"},
        {"an IP-only record of an older day", 9,
         FakeResponse::json(Json{{"ok", true}, {"last", {{"source", "ip"}, {"country_code", "JP"}, {"created_at", "2026-03-05 18:40:00"}}}}),
         true, "Last seen approximate position unavailable · IP · JP · 3/5 18:40"},
        {"never recorded", 10, FakeResponse::json(Json{{"ok", true}, {"last", nullptr}}), true, ""},
        {"a failed request", 11, FakeResponse::text("oops", 500), true, ""},
        {"the signed-in user", 7, FakeResponse::json(Json{{"ok", true}}), false, ""},
        {"no user", 0, FakeResponse::json(Json{{"ok", true}}), false, ""},
    };
    for (const Case &c : cases) {
        // Requests pile up in the server over the cases, so they are cleared for the counts to
        // start at zero.
        chatServer.clearRequests();
        replies[QStringLiteral("location_user")] = {c.answer};
        ProfileLastSeen line(c.userId);
        line.resize(360, 40);
        line.show();
        // Waits just where a request is expected. For the others the events pumped below would
        // bring a wrong request to light.
        if (c.asks) ASSERT_TRUE(pumpUntil([&] { return line.settled(); })) << c.what;
        pumpEvents();
        EXPECT_EQ(sent(QStringLiteral("location_user")).size(), c.asks ? 1u : 0u) << c.what;
        auto *text = line.findChild<QLabel *>(QStringLiteral("profile-last-seen-text"));
        if (c.line.isEmpty()) {
            EXPECT_FALSE(text) << c.what;
            EXPECT_EQ(line.height(), 0) << c.what;
        } else {
            ASSERT_TRUE(text) << c.what;
            // The tooltip has the whole line even when the label is cut.
            EXPECT_EQ(text->toolTip(), c.line) << c.what;
            // the whole line where the row has room, else its start cut with an ellipsis
            const QString shown = text->text();
            // chopped(1) takes the ellipsis off, and the rest must be the beginning of the full
            // line. The minimum length rules out a label cut down to almost nothing.
            EXPECT_TRUE(shown == c.line || (shown.size() > 12 && shown.endsWith(u'…') && c.line.startsWith(shown.chopped(1))))
                << c.what << ": " << shown.toStdString();
            // The line of today has 30 characters and must fit into 360 pixels uncut. The IP line
            // has 64 and may be shortened.
            if (c.line.size() < 40) EXPECT_EQ(shown, c.line) << c.what;
        }
        // Hiding and showing again is what happens when a page is left and revisited, and it must
        // not start a second request.
        line.hide();
        line.show();
        pumpEvents();
        EXPECT_EQ(sent(QStringLiteral("location_user")).size(), c.asks ? 1u : 0u) << c.what << ": fetched once";
    }
}

} // namespace
} // namespace zelto::test
