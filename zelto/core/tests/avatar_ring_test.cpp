#include "zelto/core/avatar_ring.h"

#include "testing/fixtures.h"
#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/message.h"

#include <gtest/gtest.h>

#include <thread>

using zelto::AvatarRings;
using zelto::CustomStatus;
using zelto::Json;
using zelto::ProfileBanner;

namespace {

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
    EXPECT_EQ(zelto::normalizeAvatarRing(Json(" Orvane_Night ")), "orvane_night");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json("slate")), "slate");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json("rainbow")), "");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json(5)), "");
    EXPECT_EQ(zelto::normalizeAvatarRing(Json()), "");
    EXPECT_TRUE(zelto::isAvatarDecoration("gold"));
    EXPECT_FALSE(zelto::isAvatarDecoration("mint"));
}

TEST(AvatarRings, StatusAndBannerParsing) {
    EXPECT_FALSE(CustomStatus::parse(Json("x")));
    EXPECT_FALSE(CustomStatus::parse(Json::parse(R"({"emoji":"  ","text":" "})")));
    const auto s = CustomStatus::parse(Json::parse(R"({"emoji":" 🌴 ","text":" away ","expires_at":1714554000})"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->emoji, QString::fromUtf8("🌴"));
    EXPECT_EQ(s->text, "away");
    ASSERT_TRUE(s->expiresAt);
    EXPECT_EQ(s->expiresAt->toMSecsSinceEpoch(), 1714554000000LL);
    EXPECT_EQ(s->toJson(), Json::parse(R"({"emoji":"🌴","text":"away","expires_at":1714554000})"));
    const auto ms = CustomStatus::parse(Json::parse(R"({"text":"t","expires_at":"1714554000500"})"));
    EXPECT_EQ(ms->expiresAt->toMSecsSinceEpoch(), 1714554000500LL);
    EXPECT_EQ(ms->toJson()["expires_at"], 1714554000);
    const auto iso = CustomStatus::parse(Json::parse(R"({"text":"t","expires_at":"2024-05-01T09:00:00Z"})"));
    EXPECT_EQ(iso->expiresAt->toMSecsSinceEpoch(), 1714554000000LL);
    for (const char *none : {R"("")", "0", "null", R"("soon")"})
        EXPECT_FALSE(CustomStatus::parse(Json{{"text", "t"}, {"expires_at", Json::parse(none)}})->expiresAt) << none;
    // The text keeps its first 60 code points (emoji count as one).
    QString longText;
    for (int i = 0; i < 70; ++i) longText += QString::fromUtf8("😀");
    const auto cut = CustomStatus::parse(Json{{"text", longText.toStdString()}});
    EXPECT_EQ(cut->text.toUcs4().size(), 60);

    EXPECT_EQ(ProfileBanner::normalizeColor(Json(" #a1b2c3 ")), "#A1B2C3");
    EXPECT_EQ(ProfileBanner::normalizeColor(Json("#a1b2c")), "");
    EXPECT_EQ(ProfileBanner::normalizeColor(Json("#a1b2c3x")), "");
    EXPECT_FALSE(ProfileBanner::parse(Json::parse(R"({"color":"red"})")));
    const auto b = ProfileBanner::parse(Json::parse(R"({"color":"#000000","url":" u "})"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->imageUrl, "u");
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
    EXPECT_EQ(published, 3);
    // The same value again publishes nothing; ids of 0 or less are ignored.
    rings().note(6, "ocean");
    rings().note(6, "OCEAN");
    rings().note(0, "ocean");
    rings().noteJson(-1, Json::parse(R"({"avatar_ring":"mint"})"));
    EXPECT_EQ(published, 4);
    EXPECT_EQ(rings().rings().value().size(), 1);
}

TEST_F(AvatarRingsTest, PrefixReadsOnlyPrefixedKeys) {
    rings().noteJson(7, Json::parse(R"({"sender_avatar_ring":"amber","avatar_ring":"mint",
                                        "custom_status":{"text":"x"},"banner":{"color":"#FFFFFF"}})"),
                     "sender_");
    EXPECT_EQ(rings().styleFor(7), "amber");
    EXPECT_TRUE(rings().statuses().value().isEmpty());
    EXPECT_FALSE(rings().bannerFor(7));
    rings().noteJson(7, Json::parse(R"({"custom_status":{"text":"x"},"banner":{"color":"#FFFFFF"}})"));
    EXPECT_EQ(rings().statuses().value().value(7).text, "x");
    EXPECT_EQ(rings().bannerFor(7)->color, "#FFFFFF");
    // Present but empty removes them.
    rings().noteJson(7, Json::parse(R"({"custom_status":null,"banner":{}})"));
    EXPECT_TRUE(rings().statuses().value().isEmpty());
    EXPECT_FALSE(rings().bannerFor(7));
}

TEST_F(AvatarRingsTest, ExpiredStatusesAreDropped) {
    const QDateTime now = framework::Clock::I().wallNow();
    rings().noteStatus(1, CustomStatus{"a", "", now.addSecs(60)});
    rings().noteStatus(2, CustomStatus{"b", "", now.addSecs(120)});
    rings().noteStatus(3, CustomStatus{"c", "", std::nullopt});
    advance(std::chrono::milliseconds(60'100));
    EXPECT_EQ(rings().statuses().value().size(), 3);
    advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(rings().statuses().value().contains(1));
    EXPECT_EQ(rings().statuses().value().size(), 2);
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
    Json page = Json::array();
    for (int i = 1; i <= 200; ++i) {
        Json m = {{"id", i}, {"conversation_id", 7}, {"sender_id", 100 + i % 20}, {"body", "x"}};
        if (i % 3 == 0) m["sender_avatar_ring"] = "slate";
        if (i % 5 == 0) m["sender"] = {{"name", "A"}, {"avatar_decoration", "gold"}};
        if (i % 7 == 0) m["sender_avatar_decoration"] = "orvane_night";
        page.push_back(m);
    }

    for (const Json &m : page) zelto::Message::fromJson(m);
    const auto expectedRings = rings().rings().value();
    ASSERT_FALSE(expectedRings.isEmpty());
    rings().resetForTesting();

    int publications = 0;
    auto sub = rings().rings().listen([&](const auto &) { ++publications; });
    zelto::DecorationLog log;
    std::thread reader([&] {
        zelto::DecorationLog::Scope scope(log);
        for (const Json &m : page) zelto::Message::fromJson(m);
    });
    reader.join();
    EXPECT_TRUE(rings().rings().value().isEmpty());
    EXPECT_FALSE(log.empty());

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
    zelto::ChatUser::fromJson(Json{{"id", 5}, {"avatar_ring", "slate"}});
    EXPECT_EQ(rings().rings().value().value(5), "slate");
}
