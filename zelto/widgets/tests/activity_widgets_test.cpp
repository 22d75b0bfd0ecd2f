/*
 * Checks the small activity and avatar widgets and the painted list rows, mostly by reading back
 * texts, geometry and single pixels. ActivityWidgetsTest resets the shared stores and fixes the
 * language around each test, and TilePhotosTest adds an image cache of its own on top. Rows are
 * built from JSON by widgetTileOf and painted straight into images, so most tests need no window.
 * Time moves only as the tests advance the fixture's clock, while picture loads and window events
 * are waited for by pumping the event loop. Changes to other shared state, such as the text scale
 * or the ring clock, have to be undone by the test that makes them.
 */
#include "zelto/core/activity_text.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/theme.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/widgets/activity_ticker.h"
#include "zelto/widgets/agent_name.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/core/text_scale.h"
#include "zelto/widgets/mention_badge.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/person_tile.h"
#include "zelto/widgets/ring_clock.h"
#include "zelto/widgets/site_status_pill.h"
#include "zelto/widgets/typing_dots.h"
#include "zelto/widgets/typing_faces.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "framework/image_cache.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <cmath>
#include <QSignalSpy>

#include <QImage>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QStandardItemModel>
#include <QPainter>

namespace zelto::test {
namespace {

// Common ground for the widget tests: ChatController, AvatarRings and the language are shared by
// the process, so a test that left them changed would alter the next one.
class ActivityWidgetsTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        AvatarRings::I().resetForTesting();
        // The old language is saved before it is overwritten. English is then forced because the
        // expected texts below are written in it.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        // Pending events run first, while the stores and the base fixture they may touch are still
        // set up; the rest is undone in the reverse order of SetUp.
        testing_support::pumpEvents();
        AppLang::code().set(savedLang);
        AvatarRings::I().resetForTesting();
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    static Activity act(qint64 id, const QString &name, const QString &phase = QStringLiteral("typing")) {
        Activity a;
        a.userId = id;
        a.userName = name;
        a.phase = phase;
        return a;
    }
    QString savedLang;
};

// The table walks the wave by hand: 0.15 is half of the rise to 0.3, 0.45 is half of the fall to
// 0.6. Both 1.3 and -0.7 wrap to 0.3, the peak, and -0.133 wraps to 0.867, inside the rest.
TEST_F(ActivityWidgetsTest, DotsWaveOverTime) {
    struct Case {
        double x;
        double weight;
    };
    // Rising over 0..0.3, falling to 0.6, resting to 1; whole cycles and negatives wrap.
    for (const Case &c : QList<Case>{{0, 0}, {0.15, 0.5}, {0.3, 1}, {0.45, 0.5}, {0.6, 0}, {0.8, 0}, {1.3, 1}, {-0.7, 1}, {-0.133, 0}})
        EXPECT_NEAR(TypingDots::wave(c.x), c.weight, 1e-9) << c.x;
    // The three dots trail each other by 0.133 of a cycle.
    EXPECT_NEAR(TypingDots::dotWeight(0, 0.3), 1, 1e-9);
    EXPECT_NEAR(TypingDots::dotWeight(1, 0.433), 1, 1e-9);
    EXPECT_NEAR(TypingDots::dotWeight(2, 0.566), 1, 1e-9);
    // At 0.3 the third dot reads the wave two steps back, at 0.3 - 0.266 = 0.034, so it has barely
    // begun to rise while the first dot is at its peak.
    EXPECT_NEAR(TypingDots::dotWeight(2, 0.3), TypingDots::wave(0.3 - 0.266), 1e-9);
    // The animation's value runs over 1050 ms of the clock.
    const double t0 = TypingDots::valueAt(clock.steadyNow());
    advance(std::chrono::milliseconds(525));
    // Adding 1 before fmod keeps the difference positive when the value has wrapped in between:
    // from 0.8 to 0.3 gives -0.5 + 1 = 0.5, and from 0.2 to 0.7 gives 1.5, which fmod also brings
    // to 0.5.
    EXPECT_NEAR(std::fmod(TypingDots::valueAt(clock.steadyNow()) - t0 + 1, 1), 0.5, 1e-9);
    advance(std::chrono::milliseconds(525));
    EXPECT_NEAR(TypingDots::valueAt(clock.steadyNow()), t0, 1e-9);

    // A recording pill holds the microphone; all at least 30 wide and 20 high.
    EXPECT_GT(TypingDots::pillSize(QStringLiteral("recording")).width(), TypingDots::pillSize(QStringLiteral("typing")).width());
    EXPECT_EQ(TypingDots::pillSize(QStringLiteral("typing")).height(), 20);
    EXPECT_GE(TypingDots::pillSize(QStringLiteral("typing")).width(), 30);
}

// The dots are a child of a window that is not shown yet, so they must stand still until the
// window appears and stop again when it is hidden, without being told directly.
TEST_F(ActivityWidgetsTest, DotsAnimateOnlyWhileShown) {
    QWidget window;
    auto *dots = new TypingDots(QStringLiteral("recording"), &window);
    EXPECT_FALSE(dots->animating());
    window.show();
    testing_support::pumpEvents();
    EXPECT_TRUE(dots->animating());
    window.hide();
    testing_support::pumpEvents();
    EXPECT_FALSE(dots->animating());

    // Painted: the green of the recording phase.
    QImage image(TypingDots::pillSize(QStringLiteral("recording")), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read. At 0.3 the first dot is at
        // full weight.
        QPainter p(&image);
        TypingDots::paint(p, QPointF(0, 0), QStringLiteral("recording"), 0.3);
    }
    bool green = false;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Green has to lead red by more than 60 and blue by more than 20. White has equal
            // channels and cannot pass, so a hit must come from something painted.
            green = green || (c.green() > c.red() + 60 && c.green() > c.blue() + 20);
        }
    EXPECT_TRUE(green);
}

TEST_F(ActivityWidgetsTest, TickerTimerExistsOnlyWhileAnExpectedTimeCountsDown) {
    Activity a = act(1, QStringLiteral("Agent"), QStringLiteral("analyzing"));
    // The ticker is held by a unique_ptr so that the end of the test can destroy it and look at
    // what remains on the clock. Its wording comes from the function passed in.
    auto ticker = std::make_unique<ActivityTicker>(QList<Activity>{a}, [](const QList<Activity> &l) { return activityListText(l, false); });
    EXPECT_FALSE(ticker->ticking());
    EXPECT_EQ(ticker->text(), QStringLiteral("is analyzing…"));

    // Minutes are rounded up. 90 s ahead reads as 2 min, after 15 s the remaining 75 s still read
    // as 2, after 30 more the remaining 45 s read as 1, and another 60 s puts the time 15 s in the
    // past.
    a.etaAt = activityNowMs() + 90000;
    a.etaLabels = {{QStringLiteral("en"), QStringLiteral("{n} min left")}};
    a.lateLabels = {{QStringLiteral("en"), QStringLiteral("running late")}};
    ticker->setActivities({a});
    EXPECT_TRUE(ticker->ticking());
    EXPECT_EQ(ticker->text(), QStringLiteral("is analyzing… · 2 min left"));
    advance(std::chrono::seconds(15));
    EXPECT_EQ(ticker->text(), QStringLiteral("is analyzing… · 2 min left"));
    advance(std::chrono::seconds(30));
    EXPECT_EQ(ticker->text(), QStringLiteral("is analyzing… · 1 min left"));
    advance(std::chrono::seconds(60));  // no new event: the late label takes over
    EXPECT_EQ(ticker->text(), QStringLiteral("is analyzing… · running late"));

    // A time of 0 means none is expected, so ticking must stop although both label sets are still
    // filled in.
    a.etaAt = 0;
    ticker->setActivities({a});
    EXPECT_FALSE(ticker->ticking());
    // A list of two without a time comes in between, so the timer has to start again from a ticker
    // at rest.
    ticker->setActivities({a, a});
    a.etaAt = activityNowMs() + 1000;
    ticker->setActivities({a});
    EXPECT_TRUE(ticker->ticking());
    const std::size_t pending = clock.pendingCount();
    ticker.reset();
    EXPECT_EQ(clock.pendingCount(), pending - 1);  // its timer went with it
}

TEST_F(ActivityWidgetsTest, AgentNameMarkerFacesAndSmallViews) {
    AgentName plain(QStringLiteral("Aiko"), false, QFont(), Qt::black);
    // None of these widgets is ever shown, so isVisible() would be false for both markers.
    // isHidden() tells the one hidden on purpose from the one merely waiting for its parent.
    EXPECT_TRUE(plain.marker()->isHidden());
    AgentName agent(QStringLiteral("Helper"), true, QFont(), Qt::black);
    EXPECT_FALSE(agent.marker()->isHidden());
    EXPECT_EQ(agent.marker()->objectName(), QStringLiteral("agent-name-marker"));
    EXPECT_EQ(agent.marker()->text(), QStringLiteral("AI"));
    EXPECT_EQ(agent.marker()->toolTip(), QStringLiteral("Agent (AI)"));
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(AgentName::markerText(), QStringLiteral("IA"));
    // Back to English, since the pill and badge texts further down are compared in it.
    AppLang::code().set(QStringLiteral("en"));

    // Faces: the first three, 0.62 of a face apart, the first on top.
    TypingFaces faces({act(1, "A"), act(2, "B"), act(3, "C"), act(4, "D")}, 20, Qt::white);
    EXPECT_EQ(faces.faceCount(), 3);
    // For faces of 20 pixels the third starts 2 * 0.62 * 20 = 24.8 pixels after the first, rounded
    // up to 25. Adding the face and one pixel on each side gives 25 + 22 = 47 wide and 22 high,
    // which is also why the first face sits at x 1.
    EXPECT_EQ(faces.sizeHint(), QSize(static_cast<int>(std::ceil(2 * 0.62 * 20)) + 22, 22));
    const auto avatars = faces.findChildren<Avatar *>();
    ASSERT_EQ(avatars.size(), 3);
    EXPECT_EQ(avatars.last()->objectName(), QStringLiteral("typing-face-0"));  // built last: on top
    EXPECT_EQ(faces.findChild<Avatar *>(QStringLiteral("typing-face-0"))->x(), 1);

    struct Pill {
        QString status;
        QString text;
    };
    // An empty status and an unknown one both fall back to open, so an unexpected value still gets
    // a readable pill.
    for (const Pill &c : QList<Pill>{{"resolved", "SITE · RESOLVED"}, {"archived", "SITE · ARCHIVED"}, {"", "SITE · OPEN"}, {"weird", "SITE · OPEN"}})
        EXPECT_EQ(siteStatusLook(c.status).text, c.text);
    EXPECT_EQ(portalPillLook(QStringLiteral("dx_client")).text, QStringLiteral("DX client"));
    EXPECT_EQ(portalPillLook(QStringLiteral("other")).text, QStringLiteral("Portal"));
    EXPECT_EQ(MentionBadge().accessibleName(), QStringLiteral("You were mentioned"));
}

// ---- tiles

ConversationTileData widgetTileOf(const Json &conv, const QList<Activity> &activities = {}) {
    const Conversation c = Conversation::fromJson(conv);
    ConversationTileData t;
    t.id = c.id;
    t.name = c.displayName();
    t.unread = c.unreadCount;
    t.avatarName = t.name;
    t.avatarSeed = c.id;
    // Only the id, name, unread count and avatar seed are copied by hand above; the presence, pill
    // and preview that the tests check are worked out here from the conversation and its
    // activities.
    fillConversationTile(t, c, activities);
    return t;
}

// Paints one row without any widget. The white fill matters: the tests take a white pixel to mean
// that nothing was drawn there. No picture source is passed, so no photo is loaded.
QImage paintTestTile(const ConversationTileData &t, QSize size = {360, 64}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    ConversationTile::paintTile(&p, QRect(QPoint(0, 0), size), t, false);
    return image;
}

TEST_F(ActivityWidgetsTest, TilesPaintTheirStates) {
    const Json aiko{{"id", 4}, {"type", "direct"}, {"name", "Aiko"}, {"other_user", {{"id", 9}, {"name", "Aiko"}, {"presence", "online"}}}};
    const ConversationTileData base = widgetTileOf(aiko);
    const ConversationTileGeometry g = ConversationTileGeometry::of(QRect(0, 0, 360, 64), base);
    // Three pixels in from the bottom right corner of the box lies clear of the avatar and the
    // texts, so the pixel there shows the row's ground alone.
    const QPoint groundProbe(g.box.right() - 3, g.box.bottom() - 3);
    struct Case {
        const char *what;
        std::function<void(ConversationTileData &)> change;
        QColor ground;
    };
    const QList<Case> grounds = {
        {"plain", [](ConversationTileData &) {}, Qt::white},
        {"selected", [](ConversationTileData &t) { t.selected = true; }, QColor(0xF1, 0xF5, 0xF9)},
        {"open", [](ConversationTileData &t) { t.open = true; }, QColor(0xF8, 0xFA, 0xFC)},
        {"selected wins", [](ConversationTileData &t) { t.selected = t.open = true; }, QColor(0xF1, 0xF5, 0xF9)},
    };
    for (const Case &c : grounds) {
        // Each case changes a fresh copy of the base, so a flag set by one case does not leak into
        // the next.
        ConversationTileData t = base;
        c.change(t);
        EXPECT_EQ(paintTestTile(t).pixelColor(groundProbe), c.ground) << c.what;
    }

    // Unread: the blue badge at the right of the second line; attention alone: the bar and the chip.
    // The badge or chip: its colour somewhere in the column 9 px left of the right padding.
    auto secondLineRight = [](const QImage &img) {
        // The column is x = 360 - 4 - 1 - 10 - 9 = 336. The whole column is searched for the
        // unread blue before the attention blue is tried, and white comes back when neither is
        // found.
        for (const QColor c : {QColor(0x0D, 0x6E, 0xFD), QColor(0x7F, 0xB8, 0xF0)})
            for (int y = 26; y < 56; ++y)
                if (img.pixelColor(360 - 4 - 1 - 10 - 9, y) == c) return c;
        return QColor(Qt::white);
    };
    ConversationTileData unread = base;
    unread.unread = 150;
    EXPECT_EQ(secondLineRight(paintTestTile(unread)), QColor(0x0D, 0x6E, 0xFD));
    ConversationTileData attention = base;
    attention.attention = 3;
    // The geometry is taken again from the changed tile, because the attention bar exists only
    // there; comparing it with the base shows that the avatar has not moved.
    const ConversationTileGeometry ga = ConversationTileGeometry::of(QRect(0, 0, 360, 64), attention);
    const QImage att = paintTestTile(attention);
    EXPECT_EQ(att.pixelColor(ga.bar.center()), QColor(0x7F, 0xB8, 0xF0));
    EXPECT_EQ(secondLineRight(att), QColor(0x7F, 0xB8, 0xF0));
    EXPECT_EQ(ga.avatar.left() - g.avatar.left(), 0);  // 7 + the 3-pixel bar: the avatar stays put
    attention.unread = 2;  // unread wins the corner; the bar stays
    const QImage both = paintTestTile(attention);
    EXPECT_EQ(secondLineRight(both), QColor(0x0D, 0x6E, 0xFD));
    EXPECT_EQ(both.pixelColor(ga.bar.center()), QColor(0x7F, 0xB8, 0xF0));
}

// Counts dark pixels at two text scales instead of comparing fonts, so it notices a text that is
// painted without following the scale.
TEST_F(ActivityWidgetsTest, ATilesTextsFollowTheTextSize) {
    const Json aiko{{"id", 4}, {"type", "direct"}, {"name", "Aiko Tanaka"}, {"last_message_preview", "See you at the stand-up"},
                    {"last_message_at", "2026-01-01 10:00:00"}, {"other_user", {{"id", 9}, {"name", "Aiko Tanaka"}}}};
    const ConversationTileData tile = widgetTileOf(aiko);
    // The ink right of the avatar: the name, the time and the preview.
    const auto ink = [&](double scale) {
        // The scale is shared by the process and read while painting, so it is set before each
        // image is made. Both images are 75 pixels high, which keeps the counts comparable.
        TextScale::value().set(scale);
        const QImage image = paintTestTile(tile, QSize(360, 75));
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 70; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 160;
        return n;
    };
    const int plain = ink(1.0), large = ink(1.3);
    // The fixture's own TearDown does not put the scale back, so it is reset here, before the
    // expectation.
    TextScale::value().set(1.0);
    // Letters grow in both directions, by about 1.3 * 1.3 = 1.69 in area, so growth beyond 1.3 is
    // a bound with room for thinner strokes and rounding.
    EXPECT_GT(large, plain * 1.3) << plain << " " << large;
}

TEST_F(ActivityWidgetsTest, TileFieldsByKindAndPresence) {
    struct Case {
        const char *what;
        Json conv;
        // No value means the tile carries no presence at all, as for bots, groups and portals,
        // which is not the same as "offline".
        std::optional<QString> presence;
        QString pill;
        bool agent;
        bool siteLine;
    };
    // Some cases differ in one field only: a manual "invisible" turns an online person into
    // offline, and a site conversation gets its extra line only with a status, while its pill
    // shows either way.
    const QList<Case> cases = {
        {"person", Json{{"id", 1}, {"type", "direct"}, {"other_user", {{"id", 2}, {"name", "A"}, {"presence", "online"}}}}, "online", "", false, false},
        {"invisible person", Json{{"id", 1}, {"type", "direct"}, {"other_user", {{"id", 2}, {"name", "A"}, {"presence", "online"}, {"manual_presence", "invisible"}}}},
         "offline", "", false, false},
        {"agent bot", Json{{"id", 1}, {"type", "direct"}, {"other_user", {{"id", 2}, {"name", "H"}, {"is_bot", true}, {"is_agent", true}, {"presence", "online"}}}},
         std::nullopt, "", true, false},
        {"self notes", Json{{"id", 1}, {"type", "self"}}, std::nullopt, "notes", false, false},
        {"group", Json{{"id", 1}, {"type", "group"}, {"name", "G"}}, std::nullopt, "", false, false},
        {"portal", Json{{"id", 1}, {"type", "direct"}, {"external", {{"kind", "dx_client"}}}, {"other_user", {{"id", 2}, {"name", "A"}}}},
         std::nullopt, "DX client", false, false},
        {"site with status", Json{{"id", 1}, {"source", "site"}, {"site_status", "pending"}}, std::nullopt, "SITE", false, true},
        {"site bare", Json{{"id", 1}, {"source", "site"}}, std::nullopt, "SITE", false, false},
    };
    for (const Case &c : cases) {
        const ConversationTileData t = widgetTileOf(c.conv);
        EXPECT_EQ(t.presence, c.presence) << c.what;
        EXPECT_EQ(t.kindPill.text, c.pill) << c.what;
        EXPECT_EQ(t.agent, c.agent) << c.what;
        EXPECT_EQ(t.siteLine, c.siteLine) << c.what;
    }
    EXPECT_EQ(widgetTileOf(Json{{"id", 1}, {"source", "site"}, {"site_status", "open"}}).assignee, QStringLiteral("No assignee"));
    EXPECT_EQ(widgetTileOf(Json{{"id", 1}, {"type", "group"}}).preview, QStringLiteral(" "));  // keeps its line

    // Activities: the line replaces the preview.
    const ConversationTileData typing = widgetTileOf(Json{{"id", 1}, {"type", "group"}, {"name", "G"}}, {act(2, "Aiko"), act(3, "")});
    // The second activity has an empty name and is still counted, hence 2 people.
    EXPECT_EQ(typing.preview, QStringLiteral("2 people typing…"));
    EXPECT_TRUE(typing.typing);
}

// Person rows are tested as real widgets here; PersonRowsPaintTheSubtitleTheStatusFollows covers
// the painted version of the same rules.
TEST_F(ActivityWidgetsTest, PersonTilesPresenceAndSubtitle) {
    struct Case {
        const char *what;
        Json user;
        QString presenceDot;  // empty: none
        QString subtitle;
    };
    const QList<Case> cases = {
        {"online", Json{{"id", 5}, {"name", "Aiko"}, {"presence", "online"}, {"email", "a@x.jp"}}, "presence-dot-online", "a@x.jp"},
        {"invisible", Json{{"id", 5}, {"name", "Aiko"}, {"presence", "online"}, {"manual_presence", "invisible"}}, "presence-dot-offline", ""},
        {"bot", Json{{"id", 6}, {"name", "Helper"}, {"is_bot", true}, {"presence", "online"}, {"role_labels", {{"en", "Assistant"}}}}, "", "Assistant"},
        {"personal", Json{{"id", 7}, {"name", "Kei"}, {"contact_scope", "personal"}, {"company_name", "Kanto"}, {"contact_handle", "kei"}},
         "", "Kanto · @kei"},
        {"personal handle only", Json{{"id", 7}, {"name", "Kei"}, {"contact_scope", "personal"}, {"contact_handle", "kei"}}, "", "@kei"},
    };
    for (const Case &c : cases) {
        PersonTile tile(ChatUser::fromJson(c.user));
        // All presence dots are collected by object name and the list is compared as a whole, so a
        // second dot fails the case just as a missing one does.
        QStringList dots;
        for (auto *w : tile.findChildren<QWidget *>())
            if (w->objectName().startsWith(u"presence-dot-")) dots << w->objectName();
        EXPECT_EQ(dots, c.presenceDot.isEmpty() ? QStringList() : QStringList{c.presenceDot}) << c.what;
        EXPECT_EQ(tile.findChild<QLabel *>(QStringLiteral("person-tile-status"))->text(), c.subtitle) << c.what;
    }

    // The custom status shows (not for bots) and follows the store.
    PersonTile person(ChatUser::fromJson(Json{{"id", 5}, {"name", "Aiko"}, {"email", "a@x.jp"}}));
    PersonTile bot(ChatUser::fromJson(Json{{"id", 6}, {"name", "Helper"}, {"is_bot", true}, {"email", "h@x.jp"}}));
    // Both tiles exist before the statuses are noted, so the person's new subtitle proves that a
    // built tile listens to the store. The bot gets a status too and must go on showing its mail
    // address.
    AvatarRings::I().noteStatus(5, CustomStatus{QString(), QStringLiteral("In Osaka"), std::nullopt});
    AvatarRings::I().noteStatus(6, CustomStatus{QString(), QStringLiteral("Busy bot"), std::nullopt});
    EXPECT_EQ(person.findChild<QLabel *>(QStringLiteral("person-tile-status"))->text(), QStringLiteral("In Osaka"));
    EXPECT_EQ(bot.findChild<QLabel *>(QStringLiteral("person-tile-status"))->text(), QStringLiteral("h@x.jp"));
    EXPECT_EQ(bot.findChild<QLabel *>(QStringLiteral("pill-label"))->text(), QStringLiteral("AI Agent"));
    // Clearing the status has to bring back the mail address, not leave the line empty.
    AvatarRings::I().noteStatus(5, std::nullopt);
    EXPECT_EQ(person.findChild<QLabel *>(QStringLiteral("person-tile-status"))->text(), QStringLiteral("a@x.jp"));
}

TEST_F(ActivityWidgetsTest, APersonRowShowsANameThatFitsInFull) {
    // Names whose width is a fraction above its rounded value are the ones a
    // box of the rounded width cuts; the table holds some on this font.
    const QStringList names = {"Aiko Tanaka", "Bruno Silva", "chloe Martin", "Demo User", "Wilhelmina Oyelaran-Whitfield",
                               "Haruto Sato", "Ólafur Þórsson", "Mi", "Zoë Kowalczyk-Ruiz"};
    // This must be the font the row paints its name with, since the pixels drawn with it below are
    // compared with those of the row.
    const QFont font = kitFont(14, QFont::DemiBold);
    // The two metrics differ by the fraction: a name 80.3 pixels wide has a rounded width of 80,
    // and eliding it to 80 cuts it.
    const QFontMetrics rounded(font);
    const QFontMetricsF exact(font);
    int cutByRounding = 0;
    for (const QString &name : names)
        if (rounded.elidedText(name, Qt::ElideRight, rounded.horizontalAdvance(name)) != name) ++cutByRounding;
    // Without such a name the checks below could pass with the rounded width too and would prove
    // nothing, so the test stops here.
    ASSERT_GT(cutByRounding, 0) << "no name in the table shows the rounding on this font";

    // QRect::right() is the last column inside the rectangle, so + 1 reaches the first column
    // after the avatar, and the 12 pixel gap follows.
    const int left = PersonTileDelegate::avatarRect(QRect(0, 0, 100, PersonTileDelegate::kRowHeight)).right() + 1 + 12;
    for (const QString &name : names) {
        for (const bool bot : {false, true}) {
            PersonTileData t;
            t.id = 40;
            t.name = name;
            t.bot = bot;
            if (bot) t.pill = personPillLook(ChatUser::fromJson(Json{{"id", 40}, {"is_bot", true}}));
            // For a bot the pill and the 6 pixels before it share the line with the name, so the
            // room has to grow by both.
            const int pillW = bot ? 6 + pillSize(t.pill).width() : 0;
            // Just the room the name needs, beside the pill, inside the row's margins.
            const int room = int(std::ceil(exact.horizontalAdvance(name))) + pillW;
            const int width = left + room + 10 + 1;
            EXPECT_EQ(PersonTileDelegate::nameLine(t, room).shown, name) << name.toStdString();
            // Four pixels less than the name's own width must cut it. This guards against a
            // nameLine that returns the full name whatever the room.
            EXPECT_NE(PersonTileDelegate::nameLine(t, room - pillW - 4).shown, name) << name.toStdString() << " is cut when it does not fit";

            // What the row paints where the name goes is the name itself, uncut.
            QImage row(width, PersonTileDelegate::kRowHeight, QImage::Format_ARGB32);
            row.fill(Qt::white);
            {
                QPainter p(&row);
                PersonTileDelegate::paintTile(&p, row.rect(), t, false);
            }
            // The row has nothing but a name, so its line is centred in the height. For an even
            // height such as 60, center().y() is 29, and the + 1 brings it to the middle.
            const int nameY = row.rect().center().y() - rounded.height() / 2 + 1;
            QImage whole(width, PersonTileDelegate::kRowHeight, QImage::Format_ARGB32);
            whole.fill(Qt::white);
            {
                QPainter p(&whole);
                // The reference copy needs the same hints, pen and alignment as the row, because
                // the two are compared pixel by pixel. Its box is 2000 pixels wide, so nothing
                // limits the name.
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::TextAntialiasing);
                p.setFont(font);
                p.setPen(palette::kInk);
                p.drawText(QRect(left, nameY, 2000, rounded.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
            }
            // Only the strip that holds the name is compared; the avatar on its left and the pill
            // on its right exist in the row alone.
            const QRect band(left, nameY, room - pillW, rounded.height());
            EXPECT_EQ(row.copy(band), whole.copy(band)) << name.toStdString() << (bot ? " with its pill" : "");
        }
    }
}

class TilePhotosTest : public ActivityWidgetsTest {
protected:
    void SetUp() override {
        ActivityWidgetsTest::SetUp();
        // The base fixture has to be set up first, since the cache is placed in its directory. A
        // cache of its own keeps pictures from other runs from being found.
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("tile-images")));
    }
    void TearDown() override {
        framework::ImageCache::I().resetForTesting();
        ActivityWidgetsTest::TearDown();
    }
    // Like paintTestTile, but with a picture source. Painting may itself start a load, so a photo
    // shows only in a later paint; with null no picture is asked for.
    static QImage paintWith(const ConversationTileData &t, TileImages *images) {
        QImage image(360, 64, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        ConversationTile::paintTile(&p, QRect(0, 0, 360, 64), t, false, images);
        return image;
    }
};

TEST_F(TilePhotosTest, PhotosDecodeOffTheUiThreadAtTheAvatarSizeAndRepaintTheRow) {
    // This picture is put in the cache under the key its address maps to, and the server has no
    // route for it, so it can only be shown from the cache.
    ASSERT_TRUE(framework::ImageCache::I().store(NetImage::cacheKey(QStringLiteral("/img/cached.png")), solidPng(Qt::red)));
    // The source is 30 by 90, not square, so the size check below also covers the cropping: scaled
    // to 88 wide it would be 264 high.
    chatServer.on("GET", "img/fetched.png", FakeResponse::text(solidPng(Qt::blue, {30, 90}), 200, "image/png"));
    chatServer.on("GET", "img/missing.png", FakeResponse::text("no", 404, "text/plain"));
    TileImages images;
    QSignalSpy arrived(&images, &TileImages::arrived);
    struct Case {
        const char *what;
        QString url;
        TileImages::State state;
        QColor centre;
    };
    const QList<Case> cases = {
        {"cached", QStringLiteral("/img/cached.png"), TileImages::State::Shown, Qt::red},
        {"fetched", QStringLiteral("/img/fetched.png"), TileImages::State::Shown, Qt::blue},
        {"missing", QStringLiteral("/img/missing.png"), TileImages::State::Failed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Even a picture already on disk is not decoded while the row paints.
        EXPECT_EQ(images.avatar(c.url, 44, 2).state, TileImages::State::Loading);
        // The wait asks for the same picture again and again. The counts after the loop show that
        // asking during a load starts no second one.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return images.avatar(c.url, 44, 2).state != TileImages::State::Loading; }));
        const TileImages::Picture pic = images.avatar(c.url, 44, 2);
        EXPECT_EQ(pic.state, c.state);
        if (c.state != TileImages::State::Shown) continue;
        EXPECT_EQ(pic.image.size(), QSize(88, 88));  // the avatar's size at the pixel ratio, cover fit
        EXPECT_EQ(pic.image.devicePixelRatio(), 2.0);
        EXPECT_EQ(pic.image.pixelColor(44, 44), c.centre);
        // The point (2, 2) is about 59 pixels from the centre of an 88 pixel square, beyond the
        // radius of 44, so a round picture is transparent there.
        EXPECT_EQ(pic.image.pixelColor(2, 2).alpha(), 0);  // round
    }
    // The signal comes once per picture, for the failed one as well, so a row waiting for it can
    // go on to its initials. Only the two pictures that were not cached reached the server.
    EXPECT_EQ(arrived.count(), 3);
    EXPECT_EQ(chatServer.requests().size(), 2u);
    EXPECT_EQ(images.loading(), 0);

    // The row: grey while loading, the photo once it is there, the initials without one.
    const Json aiko{{"id", 4}, {"type", "direct"}, {"name", "Aiko"},
                    {"other_user", {{"id", 9}, {"name", "Aiko"}, {"avatar_url", "/img/late.png"}}}};
    ConversationTileData t = widgetTileOf(aiko);
    ASSERT_EQ(t.avatarUrl, QStringLiteral("/img/late.png"));
    const QPoint face = ConversationTileGeometry::of(QRect(0, 0, 360, 64), t).avatar.center();
    chatServer.on("GET", "img/late.png", FakeResponse::text(solidPng(Qt::red), 200, "image/png"));
    // The first paint finds no picture, starts the load and fills the face with the grey of
    // loading.
    EXPECT_EQ(paintWith(t, &images).pixelColor(face), QColor(0xE2, 0xE8, 0xF0));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return arrived.count() == 4; }));
    EXPECT_EQ(paintWith(t, &images).pixelColor(face), QColor(Qt::red));
    // A picture that cannot be had: the initials once its load at the row's size has failed.
    t.avatarUrl = QStringLiteral("/img/missing.png");
    paintWith(t, &images);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return images.loading() == 0; }));
    // The probe is moved 12 pixels up and left of the centre to miss the letters and hit the
    // coloured ground behind them.
    EXPECT_EQ(paintWith(t, &images).pixelColor(face + QPoint(-12, -12)), Q::colorFor(t.avatarSeed));
    // A website row never asks for a picture.
    EXPECT_TRUE(widgetTileOf(Json{{"id", 5}, {"source", "site"}, {"other_user", {{"id", 8}, {"avatar_url", "/img/late.png"}}}})
                    .avatarUrl.isEmpty());
}

TEST_F(TilePhotosTest, RowsWearTheAvatarRingOrTheStoryRing) {
    const Json aiko{{"id", 4}, {"type", "direct"}, {"name", "Aiko"}, {"other_user", {{"id", 9}, {"name", "Aiko"}}}};
    ConversationTileData t = widgetTileOf(aiko);
    // The ring follows the other person's id, 9, not the conversation's id, 4; a group has nobody
    // to follow and gets 0.
    EXPECT_EQ(t.ringUserId, 9);
    EXPECT_EQ(widgetTileOf(Json{{"id", 6}, {"type", "group"}, {"name", "G"}}).ringUserId, 0);
    const QRect avatar = ConversationTileGeometry::of(QRect(0, 0, 360, 64), t).avatar;
    // The ring's line lies 1.76 + 1.1 pixels outside the photo's edge.
    const QPoint onRing(avatar.center().x() + 1, avatar.top() - 3);
    EXPECT_EQ(paintWith(t, nullptr).pixelColor(onRing), QColor(Qt::white));
    AvatarRings::I().note(9, QStringLiteral("ocean"));
    const QColor ring = paintWith(t, nullptr).pixelColor(onRing);
    // The pixel lies on a smoothed line, so the colour is matched loosely: red and blue together
    // may be off by less than 80.
    EXPECT_LT(std::abs(ring.blue() - 0xFD) + std::abs(ring.red() - 0x0D), 80) << ring.name().toStdString();

    // With stories the face shrinks inside the story ring, drawn on the avatar's edge, and the avatar ring goes.
    const QPoint edge(avatar.center().x() + 1, avatar.top() + 1);
    EXPECT_EQ(paintWith(t, nullptr).pixelColor(edge), Q::colorFor(t.avatarSeed));
    t.storyRing = true;
    const QImage story = paintWith(t, nullptr);
    // User 9 still has the "ocean" ring noted, so white here means that the story ring suppressed
    // it, not that it was missing.
    EXPECT_EQ(story.pixelColor(onRing), QColor(Qt::white));
    EXPECT_NE(story.pixelColor(edge), QColor(Qt::white));
    EXPECT_NE(story.pixelColor(edge), Q::colorFor(t.avatarSeed));
}

// A painted list whose rows wear rings: the rings move while a ringed row is
// on screen in a shown list, and each tick repaints the rings on screen, not
// their faces and not the rows without one, small decorations every second
// tick; what the window shows then is what a full paint shows.
TEST_F(ActivityWidgetsTest, ListRingsMoveOnlyWhereTheyAreSeen) {
    // The ring clock is not reset by the fixture, so this test does it at both ends. Motion is
    // switched on explicitly because reduced motion would keep the rings still.
    RingClock::I().resetForTesting();
    RingClock::reduceMotion().set(false);
    QWidget window;
    window.resize(380, 330);
    auto *list = new QListView(&window);
    list->setGeometry(0, 0, 380, 330);
    auto *delegate = new ConversationTile(64, list);
    list->setItemDelegate(delegate);
    QStandardItemModel model;
    // Rows 0 and 1 on screen with a colour ring and a small decoration, row 2
    // without a ring, row 30 with a ring far below.
    const QHash<int, qint64> ringed{{0, 90}, {1, 91}, {30, 92}};
    for (int row = 0; row < 40; ++row) {
        // Rows outside the table get ids that have no ring noted: row 0 is user 90, row 2 is user
        // 102.
        const qint64 user = ringed.value(row, 100 + row);
        ConversationTileData t = widgetTileOf(Json{{"id", 1000 + row}, {"type", "direct"}, {"name", "Row"},
                                                   {"other_user", {{"id", user}, {"name", "Row"}}}});
        auto *item = new QStandardItem;
        item->setData(QVariant::fromValue(t), ConversationTileData::TileRole);
        model.appendRow(item);
    }
    list->setModel(&model);
    AvatarRings::I().note(90, QStringLiteral("ocean"));
    AvatarRings::I().note(91, QStringLiteral("gold"));
    AvatarRings::I().note(92, QStringLiteral("aurora"));
    auto tileOf = [](const QModelIndex &index) { return index.data(ConversationTileData::TileRole).value<ConversationTileData>(); };
    // TileRowRepaints knows nothing of the tile type; these two functions tell it whose ring a row
    // wears and where the face lies, so that it can leave the face out of its repaints.
    TileRowRepaints::Keys keys;
    keys.ringUser = [tileOf](const QModelIndex &index) { return tileOf(index).ringUserId; };
    keys.ringFace = [tileOf](const QModelIndex &index, const QRect &row) {
        return ConversationTileGeometry::of(row, tileOf(index)).avatar;
    };
    auto *repaints = new TileRowRepaints(list, nullptr, std::move(keys));
    EXPECT_FALSE(repaints->animating()) << "not shown yet";
    window.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return repaints->animating(); }));
    EXPECT_EQ(RingClock::I().holders(), 1);

    // The rectangle is worked out anew at each call, since it depends on the current scroll
    // position and size of the list.
    const auto faceOf = [&](int row) {
        const QModelIndex index = model.index(row, 0);
        return ConversationTileGeometry::of(list->visualRect(index), tileOf(index)).avatar;
    };
    // The rings turning from standing to moving repaint once first.
    testing_support::pumpEvents();
    // Recording starts only after the pending repaints are done; otherwise they would be counted
    // as ticks below.
    PaintRecorder paints(list->viewport());
    // Five ticks, so that the last one moved the small decoration too.
    for (int i = 0; i < 5; ++i) advance(RingClock::kPeriod);
    int colour = 0, decoration = 0;
    for (const PaintRecorder::Paint &paint : paints.paints()) {
        if (paint.widget != list->viewport()) continue;
        const QRegion &region = paint.region;
        for (int row = 0; row < 3; ++row) EXPECT_FALSE(region.contains(faceOf(row).center())) << "a face was repainted";
        EXPECT_FALSE(region.intersects(faceOf(2).adjusted(-4, -4, 4, 4))) << "a row without a ring was repainted";
        // The face is widened by 4 pixels on each side to take in the ring around it. Each paint
        // that touches it adds one: five ticks give 5 for the colour ring, and the decoration
        // moves on the first, third and fifth, giving 3.
        colour += region.intersects(faceOf(0).adjusted(-4, -4, 4, 4));
        decoration += region.intersects(faceOf(1).adjusted(-4, -4, 4, 4));
    }
    EXPECT_EQ(colour, 5);
    EXPECT_EQ(decoration, 3);
    // The screen holds the result of the partial repaints, while grab() renders the window afresh.
    // Both are brought to one pixel format, because images of different formats would not compare
    // equal.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == full);

    // Hidden, or scrolled to rows without a ring: the clock is let go.
    list->hide();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !repaints->animating(); }));
    EXPECT_EQ(RingClock::I().holders(), 0);
    list->show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return repaints->animating(); }));
    // About five rows of 64 pixels fit into 330, so this shows rows 12 to 17, where nobody has a
    // ring, and the later scroll to 28 takes in row 30.
    list->scrollTo(model.index(12, 0), QAbstractItemView::PositionAtTop);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !repaints->animating(); }));
    list->scrollTo(model.index(28, 0), QAbstractItemView::PositionAtTop);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return repaints->animating(); })) << "row 30 came on screen";
    RingClock::setReduceMotion(true);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !repaints->animating(); }));
    RingClock::setReduceMotion(false);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return repaints->animating(); }));
    // The list is deleted while its rings are moving, so the count of 0 shows that its end also
    // releases the clock.
    delete list;
    EXPECT_EQ(RingClock::I().holders(), 0);
    RingClock::I().resetForTesting();
}

// The painted person rows follow the rules of PersonTile, tested here on the data and the
// delegate: a bot has no presence even though its JSON says online.
TEST_F(TilePhotosTest, PersonRowsPaintTheSubtitleTheStatusFollows) {
    const PersonTileData person = PersonTileData::of(
        ChatUser::fromJson(Json{{"id", 5}, {"name", "Aiko"}, {"email", "a@x.jp"}, {"presence", "online"}}), QStringLiteral("en"));
    const PersonTileData bot = PersonTileData::of(
        ChatUser::fromJson(Json{{"id", 6}, {"name", "Helper"}, {"is_bot", true}, {"email", "h@x.jp"}, {"presence", "online"}}),
        QStringLiteral("en"));
    EXPECT_EQ(person.presence, std::optional<QString>(QStringLiteral("online")));
    EXPECT_EQ(bot.presence, std::nullopt);
    EXPECT_EQ(bot.pill.text, QStringLiteral("AI Agent"));
    // The statuses are noted after the row data was made, and the data stays as it is; subtitleOf
    // must therefore look the status up when asked.
    AvatarRings::I().noteStatus(5, CustomStatus{QString(), QStringLiteral("In Osaka"), std::nullopt});
    AvatarRings::I().noteStatus(6, CustomStatus{QString(), QStringLiteral("Busy bot"), std::nullopt});
    EXPECT_EQ(PersonTileDelegate::subtitleOf(person).text, QStringLiteral("In Osaka"));
    EXPECT_TRUE(PersonTileDelegate::subtitleOf(person).customStatus);
    EXPECT_EQ(PersonTileDelegate::subtitleOf(bot).text, QStringLiteral("h@x.jp"));

    ASSERT_TRUE(framework::ImageCache::I().store(NetImage::cacheKey(QStringLiteral("/img/p.png")), solidPng(Qt::red)));
    PersonTileData photo = person;
    photo.avatarUrl = QStringLiteral("/img/p.png");
    TileImages images;
    QImage image(360, PersonTileDelegate::kRowHeight, QImage::Format_ARGB32);
    auto paint = [&] {
        image.fill(Qt::white);
        QPainter p(&image);
        PersonTileDelegate::paintTile(&p, image.rect(), photo, false, &images);
    };
    paint();
    // The first paint only starts the load, so the row is painted again once nothing is loading
    // any more.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return images.loading() == 0; }));
    paint();
    const QRect avatar = PersonTileDelegate::avatarRect(image.rect());
    EXPECT_EQ(image.pixelColor(avatar.center() - QPoint(6, 6)), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(avatar.bottomRight() - QPoint(5, 5)), QColor(0x10, 0xB9, 0x81)) << "the presence dot";
}

} // namespace
} // namespace zelto::test
