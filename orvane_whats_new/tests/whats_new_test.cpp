// The what's-new controller against a fake feed server on the FakeClock:
// the version rules, the document reader, which releases are due, failures
// that leave the notes due, and the dialog over a navigator.

#include "orvane_whats_new/orvane_whats_new.h"
#include "orvane_whats_new/orvane_whats_new_gate.h"

#include "framework/navigator.h"
#include "platform/package_info.h"
#include "platform/preferences.h"
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::pumpUntil;

namespace orvane_whats_new {
namespace {

TEST(WhatsNewDataTest, VersionsCompareByTheirNumbers) {
    const std::vector<std::tuple<const char *, const char *, int>> cases = {
        {"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"2.0.0+15", "2.0.0", 0}, {"2rc1", "21", 0},
        {"1..2", "1.0.2", 0}, {"x", "0", 0},     {"1.4.0", "1.5", -1},     {"", "0.0.1", -1},
    };
    for (const auto &[a, b, sign] : cases)
        EXPECT_EQ(compareVersions(QString::fromUtf8(a), QString::fromUtf8(b)), sign) << a << " vs " << b;
}

TEST(WhatsNewDataTest, DocumentReadsTolerantlyAndSortsNewestFirst) {
    const WhatsNewData data = WhatsNewData::parse(R"({
        "format": "orvane-whats-new/1", "app": "zelto",
        "releases": [
            {"version": " 1.2.0 ", "date": "2026-03-01", "items": [
                {"type": "FIX ", "text": "fixed one"},
                {"type": "Novo", "text": {"pt_BR": "  Novo  ", "JP": "新しい", "en": ""}, "title": {"en": "T"}},
                {"text": 7},
                {"type": "odd", "text": "improved one"},
                "not an item"]},
            {"version": "", "items": [{"text": "dropped"}]},
            {"version": 1.10, "items": []},
            "not a release"
        ]})");
    EXPECT_EQ(data.app, "zelto");
    ASSERT_EQ(data.releases.size(), 2);
    EXPECT_EQ(data.releases[0].version, "1.2.0") << "1.2.0 is above 1.1";
    EXPECT_EQ(data.releases[1].version, "1.1");
    const auto &items = data.releases[0].items;
    ASSERT_EQ(items.size(), 3) << "an item without a text is dropped";
    EXPECT_EQ(items[0].type, WhatsNewType::Added);
    EXPECT_EQ(items[0].text.values, (QList<QPair<QString, QString>>{{"pt", "Novo"}, {"ja", "新しい"}}));
    EXPECT_EQ(items[0].text.resolve(QStringLiteral("en")), "新しい") << "no English: Japanese";
    EXPECT_EQ(items[0].title->resolve(QStringLiteral("pt")), "T") << "neither: the first";
    EXPECT_EQ(items[1].type, WhatsNewType::Improved);
    EXPECT_EQ(items[2].type, WhatsNewType::Fixed);
    EXPECT_TRUE(WhatsNewData::parse("{not json").releases.isEmpty());
}

Json feed(std::initializer_list<const char *> versions) {
    Json releases = Json::array();
    for (const char *v : versions)
        releases.push_back({{"version", v}, {"items", Json::array({{{"type", "new"}, {"text", {{"en", std::string("in ") + v}}}}})}});
    return {{"format", "orvane-whats-new/1"}, {"app", "zelto"}, {"releases", releases}};
}

// Whether the task ended with an exception.
QCoro::Task<bool> endsThrowing(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (const std::exception &) {
        co_return true;
    }
    co_return false;
}

class WhatsNewTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        ASSERT_TRUE(server.start());
        setRunning(QStringLiteral("1.6.0"), QStringLiteral("9"));
    }
    void TearDown() override {
        platform::PackageInfo::setLoader({});
        platform::Preferences::useFile(QString());
        FakeClockTest::TearDown();
    }

    // A lambda coroutine must not read its captures: the values go in as arguments.
    static QCoro::Task<platform::PackageInfo> packageInfo(QString version, QString build) {
        co_return platform::PackageInfo{version, build};
    }
    static void setRunning(QString version, QString build) {
        platform::PackageInfo::setLoader([version, build] { return packageInfo(version, build); });
    }
    Config config() const {
        Config c;
        c.appKey = QStringLiteral("zelto");
        c.language = [] { return std::optional<QString>(QStringLiteral("en")); };
        c.endpoint = server.baseUrl().resolved(QUrl(QStringLiteral("api/whats_new")));
        return c;
    }
    platform::Preferences &prefs() { return platform::Preferences::I(); }
    QString seen() { return prefs().getString(QStringLiteral("orvane_whats_new.zelto.seen")).value_or(QString()); }

    QTemporaryDir dir;
    FakeServer server;
};

TEST_F(WhatsNewTest, DueReleasesLieAboveTheSeenVersionUpToTheRunningOne) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+7"));
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.5.0", "1.7.0", "1.4.0", "1.6.0", "1.5.1"})));
    OrvaneWhatsNew controller(config());
    EXPECT_EQ(await(controller.currentVersion()), "1.6.0+9");
    EXPECT_EQ(await(controller.currentVersion()), "1.6.0+9") << "read once and kept";
    const WhatsNewDecision d = await(controller.check());
    ASSERT_EQ(server.requests().size(), 1u);
    const auto &sent = server.requests()[0];
    EXPECT_EQ(sent.query, (QList<QPair<QString, QString>>{{"app", "zelto"}, {"version", "1.6.0"}, {"history", "1"}}));
    EXPECT_EQ(d.reason, "show");
    QStringList versions;
    for (const auto &r : d.releases) versions << r.version;
    EXPECT_EQ(versions, (QStringList{"1.6.0", "1.5.1", "1.5.0"})) << "three at most, none above the running version";
}

TEST_F(WhatsNewTest, WhatTheCheckAnswersWithoutASeenVersionOrWithTheSameOne) {
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.6.0", "1.5.0"})));
    prefs().setString(QStringLiteral("orvane_whats_new.ormail.seen"), QStringLiteral("1.0+1"));
    {
        // Priming a fresh installation marks the running version.
        OrvaneWhatsNew controller(config());
        await(controller.prime());
        EXPECT_EQ(seen(), "1.6.0+9") << "the other kit's keys do not count";
        prefs().remove(QStringLiteral("orvane_whats_new.zelto.seen"));
    }
    {
        // A fresh installation: nothing is fetched.
        OrvaneWhatsNew controller(config());
        EXPECT_EQ(await(controller.check()).reason, "first_install") << "the other kit's keys do not count";
        await(controller.showIfDue(nullptr));
        EXPECT_EQ(seen(), "1.6.0+9");
        EXPECT_EQ(await(controller.check()).reason, "same");
        EXPECT_TRUE(server.requests().empty());
    }
    {
        // An update from a build without the kit: only the running version's notes.
        prefs().remove(QStringLiteral("orvane_whats_new.zelto.seen"));
        prefs().setString(QStringLiteral("session_user"), QStringLiteral("7"));
        OrvaneWhatsNew controller(config());
        const WhatsNewDecision d = await(controller.check());
        EXPECT_EQ(d.reason, "show");
        ASSERT_EQ(d.releases.size(), 1);
        EXPECT_EQ(d.releases[0].version, "1.6.0");
    }
    {
        // A new build of a seen version: nothing to show, the build is recorded.
        prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.6.0+8"));
        OrvaneWhatsNew controller(config());
        EXPECT_EQ(await(controller.check()).reason, "no_content");
        await(controller.showIfDue(nullptr));
        EXPECT_EQ(seen(), "1.6.0+9");
    }
}

TEST_F(WhatsNewTest, AFailedFetchThrowsAndLeavesTheNotesDue) {
    struct Case {
        const char *name;
        FakeResponse response;
        std::chrono::milliseconds advanceBy;
        bool due;
    };
    FakeResponse late = FakeResponse::json(feed({"1.6.0"}));
    late.delay = 3999ms;
    FakeResponse never;
    never.neverAnswer = true;
    const std::vector<Case> cases = {
        {"server error", FakeResponse::json(feed({"1.6.0"}), 500), 0ms, false},
        {"not json", FakeResponse::text("<html>"), 0ms, false},
        {"no releases", FakeResponse::json(Json{{"releases", Json::array()}}), 0ms, false},
        {"no answer in time", never, 4000ms, false},
        {"a late answer within the limit", late, 3999ms, true},
        {"an answer at once", FakeResponse::json(feed({"1.6.0"})), 0ms, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.5.0+3"));
        server.on("GET", "api/whats_new", c.response);
        server.clearRequests();
        OrvaneWhatsNew controller(config());
        // Without a context due notes are not shown, so nothing is marked either way.
        auto running = testing_support::start(endsThrowing(controller.showIfDue(nullptr)));
        ASSERT_TRUE(server.waitForRequests(1));
        if (c.advanceBy.count() > 0) {
            advance(c.advanceBy - 1ms);
            EXPECT_FALSE(running.done()) << "still within the limit";
            advance(1ms);
        }
        ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
        EXPECT_EQ(running.value(), !c.due) << "a failure is thrown for the gate to log";
        EXPECT_EQ(seen(), "1.5.0+3") << "due again at the next start";
    }
}

TEST_F(WhatsNewTest, DialogListsTheReleasesOverTheContextThenTheyAreSeen) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+7"));
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.6.0", "1.5.0"})));
    OrvaneWhatsNew controller(config());
    framework::Navigator nav;
    auto *home = new QLabel(QStringLiteral("home"));
    auto first = nav.push(home);
    auto shown = testing_support::start(endsThrowing(controller.showIfDue(home)));
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 2; }));
    QWidget *dialog = nav.currentPage();
    ASSERT_EQ(dialog->objectName(), "whats-new-dialog");
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("whats-new-title"))->text(), "What's new in version 1.6.0");
    QStringList releases, items;
    for (auto *l : dialog->findChildren<QLabel *>(QStringLiteral("whats-new-release"))) releases << l->text();
    for (auto *l : dialog->findChildren<QLabel *>(QStringLiteral("whats-new-item"))) items << l->text();
    EXPECT_EQ(releases, (QStringList{"Version 1.6.0", "Version 1.5.0"}));
    EXPECT_EQ(items, (QStringList{"<b>New</b> in 1.6.0", "<b>New</b> in 1.5.0"}));
    EXPECT_FALSE(shown.done());
    EXPECT_EQ(seen(), "1.4.0+7") << "seen once the user closed the notes";

    dialog->findChild<QPushButton *>(QStringLiteral("whats-new-got-it"))->click();
    ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(seen(), "1.6.0+9");
}

TEST_F(WhatsNewTest, AContextGoneBeforeTheNotesShowMarksNothing) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+7"));
    FakeResponse later = FakeResponse::json(feed({"1.6.0"}));
    later.delay = 1000ms;
    server.on("GET", "api/whats_new", later);
    OrvaneWhatsNew controller(config());
    auto *context = new QLabel(QStringLiteral("home"));
    auto shown = testing_support::start(endsThrowing(controller.showIfDue(context)));
    ASSERT_TRUE(server.waitForRequests(1));
    delete context;
    advance(1000ms);
    ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
    EXPECT_EQ(seen(), "1.4.0+7");
}

} // namespace
} // namespace orvane_whats_new
