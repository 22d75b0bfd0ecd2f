/*
 * Checks changes the user makes to their own profile: custom status, banner and avatar ring. The
 * engine puts the choice into AvatarRings at once, sends it as a form, and then takes over the
 * server's version or restores the former value if the change is refused. Tests script the answers
 * for an action first, look at AvatarRings between starting and completing a call, and then
 * compare the recorded requests. The parameterised tests run with immediate and with delayed
 * answers.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/session.h"

namespace zelto::test {
namespace {

// The action names serve twice: as keys for scripting answers and for picking out recorded
// requests.
const QString kStatus = QStringLiteral("set_custom_status");
const QString kBanner = QStringLiteral("set_profile_banner");
const QString kUpload = QStringLiteral("upload_profile_banner");
const QString kDecoration = QStringLiteral("set_avatar_decoration");
constexpr qint64 kMe = 7;

// Tells a user without a status (nullopt) from one whose status has empty fields.
std::optional<CustomStatus> statusOf(qint64 uid) {
    const auto &all = AvatarRings::I().statuses().value();
    if (!all.contains(uid)) return std::nullopt;
    return all.value(uid);
}

CustomStatus status(const char *emoji, const char *text) { return CustomStatus{QString::fromUtf8(emoji), QString::fromUtf8(text), std::nullopt}; }

class ProfileOpsTest : public EngineOpsTest {
protected:
    // In local time, because "today" ends at the user's own midnight.
    QDateTime now() const { return clock.wallNow().toLocalTime(); }
    qint64 secs(const QDateTime &t) const { return t.toSecsSinceEpoch(); }
};

TEST(StatusExpiryTest, DurationsFromTheClock) {
    framework::FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(13, 45), Qt::LocalTime));
    // The installed pointer refers to a local variable, so it has to be withdrawn before the test
    // returns; the last line does that.
    framework::Clock::install(&clock);
    const QDateTime now = clock.wallNow().toLocalTime();
    EXPECT_EQ(statusExpiryFor(QStringLiteral("30m")), now.addSecs(1800));
    EXPECT_EQ(statusExpiryFor(QStringLiteral("1h")), now.addSecs(3600));
    // startOfDay() gives the first valid moment of the day, which need not be 00:00 where clocks
    // change at midnight.
    EXPECT_EQ(statusExpiryFor(QStringLiteral("today")), QDate(2026, 3, 11).startOfDay());
    EXPECT_EQ(statusExpiryFor(QStringLiteral("never")), std::nullopt);
    // "keep" has no length of its own: the old expiry is handed to setCustomStatus as a separate
    // argument.
    EXPECT_EQ(statusExpiryFor(QStringLiteral("keep")), std::nullopt);
    EXPECT_EQ(statusExpiryFor(QString()), std::nullopt);
    framework::Clock::install(nullptr);
}

TEST_P(ProfileOpsTest, CustomStatusShownAtOnceThenTheServersVersion) {
    // The text differs from the one sent, so the final check can tell the server's version from
    // the local one.
    script(kStatus, Json{{"ok", true}, {"user", {{"custom_status", {{"emoji", "🌴"}, {"text", "Holiday (server)"}}}}}});
    const QString seventy = QString(70, QLatin1Char('a'));
    const qint64 askedAt = secs(clock.wallNow());  // the delayed server moves the clock on
    // Started without waiting, so the checks below see the local value before the answer is
    // handled.
    auto r = testing_support::start(engine().setCustomStatus(QStringLiteral(" 🌴 "), seventy, QStringLiteral("1h"), std::nullopt));
    ASSERT_TRUE(statusOf(kMe));
    // The 70 letters are cut to 60 before the status is shown, and the form below carries the same
    // cut text and trimmed emoji.
    EXPECT_EQ(statusOf(kMe)->text, QString(60, QLatin1Char('a')));
    EXPECT_EQ(statusOf(kMe)->emoji, QStringLiteral("🌴"));
    complete(r);
    const auto req = sent(kStatus);
    ASSERT_EQ(req.size(), 1u);
    // Compared as a list, so the order of the fields counts too. The expiry is the time of asking
    // plus 3600 seconds, not the time of the answer.
    const QList<QPair<QString, QString>> form = {{"emoji", "🌴"},
                                                 {"text", QString(60, QLatin1Char('a'))},
                                                 {"expires_at", QString::number(askedAt + 3600)},
                                                 {"duration", "1h"}};
    EXPECT_EQ(fieldsOf(req[0]), form);
    EXPECT_EQ(statusOf(kMe)->text, QStringLiteral("Holiday (server)"));
}

TEST_P(ProfileOpsTest, KeepDurationsAndClearing) {
    struct Case {
        const char *name;
        const char *emoji;
        const char *text;
        QString duration;
        std::optional<qint64> untilOffset;  // seconds from now
        QString sentDuration;
        bool sentExpiry;
    };
    // With "keep" the old expiry decides what is sent. One that passed 60 s ago becomes "today",
    // one still 5400 s ahead is sent unchanged as "until", and no expiry becomes "never" with an
    // empty expires_at.
    const Case cases[] = {
        {"keep, past", "", "busy", "keep", -60, "today", true},
        {"keep, future", "🎧", "", "keep", 5400, "until", true},
        {"keep, none", "🎧", "x", "keep", std::nullopt, "never", false},
        {"never", "🎧", "x", "never", std::nullopt, "never", false},
    };
    for (const Case &c : cases) {
        scripts.clear();
        // Worked out anew in each pass, because the delayed run moves the clock on between
        // requests.
        const std::optional<QDateTime> until =
            c.untilOffset ? std::optional<QDateTime>(now().addSecs(*c.untilOffset)) : std::nullopt;
        EXPECT_TRUE(finish(engine().setCustomStatus(QString::fromUtf8(c.emoji), QString::fromUtf8(c.text), c.duration, until)))
            << c.name;
        // Requests pile up over the passes, so the last one belongs to this case.
        const RecordedRequest last = sent(kStatus).back();
        EXPECT_EQ(last.formValue(QStringLiteral("duration")), c.sentDuration) << c.name;
        ASSERT_TRUE(statusOf(kMe)) << c.name;
        if (c.sentDuration == QLatin1String("today")) {
            // The next local midnight, worked out after the request; both must fall on the same
            // day for this to match.
            EXPECT_EQ(statusOf(kMe)->expiresAt, now().date().addDays(1).startOfDay()) << c.name;
            EXPECT_EQ(last.formValue(QStringLiteral("expires_at")).toLongLong(), secs(now().date().addDays(1).startOfDay()));
        } else if (c.sentDuration == QLatin1String("until")) {
            EXPECT_EQ(last.formValue(QStringLiteral("expires_at")).toLongLong(), secs(*until)) << c.name;
        } else {
            EXPECT_FALSE(statusOf(kMe)->expiresAt) << c.name;
            EXPECT_TRUE(last.formValue(QStringLiteral("expires_at")).isEmpty()) << c.name;
        }
    }
    // Nothing to show: the status is cleared instead.
    EXPECT_TRUE(finish(engine().setCustomStatus(QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("1h"), std::nullopt)));
    EXPECT_EQ(fieldsOf(sent(kStatus).back()), (QList<QPair<QString, QString>>{{"clear", "1"}}));
    EXPECT_FALSE(statusOf(kMe));
}

TEST_P(ProfileOpsTest, RefusedChangesPutThePreviousValueBack) {
    FakeResponse dropped;
    dropped.dropConnection = true;
    // Four ways to be refused: an explicit "ok" of false, an answer without "ok", an HTTP error
    // and a lost connection. Each must lead to the same restored state.
    const FakeResponse refusals[] = {FakeResponse::json(Json{{"ok", false}, {"error", "too_long"}}),
                                     FakeResponse::json(Json{{"user", Json::object()}}),  // no "ok": not accepted
                                     FakeResponse::json(Json::object(), 500), dropped};
    for (const FakeResponse &refusal : refusals) {
        // Written again in each pass, so that every refusal starts from known values to go back
        // to.
        AvatarRings::I().noteStatus(kMe, status("☕", "Coffee"));
        AvatarRings::I().noteBanner(kMe, ProfileBanner{QStringLiteral("#112233"), QStringLiteral("https://img.test/b.png")});
        AvatarRings::I().note(kMe, QStringLiteral("mint"));
        scripts.clear();
        // The status action is asked twice below, to set and to clear, and both requests are to be
        // refused.
        for (const QString &a : {kStatus, kBanner, kDecoration}) script(a, {refusal});

        auto set = testing_support::start(engine().setCustomStatus(QStringLiteral("🏃"), QStringLiteral("Out"), QStringLiteral("30m"), std::nullopt));
        EXPECT_EQ(statusOf(kMe)->text, QStringLiteral("Out"));
        complete(set);
        EXPECT_FALSE(set.value());
        EXPECT_EQ(statusOf(kMe), status("☕", "Coffee"));

        EXPECT_FALSE(finish(engine().clearCustomStatus()));
        EXPECT_EQ(statusOf(kMe), status("☕", "Coffee"));

        // The second argument removes the image, so until the answer arrives the banner has only
        // the colour, in upper case. The refusal must bring the image back as well.
        auto banner = testing_support::start(engine().setBanner(QStringLiteral("#abcdef"), true));
        EXPECT_EQ(AvatarRings::I().bannerFor(kMe), (ProfileBanner{QStringLiteral("#ABCDEF"), QString()}));
        complete(banner);
        EXPECT_FALSE(banner.value());
        EXPECT_EQ(AvatarRings::I().bannerFor(kMe)->imageUrl, QStringLiteral("https://img.test/b.png"));

        auto ring = testing_support::start(engine().setAvatarDecoration(QStringLiteral("Aurora")));
        EXPECT_EQ(AvatarRings::I().styleFor(kMe), QStringLiteral("aurora"));
        complete(ring);
        EXPECT_FALSE(ring.value());
        EXPECT_EQ(AvatarRings::I().styleFor(kMe), QStringLiteral("mint"));
    }
    // A refusal is reported through the false result; the engine shows no toast of its own here.
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_P(ProfileOpsTest, BannerColourAndImage) {
    AvatarRings::I().noteBanner(kMe, ProfileBanner{QStringLiteral("#112233"), QStringLiteral("https://img.test/b.png")});
    // Answers are used in order: the first confirms without a banner, so the local value stands,
    // and the second carries the server's own banner.
    script(kBanner, {FakeResponse::json(Json{{"ok", true}}),
                     FakeResponse::json(Json{{"ok", true}, {"user", {{"banner", {{"color", "#00ff00"}, {"url", " https://img.test/c.png "}}}}}})});
    // Five digits do not make a colour, so an empty one is sent and the colour is cleared, while
    // the image stays.
    EXPECT_TRUE(finish(engine().setBanner(QStringLiteral("#12345"))));
    EXPECT_EQ(fieldsOf(sent(kBanner)[0]), (QList<QPair<QString, QString>>{{"color", ""}}));
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe), (ProfileBanner{QString(), QStringLiteral("https://img.test/b.png")}));
    EXPECT_TRUE(finish(engine().setBanner(std::nullopt, true)));
    EXPECT_EQ(fieldsOf(sent(kBanner)[1]), (QList<QPair<QString, QString>>{{"color", ""}, {"remove_image", "1"}}));
    // The answer replaces the local result even though removal was asked for; its colour is put in
    // upper case and its URL is trimmed.
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe), (ProfileBanner{QStringLiteral("#00FF00"), QStringLiteral("https://img.test/c.png")}));

    // The first answer says "ok" but names no image, so the upload counts as failed and not even
    // its colour is taken over.
    script(kUpload, {FakeResponse::json(Json{{"ok", true}, {"banner", {{"color", "#000000"}}}}),
                     FakeResponse::json(Json{{"ok", true}, {"banner", {{"image_url", "https://img.test/u.png"}}}})});
    const ProfileBanner before = *AvatarRings::I().bannerFor(kMe);
    EXPECT_FALSE(finish(engine().uploadBanner(QByteArray("PNGDATA"), QStringLiteral("me.png"))));
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe), before) << "no image in the answer: nothing changes";
    // Sizes are asserted before indexing, since a missing request or part would otherwise be read
    // out of bounds.
    ASSERT_EQ(sent(kUpload).size(), 1u);
    ASSERT_EQ(sent(kUpload)[0].parts.size(), 1u);
    EXPECT_EQ(sent(kUpload)[0].parts[0].name, QStringLiteral("file"));
    EXPECT_EQ(sent(kUpload)[0].parts[0].fileName, QStringLiteral("me.png"));
    EXPECT_EQ(sent(kUpload)[0].parts[0].bytes, QByteArray("PNGDATA"));
    EXPECT_TRUE(finish(engine().uploadBanner(QByteArray("PNG"), QStringLiteral("me.png"))));
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe)->imageUrl, QStringLiteral("https://img.test/u.png"));
}

TEST_P(ProfileOpsTest, DecorationIsStoredWithTheSessionUser) {
    script(kDecoration, {FakeResponse::json(Json{{"ok", true}}),
                         FakeResponse::json(Json{{"ok", true}, {"user", {{"avatar_decoration", "tide"}, {"custom_status", {{"text", "Surfing"}}}}}})});
    // An unknown ring name is sent as "none" and leaves the user without a ring.
    EXPECT_TRUE(finish(engine().setAvatarDecoration(QStringLiteral("no-such-ring"))));
    EXPECT_EQ(sent(kDecoration)[0].formValue(QStringLiteral("decoration")), QStringLiteral("none"));
    EXPECT_EQ(AvatarRings::I().styleFor(kMe), QString());
    // Trimmed and put in lower case before sending, hence "sakura" in the form.
    EXPECT_TRUE(finish(engine().setAvatarDecoration(QStringLiteral(" SAKURA "))));
    EXPECT_EQ(sent(kDecoration)[1].formValue(QStringLiteral("decoration")), QStringLiteral("sakura"));
    EXPECT_EQ(AvatarRings::I().styleFor(kMe), QStringLiteral("tide")) << "the server's answer wins";
    // The user object in the answer is taken as a whole: its status is stored too, although only
    // the ring was asked for.
    EXPECT_EQ(statusOf(kMe)->text, QStringLiteral("Surfing"));
    ASSERT_TRUE(Session::I().user());
    // The ring is held in two places, AvatarRings and the session's user, and both must follow the
    // server.
    EXPECT_EQ(Session::I().user()->avatarRing, QStringLiteral("tide"));
}

// StatusExpiryTest is a plain TEST without this parameter, so it runs once.
INSTANTIATE_TEST_SUITE_P(ServerTiming, ProfileOpsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
