/*
 * Checks how a mailbox plan reply turns into text and colour, first in the formatting functions
 * alone, then in the quota banner and the plan page. Both widgets request `saas/me` from the fake
 * service when shown, so a test sets the reply first, opens the widget and waits for its answer
 * before looking at it. The helper plan() builds a complete reply, in which a test varies just the
 * quota or a few top-level keys.
 */
#include "ormail_kit/src/screens/settings/tests/settings_fixture.h"

#include "ormail_kit/src/screens/saas_quota_banner.h"
#include "ormail_kit/src/screens/settings/saas_screens.h"

#include <QLabel>

namespace ormail_kit::test {
namespace {

// `extra` is applied last and replaces whole top-level keys without merging into them, so an empty
// "sendLimit" really empties it. The plan's name and label differ on purpose, "Business" against
// "Biz", to show which one was used.
Json plan(Json quota, Json extra = Json::object()) {
    Json r{{"ok", true},
           {"saas", true},
           {"email", "ana@mail.test"},
           {"plan", {{"name", {{"en", "Business"}, {"ja", "ビジネス"}}}, {"label", "Biz"}}},
           {"quota", std::move(quota)},
           {"sendLimit", {{"perHour", 100}, {"perDay", 1000}, {"usedHour", 3}, {"usedDay", 27}}},
           {"company", "ZELTO"}};
    for (const auto &[k, v] : extra.items()) r[k] = v;
    return r;
}

TEST(SaasFormat, SizesFollowTheirRules) {
    // Below 10 MB one decimal is shown, from there on none: 10485759 is a byte short and gives
    // "10.0 MB", 10485760 gives "10 MB". GB starts at 1073741824, so one byte less reads "1024
    // MB". Whole GB values drop the decimal. Digits in a string are read as a number, while null,
    // negative and other text count as 0.
    const std::vector<std::pair<Json, const char *>> cases{
        {524288, "0.5 MB"},          {52428800, "50 MB"},    {2147483648LL, "2 GB"},  {1610612736LL, "1.5 GB"},
        {10485759, "10.0 MB"},       {10485760, "10 MB"},    {Json(), "0.0 MB"},      {-5, "0.0 MB"},
        {"2147483648", "2 GB"},      {"lots", "0.0 MB"},     {1e15, "931322.6 GB"}, {1073741823, "1024 MB"},
    };
    for (const auto &[bytes, shown] : cases) EXPECT_EQ(saasMb(bytes), QString::fromUtf8(shown)) << bytes.dump();
}

TEST(SaasFormat, LevelsColoursAndPlanNames) {
    const QColor accent(0x0D, 0x6E, 0xFD);
    const std::vector<std::pair<const char *, QColor>> colours{{"full", QColor(0xD9, 0x30, 0x25)},
                                                               {"critical", QColor(0xD9, 0x30, 0x25)},
                                                               {"warn", QColor(0xF2, 0x99, 0x00)},
                                                               {"ok", accent},
                                                               {"", accent}};
    for (const auto &[level, colour] : colours) EXPECT_EQ(saasLevelColor(QString::fromLatin1(level), accent), colour) << level;
    EXPECT_EQ(saasWarningLevel(Json{{"level", "warn"}}), QStringLiteral("warn"));
    // Levels are matched by exact case, so "WARN" yields no level, as does a quota that is not an
    // object.
    EXPECT_EQ(saasWarningLevel(Json{{"level", "WARN"}}), QString());
    EXPECT_EQ(saasWarningLevel(Json::array()), QString());
    EXPECT_EQ(saasPctText(Json{{"pct", 85}}), QStringLiteral("85"));
    EXPECT_EQ(saasPctText(Json{{"pct", "85"}}), QStringLiteral("85"));
    EXPECT_EQ(saasPctText(Json::object()), QStringLiteral("0"));
    const Json r = plan(Json::object());
    // The name is looked up in the asked language, then in English, then the label is taken.
    // Portuguese therefore gets "Business", while a plan named just in Portuguese gives "Biz" to
    // an English reader. A plan that is not an object gives an empty name.
    EXPECT_EQ(saasPlanName(r, QStringLiteral("ja")), QStringLiteral("ビジネス"));
    EXPECT_EQ(saasPlanName(r, QStringLiteral("pt")), QStringLiteral("Business"));
    EXPECT_EQ(saasPlanName(Json{{"plan", {{"name", {{"pt", "X"}}}, {"label", "Biz"}}}}, QStringLiteral("en")), QStringLiteral("Biz"));
    EXPECT_EQ(saasPlanName(Json{{"plan", "flat"}}, QStringLiteral("en")), QString());
}

class SaasScreensTest : public SettingsPageTest {
protected:
    // The stretch below the banner takes the spare height of the page. Waiting for answered()
    // matters most for the hidden cases, which could otherwise pass before the reply had come in.
    SaasQuotaBanner *banner() {
        auto *host = new QWidget;
        auto *col = new QVBoxLayout(host);
        auto *b = new SaasQuotaBanner;
        col->addWidget(b);
        col->addStretch(1);
        push(host);
        EXPECT_TRUE(eventually([&] { return b->answered(); }));
        pumpEvents();
        return b;
    }
    MailboxPlanScreen *openPlan() {
        auto *page = push(new MailboxPlanScreen);
        // EXPECT is used here because ASSERT leaves with a bare return, which does not compile in
        // a function that returns a value.
        EXPECT_TRUE(eventually([&] { return !page->loading(); }));
        pumpEvents();
        return page;
    }
};

TEST_F(SaasScreensTest, TheBannerShowsOnlyTheWarningLevels) {
    struct Case {
        Json reply;
        const char *text;  // none: hidden
    };
    // The percentage may come as a number or as text, and the full level has a sentence of its own
    // without one. A reply with "saas" false stays hidden even though its level says full.
    const std::vector<Case> cases{
        {plan(Json{{"level", "warn"}, {"pct", 85}}), "Your mailbox is 85% full. Delete old messages or talk to your account administrator."},
        {plan(Json{{"level", "critical"}, {"pct", "93"}}), "Your mailbox is 93% full. Delete old messages or talk to your account administrator."},
        {plan(Json{{"level", "full"}, {"pct", 100}}), "Your mailbox is FULL: you cannot receive or send until you free space (delete messages or talk to your account administrator)."},
        {plan(Json{{"level", "ok"}, {"pct", 10}}), nullptr},
        {plan(Json::object()), nullptr},
        {Json{{"ok", true}, {"saas", false}, {"quota", {{"level", "full"}}}}, nullptr},
        {Json{{"ok", false}, {"error", "x"}}, nullptr},
    };
    for (const Case &c : cases) {
        const bool failure = c.reply.value("ok", true) == false;
        service->script(QStringLiteral("GET"), QStringLiteral("saas/me"), FakeResponse::json(c.reply, failure ? 500 : 200));
        SaasQuotaBanner *b = banner();
        // isVisible() is also false when a parent is hidden, so the hidden cases ask isHidden()
        // too: that is the widget's own state, and the one a layout goes by when it gives out
        // space.
        EXPECT_EQ(b->isVisible(), c.text != nullptr) << c.reply.dump();
        if (c.text) EXPECT_EQ(b->findChild<QLabel *>(QStringLiteral("ormail-quota-banner-text"))->text(), QString::fromUtf8(c.text));
        else EXPECT_TRUE(b->isHidden()) << "a hidden banner takes no space";
        if (c.text) {
            QTest::mouseClick(b, Qt::LeftButton);
            // The plan page asks for the plan too: its answer must be in before the next case's is scripted.
            ASSERT_TRUE(pumpUntil([&] {
                const auto *page = qobject_cast<MailboxPlanScreen *>(nav->currentPage());
                return page && !page->loading();
            }));
            nav->pop();
            pumpEvents();
        }
        // Removes the page that hosts the banner. After a click the plan page has already been
        // popped above, so both paths start the next case from the first page.
        nav->pop();
        pumpEvents();
    }
}

TEST_F(SaasScreensTest, ThePlanPageShowsUseLimitsAndWhoManagesIt) {
    service->accounts().setSaas(plan(Json{{"used", 524288}, {"limit", 2147483648LL}, {"pct", 85}, {"level", "warn"}}));
    openPlan();
    EXPECT_EQ(child<QLabel>(QStringLiteral("saas-notice"))->text(),
              QStringLiteral("Your mailbox is 85% full. Delete old messages or talk to your account administrator."));
    // The percentage is the one sent by the server and is not worked out from the sizes: 0.5 MB of
    // 2 GB would be far below 1%.
    EXPECT_EQ(child<QLabel>(QStringLiteral("saas-used"))->text(), QStringLiteral("0.5 MB / 2 GB (85%)"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("saas-plan"))->text(), QStringLiteral("Plan: Business"));
    EXPECT_EQ(child(QStringLiteral("saas_quota_bar"))->property("levelColor").value<QColor>(), QColor(0xF2, 0x99, 0x00));
    EXPECT_EQ(child<QLabel>(QStringLiteral("saas-limits"))->text(), QStringLiteral("100 per hour · 1000 per day (recipients)"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("saas-limits-used"))->text(), QStringLiteral("Used now: 3 this hour · 27 today"));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("saas-admin"))->text().contains(QStringLiteral("ZELTO")));
    // An empty sending limit hides its card; another level shows no notice.
    nav->pop();
    service->accounts().setSaas(plan(Json{{"level", "ok"}}, Json{{"sendLimit", Json::object()}}));
    openPlan();
    EXPECT_FALSE(child(QStringLiteral("saas-notice")));
    EXPECT_FALSE(child(QStringLiteral("saas-limits")));
    // With used, limit and percentage missing from the quota, the line falls back to zeros.
    EXPECT_EQ(child<QLabel>(QStringLiteral("saas-used"))->text(), QStringLiteral("0.0 MB / 0.0 MB (0%)"));
}

TEST_F(SaasScreensTest, AFailedRequestShowsTheErrorViewAndRetryRecovers) {
    FakeResponse dropped;
    dropped.dropConnection = true;
    // Three drops are queued so that a request repeated after the first failure fails as well.
    for (int i = 0; i < 3; ++i) service->script(QStringLiteral("GET"), QStringLiteral("saas/me"), dropped);
    auto *page = openPlan();
    EXPECT_FALSE(child(QStringLiteral("saas-not-saas"))) << "a network failure is not a mailbox without a plan";
    ASSERT_TRUE(child(QStringLiteral("ormail-retry")));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("ormail-empty-title"))->text().startsWith(QStringLiteral("No connection.")));
    // Drops that were not used up are discarded, or the retry could meet one of them instead of
    // the new plan.
    service->clearScripts();
    service->accounts().setSaas(plan(Json{{"level", "full"}, {"pct", 100}}));
    tap(child(QStringLiteral("ormail-retry")));
    ASSERT_TRUE(eventually([&] { return !page->loading() && child(QStringLiteral("saas-notice")) != nullptr; }));
    EXPECT_FALSE(child(QStringLiteral("ormail-retry")));
    EXPECT_EQ(child(QStringLiteral("saas_quota_bar"))->property("levelColor").value<QColor>(), QColor(0xD9, 0x30, 0x25));
    // A reply that says there is no plan is shown as such, without a refresh.
    nav->pop();
    service->accounts().setSaas(Json{{"ok", true}, {"saas", false}});
    openPlan();
    EXPECT_TRUE(child(QStringLiteral("saas-not-saas")));
    // The refresh button is still part of the page here, but hidden.
    EXPECT_FALSE(child(QStringLiteral("saas-refresh"))->isVisible());
}

} // namespace
} // namespace ormail_kit::test
