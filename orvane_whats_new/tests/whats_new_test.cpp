// The what's-new controller against a fake feed server on the FakeClock:
// the version rules, the document reader, which releases are due, failures
// that leave the notes due, and the dialog over a navigator.

#include "orvane_whats_new/orvane_whats_new.h"
#include "orvane_whats_new/orvane_whats_new_gate.h"
#include "orvane_whats_new/orvane_whats_new_screen.h"
#include "orvane_whats_new/orvane_whats_new_ui.h"
#include "orvane_whats_new/whats_new_dialog.h"
#include "orvane_whats_new/whats_new_pager.h"
#include "orvane_whats_new/whats_new_strings.h"

#include "framework/navigator.h"
#include "platform/package_info.h"
#include "platform/preferences.h"
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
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
    // Pins how a part of a version becomes a number. Missing and empty parts count as 0, so 1.2
    // equals 1.2.0 and 1..2 equals 1.0.2; a part without digits is 0 too. Letters inside a part
    // drop out and its digits join, so 2rc1 reads as 21. The build after the plus sign has no say,
    // and 10 is above 9 because parts compare as numbers, not as text.
    const std::vector<std::tuple<const char *, const char *, int>> cases = {
        {"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"2.0.0+15", "2.0.0", 0}, {"2rc1", "21", 0},
        {"1..2", "1.0.2", 0}, {"x", "0", 0},     {"1.4.0", "1.5", -1},     {"", "0.0.1", -1},
    };
    // The result is matched exactly, so the comparison has to return -1, 0 or 1 and not just a
    // value of the right sign.
    for (const auto &[a, b, sign] : cases)
        EXPECT_EQ(compareVersions(QString::fromUtf8(a), QString::fromUtf8(b)), sign) << a << " vs " << b;
}

TEST(WhatsNewDataTest, DocumentReadsTolerantlyAndSortsNewestFirst) {
    // The literal mixes good entries with broken ones, so one bad entry must cost no more than
    // itself. The version 1.10 is written as a JSON number on purpose: as a number it is 1.1, so
    // the trailing zero is lost before the reader sees it.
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
    // Items come out ordered by type, Added, Improved, Fixed, and not as written: the fix comes
    // first in the document but last here. Types are trimmed and compared without case, "Novo"
    // counts as Added, and the unknown "odd" falls back to Improved.
    const auto &items = data.releases[0].items;
    ASSERT_EQ(items.size(), 3) << "an item without a text is dropped";
    EXPECT_EQ(items[0].type, WhatsNewType::Added);
    // Language keys are normalised (pt_BR to pt, JP to ja), texts are trimmed and blank ones are
    // dropped, which is why the empty English text has no entry. The languages stay in document
    // order.
    EXPECT_EQ(items[0].text.values, (QList<QPair<QString, QString>>{{"pt", "Novo"}, {"ja", "新しい"}}));
    EXPECT_EQ(items[0].text.resolve(QStringLiteral("en")), "新しい") << "no English: Japanese";
    EXPECT_EQ(items[0].title->resolve(QStringLiteral("pt")), "T") << "neither: the first";
    EXPECT_EQ(items[1].type, WhatsNewType::Improved);
    EXPECT_EQ(items[2].type, WhatsNewType::Fixed);
    // Text that is not JSON gives an empty document instead of an exception, so callers can treat
    // it like a document with no releases.
    EXPECT_TRUE(WhatsNewData::parse("{not json").releases.isEmpty());
}

TEST(WhatsNewDataTest, TheWriterGivesBackWhatTheReaderTook) {
    // The sample is already in the reader's normal form: newest release first, items in type
    // order, short language codes and the type names the writer uses. Otherwise the sorting and
    // normalising in parse would make the output differ from the input.
    const char *text = R"({"format":"orvane-whats-new/1","app":"zelto","releases":[)"
                       R"({"version":"1.2.0","date":"2026-03-01","items":[)"
                       R"({"type":"new","title":{"en":"T"},"text":{"pt":"Novo","ja":"新しい"},"image":"a.png"},)"
                       R"({"type":"improved","text":{"ja":"改善"}}]},)"
                       R"({"version":"1.1","items":[{"type":"fixed","text":{"ja":"修正"}}]}]})";
    const WhatsNewData data = WhatsNewData::parse(text);
    // Comparing the dumps also checks that absent fields stay absent: the second release has no
    // date and two items have neither title nor image, and the writer must not add them as null or
    // empty.
    EXPECT_EQ(data.toJson().dump(), Json::parse(text).dump());
    EXPECT_EQ(WhatsNewData::parse(QByteArray::fromStdString(data.toJson().dump())).toJson(), data.toJson());
}

TEST(WhatsNewDataTest, MergingPutsTheSecondDocumentsReleasesOverTheFirst) {
    // Builds a document through the real reader, so the merge gets its input in the same sorted
    // form as in use. An empty text makes a release with no items at all, which the third case
    // below needs.
    auto doc = [](const char *app, std::initializer_list<std::pair<const char *, const char *>> releases) {
        Json list = Json::array();
        for (const auto &[version, text] : releases) {
            Json items = Json::array();
            if (*text) items.push_back({{"text", text}});
            list.push_back({{"version", version}, {"items", items}});
        }
        return WhatsNewData::parse(QByteArray::fromStdString(Json{{"app", app}, {"releases", list}}.dump()));
    };
    // Flattens a document to one line, such as 1.2=b 1.0=a/srv: the versions in order, each with
    // its first item's text, then the app. Comparing that line checks order, contents and app
    // together.
    auto summary = [](const WhatsNewData &d) {
        QStringList out;
        for (const auto &r : d.releases) out << r.version + QLatin1Char('=') + (r.items.isEmpty() ? QString() : r.items[0].text.resolve("ja"));
        return out.join(QLatin1Char(' ')) + QLatin1Char('/') + d.app;
    };
    struct Case {
        WhatsNewData a, b;
        const char *merged;
    };
    // In the second case the 1.2 of the second document replaces the first one's, 1.1 is slotted
    // in and 1.0 stays. A release without items replaces nothing. Releases are matched by their
    // version text, so 1.2 and 1.2.0 both stay although they compare as equal, the first
    // document's ahead. The first document's app name wins, and the second's is used when the
    // first is blank.
    const std::vector<Case> cases = {
        {doc("zelto", {{"1.0", "a"}}), doc("", {}), "1.0=a/zelto"},
        {doc("", {{"1.0", "a"}, {"1.2", "a"}}), doc("srv", {{"1.2", "b"}, {"1.1", "b"}}), "1.2=b 1.1=b 1.0=a/srv"},
        {doc("zelto", {{"1.2", "a"}}), doc("srv", {{"1.2", ""}}), "1.2=a/zelto"},
        {doc("zelto", {{"1.2", "a"}}), doc("srv", {{"1.2.0", "b"}}), "1.2=a 1.2.0=b/zelto"},
    };
    for (const Case &c : cases) EXPECT_EQ(summary(c.a.mergedWith(c.b)), QString::fromUtf8(c.merged));
}

TEST(WhatsNewStringsTest, TextsByLanguageKeyAndMonth) {
    struct Case {
        const char *lang, *key;
        QList<QPair<QString, QString>> values;
        const char *text;
    };
    // The language is reduced to its short code first, so pt-BR and pt_BR share a table and JP
    // means Japanese. A language without a table, here de, gets the Japanese text, and an unknown
    // key comes back as itself, so a missing text shows up on screen instead of leaving a blank.
    const std::vector<Case> cases = {
        {"pt-BR", "title", {{"v", "2.0"}}, "Novidades da versão 2.0"},
        {"pt_BR", "page", {{"i", "1"}, {"n", "6"}}, "1 de 6"},
        {"fil", "got_it", {}, "Sige"},
        {"de", "close", {}, "閉じる"},
        {"en", "no_such_key", {}, "no_such_key"},
        {"vi", "more", {{"n", "18"}}, "Xem thêm (18 phiên bản)"},
        {"JP", "current", {{"v", "1.6.0"}}, "現在のバージョン：1.6.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WhatsNewStrings(QString::fromUtf8(c.lang)).t(QString::fromUtf8(c.key), c.values), QString::fromUtf8(c.text))
            << c.lang << " " << c.key;
    // Just the year and month are used, so 2026-12 without a day is enough. The month has to lie
    // in 1 to 12: 13 and 00 give the language's "no date" label, as do free text and a missing
    // date.
    const std::vector<std::tuple<const char *, std::optional<QString>, const char *>> months = {
        {"en", QStringLiteral("2026-03-01"), "March 2026"},
        {"ja", QStringLiteral("2026-12"), "2026年12月"},
        {"pt", QStringLiteral("2025-01-09"), "janeiro de 2025"},
        {"vi", QStringLiteral("2025-02-01"), "Tháng 2 năm 2025"},
        {"en", QStringLiteral("2025-13-02"), "No date"},
        {"en", QStringLiteral("2025-00-02"), "No date"},
        {"en", QStringLiteral("March 2025"), "No date"},
        {"es", std::nullopt, "Sin fecha"},
    };
    for (const auto &[lang, date, label] : months)
        EXPECT_EQ(WhatsNewStrings(QString::fromUtf8(lang)).month(date), QString::fromUtf8(label)) << date.value_or("none").toStdString();
    EXPECT_EQ(WhatsNewStrings(QStringLiteral("zh")).type(WhatsNewType::Fixed), "修复");
}

TEST(WhatsNewDialogTest, ShortBroadWindowsGetTheWideLayout) {
    struct Case {
        QSize window;
        bool wide;
        int pageHeight, maxWidth, verticalMargin;
    };
    // The wide layout needs a window that is both broad and less than 560 high: 2000x559 has it,
    // 2000x560 and 650x500 do not. The wide page heights fit the window height less 174, capped at
    // 360: 500 gives 326, 300 gives 126, and 559 would give 385 but stops at 360. The others fit
    // 56 % of the height, rounded and held between 260 and 520: 560 gives 313.6, so 314, while 300
    // would give 168 and is raised to 260.
    const std::vector<Case> cases = {
        {{1000, 500}, true, 326, 820, 12},  {{1000, 800}, false, 448, 520, 24}, {{1000, 300}, true, 126, 820, 12},
        {{2000, 559}, true, 360, 820, 12},  {{2000, 560}, false, 314, 520, 24}, {{650, 500}, false, 280, 520, 24},
        {{400, 2000}, false, 520, 520, 24}, {{200, 300}, false, 260, 520, 24},
    };
    for (const Case &c : cases) {
        const auto l = WhatsNewDialogLayout::forWindow(c.window);
        // The tuples compare the whole layout in one check, and the constant 18 states that the
        // side margin is the same in both layouts.
        EXPECT_EQ(std::tuple(l.wide, l.pageHeight, l.maxWidth, l.verticalMargin, l.sideMargin),
                  std::tuple(c.wide, c.pageHeight, c.maxWidth, c.verticalMargin, 18))
            << c.window.width() << "x" << c.window.height();
    }
}

// A server or bundled document with one English "new" item per version, reading "in" and the
// version. The releases keep the order given, so a test can hand them over unsorted and see the
// reader sort them.
Json feed(std::initializer_list<const char *> versions) {
    // Starting from an explicit array makes feed({}) carry an empty list of releases instead of
    // null.
    Json releases = Json::array();
    for (const char *v : versions)
        releases.push_back({{"version", v}, {"items", Json::array({{{"type", "new"}, {"text", {{"en", std::string("in ") + v}}}}})}});
    return {{"format", "orvane-whats-new/1"}, {"app", "zelto"}, {"releases", releases}};
}

// Whether the task ended with an exception.
QCoro::Task<bool> endsThrowing(QCoro::Task<void> task) {
    // A failure inside the task is rethrown at the co_await. Turning it into a result lets a test
    // start the task and wait for its end without the exception leaving the test body.
    try {
        co_await task;
    } catch (const std::exception &) {
        co_return true;
    }
    co_return false;
}

// Drops the result so that maybeShow fits the parameter of endsThrowing. An exception still passes
// through to the outer task.
QCoro::Task<void> discard(QCoro::Task<bool> task) { co_await std::move(task); }

// Runs the controller as version 1.6.0, build 9, against its own preferences file and a local
// server. A test first stores the seen version and sets the server's answer, then builds a
// controller from config(), and afterwards reads the outcome from the decision, the recorded
// requests and the stored keys. GoogleTest builds a new fixture for each test, so neither the
// directory nor the server carries over.
class WhatsNewTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Preferences are shared by the whole process, so they are pointed at the temporary
        // directory before a controller can read them. That needs the directory check above to
        // have passed.
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        ASSERT_TRUE(server.start());
        setRunning(QStringLiteral("1.6.0"), QStringLiteral("9"));
    }
    // The package loader and the preferences file are process-wide and would leak into later
    // tests. They are reset here, while the temporary directory still exists: it is a member and
    // is removed after TearDown.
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
        // The loader is kept and called after setRunning has returned, so it holds its own copies
        // of the two strings.
        platform::PackageInfo::setLoader([version, build] { return packageInfo(version, build); });
    }
    // A test that does not call this runs without a bundled document, since config() then names a
    // file that does not exist. The file is flushed and closed when f goes out of scope, so a
    // controller used afterwards reads it whole.
    void writeAsset(const Json &document) {
        QFile f(dir.filePath(QStringLiteral("whats_new.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(document.dump()));
    }
    Config config() const {
        Config c;
        c.assetPath = dir.filePath(QStringLiteral("whats_new.json"));
        c.imageBase = QStringLiteral("assets/whats_new/");
        // The app key is part of the stored keys, as in orvane_whats_new.zelto.seen. Changing it
        // here means changing the keys the tests write and read.
        c.appKey = QStringLiteral("zelto");
        c.language = [] { return std::optional<QString>(QStringLiteral("en")); };
        c.endpoint = server.baseUrl().resolved(QUrl(QStringLiteral("api/whats_new")));
        return c;
    }
    platform::Preferences &prefs() { return platform::Preferences::I(); }
    // A missing key reads as an empty string, so a failed comparison shows the stored value or
    // nothing and needs no separate check for absence.
    QString seen() { return prefs().getString(QStringLiteral("orvane_whats_new.zelto.seen")).value_or(QString()); }

    QTemporaryDir dir;
    FakeServer server;
};

TEST_F(WhatsNewTest, DueReleasesLieAboveTheSeenVersionUpToTheRunningOne) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+7"));
    // The releases arrive unsorted. With 1.4.0 seen and 1.6.0 running, 1.7.0 is too new and 1.4.0
    // is not above the seen one, which leaves 1.6.0, 1.5.1 and 1.5.0, newest first.
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.5.0", "1.7.0", "1.4.0", "1.6.0", "1.5.1"})));
    OrvaneWhatsNew controller(config());
    EXPECT_EQ(await(controller.currentVersion()), "1.6.0+9");
    EXPECT_EQ(await(controller.currentVersion()), "1.6.0+9") << "read once and kept";
    const WhatsNewDecision d = await(controller.check());
    // Asking for the current version twice sends nothing; the one request comes from check(). The
    // size is asserted because the next line indexes the list.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto &sent = server.requests()[0];
    // The query carries the plain version: the build, which currentVersion() joins on with a plus
    // sign, is left out.
    EXPECT_EQ(sent.query, (QList<QPair<QString, QString>>{{"app", "zelto"}, {"version", "1.6.0"}, {"history", "1"}}));
    EXPECT_EQ(d.reason, "show");
    QStringList versions;
    for (const auto &r : d.releases) versions << r.version;
    EXPECT_EQ(versions, (QStringList{"1.6.0", "1.5.1", "1.5.0"})) << "three at most, none above the running version";
}

TEST_F(WhatsNewTest, WhatTheCheckAnswersWithoutASeenVersionOrWithTheSameOne) {
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.6.0", "1.5.0"})));
    // Puts another app's key of the same kit into the preferences. They are then not empty, yet
    // the installation must still count as fresh.
    prefs().setString(QStringLiteral("orvane_whats_new.ormail.seen"), QStringLiteral("1.0+1"));
    {
        // Priming a fresh installation marks the running version.
        OrvaneWhatsNew controller(config());
        await(controller.prime());
        EXPECT_EQ(seen(), "1.6.0+9") << "the other kit's keys do not count";
        // Takes the mark away again so that the next block starts as a fresh installation too.
        prefs().remove(QStringLiteral("orvane_whats_new.zelto.seen"));
    }
    {
        // A fresh installation: nothing is fetched.
        OrvaneWhatsNew controller(config());
        EXPECT_EQ(await(controller.check()).reason, "first_install") << "the other kit's keys do not count";
        // No page is needed when nothing is going to be shown, so a null context will do. The call
        // still records the running version, which is why the next check answers "same".
        await(maybeShow(controller, nullptr));
        EXPECT_EQ(seen(), "1.6.0+9");
        EXPECT_EQ(await(controller.check()).reason, "same");
        EXPECT_TRUE(server.requests().empty());
    }
    {
        // An update from a build without the kit: only the running version's notes.
        prefs().remove(QStringLiteral("orvane_whats_new.zelto.seen"));
        // A key that does not belong to the kit shows that the app has been used before. With it
        // in place a missing seen version means an update and no longer a first installation.
        prefs().setString(QStringLiteral("session_user"), QStringLiteral("7"));
        OrvaneWhatsNew controller(config());
        const WhatsNewDecision d = await(controller.check());
        EXPECT_EQ(d.reason, "show");
        // The feed also has 1.5.0, but without a seen version there is no lower bound to count
        // from, so the older notes are left out.
        ASSERT_EQ(d.releases.size(), 1);
        EXPECT_EQ(d.releases[0].version, "1.6.0");
    }
    {
        // A new build of a seen version: nothing to show, the build is recorded.
        prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.6.0+8"));
        OrvaneWhatsNew controller(config());
        // The stored 1.6.0+8 differs from 1.6.0+9 as text, so the answer is not "same". The
        // versions compare as equal, though, so no release lies above the seen one.
        EXPECT_EQ(await(controller.check()).reason, "no_content");
        await(maybeShow(controller, nullptr));
        EXPECT_EQ(seen(), "1.6.0+9");
    }
}

TEST_F(WhatsNewTest, ServerFailuresFallBackToTheBundledDocumentAndTheStoredCopy) {
    struct Case {
        const char *name;
        FakeResponse response;
        std::chrono::milliseconds advanceBy;
        bool usable;
    };
    FakeResponse late = FakeResponse::json(feed({"1.6.0"}));
    // One millisecond inside the 4000 ms limit. Together with the case that gets no answer it
    // fixes the limit from both sides.
    late.delay = 3999ms;
    FakeResponse never;
    never.neverAnswer = true;
    // A usable answer needs a good status, valid JSON in valid UTF-8 and at least one release. The
    // 500 carries a complete feed that must still be ignored, and a single bad byte inside one
    // text rejects the whole answer.
    const std::vector<Case> cases = {
        {"server error", FakeResponse::json(feed({"1.6.0"}), 500), 0ms, false},
        {"not json", FakeResponse::text("<html>"), 0ms, false},
        {"bad utf-8", FakeResponse::text("{\"releases\": [{\"version\": \"1.6.0\", \"items\": [{\"text\": \"\xff\"}]}]}"), 0ms, false},
        {"no releases", FakeResponse::json(Json{{"releases", Json::array()}}), 0ms, false},
        {"no answer in time", never, 4000ms, false},
        {"a late answer within the limit", late, 3999ms, true},
        {"an answer at once", FakeResponse::json(feed({"1.6.0"})), 0ms, true},
    };
    // The three sources hold different versions: 1.5.0 is bundled, 1.5.5 is the stored copy and
    // 1.6.0 comes from the server. The resulting list therefore tells which of them were used.
    writeAsset(feed({"1.5.0"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seen version and stored copy are written afresh for every case, because a usable answer
        // changes the stored copy and would alter the cases after it.
        prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+3"));
        const QString stored = QString::fromStdString(feed({"1.5.5"}).dump());
        prefs().setString(QStringLiteral("orvane_whats_new.zelto.server_cache"), stored);
        server.on("GET", "api/whats_new", c.response);
        // Without this the wait below would be satisfied by the request of the previous case.
        server.clearRequests();
        OrvaneWhatsNew controller(config());
        // The check is started and not awaited, since the clock has to be moved while the request
        // is open.
        auto running = testing_support::start(controller.check());
        // The clock may move only once the request has gone out, or the time advanced would not
        // count from its start.
        ASSERT_TRUE(server.waitForRequests(1));
        if (c.advanceBy.count() > 0) {
            // Stops 1 ms short, at 3998 ms for the late answer and 3999 ms for the missing one.
            // The check must still be waiting there, so it neither gives up early nor finishes by
            // other means.
            advance(c.advanceBy - 1ms);
            EXPECT_FALSE(running.done()) << "still within the limit";
            advance(1ms);
        }
        ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
        QStringList versions;
        for (const auto &r : running.value().releases) versions << r.version;
        if (c.usable) {
            // A good answer is laid over the stored copy and the bundled notes instead of
            // replacing them, so 1.5.5 and 1.5.0 stay in the list.
            EXPECT_EQ(versions, (QStringList{"1.6.0", "1.5.5", "1.5.0"}));
            EXPECT_NE(prefs().getString(QStringLiteral("orvane_whats_new.zelto.server_cache")), stored);
        } else {
            EXPECT_EQ(versions, (QStringList{"1.5.5", "1.5.0"})) << "the bundled notes and the stored copy";
            EXPECT_EQ(prefs().getString(QStringLiteral("orvane_whats_new.zelto.server_cache")), stored) << "kept";
        }
    }
}

TEST_F(WhatsNewTest, WithoutTheBundledDocumentAndTheServerNothingIsDueAndTheVersionIsSeen) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+3"));
    // No asset is written in this test and no copy is stored, so with the 503 all three sources
    // are empty.
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.6.0"}), 503));
    OrvaneWhatsNew controller(config());
    EXPECT_EQ(await(controller.check()).reason, "no_content");
    // False means that no dialog was shown. The running version is recorded all the same, so these
    // releases are not due at the next start.
    EXPECT_FALSE(await(maybeShow(controller, nullptr)));
    EXPECT_EQ(seen(), "1.6.0+9");
}

TEST_F(WhatsNewTest, AnOptedOutUserIsAnsweredBeforeTheDocumentIsRead) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+3"));
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.6.0"})));
    OrvaneWhatsNew controller(config());
    EXPECT_FALSE(await(controller.optedOut()));
    await(controller.setOptedOut(true));
    EXPECT_EQ(await(controller.check()).reason, "opted_out");
    // An empty request list shows that the opt-out is decided before the document is loaded, so an
    // opted-out user costs no traffic.
    EXPECT_TRUE(server.requests().empty());
    await(controller.setOptedOut(false));
    // The same controller answers differently once the opt-out is cleared, so the setting is
    // looked at on each check and not remembered from the first.
    EXPECT_EQ(await(controller.check()).reason, "show");
}

TEST_F(WhatsNewTest, ALoadIsKeptUntilRefreshedAndAnEmptyServerReleaseHidesNothing) {
    writeAsset(feed({"1.6.0"}));
    Json answer = feed({"1.5.0"});
    // The server names 1.6.0 without items while the bundled document has one for it. The merge
    // must keep the bundled release, so two releases come out and the newest still has its item.
    answer["releases"].push_back({{"version", "1.6.0"}, {"items", Json::array()}});
    server.on("GET", "api/whats_new", FakeResponse::json(answer));
    OrvaneWhatsNew controller(config());
    const WhatsNewData first = await(controller.load());
    ASSERT_EQ(first.releases.size(), 2);
    EXPECT_EQ(first.releases[0].items.size(), 1) << "the bundled 1.6.0 stays";
    await(controller.load());
    EXPECT_EQ(server.requests().size(), 1u) << "kept in memory";
    // Passing true skips the copy kept in memory and asks the server again, which makes the second
    // request.
    await(controller.load(true));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(WhatsNewTest, TheDialogPagesThroughTheItemsAndItsBoxStoresTheOptOut) {
    Json document = feed({});
    // Every release lists its fix before its new feature, the reverse of the display order, so "a"
    // texts on the first page of a release prove the sorting by type. Three releases with two
    // items each make six pages.
    for (const char *v : {"1.6.0", "1.5.5", "1.5.0"})
        document["releases"].push_back({{"version", v}, {"items", Json::array({{{"type", "fixed"}, {"text", {{"en", std::string("b ") + v}}}},
                                                                               {{"type", "new"}, {"text", {{"en", std::string("a ") + v}}}}})}});
    struct Case {
        const char *name;
        bool tick;
        bool viaClose;
        bool optedOut;
    };
    for (const Case &c : {Case{"box clear, got it", false, false, false}, Case{"box ticked, closed", true, true, true}}) {
        SCOPED_TRACE(c.name);
        // Both runs share one preferences file, so the opt-out and the seen version left by the
        // run before have to be put back.
        prefs().remove(QStringLiteral("orvane_whats_new.zelto.opt_out"));
        prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+7"));
        server.on("GET", "api/whats_new", FakeResponse::json(document));
        OrvaneWhatsNew controller(config());
        framework::Navigator nav;
        nav.resize(1000, 800);
        auto *home = new QLabel(QStringLiteral("home"));
        auto first = nav.push(home);
        // maybeShow ends when the dialog is closed, so awaiting it here would block the test. It
        // is started and then looked at through shown.
        auto shown = testing_support::start(maybeShow(controller, home));
        ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 2; }));
        auto *dialog = qobject_cast<WhatsNewDialog *>(nav.currentPage());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->pageCount(), 6);
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("whats-new-title"));
        auto *count = dialog->findChild<QLabel *>(QStringLiteral("whats-new-page-count"));
        auto *next = dialog->findChild<QPushButton *>(QStringLiteral("whats-new-next"));
        auto *back = dialog->findChild<QPushButton *>(QStringLiteral("whats-new-back"));
        auto *pages = dialog->findChild<WhatsNewPager *>(QStringLiteral("whats-new-pages"));
        EXPECT_EQ(title->text(), "What's new in version 1.6.0");
        EXPECT_EQ(count->text(), "1 of 6");
        EXPECT_TRUE(back->isHidden());
        EXPECT_EQ(next->text(), "Next");
        // The label is looked up inside the current page at each call. The pages use the same
        // object names, so a search from the dialog could find the label of another page.
        auto pageText = [&] {
            return pages->currentWidget()->findChild<QLabel *>(QStringLiteral("whats-new-page-text"))->text();
        };
        EXPECT_EQ(pageText(), "a 1.6.0") << "items ordered by type";
        // Two steps from page 0 lead to page 2, the first page of 1.5.5, since 1.6.0 fills pages 0
        // and 1. Going back once then lands on the second item of 1.6.0.
        for (int i = 0; i < 2; ++i) next->click();
        EXPECT_EQ(title->text(), "What's new in version 1.5.5") << "the title follows the page";
        EXPECT_EQ(pages->currentWidget()->findChild<QLabel *>(QStringLiteral("whats-new-page-version"))->text(), "Version 1.5.5");
        EXPECT_FALSE(back->isHidden());
        back->click();
        EXPECT_EQ(pageText(), "b 1.6.0");
        if (c.tick) dialog->findChild<QCheckBox *>(QStringLiteral("whats-new-dont-show"))->click();
        if (c.viaClose) {
            dialog->findChild<QToolButton *>(QStringLiteral("whats-new-close"))->click();
        } else {
            while (dialog->index() + 1 < dialog->pageCount()) next->click();
            EXPECT_EQ(next->text(), "Got it");
            // The version is marked after the dialog has closed. If the app ends while the notes
            // are open, they are still due at the next start.
            EXPECT_EQ(seen(), "1.4.0+7") << "seen once the user closed the notes";
            next->click();
        }
        ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
        EXPECT_TRUE(shown.value());
        EXPECT_EQ(nav.depth(), 1);
        EXPECT_EQ(seen(), "1.6.0+9");
        // The box counts however the dialog is left: the second run ticks it and uses the close
        // button, not the last page's button.
        EXPECT_EQ(await(controller.optedOut()), c.optedOut);
    }
}

TEST_F(WhatsNewTest, ASingleItemIsOnePageWithoutMarkers) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.5.0+1"));
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.6.0"})));
    OrvaneWhatsNew controller(config());
    framework::Navigator nav;
    auto first = nav.push(new QLabel(QStringLiteral("home")));
    auto shown = testing_support::start(maybeShow(controller, nav.currentPage()));
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 2; }));
    QWidget *dialog = nav.currentPage();
    // The markers exist but are hidden, whereas the version label two lines below is not created
    // at all. That is why one check asks isHidden and the other expects a null result.
    EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("whats-new-markers"))->isHidden());
    EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("whats-new-back"))->isHidden());
    EXPECT_FALSE(dialog->findChild<QLabel *>(QStringLiteral("whats-new-page-version"))) << "one release: no version beside the chip";
    auto *next = dialog->findChild<QPushButton *>(QStringLiteral("whats-new-next"));
    EXPECT_EQ(next->text(), "Got it");
    // Ends the dialog so that maybeShow finishes while the controller and the navigator it uses
    // are still alive.
    next->click();
    ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
}

TEST_F(WhatsNewTest, PageMarkersMoveToThePageOnScreenOver200Ms) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.5.0+1"));
    // Two releases with one item each give two pages and so two markers.
    server.on("GET", "api/whats_new", FakeResponse::json(feed({"1.6.0", "1.5.5"})));
    OrvaneWhatsNew controller(config());
    framework::Navigator nav;
    nav.resize(1000, 800);
    auto first = nav.push(new QLabel(QStringLiteral("home")));
    auto shown = testing_support::start(maybeShow(controller, nav.currentPage()));
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 2; }));
    auto *dialog = qobject_cast<WhatsNewDialog *>(nav.currentPage());
    ASSERT_TRUE(dialog);
    const QList<QWidget *> markers = dialog->findChildren<QWidget *>(QStringLiteral("whats-new-marker"));
    ASSERT_EQ(markers.size(), 2);
    auto widths = [&] { return std::pair(markers[0]->minimumWidth(), markers[1]->minimumWidth()); };
    // Renders the marker and reads a pixel 3 in from its left edge, which lies inside it both at 6
    // and at 18 pixels wide.
    auto colour = [&](QWidget *marker) { return QColor(marker->grab().toImage().pixel(3, 3)).rgb(); };
    // The expected colours come from the dialog's own palette, so the test does not depend on the
    // style of the machine it runs on.
    const QRgb highlight = dialog->palette().color(QPalette::Highlight).rgb(), mid = dialog->palette().color(QPalette::Mid).rgb();
    EXPECT_EQ(widths(), std::pair(18, 6)) << "the first page's marker is long from the start";
    EXPECT_EQ(colour(markers[0]), highlight);
    EXPECT_EQ(colour(markers[1]), mid);
    for (const char *button : {"whats-new-next", "whats-new-back"}) {
        SCOPED_TRACE(button);
        // Taken before the click, since the end state is the same pair swapped: 18 and 6 become 6
        // and 18 on the way forward, and turn back again on the way back.
        const auto before = widths();
        dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        // The click changes the page at once but leaves the markers as they are; they start to
        // move when the clock does.
        EXPECT_EQ(widths(), before) << "nothing jumps";
        advance(100ms);
        const auto [a, b] = widths();
        // Halfway both widths must lie strictly between 6 and 18, so one marker shrinks while the
        // other grows. The exact values are left open so as not to tie the test to a curve.
        EXPECT_TRUE(a > 6 && a < 18 && b > 6 && b < 18) << a << " and " << b << " halfway";
        EXPECT_NE(colour(markers[0]), highlight);
        EXPECT_NE(colour(markers[0]), mid);
        advance(100ms);
        EXPECT_EQ(widths(), (std::pair(before.second, before.first))) << "done at 200 ms";
        EXPECT_EQ(colour(markers[dialog->index()]), highlight);
        EXPECT_EQ(colour(markers[1 - dialog->index()]), mid);
    }
    dialog->findChild<QToolButton *>(QStringLiteral("whats-new-close"))->click();
    ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
}

TEST_F(WhatsNewTest, LanguageAndImageReferences) {
    Config c = config();
    std::optional<QString> chosen = QStringLiteral("pt_BR");
    // Captured by reference, so changing chosen below acts on the same controller. This shows that
    // the language is asked for at each call and not kept.
    c.language = [&chosen] { return chosen; };
    OrvaneWhatsNew controller(c);
    EXPECT_EQ(controller.resolveLanguage(), "pt");
    chosen = QStringLiteral("de");
    EXPECT_EQ(controller.resolveLanguage(), "de") << "the host's choice holds without a table";
    chosen.reset();
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Without a choice by the host the system locale decides, but only if the kit has texts for
    // it. German has none, so Japanese is used.
    EXPECT_EQ(controller.resolveLanguage(), "ja");
    // A list of languages passed by the caller takes the place of the kit's own, so German is now
    // accepted.
    EXPECT_EQ(controller.resolveLanguage({QStringLiteral("de")}), "de");
    QLocale::setDefault(QLocale(QStringLiteral("vi_VN")));
    EXPECT_EQ(controller.resolveLanguage(), "vi");
    // The default locale belongs to the process, so it is set back to the C locale to keep
    // Vietnamese out of later tests.
    QLocale::setDefault(QLocale::c());

    // A blank image gives no reference, web addresses and a path already under assets/ pass
    // unchanged, and a bare file name gets the configured image base in front.
    const std::vector<std::pair<const char *, std::optional<QString>>> images = {
        {"", std::nullopt},
        {"https://x.test/a.png", QStringLiteral("https://x.test/a.png")},
        {"http://x.test/a.png", QStringLiteral("http://x.test/a.png")},
        {"assets/other/b.png", QStringLiteral("assets/other/b.png")},
        {"c.png", QStringLiteral("assets/whats_new/c.png")},
    };
    for (const auto &[image, ref] : images) {
        WhatsNewItem item;
        item.image = QString::fromUtf8(image);
        EXPECT_EQ(controller.imageRef(item), ref) << image;
    }
}

TEST_F(WhatsNewTest, AContextGoneBeforeTheNotesShowMarksNothing) {
    prefs().setString(QStringLiteral("orvane_whats_new.zelto.seen"), QStringLiteral("1.4.0+7"));
    FakeResponse later = FakeResponse::json(feed({"1.6.0"}));
    // Long enough for the page to be deleted while the request is open, and still well within the
    // 4000 ms limit, so the answer does arrive.
    later.delay = 1000ms;
    server.on("GET", "api/whats_new", later);
    OrvaneWhatsNew controller(config());
    auto *context = new QLabel(QStringLiteral("home"));
    // The wrapper turns a failure of maybeShow into a normal end, so the wait below finishes
    // whether the call returns or throws.
    auto shown = testing_support::start(endsThrowing(discard(maybeShow(controller, context))));
    ASSERT_TRUE(server.waitForRequests(1));
    // The page goes away after the request was sent and before the answer comes, so maybeShow
    // finds its context gone when it resumes.
    delete context;
    advance(1000ms);
    ASSERT_TRUE(pumpUntil([&] { return shown.done(); }));
    // The notes were not on screen, so the seen version stays as it was and they are due again
    // next time.
    EXPECT_EQ(seen(), "1.4.0+7");
}

} // namespace
} // namespace orvane_whats_new

namespace orvane_whats_new {
namespace {

// Adds nothing to the fixture; it gives the tests of the history screen their own suite name with
// the same set-up.
class WhatsNewHistoryTest : public WhatsNewTest {};

TEST_F(WhatsNewHistoryTest, ListsTwelveAtATimeInMonthBandsUpToTheRunningVersion) {
    Json releases = Json::array();
    releases.push_back({{"version", "1.7.0"}, {"date", "2026-05-01"}, {"items", Json::array({{{"text", "newer"}}})}});
    const char *dates[] = {"2026-03-20", "2026-03-02", "", "2026-03-01", "2025-13-02"};
    // Makes 1.5.30 down to 1.5.1. The first five take their dates from the table and the other 25
    // fall in January 2025, so the changes of month all lie within the first twelve rows.
    for (int i = 0; i < 30; ++i)
        releases.push_back({{"version", "1.5." + std::to_string(30 - i)},
                            {"date", i < 5 ? dates[i] : "2025-01-01"},
                            {"items", Json::array({{{"text", {{"en", "r" + std::to_string(i)}}}}})}});
    releases.push_back({{"version", "1.0.0"}, {"items", Json::array()}});
    server.on("GET", "api/whats_new", FakeResponse::json({{"releases", releases}}));
    OrvaneWhatsNew controller(config());
    // The opt-out stops the dialog after an update, not the history: the screen still has to load
    // and list the releases.
    await(controller.setOptedOut(true));
    OrvaneWhatsNewScreen screen(controller);
    screen.resize(500, 700);
    // The load has been started but no events have run yet, so the screen must still show its
    // loading state.
    EXPECT_TRUE(screen.findChild<QWidget *>(QStringLiteral("whats-new-loading")));
    ASSERT_TRUE(pumpUntil([&] { return screen.loaded(); }));
    EXPECT_EQ(screen.releases().size(), 30) << "neither the newer release nor the one without items";
    auto labels = [&](const char *name) {
        QStringList out;
        for (auto *l : screen.findChildren<QLabel *>(QString::fromLatin1(name))) out << l->text();
        return out;
    };
    EXPECT_EQ(labels("whats-new-current"), QStringList{"You're on version 1.6.0"});
    EXPECT_EQ(labels("whats-new-versions"), QStringList{"30 versions"});
    EXPECT_EQ(labels("whats-new-release").size(), 12);
    // A band starts wherever the month label differs from the row before; equal months further
    // apart are not gathered. Rows 0 and 1 share March 2026, row 2 has no date, row 3 opens March
    // 2026 again, row 4 has the invalid month 13, and rows 5 to 11 are January 2025.
    EXPECT_EQ(labels("whats-new-month"), (QStringList{"March 2026", "No date", "March 2026", "No date", "January 2025"}));
    // Looked up anew for each use, since the button is gone once the last rows are shown and a
    // kept pointer could dangle.
    auto moreButton = [&] { return screen.findChild<QPushButton *>(QStringLiteral("whats-new-more")); };
    ASSERT_TRUE(moreButton());
    // The number is what remains hidden: 30 less 12 is 18, and after the next twelve it is 6. The
    // last click shows just those six.
    EXPECT_EQ(moreButton()->text(), "Show more (18 versions)");
    moreButton()->click();
    EXPECT_EQ(labels("whats-new-release").size(), 24);
    EXPECT_EQ(moreButton()->text(), "Show more (6 versions)");
    moreButton()->click();
    EXPECT_EQ(labels("whats-new-release").size(), 30);
    EXPECT_FALSE(moreButton());

    // The box is the opposite of the stored opt-out: checked means that the notes appear after an
    // update.
    auto *toggle = screen.findChild<QCheckBox *>(QStringLiteral("whats-new-show-on-update"));
    EXPECT_FALSE(toggle->isChecked()) << "opted out: off";
    toggle->click();
    // Lets the work set off by the click run before the stored value is read back.
    testing_support::pumpEvents();
    EXPECT_FALSE(await(controller.optedOut())) << "turning it on clears the opt-out";
}

TEST_F(WhatsNewHistoryTest, OneReleaseShowsTheVersionWithoutTheCountAndNoneShowsTheEmptyLine) {
    for (const bool one : {true, false}) {
        SCOPED_TRACE(one);
        // The first pass stores the good answer. Left in place, that copy would give the second
        // pass a release in spite of the 503, and the empty line would not appear.
        prefs().remove(QStringLiteral("orvane_whats_new.zelto.server_cache"));
        server.on("GET", "api/whats_new", one ? FakeResponse::json(feed({"1.6.0"})) : FakeResponse::text("down", 503));
        OrvaneWhatsNew controller(config());
        OrvaneWhatsNewScreen screen(controller);
        ASSERT_TRUE(pumpUntil([&] { return screen.loaded(); }));
        EXPECT_TRUE(screen.findChild<QLabel *>(QStringLiteral("whats-new-current")));
        EXPECT_FALSE(screen.findChild<QLabel *>(QStringLiteral("whats-new-versions")));
        // The empty line must be there without releases and absent with one, so a single
        // comparison against the loop value covers both passes.
        EXPECT_EQ(screen.findChild<QLabel *>(QStringLiteral("whats-new-empty")) != nullptr, !one);
        EXPECT_TRUE(screen.findChild<QCheckBox *>(QStringLiteral("whats-new-show-on-update"))->isChecked());
    }
}

} // namespace
} // namespace orvane_whats_new
