/*
 * Sends errors through ErrorReport and checks what the fake back-office server receives: the JSON
 * body, the limit of one report a minute per key, and the places named by the framework's hooks.
 * Most tests sign in, send, and then call settle, which adds a marker report of its own and pumps
 * events until that marker and the expected reports are in. received then gives the reports
 * without markers in sorted order, ready to compare. The report state is static, so the fixture
 * resets it before and after each test.
 */
#include "zelto/core/error_report.h"

#include "zelto/core/tests/api_fixture.h"

#include "framework/guarded_build.h"
#include "framework/task.h"

#include <QLabel>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

// std::runtime_error copies the text, so a pointer into a temporary string need only live for this
// call; settle relies on that.
std::exception_ptr errorOf(const char *text) { return std::make_exception_ptr(std::runtime_error(text)); }

class ErrorReportTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ErrorReport::resetForTesting();
        // The answer unless a test sets another one for this route, as the failure test does with
        // a 500.
        revaveServer.on("POST", "/api/mobile/client_error.php", FakeResponse::json(Json{{"ok", true}}));
    }
    void TearDown() override {
        // A report still under way would otherwise finish after the reset, or reach the next test,
        // so the count of running sends must fall to zero first.
        EXPECT_TRUE(testing_support::pumpUntil([] { return ErrorReport::sending() == 0; }, 30s));
        ErrorReport::resetForTesting();
        // Handles events that are still queued while the fixture's servers and clock exist.
        pumpEvents();
        ApiFixture::TearDown();
    }

    // The error text starts with the type name, so the prefix has to include it. A request without
    // a JSON body reads as an empty object and counts as no marker.
    static bool isMarker(const RecordedRequest &r) {
        return QString::fromStdString(r.json.value_or(Json::object()).value("error", std::string()))
            .startsWith(QLatin1String("std::runtime_error: settle marker"));
    }
    // The reports received apart from the markers, as (screen, error), sorted:
    // reports travel on parallel connections and may arrive in any order.
    std::vector<std::pair<std::string, std::string>> received() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const RecordedRequest &r : revaveServer.requests()) {
            if (isMarker(r)) continue;
            const Json j = r.json.value_or(Json::object());
            out.emplace_back(j.value("screen", std::string()), j.value("error", std::string()));
        }
        // Pairs sort by screen first and then by error, so an expected list has to be sorted the
        // same way before it is compared.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Sends a report of a new key and waits until it and `expected` other
    // reports arrived; a report that should not have been sent shows up as
    // one too many.
    std::vector<std::pair<std::string, std::string>> settle(std::size_t expected) {
        // The number gives each marker a first line of its own, and so a new key; with a fixed
        // text the second settle within a minute would send nothing and time out.
        const std::string marker = "settle marker " + std::to_string(++markers);
        ErrorReport::send(errorOf(marker.c_str()), std::nullopt, QStringLiteral("test"));
        const bool arrived = testing_support::pumpUntil(
            [&] {
                // Requests pile up over the whole test, so the second settle waits for two
                // markers. For the same reason `expected` counts all other reports since the test
                // began, not those since the last settle: OncePerMinutePerKey asks for 3, 3 and
                // then 4.
                std::size_t found = 0;
                for (const RecordedRequest &r : revaveServer.requests()) found += isMarker(r) ? 1 : 0;
                // With >= a surplus report ends the wait at once and shows up in the caller's
                // comparison, where == could run into the timeout.
                return found == static_cast<std::size_t>(markers) && received().size() >= expected;
            },
            30s);
        EXPECT_TRUE(arrived);
        pumpEvents();
        return received();
    }
    // Sorts the texts as received does, so callers may list them in any order; std::logic_error,
    // for one, comes before std::runtime_error.
    static std::vector<std::pair<std::string, std::string>> asyncErrors(std::initializer_list<const char *> texts) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const char *t : texts) out.emplace_back("async", t);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Must equal the number of markers sent in this test. GoogleTest builds a new fixture object
    // per test, so it starts at 0 each time.
    int markers = 0;
};

TEST_F(ErrorReportTest, ReportTranscript) {
    signIn(QStringLiteral("tok-1"));
    QStringList frames;
    // Thirty frames are more than a report carries: the expected stack below ends with the 25th,
    // #24.
    for (int i = 0; i < 30; ++i) frames << QStringLiteral("#%1 zelto::frame%1()").arg(i);
    ErrorReport::send(errorOf("boom\n  at line two"), frames.join(QLatin1Char('\n')), QStringLiteral("building chat room"));
    // Waits for the request itself and not through settle, whose marker would be a second request
    // beside the one examined here.
    ASSERT_TRUE(revaveServer.waitForRequests(1, 30s));

    const RecordedRequest &r = revaveServer.requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/mobile/client_error.php");
    EXPECT_TRUE(r.query.isEmpty());
    // The list is compared in order, so adding, dropping or moving a header in the client changes
    // this expectation.
    EXPECT_EQ(headerNames(r), (QList<QByteArray>{"Accept", "X-Zelto-Presence", "X-Zelto-Caps", "User-Agent",
                                                 "X-Zelto-Dist", "Authorization", "Content-Type"}));
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    ASSERT_TRUE(r.json);
    const Json expected = {
        {"app", "zelto"},
        {"version", "1.2.3"},
        {"build", "45"},
        {"platform", "Windows"},
        {"screen", "building chat room"},
        {"error", "std::runtime_error: boom\n  at line two"},
        {"stack", frames.mid(0, 25).join(QLatin1Char('\n')).toStdString()},
    };
    EXPECT_EQ(*r.json, expected);  // ordered: the keys in this order, all texts
    EXPECT_EQ(chatServer.requests().size(), 0u);
}

TEST_F(ErrorReportTest, NothingWhileSignedOutAndNothingRemembered) {
    // Sent before signIn, this report is dropped and must leave no key behind. If it did, the same
    // error sent below would be held back, as no minute has passed.
    ErrorReport::send(errorOf("early"), std::nullopt, QStringLiteral("async"));
    signIn();
    ErrorReport::send(errorOf("early"), std::nullopt, QStringLiteral("async"));  // not suppressed
    EXPECT_EQ(settle(1), asyncErrors({"std::runtime_error: early"}));
    for (const RecordedRequest &r : revaveServer.requests()) {
        if (isMarker(r)) continue;
        // A report without a stack still carries the field, as empty text. The "?" default makes a
        // missing field fail here.
        EXPECT_EQ(r.json->value("stack", std::string("?")), "");
    }
}

TEST_F(ErrorReportTest, OncePerMinutePerKey) {
    signIn();
    // The clock stands still during these ten sends, so only the first goes out.
    for (int i = 0; i < 10; ++i) ErrorReport::send(errorOf("tick failed"), std::nullopt, QStringLiteral("async"));
    // Same type and first line, another second line: the same key.
    ErrorReport::send(errorOf("tick failed\nother detail"), std::nullopt, QStringLiteral("async"));
    // Another first line, or another type: other keys.
    ErrorReport::send(errorOf("tock failed"), std::nullopt, QStringLiteral("async"));
    // The type is part of the key, so the same text in a std::logic_error is reported on its own.
    ErrorReport::send(std::make_exception_ptr(std::logic_error("tick failed")), std::nullopt, QStringLiteral("async"));
    EXPECT_EQ(settle(3), asyncErrors({"std::runtime_error: tick failed", "std::runtime_error: tock failed",
                                      "std::logic_error: tick failed"}));

    clock.advance(59999ms);
    // At 59,999 ms the key still holds the report back, and the total stays at 3. This attempt
    // must not start the minute anew, or the send 1 ms later would be held back too.
    ErrorReport::send(errorOf("tick failed"), std::nullopt, QStringLiteral("async"));
    EXPECT_EQ(settle(3).size(), 3u);
    clock.advance(1ms);  // a full minute since it was sent
    // The second line does not change the key, but it tells this report from the first one in the
    // list below.
    ErrorReport::send(errorOf("tick failed\nsecond try"), std::nullopt, QStringLiteral("async"));
    EXPECT_EQ(settle(4), asyncErrors({"std::runtime_error: tick failed", "std::runtime_error: tick failed\nsecond try",
                                      "std::runtime_error: tock failed", "std::logic_error: tick failed"}));
}

TEST_F(ErrorReportTest, AFailedReportIsLostAndItsKeyKept) {
    signIn();
    // Markers get the 500 as well. settle still works, because it looks at the requests received
    // and not at how they were answered.
    revaveServer.on("POST", "/api/mobile/client_error.php", FakeResponse::json(Json{{"error", "down"}}, 500));
    bool sinkCalled = false;
    framework::setErrorSink([&](std::exception_ptr) { sinkCalled = true; });
    ErrorReport::send(errorOf("lost"), std::nullopt, QStringLiteral("async"));
    EXPECT_EQ(settle(1), asyncErrors({"std::runtime_error: lost"}));
    ErrorReport::send(errorOf("lost"), std::nullopt, QStringLiteral("async"));
    // The key is taken by the attempt and not by its success, so the repeat within the minute is
    // not sent and the count stays at 1.
    EXPECT_EQ(settle(1).size(), 1u);
    EXPECT_FALSE(sinkCalled);  // the failure of the report reaches nobody
}

TEST_F(ErrorReportTest, InstalledHooksReportWithTheirPlace) {
    signIn();
    std::vector<QString> kept;
    // Collects the contexts that reach the caught-error handler. The detached task's failure does
    // not pass through it, so three entries are expected at the end, the empty one from the paint
    // error.
    framework::setCaughtErrorHandler([&](const framework::CaughtError &e) { kept.push_back(e.context); });
    // The screens give the view of a failed build.
    const auto errorView = [](const framework::CaughtError &) -> std::unique_ptr<QWidget> {
        auto view = std::make_unique<QLabel>();
        view->setObjectName(QStringLiteral("screens-error-view"));
        return view;
    };
    ErrorReport::install(errorView);
    ErrorReport::install(errorView);  // once per process: no second report per error

    // A detached task: "async".
    framework::detach([]() -> QCoro::Task<void> {
        throw std::runtime_error("task failed");
        // Never reached, but it makes the lambda a coroutine, so the exception is thrown inside
        // the task and not out of the call to the lambda.
        co_return;
    }());
    // An event handler, with and without a context.
    framework::reportCaughtError({errorOf("click failed"), QString(), QStringLiteral("while handling a click"),
                                  QStringLiteral("event dispatch")});
    // With no context the library name becomes the screen, here "rendering library". The click
    // error above has both, and its context wins over "event dispatch".
    framework::reportCaughtError({errorOf("paint failed"), QString(), QString(), QStringLiteral("rendering library")});
    // A view build: the given view takes its place.
    framework::GuardedBuild part([]() -> std::unique_ptr<QWidget> { throw std::runtime_error("build failed"); },
                                 QStringLiteral("ChatRoomScreen"));
    ASSERT_NE(part.current(), nullptr);
    EXPECT_EQ(part.current()->objectName(), QStringLiteral("screens-error-view"));

    std::vector<std::pair<std::string, std::string>> expected = {
        {"async", "std::runtime_error: task failed"},
        {"while handling a click", "std::runtime_error: click failed"},
        {"rendering library", "std::runtime_error: paint failed"},
        {"building ChatRoomScreen", "std::runtime_error: build failed"},
    };
    // Brings the list into the order received uses; above it stands in the order of the calls.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(settle(4), expected);
    // The handler set before install still runs first.
    EXPECT_EQ(kept, (std::vector<QString>{QStringLiteral("while handling a click"), QString(),
                                          QStringLiteral("building ChatRoomScreen")}));
}

TEST_F(ErrorReportTest, TextsOfAnError) {
    struct Case {
        QString text;
        QString shortText;
    };
    // Exactly the longest text that is kept whole: 160 units pass unchanged, and 161 become 160
    // plus an ellipsis.
    const QString long160 = QString(160, QLatin1Char('x'));
    // After 159 x's the emoji takes units 160 and 161. A cut at 160 would leave half a surrogate
    // pair, so the whole emoji goes and 159 x's plus the ellipsis remain.
    const QString emoji = QStringLiteral("😀");  // two UTF-16 units
    // The short text is the trimmed first line, even when that line is empty: text after a leading
    // line break is not used.
    const std::vector<Case> cases = {
        {QStringLiteral("  boom  \nsecond"), QStringLiteral("boom")},
        {QStringLiteral("one line"), QStringLiteral("one line")},
        {long160, long160},
        {long160 + QStringLiteral("y"), long160 + QChar(0x2026)},
        {QString(159, QLatin1Char('x')) + emoji, QString(159, QLatin1Char('x')) + QChar(0x2026)},
        {QStringLiteral("\nafter an empty line"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ErrorReport::shortText(c.text), c.shortText);
    }

    EXPECT_EQ(ErrorReport::typeName(errorOf("x")), QStringLiteral("std::runtime_error"));
    EXPECT_EQ(ErrorReport::typeName(std::make_exception_ptr(ApiException(500, QStringLiteral("no")))),
              QStringLiteral("zelto::ApiException"));
    // A thrown value need not derive from std::exception to have a type name.
    EXPECT_EQ(ErrorReport::typeName(std::make_exception_ptr(42)), QStringLiteral("int"));
    // The key joins the type and the short text with a bare colon. Since "more" is left out,
    // errors that differ only after the first line share a key.
    EXPECT_EQ(ErrorReport::key(errorOf("  boom \nmore")), QStringLiteral("std::runtime_error:boom"));
    // An ApiException without a message is described by its status.
    EXPECT_EQ(ErrorReport::fullText(std::make_exception_ptr(ApiException(500, QString()))), QStringLiteral("HTTP 500"));
    EXPECT_EQ(ErrorReport::stackHead(QString()), QString());
}

} // namespace
} // namespace zelto::test
