// The push kit over scripted hosts: the texts per language, the device card's
// states, the optimistic category switches with refusals (also two changes
// whose replies cross), locked categories, and the types screen's general
// switch, one-at-a-time applies and restored switches.

#include "orvane_push_kit/push_widgets.h"
#include "orvane_push_kit/rich_prefs_screen.h"
#include "orvane_push_kit/settings_screen.h"
#include "orvane_push_kit/texts.h"

#include "framework/clock.h"
#include "framework/toast_host.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <QToolButton>

#include <deque>
#include <stdexcept>

namespace orvane_push_kit {
namespace {

using namespace std::chrono_literals;
using testing_support::pumpEvents;

// Widgets removed by a rebuild stay children until their deferred deletion, so one name can match
// old and new ones; the old ones are hidden and skipped. isHidden() looks at the widget's own
// state, so a child of a window not yet shown still counts.
template <typename T = QWidget>
T *shown(QWidget *root, const QString &name) {
    for (T *w : root->findChildren<T *>(name))
        if (!w->isHidden()) return w;
    return nullptr;
}

// A scripted reply: after `delay` on the clock, the document, or a throw.
struct Reply {
    std::chrono::milliseconds delay{0};
    // Holding a document does not make a reply an accepted one: the tests also send an array,
    // which the screens treat as a failure.
    std::optional<Json> document;  // none: throws
    // Read only when there is no document. It selects a throw that is no std::exception, which
    // reaches the screens' catch-all branch.
    bool throwsNonApi = false;
};

// Takes the reply by value: the coroutine sleeps before it reads the document, and by then the
// caller's queue entry has been popped.
QCoro::Task<Json> answer(Reply reply) {
    co_await framework::sleepFor(reply.delay);
    if (!reply.document) {
        if (reply.throwsNonApi) throw 42;
        throw std::runtime_error("refused");
    }
    co_return *reply.document;
}

class ScriptedBackend : public OrvanePushBackend {
public:
    QCoro::Task<Json> prefs() override {
        ++loads;
        // Copies `load` at the time of the call, so a test can change it afterwards to script the
        // next load without touching one under way.
        return answer(load);
    }
    QCoro::Task<Json> savePrefs(Json changes, QString lang) override {
        saves.push_back({changes, lang});
        // Replies are used up in order, one per save. With none queued the save succeeds at once
        // with an empty object, which the screen takes as its new document, without categories.
        Reply r = replies.empty() ? Reply{0ms, Json::object()} : replies.front();
        if (!replies.empty()) replies.pop_front();
        return answer(r);
    }
    Reply load;
    int loads = 0;
    std::deque<Reply> replies;
    std::vector<std::pair<Json, QString>> saves;
};

Json category(const char *key, bool push, bool email, bool locked = false) {
    return Json{{"key", key}, {"label", std::string("Cat ") + key}, {"push", push}, {"email", email}, {"locked", locked}};
}

bool channel(const Json &doc, const char *key, const char *ch) {
    // The const operator[] needs the member to exist, so the document must have "categories", and
    // each entry up to the match must have a "key".
    for (const Json &c : doc["categories"])
        if (c["key"] == key) return c.value(ch, false);
    // A wrong key in a test is recorded as a failure, so the false returned below cannot pass for
    // a switch that is off.
    ADD_FAILURE() << "no category " << key;
    return false;
}

class PushKitTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        // The window owns the host as its child, so `host` is valid until TearDown resets the
        // window. Tests read the refusal messages from it.
        host = new framework::ToastHost(window.get());
        window->show();
    }
    void TearDown() override {
        // The window and the screens parented to it go before the base fixture is torn down.
        window.reset();
        FakeClockTest::TearDown();
    }
    std::unique_ptr<QWidget> window;
    framework::ToastHost *host = nullptr;
};

// The header's title stands out from the page's text, whether the page's
// font is set in points or in pixels (the app sets pixels).
TEST(PushPageHeaderTest, TheTitleIsLargerThanThePagesText) {
    for (const bool pixels : {false, true}) {
        QWidget page;
        QFont base = page.font();
        // A pixel size leaves pointSize() at -1, so a title enlarged by points alone would fail
        // this round.
        if (pixels) base.setPixelSize(14);
        else base.setPointSize(10);
        page.setFont(base);
        QLabel *title = nullptr;
        pushPageHeader(&page, &title);
        ASSERT_NE(title, nullptr);
        // QFontInfo gives pixels for both kinds of font, which makes the sizes comparable. Against
        // a 14 px text the title has to be at least 17 px.
        EXPECT_GT(QFontInfo(title->font()).pixelSize(), QFontInfo(page.font()).pixelSize() + 2) << pixels;
        // The back button is the pages' usual arrow in a 40 px target, not the style's small triangle.
        auto *back = page.findChild<QToolButton *>(QStringLiteral("push-back"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->arrowType(), Qt::NoArrow);
        EXPECT_FALSE(back->icon().isNull());
        EXPECT_GE(back->minimumSize().width(), 40);
        EXPECT_GE(back->minimumSize().height(), 40);
    }
}

// `lang` picks the texts and `send` is the code the backend gets. They differ for Filipino, which
// has its own texts but is sent as "en"; "es" and the empty code use English for both.
TEST(OrvanePushTextsTest, CodesAndPrefixesPickTheLanguage) {
    const struct {
        const char *code;
        const char *lang;
        const char *send;
        const char *retry;
    } cases[] = {
        {"ja", "ja", "ja", "再試行"},          {"jp", "ja", "ja", "再試行"},
        {"ja-JP", "ja", "ja", "再試行"},       {"pt", "pt", "pt", "Tentar de novo"},
        {"pt-BR", "pt", "pt", "Tentar de novo"}, {"tl", "fil", "en", "Subukang muli"},
        {"fil-PH", "fil", "en", "Subukang muli"}, {"FIL", "fil", "en", "Subukang muli"},
        {"es", "en", "en", "Try again"},       {"", "en", "en", "Try again"},
    };
    for (const auto &c : cases) {
        const OrvanePushTexts t = OrvanePushTexts::of(QString::fromUtf8(c.code));
        EXPECT_EQ(t.lang, QLatin1String(c.lang)) << c.code;
        EXPECT_EQ(t.sendLang(), QLatin1String(c.send)) << c.code;
        EXPECT_EQ(t.retry(), QString::fromUtf8(c.retry)) << c.code;
    }
    EXPECT_EQ(OrvanePushTexts::of("en").deviceUnavailable(),
              "Push is not available on this device right now. Email notices continue.");
    EXPECT_EQ(OrvanePushTexts::of("pt").deviceTitle(), "Notificações neste aparelho");
}

TEST_F(PushKitTest, TheDeviceCardShowsEachPermissionState) {
    const struct {
        std::optional<PushPermissionStatus> status;
        const char *line;
        bool button;
    } cases[] = {
        {std::nullopt, "Push is not available on this device right now. Email notices continue.", false},
        {PushPermissionStatus::Authorized, "On", false},
        {PushPermissionStatus::Provisional, "On", false},
        {PushPermissionStatus::Denied, "Turned off on this device. Turn them on to receive push.", true},
        {PushPermissionStatus::NotDetermined, "Turned off on this device. Turn them on to receive push.", true},
    };
    // The getter takes 50 ms and the load none, so at 10 ms the document is there while the
    // permission is still unknown, and at 60 ms both are in.
    for (const auto &c : cases) {
        auto backend = std::make_shared<ScriptedBackend>();
        backend->load = {0ms, Json{{"categories", Json::array()}}};
        auto status = c.status;
        int asked = 0;
        auto *screen = new OrvaneNotificationSettingsScreen(
            backend, "en",
            [&status]() -> QCoro::Task<std::optional<PushPermissionStatus>> {
                co_await framework::sleepFor(50ms);
                co_return status;
            },
            [&]() -> QCoro::Task<void> {
                ++asked;
                // The getter reads this same variable, so the read that _enablePush makes after
                // asking finds the new status.
                status = PushPermissionStatus::Authorized;
                co_return;
            },
            window.get());
        screen->show();
        advance(10ms);
        ASSERT_NE(shown(screen, "push-device-pending"), nullptr);  // loaded, permission still unknown
        advance(50ms);
        ASSERT_TRUE(screen->permChecked());
        ASSERT_NE(shown(screen, "push-device-card"), nullptr);
        EXPECT_EQ(shown<QLabel>(screen, "push-device-state")->text(), QString::fromUtf8(c.line));
        auto *enable = shown<QPushButton>(screen, "push-device-enable");
        EXPECT_EQ(enable != nullptr, c.button);
        if (enable) {
            enable->click();
            // Asking finishes without a wait and the read after it takes 50 ms, so 60 ms covers
            // both.
            advance(60ms);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(shown<QLabel>(screen, "push-device-state")->text(), "On");
            EXPECT_EQ(shown(screen, "push-device-enable"), nullptr);
        }
        // The callbacks hold references to this round's `status` and `asked`, so the screen has to
        // be gone before the next round begins.
        delete screen;
        pumpEvents();
    }
}

TEST_F(PushKitTest, LoadFailuresShowRetryAndOddDocumentsShowWhatTheyHold) {
    auto backend = std::make_shared<ScriptedBackend>();
    // Throws an int instead of an exception object, so this load ends in the catch-all branch.
    backend->load = {100ms, std::nullopt, /*throwsNonApi=*/true};
    OrvaneNotificationSettingsScreen screen(backend, "pt");
    screen.show();
    EXPECT_NE(shown(&screen, "push-settings-loading"), nullptr);
    advance(100ms);
    ASSERT_TRUE(screen.error());
    EXPECT_EQ(shown<QLabel>(&screen, "push-settings-error-text")->text(),
              "Não foi possível carregar as preferências. Verifique a conexão.");

    // No categories, an intro, an empty title: the device card and the intro only.
    backend->load = {0ms, Json{{"title", ""}, {"intro", "Escolha."}}};
    shown<QPushButton>(&screen, "push-settings-retry")->click();
    advance(1ms);
    // The constructor made the first load and the retry button the second.
    EXPECT_EQ(backend->loads, 2);
    EXPECT_FALSE(screen.error());
    EXPECT_EQ(screen.title(), "");
    EXPECT_NE(shown(&screen, "push-device-card"), nullptr);
    EXPECT_EQ(shown<QLabel>(&screen, "push-intro")->text(), "Escolha.");
    EXPECT_TRUE(screen.findChildren<QWidget *>(QRegularExpression("^push-category-")).isEmpty());

    // A document that is no object is a failed load.
    backend->load = {0ms, Json::array()};
    auto refresh = screen.refresh();
    advance(1ms);
    // The document of the second load is still held here, yet the error state decides what is
    // shown.
    EXPECT_TRUE(screen.error());
}

TEST_F(PushKitTest, CategoriesShowLabelsLocksAndOnlyExactTrue) {
    auto backend = std::make_shared<ScriptedBackend>();
    // Three categories cover the cases: "a" is ordinary, "b" is locked and has the text "true"
    // where a flag belongs, and the last has a label but no key. "labels" renames push and leaves
    // e-mail to its default.
    Json doc = {{"labels", {{"push", "Celular"}}},
                {"categories",
                 {category("a", true, false),
                  Json{{"key", "b"}, {"push", "true"}, {"email", true}, {"locked", true}, {"locked_reason", "Obrigatório"}},
                  Json{{"label", "Sem chave"}}}}};
    backend->load = {0ms, doc};
    OrvaneNotificationSettingsScreen screen(backend, "pt");
    screen.show();
    advance(1ms);
    QWidget *a = shown(&screen, "push-category-a");
    QWidget *b = shown(&screen, "push-category-b");
    QWidget *nokey = shown(&screen, "push-category-");
    ASSERT_TRUE(a && b && nokey);
    EXPECT_TRUE(shown<QAbstractButton>(a, "push-switch-push")->isChecked());
    EXPECT_FALSE(shown<QAbstractButton>(a, "push-switch-email")->isChecked());
    EXPECT_EQ(shown(a, "push-lock"), nullptr);
    EXPECT_FALSE(shown<QAbstractButton>(b, "push-switch-push")->isChecked());  // the text "true" is not true
    EXPECT_TRUE(shown<QAbstractButton>(b, "push-switch-email")->isChecked());
    EXPECT_FALSE(shown<QAbstractButton>(b, "push-switch-push")->isEnabled());
    EXPECT_NE(shown(b, "push-lock"), nullptr);
    EXPECT_EQ(shown<QLabel>(b, "push-locked-reason")->text(), "Obrigatório");
    EXPECT_EQ(shown<QLabel>(b, "push-category-name")->text(), "b");
    EXPECT_EQ(shown<QLabel>(nokey, "push-category-name")->text(), "Sem chave");
    QStringList titles;
    for (QLabel *l : a->findChildren<QLabel *>("push-row-title")) titles << l->text();
    // The first title comes from the document's labels, the second is the built-in one.
    EXPECT_EQ(titles, (QStringList{"Celular", "E-mail"}));

    // A locked category sends nothing and keeps its value, even when asked directly.
    auto t = screen._toggle("b", "email", false);
    advance(1ms);
    EXPECT_TRUE(backend->saves.empty());
    EXPECT_TRUE(channel(*screen.prefs(), "b", "email"));
}

TEST_F(PushKitTest, ATogglesShowsAtOnceAndARefusalPutsItBack) {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->load = {0ms, Json{{"categories", {category("a", false, false)}}}};
    OrvaneNotificationSettingsScreen screen(backend, "fil");
    screen.show();
    advance(1ms);
    Json accepted = {{"categories", {category("a", true, false)}}};
    // The first save is accepted after 100 ms and the second refused after 100 ms, which leaves
    // time to look at the switch before either reply.
    backend->replies = {{100ms, accepted}, {100ms, std::nullopt}};

    shown<QAbstractButton>(shown(&screen, "push-category-a"), "push-switch-push")->click();
    pumpEvents();
    // The clock has not moved since the click, so the value can come only from the screen's own
    // change and not from the reply.
    EXPECT_TRUE(channel(*screen.prefs(), "a", "push"));  // at once
    ASSERT_EQ(backend->saves.size(), 1u);
    EXPECT_EQ(backend->saves[0].first, (Json{{"a", {{"push", true}}}}));
    EXPECT_EQ(backend->saves[0].second, "en");  // Filipino is sent as English
    advance(100ms);
    EXPECT_EQ(*screen.prefs(), accepted);
    EXPECT_FALSE(host->isShowing());

    // The card is looked up again from the screen because each rebuild replaces it; a pointer kept
    // from before the first click would lead to a removed widget.
    shown<QAbstractButton>(shown(&screen, "push-category-a"), "push-switch-email")->click();
    pumpEvents();
    EXPECT_TRUE(channel(*screen.prefs(), "a", "email"));
    advance(100ms);
    // The value from before this flip is back, while the push change accepted earlier is
    // untouched.
    EXPECT_FALSE(channel(*screen.prefs(), "a", "email"));
    EXPECT_FALSE(shown<QAbstractButton>(shown(&screen, "push-category-a"), "push-switch-email")->isChecked());
    EXPECT_EQ(host->currentText(), "Hindi na-save. Subukang muli.");

    // A save answering with something other than a document is a refusal too.
    backend->replies = {{0ms, Json::array()}};
    // Push is on after the first save, so this click turns it off; the array in reply undoes that,
    // and the document equals `accepted` again.
    shown<QAbstractButton>(shown(&screen, "push-category-a"), "push-switch-push")->click();
    advance(1ms);
    EXPECT_TRUE(channel(*screen.prefs(), "a", "push"));
    EXPECT_EQ(*screen.prefs(), accepted);
}

// The first of two changes fails; its reply comes first or last. Either way
// the screen ends on what the server holds: the refused change undone, the
// accepted one kept.
TEST_F(PushKitTest, ARefusedChangeUndoesOnlyItselfWhicheverReplyComesLast) {
    for (const bool refusalFirst : {true, false}) {
        SCOPED_TRACE(refusalFirst ? "refusal first" : "refusal last");
        auto backend = std::make_shared<ScriptedBackend>();
        backend->load = {0ms, Json{{"categories", {category("a", false, false), category("b", false, false)}}}};
        OrvaneNotificationSettingsScreen screen(backend, "en");
        screen.show();
        advance(1ms);
        // What the backend holds once a's change is refused and b's is accepted: push on for "b"
        // alone.
        const Json server = {{"categories", {category("a", false, false), category("b", true, false)}}};
        // The replies go to the saves in click order: a's refusal comes at 50 or 200 ms, b's
        // acceptance at 100 ms. The refusal thus lands either on the screen's own changes or on
        // the document that b's save brought.
        backend->replies = {{refusalFirst ? 50ms : 200ms, std::nullopt}, {100ms, server}};

        shown<QAbstractButton>(shown(&screen, "push-category-a"), "push-switch-push")->click();
        pumpEvents();
        shown<QAbstractButton>(shown(&screen, "push-category-b"), "push-switch-push")->click();
        pumpEvents();
        // Both saves are under way together; a pending save does not disable the switches on this
        // screen.
        ASSERT_EQ(backend->saves.size(), 2u);
        advance(60ms);
        if (refusalFirst) {  // a back, b's change still shown
            EXPECT_FALSE(channel(*screen.prefs(), "a", "push"));
            EXPECT_TRUE(channel(*screen.prefs(), "b", "push"));
        }
        // Brings the time since the clicks to 260 ms, past the later reply in both rounds. With
        // the refusal last, undoing a's change writes false over a value that is already false,
        // and b stays on.
        advance(200ms);
        EXPECT_FALSE(channel(*screen.prefs(), "a", "push"));
        EXPECT_TRUE(channel(*screen.prefs(), "b", "push"));
        EXPECT_TRUE(shown<QAbstractButton>(shown(&screen, "push-category-b"), "push-switch-push")->isChecked());
    }
}

TEST_F(PushKitTest, ALaterChangeOfTheSameSwitchIsNotUndoneByAnEarlierRefusal) {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->load = {0ms, Json{{"categories", {category("a", false, false)}}}};
    OrvaneNotificationSettingsScreen screen(backend, "en");
    screen.show();
    advance(1ms);
    // The three flips below are changes 1, 2 and 3 of the same switch. The replies to the first
    // two fall due at 200 and 300 ms; the third is not due before the test ends, so it cannot
    // affect the result.
    backend->replies = {{200ms, std::nullopt}, {300ms, std::nullopt}, {10s, std::nullopt}};
    auto on = screen._toggle("a", "push", true);
    auto off = screen._toggle("a", "push", false);
    advance(200ms);  // the first refusal: the switch keeps the later value
    EXPECT_FALSE(channel(*screen.prefs(), "a", "push"));
    // Made at 200 ms, between the two refusals, so that the second refusal also finds a later
    // change on its switch.
    auto onAgain = screen._toggle("a", "push", true);
    advance(100ms);  // the second refusal: a third change took the switch since
    EXPECT_TRUE(channel(*screen.prefs(), "a", "push"));
}

TEST_F(PushKitTest, ResultsForAClosedScreenAreDropped) {
    auto backend = std::make_shared<ScriptedBackend>();
    backend->load = {100ms, Json::object()};
    auto *screen = new OrvaneNotificationSettingsScreen(backend, "en");
    advance(10ms);
    // The load is due at 100 ms and the screen goes at 10 ms, so the reply wakes a coroutine whose
    // screen no longer exists. It has to return without touching a member.
    delete screen;
    advance(200ms);  // no crash
    SUCCEED();
}

// ---- the types screen

struct ScriptedTypes {
    // The returned function keeps `this`, so a ScriptedTypes has to outlive the screen that uses
    // it; the tests declare it before the screen for that reason.
    OrvaneNotificationTypesScreen::Loader loader() {
        return [this](QString lang) {
            langs << lang;
            return answer(load);
        };
    }
    OrvaneNotificationTypesScreen::Applier applier() {
        return [this](std::optional<bool> general, Json changes, QString lang) {
            applies.push_back({general, changes});
            // Loads and applies share one list, which lets a test check the language of both in
            // the order of the calls.
            langs << lang;
            Reply r = replies.empty() ? Reply{0ms, Json::object()} : replies.front();
            if (!replies.empty()) replies.pop_front();
            return answer(r);
        };
    }
    Reply load;
    std::deque<Reply> replies;
    std::vector<std::pair<std::optional<bool>, Json>> applies;
    QStringList langs;
};

// Has neither "general" nor "labels", so the defaults show. "msg" lacks "enabled", "mention" is
// off, two entries are locked, one of them with a description, and the last entry is no object and
// must be skipped.
const Json kTypes = {{"categories",
                      {Json{{"key", "msg"}, {"label", "Messages"}},
                       Json{{"key", "mention"}, {"label", "Mentions"}, {"enabled", false}},
                       Json{{"key", "sys"}, {"label", "System"}, {"locked", true}},
                       Json{{"key", "bill"}, {"label", "Billing"}, {"description", "Plans"}, {"locked", true}},
                       "not an object"}}};

// The row has to be on screen, since the lookup result is used without a test.
bool typeOn(QWidget *screen, const QString &key) {
    return shown<PushSwitchRow>(screen, "rich-" + key)->toggle()->isChecked();
}
bool typeEnabled(QWidget *screen, const QString &key) {
    return shown<PushSwitchRow>(screen, "rich-" + key)->toggle()->isEnabled();
}

TEST_F(PushKitTest, TypesFollowTheGeneralSwitch) {
    ScriptedTypes types;
    types.load = {0ms, kTypes};
    Json off = kTypes;
    off["general"] = false;
    // The first reply switches general off. The second has no "general" member at all, which
    // counts as on again.
    types.replies = {{100ms, off}, {100ms, kTypes}};
    OrvaneNotificationTypesScreen screen("en", types.loader(), types.applier());
    screen.show();
    advance(1ms);
    EXPECT_TRUE(typeOn(&screen, "general"));  // absent: on
    EXPECT_TRUE(typeOn(&screen, "msg"));      // enabled absent: on
    EXPECT_FALSE(typeOn(&screen, "mention"));
    EXPECT_TRUE(typeOn(&screen, "sys"));
    EXPECT_FALSE(typeEnabled(&screen, "sys"));
    auto subtitle = [&](const QString &key) {
        return shown<QLabel>(shown(&screen, "rich-" + key), "push-row-subtitle")->text();
    };
    EXPECT_EQ(subtitle("sys"), "Always on");
    EXPECT_EQ(subtitle("bill"), "Plans · Always on");

    shown<PushSwitchRow>(&screen, "rich-general")->toggle()->click();
    pumpEvents();
    ASSERT_EQ(types.applies.size(), 1u);
    EXPECT_EQ(types.applies[0].first, std::optional<bool>(false));
    // A flip of the general switch names no single type, so the changes stay an empty object.
    EXPECT_EQ(types.applies[0].second, Json::object());
    advance(100ms);
    // The reply did not touch the entry "msg"; it is drawn off because general is off. The locked
    // "sys" stays on regardless.
    EXPECT_FALSE(typeOn(&screen, "msg"));
    EXPECT_FALSE(typeEnabled(&screen, "msg"));
    EXPECT_TRUE(typeOn(&screen, "sys"));

    shown<PushSwitchRow>(&screen, "rich-general")->toggle()->click();
    advance(100ms);
    EXPECT_TRUE(typeOn(&screen, "msg"));
    EXPECT_FALSE(typeOn(&screen, "mention"));  // its own value again
    EXPECT_TRUE(typeEnabled(&screen, "msg"));
}

TEST_F(PushKitTest, OneApplyAtATimeAndARefusalRestoresTheSwitches) {
    ScriptedTypes types;
    types.load = {0ms, kTypes};
    // One refusal is queued. A second apply that got through would find the queue empty, and the
    // count of applies below would show it.
    types.replies = {{100ms, std::nullopt}};
    OrvaneNotificationTypesScreen screen("pt-BR", types.loader(), types.applier());
    screen.show();
    advance(1ms);
    shown<PushSwitchRow>(&screen, "rich-msg")->toggle()->click();
    pumpEvents();
    EXPECT_TRUE(screen.saving());
    EXPECT_FALSE(typeOn(&screen, "msg"));  // shown at once
    // The whole page is locked during a save, not just the switch that was clicked.
    EXPECT_FALSE(typeEnabled(&screen, "mention"));
    EXPECT_FALSE(shown<PushSwitchRow>(&screen, "rich-general")->toggle()->isEnabled());
    auto second = screen._apply(Json{{"mention", true}});  // refused while one runs
    advance(100ms);
    ASSERT_EQ(types.applies.size(), 1u);
    EXPECT_EQ(types.applies[0].second, (Json{{"msg", false}}));
    EXPECT_FALSE(screen.saving());
    EXPECT_TRUE(typeOn(&screen, "msg"));  // back
    // Compares the whole document: "msg" had no "enabled" member at first, so the one written for
    // the change must be gone as well, not just set to true.
    EXPECT_EQ(*screen.document(), kTypes);
    EXPECT_EQ(host->currentText(), "Não foi possível salvar. Tente de novo.");
    // One entry is the load and the other the single apply; the call turned away while saving
    // reached no callback.
    EXPECT_EQ(types.langs, (QStringList{"pt", "pt"}));
}

TEST_F(PushKitTest, TypesLanguageLoadErrorAndRetry) {
    const struct {
        const char *lang;
        const char *sent;
        const char *retry;
    } cases[] = {{"fil", "en", "Try again"}, {"tl", "en", "Try again"}, {"es", "en", "Try again"},
                 {"jp", "ja", "再試行"},     {"pt-BR", "pt", "Tentar de novo"}};
    for (const auto &c : cases) {
        ScriptedTypes types;
        types.load = {50ms, std::nullopt};
        OrvaneNotificationTypesScreen screen(c.lang, types.loader(), types.applier());
        screen.show();
        EXPECT_NE(shown(&screen, "rich-loading"), nullptr);
        advance(50ms);
        // The list is checked before the retry, which adds a second entry.
        EXPECT_EQ(types.langs, QStringList{c.sent}) << c.lang;
        auto *retry = shown<QPushButton>(&screen, "rich-retry");
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), QString::fromUtf8(c.retry));
        // Holds labels but no categories: the general row is drawn all the same and takes its
        // title from the document.
        types.load = {0ms, Json{{"labels", {{"title", "Avisos"}, {"general", "Tudo"}}}}};
        retry->click();
        advance(1ms);
        EXPECT_EQ(shown<QLabel>(&screen, "push-title")->text(), "Avisos");
        EXPECT_EQ(shown<PushSwitchRow>(&screen, "rich-general")->titleLabel()->text(), "Tudo");
    }
}

// A category's name and the types page's "all" row stand out from the text
// around them, whether the app sets its fonts in points or in pixels.
TEST_F(PushKitTest, CategoryAndGeneralTitlesAreLargerInPointsAndInPixels) {
    const QFont before = QApplication::font();
    // Puts the application font back in its destructor, so that an ASSERT that leaves the test
    // early does not pass the changed font on to later tests.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{before};
    for (const bool pixels : {false, true}) {
        QFont base = before;
        if (pixels) base.setPixelSize(14);
        else base.setPointSize(10);
        // Set before the screens are built, because they derive the larger title fonts from the
        // font in force while drawing.
        QApplication::setFont(base);
        // Measured in pixels through QFontInfo, so that one comparison serves both rounds.
        const int body = QFontInfo(base).pixelSize();

        auto backend = std::make_shared<ScriptedBackend>();
        backend->load = {0ms, Json{{"categories", {category("a", true, false)}}}};
        OrvaneNotificationSettingsScreen settings(backend, "pt");
        settings.show();
        advance(1ms);
        auto *name = shown<QLabel>(&settings, "push-category-name");
        ASSERT_NE(name, nullptr);
        EXPECT_GT(QFontInfo(name->font()).pixelSize(), body) << pixels;

        ScriptedTypes types;
        types.load = {0ms, Json{{"labels", {{"title", "Avisos"}, {"general", "Tudo"}}}}};
        OrvaneNotificationTypesScreen typesScreen("pt", types.loader(), types.applier());
        typesScreen.show();
        advance(1ms);
        auto *general = shown<PushSwitchRow>(&typesScreen, "rich-general");
        ASSERT_NE(general, nullptr);
        EXPECT_GT(QFontInfo(general->titleLabel()->font()).pixelSize(), body) << pixels;
    }
}

} // namespace
} // namespace orvane_push_kit
