/*
 * Drives the office source and the office screen against fake servers, with every case run twice:
 * once with answers that come at once and once with answers 700 ms late on the test clock. Cases
 * on the source go through `run`, which carries a coroutine to its end; cases on the screen put it
 * in a window or the page area and wait with `viewShows`. Language, chat controller and page area
 * are shared by the whole process, so the fixture sets them before each case and puts them back
 * after it.
 */
#include "zelto/screens/office/office_screen.h"
#include "zelto/screens/office/office_v3_source.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/tween.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

const QString kOfficePath = QStringLiteral("/api/mobile/revave/v1/office_v3.php");

QList<QPair<QString, QString>> officeQueryItems(std::initializer_list<std::pair<const char *, const char *>> list) {
    QList<QPair<QString, QString>> out;
    for (const auto &[k, v] : list) out << qMakePair(QString::fromUtf8(k), QString::fromUtf8(v));
    return out;
}

// The office's source and screen against the fake back office, signed in,
// in English unless a case says otherwise. The back office answers after
// `delay` on the clock (0: at once).
class OfficeTest : public ApiFixture, public ::testing::WithParamInterface<int> {
protected:
    // The language is saved before it is overwritten, so TearDown can put it back. Signing in
    // comes last, on top of the base fixture, and gives the requests their "Bearer tok-1" header.
    void SetUp() override {
        ApiFixture::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        ChatController::I().resetForTesting();
        DesktopPane::I().clear();
        signIn();
    }
    // The window goes first, with the screens in it, while the controller, the page area and the
    // base fixture are still in place. Cases without a window delete a null pointer, which does
    // nothing.
    void TearDown() override {
        delete window;
        window = nullptr;
        DesktopPane::I().clear();
        pumpEvents();
        ChatController::I().resetForTesting();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(GetParam()); }
    // Works on its own copy of the reply, so a table of cases stays unchanged while the
    // parameter's delay is added.
    FakeResponse answer(FakeResponse r) const {
        r.delay = delay();
        return r;
    }
    // Runs a source call to its end, moving the clock past the answer's delay.
    template <typename T>
    T run(QCoro::Task<T> &&task) {
        auto running = testing_support::start(std::move(task));
        // Two things can end this wait. A preference call finishes without a request; a call to
        // the server shows up as one request more than `seen`, and from then on its delay is
        // running and can be skipped.
        pumpUntil([&] { return running.done() || revaveServer.requests().size() > seen; });
        if (!running.done()) advance(delay());
        EXPECT_TRUE(pumpUntil([&] { return running.done(); }));
        // Counted before the rethrow. A case that catches the failure and calls again would
        // otherwise take the old request for the new one and move the clock too early.
        seen = revaveServer.requests().size();
        if (running.error()) std::rethrow_exception(running.error());
        if constexpr (!std::is_void_v<T>) return std::move(running.value());
    }
    // A window with a root navigator whose first page is `first`.
    framework::Navigator *windowWith(QWidget *first, int width = 1200) {
        window = new QWidget;
        window->resize(width, 800);
        auto *nav = new framework::Navigator(window);
        // No layout holds the navigator, so it is given the window's size by hand.
        nav->resize(window->size());
        nav->makeRoot();
        framework::detach(nav->push(first, QStringLiteral("first")));
        window->show();
        pumpEvents();
        return nav;
    }
    // Waits until the view shows `state` ("loading", "error", "forbidden",
    // "ready"), moving the clock past the answer's delay.
    bool viewShows(OfficeScreen *screen, const char *state) {
        // Checked anew in each round, because the view may not be built yet. The clock moves when
        // its next due time equals the answer's delay, so other timers do not set it off; with a
        // delay of 0 it is left alone.
        return pumpUntil([&] {
            if (!screen->view()) return false;
            if (delay().count() > 0 && clock.nextDue() == delay()) advance(delay());
            return screen->view()->phase() == QLatin1String(state);
        });
    }

    QString savedLang;
    QWidget *window = nullptr;
    // The number of requests recorded when the last `run` ended; a higher count means that the
    // current call has reached the server.
    std::size_t seen = 0;
};

// The parameter is the answer's delay in milliseconds. The 0 covers replies that are there at
// once, the 700 the states in between.
INSTANTIATE_TEST_SUITE_P(AtOnceAndLater, OfficeTest, ::testing::Values(0, 700));

TEST_P(OfficeTest, GetSendsCallAndLanguageFirstThenTheExtras) {
    OfficeV3Source source;
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json{{"agents", Json::array({1, 2})}})));
    EXPECT_EQ(run(source.get(QStringLiteral("live"), QStringLiteral("jp"))), (Json{{"agents", Json::array({1, 2})}}));
    // Traced through `get`: the query starts as call=feed, screen_lang=en; `since` is appended,
    // `screen_lang` becomes "pt" where it stands, and `n` is appended with its number sent as the
    // text "3". The extras keep the order written here, so `since` stays ahead of `n`.
    const Json extras{{"since", "5"}, {"screen_lang", "pt"}, {"n", 3}};
    run(source.get(QStringLiteral("feed"), QStringLiteral("en"), extras));
    ASSERT_EQ(revaveServer.requests().size(), 2u);
    const RecordedRequest &first = revaveServer.requests()[0];
    EXPECT_EQ(first.method, QStringLiteral("GET"));
    EXPECT_EQ(first.query, officeQueryItems({{"call", "live"}, {"screen_lang", "jp"}}));
    EXPECT_EQ(first.header("Authorization"), QByteArray("Bearer tok-1"));
    // An extra screen_lang replaces the language in its place.
    EXPECT_EQ(revaveServer.requests()[1].query, officeQueryItems({{"call", "feed"}, {"screen_lang", "pt"}, {"since", "5"}, {"n", "3"}}));

    // A reply that is not JSON still comes as a map.
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::text("<html>down</html>")));
    const Json raw = run(source.get(QStringLiteral("live"), QStringLiteral("en")));
    EXPECT_TRUE(raw.is_object());
    EXPECT_EQ(raw.value("_raw", ""), "<html>down</html>");
}

TEST_P(OfficeTest, Only403OnGetBecomesTheNoAccessError) {
    OfficeV3Source source;
    const Json refusal{{"ok", false}, {"error", "forbidden"}};
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(refusal, 403)));
    // The failure has to be the plain runtime error. An ApiException is caught ahead of it and
    // counts as a mistake, as does a call that returns.
    try {
        run(source.get(QStringLiteral("live"), QStringLiteral("en")));
        ADD_FAILURE() << "no failure";
    } catch (const ApiException &) {
        ADD_FAILURE() << "the client's failure passed on";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "403 forbidden");
    }
    // The two near misses of the rule: the right method with another status, and the right status
    // with another method. Both must keep the client's exception and its status.
    for (const auto &[method, status] : {std::pair{"GET", 500}, std::pair{"POST", 403}}) {
        revaveServer.on(QString::fromLatin1(method), kOfficePath, answer(FakeResponse::json(refusal, status)));
        try {
            if (QLatin1String(method) == QLatin1String("GET")) run(source.get(QStringLiteral("live"), QStringLiteral("en")));
            else run(source.post(QStringLiteral("move"), QStringLiteral("en"), Json::object()));
            ADD_FAILURE() << method << status;
        } catch (const ApiException &e) {
            EXPECT_EQ(e.status, status) << method;
        }
    }
}

// A refused POST fails with the reply's own words, as the office shows them.
TEST_P(OfficeTest, PostFailuresCarryTheRepliesText) {
    OfficeV3Source source;
    struct Case {
        FakeResponse reply;
        const char *text;
    };
    // The rows go down the order of sources for the text: `message` wins over `error`, then
    // `error` alone, then the raw reply, and for an empty reply the status. The 401 row has a
    // message and still expects "HTTP 401", so that status does not follow the same order.
    const Case cases[] = {
        {FakeResponse::json(Json{{"message", "Code expired"}, {"error", "bad_code"}}, 400), "Code expired"},
        {FakeResponse::json(Json{{"error", "bad_code"}}, 422), "bad_code"},
        {FakeResponse::text("upstream down", 502), "upstream down"},
        {FakeResponse::text("", 500), "HTTP 500"},
        {FakeResponse::json(Json{{"message", "no"}}, 401), "HTTP 401"},
    };
    for (const Case &c : cases) {
        revaveServer.on("POST", kOfficePath, answer(c.reply));
        try {
            run(source.post(QStringLiteral("ctl"), QStringLiteral("en"), Json{{"op", "request"}}));
            ADD_FAILURE() << c.text;
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        signIn();  // the 401 signed the session out
    }
}

TEST_P(OfficeTest, PostSendsTheJsonBodyWithCallAndLanguage) {
    OfficeV3Source source;
    revaveServer.on("POST", kOfficePath, answer(FakeResponse::json(Json{{"ok", true}, {"id", 9}})));
    const Json body{{"agent", 12}, {"say", "olá"}, {"to", Json::array({1, 2})}};
    EXPECT_EQ(run(source.post(QStringLiteral("talk"), QStringLiteral("pt"), body)), (Json{{"ok", true}, {"id", 9}}));
    ASSERT_EQ(revaveServer.requests().size(), 1u);
    const RecordedRequest &r = revaveServer.requests()[0];
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.query, officeQueryItems({{"call", "talk"}, {"screen_lang", "pt"}}));
    EXPECT_TRUE(r.header("Content-Type").startsWith("application/json"));
    // Compared as parsed JSON, so the nested list, the number and the accented text must all
    // arrive as they were given.
    EXPECT_EQ(r.json, std::optional<Json>(body));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok-1"));
}

TEST_P(OfficeTest, PreferencesLiveUnderTheAppsPrefix) {
    OfficeV3Source source;
    // A key that was never stored gives no value, which differs from an empty text.
    EXPECT_EQ(run(source.prefGet(QStringLiteral("office.cam"))), std::nullopt);
    run(source.prefSet(QStringLiteral("office.cam"), QStringLiteral("12,4")));
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("zelto.office.cam")), QStringLiteral("12,4"));
    EXPECT_EQ(run(source.prefGet(QStringLiteral("office.cam"))), std::optional<QString>(QStringLiteral("12,4")));
    // The bare key must stay free: the prefix is added on writing as well as on reading, so a
    // round trip alone would not show that it is there.
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("office.cam")));
    EXPECT_TRUE(revaveServer.requests().empty());
}

TEST_P(OfficeTest, HostAddressAndPersonChatWidth) {
    const QByteArray saved = qgetenv("ZELTO_REVAVE_BASE");
    // The two checks together say that characters were cut from the end and nothing else was
    // changed. The second base has two slashes there, and both must go; the third must keep its
    // path "/sub".
    for (const char *base : {"http://127.0.0.1:9/", "http://127.0.0.1:9//", "http://127.0.0.1:9/sub/"}) {
        qputenv("ZELTO_REVAVE_BASE", base);
        const QString url = OfficeScreen::baseUrl();
        EXPECT_FALSE(url.endsWith(QLatin1Char('/'))) << base;
        EXPECT_TRUE(QString::fromLatin1(base).startsWith(url)) << base;
    }
    qputenv("ZELTO_REVAVE_BASE", saved);
    // The step lies at 720: a window of 719 gives the chat its full width, one of 720 gives it
    // 460.
    for (const auto &[window, width] : {std::pair{700, 700}, std::pair{719, 719}, std::pair{720, 460}, std::pair{1400, 460}})
        EXPECT_EQ(OfficeScreen::personChatWidth(window), width) << window;
}

// The view: its key per language, the language on the wire, a new view
// after a language switch, and the way back only when the page can pop.
TEST_P(OfficeTest, TheViewFollowsTheLanguageAndTheNavigator) {
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json{{"title", "Office"}})));
    // The app's code "ja" turns into "jp" for the office, in the view's name and in the language
    // sent.
    AppLang::code().set(QStringLiteral("ja"));
    auto *screen = new OfficeScreen;
    framework::Navigator *nav = windowWith(screen);
    ASSERT_TRUE(screen->view());
    EXPECT_EQ(screen->view()->objectName(), QStringLiteral("office-jp"));
    EXPECT_TRUE(screen->view()->v3());
    EXPECT_TRUE(screen->view()->active());
    EXPECT_FALSE(screen->view()->host().onBack);  // the root page: nowhere to go back to
    EXPECT_EQ(screen->view()->findChild<QWidget *>(QStringLiteral("office-back")), nullptr);
    EXPECT_EQ(screen->view()->host().base, OfficeScreen::baseUrl());
    ASSERT_TRUE(viewShows(screen, "forbidden"));  // the answer does not allow the office
    EXPECT_EQ(revaveServer.requests().front().queryValue(QStringLiteral("call")), QStringLiteral("access"));
    EXPECT_EQ(revaveServer.requests().front().queryValue(QStringLiteral("screen_lang")), QStringLiteral("jp"));
    auto *source = screen->view()->source();

    // The pointer becomes null when the widget is deleted, so the check below proves that the old
    // view is gone and not just hidden.
    QPointer<QWidget> old = screen->view();
    AppLang::code().set(QStringLiteral("en"));
    pumpEvents();
    EXPECT_TRUE(old.isNull());
    ASSERT_TRUE(screen->view());
    EXPECT_EQ(screen->view()->objectName(), QStringLiteral("office-en"));
    EXPECT_NE(screen->view()->source(), source);  // a new source for every build
    ASSERT_TRUE(viewShows(screen, "forbidden"));
    EXPECT_EQ(revaveServer.requests().back().queryValue(QStringLiteral("screen_lang")), QStringLiteral("en"));

    // Pushed over another page the office offers the way back.
    auto *pushed = new OfficeScreen;
    // The navigator now holds two pages, so this office gets a way back; clicking it must leave
    // the first page alone at depth 1.
    framework::detach(nav->push(pushed, QStringLiteral("office")));
    pumpEvents();
    ASSERT_TRUE(pushed->view());
    ASSERT_TRUE(pushed->view()->host().onBack);
    auto *back = pushed->view()->findChild<QPushButton *>(QStringLiteral("office-back"));
    ASSERT_TRUE(back);
    back->click();
    pumpEvents();
    EXPECT_EQ(nav->depth(), 1);
}

// The office's reception persona is the app's: set before the view is
// built, so the attendant's character and name come from it.
TEST_P(OfficeTest, TheViewGetsTheAppsReceptionPersona) {
    namespace sdtv = orvane_sales_design_tv;
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json{{"allowed", false}})));
    // The persona is global. Clearing it first makes sure that the values found below were set by
    // this screen and not by an earlier case.
    sdtv::setOV3Persona({});
    auto *screen = new OfficeScreen;
    windowWith(screen);
    ASSERT_TRUE(screen->view());
    const sdtv::OV3Persona &persona = OfficeScreen::receptionPersona();
    EXPECT_FALSE(persona.name.isEmpty());
    EXPECT_FALSE(persona.key.isEmpty());
    EXPECT_EQ(persona.key, persona.key.toLower());
    EXPECT_EQ(sdtv::ov3Persona().key, persona.key);
    EXPECT_EQ(sdtv::ov3Persona().name, persona.name);
    // The persona must also reach the list of characters to load: the entry "ra35" takes the
    // persona's key as its seed.
    const std::vector<sdtv::OCharReq> reqs = sdtv::ov3CharReqs();
    const auto ra35 = std::find_if(reqs.begin(), reqs.end(), [](const sdtv::OCharReq &r) { return r.id == QLatin1String("ra35"); });
    ASSERT_NE(ra35, reqs.end());
    EXPECT_EQ(ra35->seed, persona.key);
}

TEST_P(OfficeTest, NoAccessOtherFailuresAndRetry) {
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json{{"error", "forbidden"}}, 403)));
    auto *screen = new OfficeScreen;
    windowWith(screen);
    ASSERT_TRUE(viewShows(screen, "forbidden"));
    // The button exists in this state too but is hidden; the error state further down is where it
    // shows.
    EXPECT_EQ(screen->view()->findChild<QPushButton *>(QStringLiteral("office-retry"))->isVisible(), false);
    // The page's own background shows around the office.
    const QImage shot = screen->grab().toImage();
    for (const QPoint at : {QPoint(shot.width() - 3, shot.height() - 3), QPoint(3, shot.height() - 3)})
        EXPECT_EQ(shot.pixel(at), 0xFF14111Fu) << at.x() << "," << at.y();
    // `windowWith` overwrites `window` and TearDown deletes just the last one, so the first window
    // has to go here. Its screen then makes no requests that would spoil the count below.
    delete window;
    window = nullptr;

    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json{{"message", "Down for maintenance"}}, 503)));
    auto *second = new OfficeScreen;
    windowWith(second);
    ASSERT_TRUE(viewShows(second, "error"));
    // Taken before the click, so the case can show that one click makes exactly one request, and
    // that it starts over with "access".
    const std::size_t asked = revaveServer.requests().size();
    auto *retry = second->view()->findChild<QPushButton *>(QStringLiteral("office-retry"));
    ASSERT_TRUE(retry && retry->isVisible());
    // The new answer must be in place before the click, since the retry asks for it right away.
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json{{"allowed", false}})));
    retry->click();
    ASSERT_TRUE(viewShows(second, "forbidden"));
    EXPECT_EQ(revaveServer.requests().size(), asked + 1);
    EXPECT_EQ(revaveServer.requests().back().queryValue(QStringLiteral("call")), QStringLiteral("access"));
}

// Kept in the page area but not shown, the office is not active.
TEST_P(OfficeTest, TheActiveFlagFollowsThePageArea) {
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json::object())));
    DesktopPane &pane = DesktopPane::I();
    pane.setLayout(true, 1200);
    auto *screen = new OfficeScreen;
    pane.openPage(QStringLiteral("screen:office"), screen, false);
    DesktopPageScope *scope = pane.currentPage();
    ASSERT_TRUE(scope);
    scope->resize(900, 700);
    scope->show();
    pumpEvents();
    ASSERT_TRUE(screen->view());
    EXPECT_TRUE(screen->view()->active());
    EXPECT_FALSE(screen->view()->host().onBack);
    // The office page has to outlive this change: `screen` is read right after it, and the same
    // page comes back below.
    pane.openPage(QStringLiteral("screen:other"), new QWidget, true);
    EXPECT_FALSE(screen->view()->active());
    // The key decides, not the widget: the page area returns to the scope it kept, and the first
    // screen becomes active again although a new one was handed over.
    pane.openPage(QStringLiteral("screen:office"), new OfficeScreen, false);  // the kept page again
    EXPECT_EQ(pane.currentPage(), scope);
    EXPECT_TRUE(screen->view()->active());
    scope->hide();
}

// A person of the office opens the direct conversation at the right edge;
// a click beside it closes it. When it cannot open, nothing shows.
TEST_P(OfficeTest, APersonsChatOpensBesideTheOffice) {
    revaveServer.on("GET", kOfficePath, answer(FakeResponse::json(Json{{"allowed", false}})));
    auto refusing = std::make_shared<bool>(false);  // the fallback outlives this body
    chatServer.setFallback([refusing](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("action")) == QLatin1String("open_conversation")) {
            if (*refusing) return FakeResponse::json(Json{{"error", "x"}}, 500);
            return FakeResponse::json(Json{{"ok", true},
                                           {"conversation", {{"id", 60}, {"other_user", {{"id", 31}}}}},
                                           {"messages", Json::array()}});
        }
        return FakeResponse::json(Json{{"ok", true}});
    });
    // One width on each side of the step at 720. At 1400 the chat is 460 wide and leaves the
    // office visible beside it; at 700 it fills the window.
    for (const int width : {1400, 700}) {
        SCOPED_TRACE(width);
        ChatController::I().resetForTesting();
        *refusing = false;
        auto *screen = new OfficeScreen;
        framework::Navigator *nav = windowWith(screen, width);
        ASSERT_TRUE(viewShows(screen, "forbidden"));
        // A copy of the callback, used for both attempts. It is set even in the forbidden state,
        // which the answer above brings about.
        const auto openChat = screen->view()->host().openChat;
        ASSERT_TRUE(openChat);
        // The 31 is the person; the 60 expected below is the conversation that the server names in
        // its reply.
        openChat(31);
        ASSERT_TRUE(pumpUntil([&] { return nav->currentRouteName() == QLatin1String("office_person_chat"); }));
        QWidget *page = nav->currentPage();
        EXPECT_EQ(page->accessibleName(), QStringLiteral("ZELTO"));
        auto *room = page->findChild<ChatRoomScreen *>();
        ASSERT_TRUE(room);
        EXPECT_EQ(room->conversationId(), 60);
        EXPECT_FALSE(room->embedded());
        pumpEvents();
        EXPECT_EQ(room->width(), OfficeScreen::personChatWidth(width));
        EXPECT_EQ(room->height(), page->height());
        // It slides in from the right edge in 200 ms.
        const int shown = page->width() - room->width();
        EXPECT_GE(room->x(), page->width() - 16) << "starts beyond the edge";
        // Halfway through the time the chat must be strictly between its resting place and the
        // edge, so neither a jump nor a late start passes.
        advance(OfficeScreen::kPersonChatSlide / 2);
        EXPECT_GT(room->x(), shown);
        EXPECT_LT(room->x(), page->width());
        // The second half plus one step of the tween, so that the tick which sets the final
        // position has run.
        advance(OfficeScreen::kPersonChatSlide / 2 + framework::Tween::kStep);
        EXPECT_EQ(room->x(), shown);
        EXPECT_EQ(room->mapTo(page, QPoint(room->width(), 0)).x(), page->width());
        // A click beside the chat closes it; a narrow window has no room beside it.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
        pumpEvents();
        EXPECT_EQ(nav->depth(), width >= 720 ? 1 : 2);
        // Brings both widths back to depth 1, without which the check after the refused attempt
        // would mean nothing.
        nav->popToFirst();

        // A chat that cannot open shows nothing.
        *refusing = true;
        ChatController::I().resetForTesting();
        // A refused opening shows nothing to wait for. The new request is the sign that the
        // attempt took place, and after it the depth must still be 1.
        const std::size_t before = chatServer.requests().size();
        openChat(31);
        ASSERT_TRUE(pumpUntil([&] { return chatServer.requests().size() > before; }));
        pumpEvents();
        EXPECT_EQ(nav->depth(), 1);
        delete window;
        window = nullptr;
    }
}

} // namespace
} // namespace zelto::test
