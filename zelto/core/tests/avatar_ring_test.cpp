/*
 * Checks how avatar rings, decorations, custom statuses and profile banners are read from JSON,
 * kept per user id and published to listeners. Values are normalised or parsed first, then noted
 * in the one shared AvatarRings registry, which the tests read back through its maps and per-user
 * lookups. Because that registry outlives a test, the fixture resets it on both sides and moves
 * time with a fake clock, on which the status expiry timers run. A Batch holds publication back
 * until its outermost scope ends, and a DecorationLog carries what another thread read until
 * apply() puts it in the registry. The tables near the end cover labels, colours and expiry rules
 * that need no registry.
 */
#include "zelto/core/avatar_ring.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/message.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>
#include <vector>

using zelto::AvatarRings;
using zelto::CustomStatus;
using zelto::Json;
using zelto::ProfileBanner;

namespace {

// The registry is a singleton, so rings left by one test would upset the map sizes and publication
// counts of the next. Both resets run while the base fixture is set up: after its SetUp() and
// before its TearDown().
class AvatarRingsTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        rings().resetForTesting();
    }
    void TearDown() override {
        rings().resetForTesting();
        FakeClockTest::TearDown();
    }
    static AvatarRings &rings() { return AvatarRings::I(); }
};

} // namespace

TEST(AvatarRings, NormalizeAndDecorations) {
    // Ids are trimmed and lower-cased before they are looked up. An unknown id, a number and null
    // all end as the empty string, which means no ring.
    EXPECT_EQ(zelto::normalizeAvatarRing(Json(" Orvane_Night ")), "orvane_night");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json("slate")), "slate");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json("rainbow")), "");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json(5)), "");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json()), "");
    // "mint" is a valid plain ring, yet not a decoration; the two sets of ids are told apart here
    // because a decoration takes precedence over a ring.
    EXPECT_TRUE(zelto::isAvatarDecoration("gold"));
    EXPECT_FALSE(zelto::isAvatarDecoration("mint"));
}

TEST(AvatarRings, StatusAndBannerParsing) {
    // A value that is not an object is no status, and neither is an object whose emoji and text
    // are both blank after trimming.
    EXPECT_FALSE(CustomStatus::parse(Json("x")));
    EXPECT_FALSE(CustomStatus::parse(Json::parse(R"({"emoji":"  ","text":" "})")));
    const auto s = CustomStatus::parse(Json::parse(R"({"emoji":" 🌴 ","text":" away ","expires_at":1714554000})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->emoji, QString::fromUtf8("🌴"));
    EXPECT_EQ(s->text, "away");
    ASSERT_TRUE(s->expiresAt);
    EXPECT_EQ(s->expiresAt->toMSecsSinceEpoch(), 1714554000000LL);
    EXPECT_EQ(s->toJson(), Json::parse(R"({"emoji":"🌴","text":"away","expires_at":1714554000})"));
    // A number in a string is read like a bare one, and this one is large enough to count as
    // milliseconds. The 500 ms stay in expiresAt, but toJson() writes whole seconds, so a round
    // trip loses them.
    const auto ms = CustomStatus::parse(Json::parse(R"({"text":"t","expires_at":"1714554000500"})"));
    EXPECT_EQ(ms->expiresAt->toMSecsSinceEpoch(), 1714554000500LL);
    EXPECT_EQ(ms->toJson()["expires_at"], 1714554000);
    const auto iso = CustomStatus::parse(Json::parse(R"({"text":"t","expires_at":"2024-05-01T09:00:00Z"})"));
    EXPECT_EQ(iso->expiresAt->toMSecsSinceEpoch(), 1714554000000LL);
    // An expiry that can't be read does not reject the status: it is kept and simply has no end.
    for (const char *none : {R"("")", "0", "null", R"("soon")"})
        EXPECT_FALSE(CustomStatus::parse(Json{{"text", "t"}, {"expires_at", Json::parse(none)}})->expiresAt) << none;
    // The text keeps its first 60 code points (emoji count as one).
    QString longText;
    // Each emoji takes two QChars, so 70 of them make a string of length 140. Cutting at 60 QChars
    // would leave 30 emoji; counting with toUcs4() shows that 60 remain.
    for (int i = 0; i < 70; ++i) longText += QString::fromUtf8("😀");
    const auto cut = CustomStatus::parse(Json{{"text", longText.toStdString()}});
    EXPECT_EQ(cut->text.toUcs4().size(), 60);

    // A colour is trimmed and upper-cased, and must be "#" with exactly six hex digits: five
    // digits or a trailing character give the empty string.
    EXPECT_EQ(ProfileBanner::normalizeColor(Json(" #a1b2c3 ")), "#A1B2C3");
    EXPECT_EQ(ProfileBanner::normalizeColor(Json("#a1b2c")), "");
    EXPECT_EQ(ProfileBanner::normalizeColor(Json("#a1b2c3x")), "");
    // A bad colour counts as no colour, and with no image either there is no banner at all.
    EXPECT_FALSE(ProfileBanner::parse(Json::parse(R"({"color":"red"})")));
    const auto b = ProfileBanner::parse(Json::parse(R"({"color":"#000000","url":" u "})"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->imageUrl, "u");
    // "image_url" wins when both keys are present; "url" is read when it is missing, as in the
    // case before.
    EXPECT_EQ(ProfileBanner::parse(Json::parse(R"({"image_url":"i","url":"u"})"))->imageUrl, "i");
}

TEST_F(AvatarRingsTest, DecorationWinsOverRing) {
    int published = 0;
    auto sub = rings().rings().listen([&](const auto &) { ++published; });
    rings().noteJson(5, Json::parse(R"({"avatar_decoration":"sakura","avatar_ring":"mint"})"));
    EXPECT_EQ(rings().styleFor(5), "sakura");
    // A plain ring does not replace a decoration.
    rings().noteJson(5, Json::parse(R"({"avatar_ring":"mint"})"));
    EXPECT_EQ(rings().styleFor(5), "sakura");
    // An empty decoration drops the mark and records the ring instead.
    rings().noteJson(5, Json::parse(R"({"avatar_decoration":"","avatar_ring":"mint"})"));
    EXPECT_EQ(rings().styleFor(5), "mint");
    EXPECT_FALSE(rings().isDecorated(5));
    rings().noteJson(5, Json::parse(R"({"avatar_ring":"bogus"})"));
    EXPECT_EQ(rings().styleFor(5), "");
    // Three of the four calls changed the map: sakura set, mint in its place, then the unknown id
    // removing the entry. The plain ring noted over the decoration published nothing, and neither
    // did subscribing.
    EXPECT_EQ(published, 3);
    // The same value again publishes nothing; ids of 0 or less are ignored.
    rings().note(6, "ocean");
    rings().note(6, "OCEAN");
    rings().note(0, "ocean");
    rings().noteJson(-1, Json::parse(R"({"avatar_ring":"mint"})"));
    // One more than before, for user 6 turning "ocean"; "OCEAN" normalises to the same id.
    EXPECT_EQ(published, 4);
    // User 5 lost its entry with the unknown ring, so user 6 is the one left. An empty ring is a
    // missing key, not a stored empty string.
    EXPECT_EQ(rings().rings().value().size(), 1);
}

TEST_F(AvatarRingsTest, PrefixReadsOnlyPrefixedKeys) {
    // The prefix is put before the key names, so "avatar_ring" is passed over here although it is
    // present. The status and banner keys without the prefix are passed over as well.
    rings().noteJson(7, Json::parse(R"({"sender_avatar_ring":"amber","avatar_ring":"mint",
                                        "custom_status":{"text":"x"},"banner":{"color":"#FFFFFF"}})"),
                     "sender_");
    EXPECT_EQ(rings().styleFor(7), "amber");
    EXPECT_TRUE(rings().statuses().value().isEmpty());
    EXPECT_FALSE(rings().bannerFor(7));
    // Without the prefix argument the plain keys are read, and the same status and banner are now
    // stored.
    rings().noteJson(7, Json::parse(R"({"custom_status":{"text":"x"},"banner":{"color":"#FFFFFF"}})"));
    EXPECT_EQ(rings().statuses().value().value(7).text, "x");
    EXPECT_EQ(rings().bannerFor(7)->color, "#FFFFFF");
    // Present but empty removes them.
    rings().noteJson(7, Json::parse(R"({"custom_status":null,"banner":{}})"));
    EXPECT_TRUE(rings().statuses().value().isEmpty());
    EXPECT_FALSE(rings().bannerFor(7));
}

TEST_F(AvatarRingsTest, ExpiredStatusesAreDropped) {
    // Expiries are built from the installed clock, not the system one, so that advance() can reach
    // them.
    const QDateTime now = framework::Clock::I().wallNow();
    rings().noteStatus(1, CustomStatus{"a", "", now.addSecs(60)});
    rings().noteStatus(2, CustomStatus{"b", "", now.addSecs(120)});
    rings().noteStatus(3, CustomStatus{"c", "", std::nullopt});
    // Status 1 ended at 60 s but is still in the map at 60.1 s, because the timer fires 200 ms
    // after an expiry. At 60.3 s in total it is gone.
    advance(std::chrono::milliseconds(60'100));
    EXPECT_EQ(rings().statuses().value().size(), 3);
    advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(rings().statuses().value().contains(1));
    EXPECT_EQ(rings().statuses().value().size(), 2);
    // The total is now 120.3 s, past the 120.2 s at which status 2 is removed. Status 3 has no
    // expiry and stays.
    advance(std::chrono::milliseconds(60'000));
    EXPECT_EQ(rings().statuses().value().keys(), QList<qint64>{3});
}

TEST_F(AvatarRingsTest, BatchPublishesOnceWithEveryChange) {
    int ringsPublished = 0;
    int statusesPublished = 0;
    auto ringSub = rings().rings().listen([&](const auto &) { ++ringsPublished; });
    auto statusSub = rings().statuses().listen([&](const auto &) { ++statusesPublished; });
    const QDateTime soon = clock.wallNow().addSecs(60);
    {
        // Publication is tied to the lifetime of these objects, so the braces matter. The end of
        // the inner batch must stay silent: the counters are still 0 after it, and the maps are
        // published once when the outer one ends.
        AvatarRings::Batch outer;
        {
            AvatarRings::Batch inner;
            rings().note(1, "gold");
            rings().note(2, "ocean");
        }
        rings().note(3, "mint");
        rings().noteStatus(4, CustomStatus{"☕", "break", soon});
        // Reads inside the batch already see the changes; listeners do not yet.
        EXPECT_EQ(rings().styleFor(2), "ocean");
        EXPECT_EQ(ringsPublished, 0);
        EXPECT_EQ(statusesPublished, 0);
    }
    // Three ring changes and one status change make one publication for each of the two maps.
    EXPECT_EQ(ringsPublished, 1);
    EXPECT_EQ(statusesPublished, 1);
    EXPECT_EQ(rings().rings().value().size(), 3);
    // The expiry armed at the end of the batch still drops the status.
    advance(std::chrono::seconds(61));
    EXPECT_TRUE(rings().statuses().value().isEmpty());
}

// A page read on a pool thread under a DecorationLog leaves the registry alone
// until the UI thread applies the log; the result equals reading it here.
TEST_F(AvatarRingsTest, PageReadOffTheUiThreadIsAppliedLaterInOneGo) {
    // The 200 messages go round 20 senders, ids 100 to 119, so each sender comes up ten times with
    // differing marks. The marks sit in flat "sender_" keys and in a nested sender object, and
    // some messages have several: number 105 is divisible by 3, 5 and 7 and has all three.
    Json page = Json::array();
    for (int i = 1; i <= 200; ++i) {
        Json m = {{"id", i}, {"conversation_id", 7}, {"sender_id", 100 + i % 20}, {"body", "x"}};
        if (i % 3 == 0) m["sender_avatar_ring"] = "slate";
        if (i % 5 == 0) m["sender"] = {{"name", "A"}, {"avatar_decoration", "gold"}};
        if (i % 7 == 0) m["sender_avatar_decoration"] = "orvane_night";
        page.push_back(m);
    }

    // The parsed messages are thrown away; what counts is that fromJson() notes the marks in the
    // registry as it reads. This pass on the test's own thread gives the expected result.
    for (const Json &m : page) zelto::Message::fromJson(m);
    const auto expectedRings = rings().rings().value();
    // Without this check, comparing two empty maps at the end would pass and prove nothing.
    ASSERT_FALSE(expectedRings.isEmpty());
    // The first pass has to be wiped before the listener is added, or its rings would be there
    // already and the second pass would have nothing to publish.
    rings().resetForTesting();

    int publications = 0;
    auto sub = rings().rings().listen([&](const auto &) { ++publications; });
    zelto::DecorationLog log;
    // The Scope is opened inside the thread, since it is that thread's reading that goes to the
    // log. The log and the page are captured by reference, which holds because join() comes before
    // either is used again or destroyed.
    std::thread reader([&] {
        zelto::DecorationLog::Scope scope(log);
        for (const Json &m : page) zelto::Message::fromJson(m);
    });
    reader.join();
    EXPECT_TRUE(rings().rings().value().isEmpty());
    EXPECT_FALSE(log.empty());

    // Back on the test's thread, the whole log becomes one publication, however many records it
    // holds.
    rings().apply(log);
    EXPECT_EQ(rings().rings().value(), expectedRings);
    EXPECT_EQ(publications, 1);
}

// Without a log, records read off the UI thread never touch the registry.
TEST_F(AvatarRingsTest, OffThreadReadWithoutALogLeavesTheRegistryAlone) {
    std::thread reader([] {
        zelto::ChatUser::fromJson(Json{{"id", 5}, {"avatar_ring", "slate"}});
    });
    reader.join();
    EXPECT_TRUE(rings().rings().value().isEmpty());
    // The same record read on this thread does reach the registry, which shows that the thread
    // made the difference above and not the JSON.
    zelto::ChatUser::fromJson(Json{{"id", 5}, {"avatar_ring", "slate"}});
    EXPECT_EQ(rings().rings().value().value(5), "slate");
}

namespace {

struct LangCase {
    const char *lang;
    const char *ring;
    const char *label;
};

} // namespace

TEST(AvatarRingTable, LabelsColoursAndRecipes) {
    // The language is a process-wide setting, so it is saved and put back after the loop. The loop
    // uses EXPECT, which does not return on a mismatch, so the restoring line is still reached.
    const QString saved = zelto::AppLang::current();
    // avatarRingLabel() looks the id up as it stands: "Ocean" gets the label for no ring, like an
    // empty or unknown id. Callers have to normalise first.
    const LangCase labels[] = {
        {"pt", "sunset", "Pôr do sol"}, {"ja", "sunset", "夕焼け"},       {"en", "sunset", "Sunset"},
        {"pt", "slate", "Grafite"},     {"en", "orvane_night", "ORVANE night"}, {"pt", "", "Nenhuma"},
        {"ja", "", "なし"},             {"en", "rainbow", "None"},       {"en", "Ocean", "None"},
    };
    for (const LangCase &c : labels) {
        zelto::AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(zelto::avatarRingLabel(QString::fromLatin1(c.ring)), QString::fromUtf8(c.label)) << c.lang << " " << c.ring;
    }
    zelto::AppLang::code().set(saved);

    struct Colour {
        const char *ring;
        QRgb light, dark;
    };
    // Plain rings have one colour for light and one for dark. A decoration such as "aurora", an
    // empty id and an id in the wrong case give 0, which is fully transparent, alpha included.
    const Colour colours[] = {{"ocean", 0xFF0D6EFD, 0xFF60A5FA}, {"coral", 0xFFF43F5E, 0xFFFB7185},
                              {"slate", 0xFF64748B, 0xFFCBD5E1}, {"aurora", 0, 0},
                              {"", 0, 0},                        {"OCEAN", 0, 0}};
    for (const Colour &c : colours) {
        EXPECT_EQ(zelto::avatarRingColor(QString::fromLatin1(c.ring), false).rgba(), c.light) << c.ring;
        EXPECT_EQ(zelto::avatarRingColor(QString::fromLatin1(c.ring), true).rgba(), c.dark) << c.ring;
    }

    // The order of the list is part of the comparison, not just its members.
    EXPECT_EQ(zelto::avatarDecorations(), (QStringList{"aurora", "sunset", "tide", "sakura", "neon", "gold", "orvane",
                                                       "orvane_night"}));
    // An id added to the list without a recipe fails here, while plain rings and ids in the wrong
    // case must have none.
    for (const QString &id : zelto::avatarDecorations()) EXPECT_TRUE(zelto::decorationSpec(id)) << qPrintable(id);
    for (const char *id : {"ocean", "mint", "", "none", "Gold"}) EXPECT_FALSE(zelto::decorationSpec(QString::fromLatin1(id))) << id;
    const auto sakura = zelto::decorationSpec(QStringLiteral("sakura"));
    EXPECT_EQ(sakura->sparkle, zelto::DecorSparkle::petals);
    EXPECT_EQ(sakura->periodMs, 7000);
    EXPECT_EQ(sakura->colors[3], 0xFFEC4899u);
    const auto night = zelto::decorationSpec(QStringLiteral("orvane_night"));
    EXPECT_EQ(night->glow, 0xFF6366F1u);
    EXPECT_EQ(night->sparkleColor, 0xFFFCD34Du);
    EXPECT_EQ(night->periodMs, 8000);
    EXPECT_EQ(zelto::decorationSpec(QStringLiteral("neon"))->periodMs, 3500);
}

TEST(AvatarRingTable, ExpiryReading) {
    struct Case {
        const char *json;
        std::optional<qint64> ms;
    };
    // Numbers up to and including 100000000000 are taken as seconds and multiplied by 1000; from
    // the next one on they are milliseconds already. A fraction of a second is dropped. Text is
    // trimmed and read as a decimal number or an ISO date, so "0x10" is neither. Zero, negative
    // numbers and values too large for 64 bits or for a date-time mean no expiry.
    const Case cases[] = {
        {"1700000000", 1700000000000LL},
        {"1700000000.9", 1700000000000LL},
        {"1700000000000", 1700000000000LL},
        {"100000000000", 100000000000000LL},  // the last value read as seconds
        {"100000000001", 100000000001LL},
        {R"("1700000000")", 1700000000000LL},
        {R"(" 1700000000000 ")", 1700000000000LL},
        {R"("2024-05-01T18:00:00+09:00")", 1714554000000LL},
        {R"("")", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {R"("-5")", std::nullopt},
        {R"("soon")", std::nullopt},
        {R"("0x10")", std::nullopt},
        {"1e300", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {R"("99999999999999999999")", std::nullopt},
        {"9000000000000000", std::nullopt},  // beyond what a date-time holds
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto t = CustomStatus::parseExpiry(Json::parse(c.json));
        // Whether there is a value is settled first, with ASSERT, because both optionals are
        // dereferenced below.
        ASSERT_EQ(t.has_value(), c.ms.has_value());
        if (!t) continue;
        EXPECT_EQ(t->toMSecsSinceEpoch(), *c.ms);
        // The result is in local time whatever offset the input had: 18:00 at +09:00 is the
        // instant 09:00 UTC, held as a local date-time.
        EXPECT_EQ(t->timeSpec(), Qt::LocalTime);
    }
}

TEST(AvatarRingTable, StatusLineAndActivity) {
    const QDateTime at(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    struct Case {
        const char *emoji, *text;
        std::optional<qint64> expiresInSecs;
        const char *line;
        bool active;
    };
    // The end is exclusive: with 0 seconds left the status is already inactive, with 1 it is still
    // active. line() ignores the expiry and puts a space between emoji and text when both are set.
    // An empty status is inactive even without an expiry.
    const Case cases[] = {
        {"🌴", "", std::nullopt, "🌴", true},
        {"", "away", std::nullopt, "away", true},
        {"🌴", "away", 1, "🌴 away", true},
        {"🌴", "away", 0, "🌴 away", false},
        {"🌴", "away", -1, "🌴 away", false},
        {"", "", std::nullopt, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        CustomStatus s{QString::fromUtf8(c.emoji), QString::fromUtf8(c.text), std::nullopt};
        if (c.expiresInSecs) s.expiresAt = at.addSecs(*c.expiresInSecs);
        EXPECT_EQ(s.line(), QString::fromUtf8(c.line));
        EXPECT_EQ(s.activeAt(at), c.active);
    }
    const ProfileBanner a{"#0D6EFD", "u"};
    EXPECT_EQ(qHash(a), qHash(ProfileBanner{"#0D6EFD", "u"}));
    // QSet needs equal banners to have equal hashes. Of the three entries two are equal, and the
    // third differs in its image alone, so two remain.
    QSet<ProfileBanner> set{a, ProfileBanner{"#0D6EFD", "u"}, ProfileBanner{"#0D6EFD", ""}};
    EXPECT_EQ(set.size(), 2);
}

// A map of each step is read in order; the ring and the decorated mark follow.
TEST_F(AvatarRingsTest, NoteJsonSequencesFollowTheDecoratedSet) {
    // One noteJson() call with its key prefix, and the ring and decorated mark expected right
    // after it.
    struct Step {
        const char *json;
        const char *prefix;
        const char *ring;
        bool decorated;
    };
    struct Sequence {
        const char *what;
        std::vector<Step> steps;
    };
    // State carries over between the steps of a sequence. In the first, "none" clears the mark,
    // and that is why "amber" can then replace "mint". In the second, a decoration noted through
    // "sender_" keys is cleared by a plain key, since both write to the same entry of the user.
    const Sequence sequences[] = {
        {"decoration, then a plain ring alone, then a cleared decoration",
         {{R"({"avatar_decoration":"gold","avatar_ring":"mint"})", "", "gold", true},
          {R"({"avatar_ring":"mint"})", "", "gold", true},
          {R"({"avatar_decoration":"none","avatar_ring":"mint"})", "", "mint", false},
          {R"({"avatar_ring":"amber"})", "", "amber", false}}},
        {"a message's sender keys decorate too",
         {{R"({"sender_avatar_decoration":" Tide "})", "sender_", "tide", true},
          {R"({"sender_avatar_ring":"slate"})", "sender_", "tide", true},
          {R"({"avatar_decoration":null})", "", "", false}}},
        {"a decoration key of another type clears the decoration",
         {{R"({"avatar_decoration":"neon"})", "", "neon", true},
          {R"({"avatar_decoration":7,"avatar_ring":null})", "", "", false}}},
        {"unknown ids remove the ring",
         {{R"({"avatar_ring":"ocean"})", "", "ocean", false}, {R"({"avatar_ring":"rainbow"})", "", "", false}}},
    };
    for (const Sequence &seq : sequences) {
        SCOPED_TRACE(seq.what);
        // The reset is per sequence and not per step; a reset between steps would lose the
        // decoration the next step depends on.
        rings().resetForTesting();
        for (const Step &s : seq.steps) {
            SCOPED_TRACE(s.json);
            rings().noteJson(9, Json::parse(s.json), s.prefix);
            EXPECT_EQ(rings().styleFor(9), QString::fromLatin1(s.ring));
            EXPECT_EQ(rings().isDecorated(9), s.decorated);
        }
    }
}

TEST_F(AvatarRingsTest, StatusForHidesAnExpiredStatusBeforeTheTimerRemovesIt) {
    const QDateTime now = clock.wallNow();
    // A status that has already ended is stored all the same. statusFor() compares its expiry with
    // the clock and hides it, while the raw map still shows it.
    rings().noteStatus(4, CustomStatus{"", "gone", now.addSecs(-1)});
    rings().noteStatus(5, CustomStatus{"", "later", now.addSecs(30)});
    EXPECT_TRUE(rings().statuses().value().contains(4));
    EXPECT_FALSE(rings().statusFor(4));
    ASSERT_TRUE(rings().statusFor(5));
    EXPECT_EQ(rings().statusFor(5)->text, "later");
    EXPECT_FALSE(rings().statusFor(6));
    // The only timer is the one for user 5; it also removes user 4.
    EXPECT_EQ(clock.pendingCount(), 1u);
    EXPECT_EQ(clock.nextDue(), std::chrono::milliseconds(30'200));
    advance(std::chrono::milliseconds(30'200));
    EXPECT_TRUE(rings().statuses().value().isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// Two expiries make one timer at a time, each 200 ms after its expiry, also
// across the night the local clock goes forward.
TEST_F(AvatarRingsTest, ExpiryTimersOneAtATimeAcrossAClockChange) {
    testing_support::ScopedTz tz("Europe/Lisbon");
    // At 01:00 UTC this night Lisbon goes from 01:00 to 02:00 local time. The first expiry, at
    // 02:00 local, is therefore 10 minutes away, though the wall clock readings differ by 70.
    framework::FakeClock dst(QDateTime(QDate(2026, 3, 29), QTime(0, 50), Qt::UTC));  // 00:50 local, before the change
    framework::Clock::install(&dst);
    int published = 0;
    auto sub = rings().statuses().listen([&](const auto &) { ++published; });
    const QDateTime first = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toLocalTime();  // 02:00 local
    const QDateTime second = first.addSecs(30 * 60);
    // The later expiry is noted first, so the second call has to replace the waiting timer with an
    // earlier one instead of adding another.
    rings().noteStatus(1, CustomStatus{"a", "", second});
    rings().noteStatus(2, CustomStatus{"b", "", first});
    EXPECT_EQ(published, 2);
    EXPECT_EQ(dst.pendingCount(), 1u);
    EXPECT_EQ(dst.nextDue(), std::chrono::milliseconds(10 * 60 * 1000 + 200));
    // Noting an equal status changes nothing and leaves the timer alone.
    rings().noteStatus(2, CustomStatus{"b", "", first});
    EXPECT_EQ(published, 2);
    EXPECT_EQ(dst.nextDue(), std::chrono::milliseconds(10 * 60 * 1000 + 200));

    // One millisecond short of the timer both statuses are still in the map, though the first
    // ended 199 ms ago.
    dst.advance(std::chrono::milliseconds(10 * 60 * 1000 + 199));
    EXPECT_EQ(rings().statuses().value().size(), 2);
    dst.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rings().statuses().value().keys(), QList<qint64>{1});
    EXPECT_EQ(published, 3);
    EXPECT_EQ(dst.pendingCount(), 1u);
    // nextDue() gives the time left, not a point in time. The second timer is due 40 min and 200
    // ms after the start, and 10 min and 200 ms have passed, which leaves 30 minutes.
    EXPECT_EQ(dst.nextDue(), std::chrono::milliseconds(30 * 60 * 1000));
    dst.advance(std::chrono::milliseconds(30 * 60 * 1000));
    EXPECT_TRUE(rings().statuses().value().isEmpty());
    EXPECT_EQ(published, 4);
    EXPECT_EQ(dst.pendingCount(), 0u);
    // The fixture's clock has to go back in before `dst` leaves scope, or the installed pointer
    // would refer to a destroyed object during the fixture's tear-down.
    framework::Clock::install(&clock);
}

// "today" ends at the next local midnight, also on the days the clock
// changes (the start of the day plus 24 hours misses it by an hour).
TEST(StatusExpiry, TodayEndsAtTheNextLocalMidnight) {
    testing_support::ScopedTz tz("Europe/Lisbon");
    struct Case {
        QDate day;
        QTime at;
        QDate next;
    };
    // Adding 24 hours to the start of the day would give 01:00 on 30 March and 23:00 still on 25
    // October. The last row starts exactly at midnight and must get the following one, not the
    // present moment, across the turn of the year.
    const Case cases[] = {
        {QDate(2026, 3, 29), QTime(10, 0), QDate(2026, 3, 30)},   // 23 hours long
        {QDate(2026, 10, 25), QTime(10, 0), QDate(2026, 10, 26)}, // 25 hours long
        {QDate(2026, 6, 1), QTime(23, 59), QDate(2026, 6, 2)},
        {QDate(2026, 12, 31), QTime(0, 0), QDate(2027, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        framework::FakeClock local(QDateTime(c.day, c.at, Qt::LocalTime));
        framework::Clock::install(&local);
        const auto end = zelto::statusExpiryFor(QStringLiteral("today"));
        // The clock is taken out before the ASSERT, which may return at once and would otherwise
        // leave a pointer to the destroyed `local` installed.
        framework::Clock::install(nullptr);
        ASSERT_TRUE(end);
        // The returned value is converted before it is compared, so the test fixes the instant and
        // not the time zone it is expressed in.
        EXPECT_EQ(end->toLocalTime().date(), c.next);
        EXPECT_EQ(end->toLocalTime().time(), QTime(0, 0));
    }
}
