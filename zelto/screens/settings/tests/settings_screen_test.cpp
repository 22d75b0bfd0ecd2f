// The settings screen against the fake servers: its tabs at both widths and
// across a language change, the storage tab's optimistic saves (answered at
// once and late), the conversation row, sign-out's order and the account
// deletion with its refusals and failures.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/account_notify_backend.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/office_preferences.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/core/text_scale.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/core/config.h"
#include "zelto/desktop/desktop_startup.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/settings/media_auto_download_settings.h"
#include "zelto/screens/settings/settings_notify.h"
#include "zelto/screens/settings/settings_rows.h"
#include "zelto/screens/settings/settings_screens.h"
#include "zelto/screens/settings/tests/url_catcher.h"
#include "zelto/widgets/app_bar.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "orvane_lang_picker/list.h"
#include "orvane_settings/settings_tabs.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace zelto::test {
namespace {

using std::chrono::milliseconds;
using Kinds = QSet<QString>;

// This test has no fixture behind it, so it resets the auto-download state itself and puts the
// language back on its last line. The last summary case leaves the app in "pt", which later tests
// in the same process would otherwise inherit.
TEST(MediaAutoDownloadTexts, ModeLabelsAndSummaries) {
    const QString saved = AppLang::current();
    // An empty mode and an unknown one ("weird") both read as the default label, so a value the
    // app does not know still gives a sensible line in the language of the moment.
    const std::tuple<const char *, const char *, const char *> modes[] = {
        {"en", "on", "Yes (always download)"},        {"en", "off", "No (never download)"},
        {"en", "default", "Default (general settings)"}, {"en", "", "Default (general settings)"},
        {"ja", "on", "はい（常にダウンロード）"},     {"pt", "weird", "Padrão (configurações gerais)"},
    };
    for (const auto &[lang, mode, label] : modes) {
        AppLang::code().set(QLatin1String(lang));
        EXPECT_EQ(conversationAutoDownloadLabel(QLatin1String(mode)), QString::fromUtf8(label)) << lang << " " << mode;
    }
    MediaAutoDownload &media = MediaAutoDownload::I();
    media.resetForTesting();
    // The text follows a fixed order of kinds, not the order of the list: {"document", "photo"}
    // gives "Photos, Documents", and {"video", "audio"} gives audio before video in Japanese. All
    // four kinds together collapse into one phrase, as does an empty list.
    const std::tuple<const char *, QStringList, const char *> summaries[] = {
        {"en", {}, "No media"},
        {"en", {"document", "photo"}, "Photos, Documents"},
        {"en", {"photo", "audio", "video", "document"}, "All media"},
        {"ja", {"video", "audio"}, "音声, 動画"},
        {"pt", {}, "Nenhuma mídia"},
    };
    for (const auto &[lang, kinds, text] : summaries) {
        AppLang::code().set(QLatin1String(lang));
        // Starting from Json::array() matters for the empty cases: a default-built value with
        // nothing pushed would be null, not an empty list.
        Json list = Json::array();
        for (const QString &k : kinds) list.push_back(k.toStdString());
        // The kinds go in as a settings document under "global", and summaryOf() reads them back,
        // so the case covers the parsing as well as the wording.
        media.apply(Json{{"global", {{"roaming", list}}}});
        EXPECT_EQ(media.summaryOf(QStringLiteral("roaming")), QString::fromUtf8(text)) << lang;
    }
    media.resetForTesting();
    AppLang::code().set(saved);
}

// Both fake servers answer from a queue that the test fills, so a test scripts a conversation by
// assigning chatAnswers or revaveAnswers before the action that sends the request. The screen's
// sign-out and deletion calls are replaceable, and both SetUp and TearDown put them back, so that
// no replacement leaks from one test into the next.
class SettingsScreenTest : public ApiFixture {
protected:
    // The language is fixed to English because most expected texts are English. The fallbacks read
    // the queues when a request arrives, not now, so a test can still fill them after the screen
    // is open.
    void SetUp() override {
        ApiFixture::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        MediaAutoDownload::I().resetForTesting();
        chatServer.setFallback([this](const RecordedRequest &) { return next(chatAnswers); });
        revaveServer.setFallback([this](const RecordedRequest &) { return next(revaveAnswers); });
        SettingsScreen::resetNeighboursForTesting();
    }
    // The window goes first and pending events are run, so the resets that follow do not reach
    // widgets that are still showing this state. The base class comes down last, mirroring SetUp.
    void TearDown() override {
        window.reset();
        testing_support::pumpEvents();
        SettingsScreen::resetNeighboursForTesting();
        MediaAutoDownload::I().resetForTesting();
        AppLang::code().set(QStringLiteral("en"));
        ApiFixture::TearDown();
    }
    // An empty queue means plain acceptance, so requests a test does not care about succeed. Each
    // call consumes one answer whatever the request was: an unplanned request to the same server
    // would take the answer meant for the next one.
    static FakeResponse next(std::deque<FakeResponse> &answers) {
        if (answers.empty()) return FakeResponse::json(Json{{"ok", true}});
        FakeResponse r = answers.front();
        answers.pop_front();
        return r;
    }
    // Works on its own copy, so the caller's answer keeps its original delay.
    static FakeResponse late(FakeResponse r, int ms) {
        r.delay = milliseconds(ms);
        return r;
    }
    // Builds a fresh window and shows the settings screen in it, on the given tab if there is one.
    // nav, toasts and screen belong to this window's life: after window.reset() they must not be
    // used until the next open().
    SettingsScreen *open(int width, const QString &tab = {}) {
        window = std::make_unique<QWidget>();
        window->resize(width, 760);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, width, 760);
        nav->makeRoot();
        toasts = new framework::ToastHost(window.get());
        screen = new SettingsScreen;
        // The push is not awaited. The screen counts as open once the wait after show() sees it
        // visible with a tab's content in place, and a tab can then be selected.
        framework::detach(nav->push(screen, QStringLiteral("settings")));
        window->show();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return screen->isVisible() && screen->tabs()->currentContent(); }));
        if (!tab.isEmpty()) screen->tabs()->select(tab);
        testing_support::pumpEvents();
        return screen;
    }
    // Looks through all top-level widgets, so a dialog in a window of its own is found too. A
    // hidden widget counts as absent, which lets tests use a null result as "not shown". With
    // several matches the first visible one wins. Look widgets up again after a change instead of
    // keeping the pointer, since a rebuilt row is a new object.
    template <typename W = QWidget>
    W *find(const QString &name) const {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (W *w : top->findChildren<W *>(name))
                if (w->isVisible()) return w;
        return nullptr;
    }
    // The ASSERT leaves this helper and not the calling test, so after a missing button the test
    // runs on with the failure recorded. Qt ignores click() on a disabled button, so callers wait
    // for the button to be enabled where that matters.
    void click(const QString &name) {
        auto *b = find<QAbstractButton>(name);
        ASSERT_TRUE(b) << qPrintable(name);
        b->click();
    }
    // Alternates between pumping events for up to 20 ms and advance(50 ms), for at most 200
    // rounds, which adds up to 4 s of pumping and 10 s of advance. The condition is evaluated
    // several times a round and once more at the end, so it must have no side effects.
    bool waitFor(const std::function<bool()> &done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            testing_support::pumpUntil(done, milliseconds(20));
            if (!done()) advance(milliseconds(50));
        }
        return done();
    }
    QString summary(const char *network) const {
        auto *l = find<QLabel>(QStringLiteral("autodl-%1-summary").arg(QLatin1String(network)));
        return l ? l->text() : QStringLiteral("<none>");
    }
    QString toastText() const { return toasts ? toasts->currentText() : QString(); }
    // Returns copies in the order the requests arrived, so [0] is the first save and the result
    // stays valid while further requests come in.
    std::vector<RecordedRequest> chatSent(const char *action) const {
        std::vector<RecordedRequest> out;
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out.push_back(r);
        return out;
    }
    // Sign-out's neighbours, recorded; `stopFails` makes stopping the engine throw.
    void recordSignOut(bool stopFails = false) {
        // The steps are shared by all screens and these lambdas hold a pointer to the test object,
        // so they have to be replaced before the test ends. TearDown does that through
        // resetNeighboursForTesting().
        auto &steps = SettingsScreen::signOutSteps();
        // The call is noted before the throw, so a failing stop still appears in the list and the
        // test can check that the remaining steps follow it.
        steps.stopEngine = [this, stopFails]() -> QCoro::Task<void> {
            calls << QStringLiteral("stop");
            if (stopFails) throw std::runtime_error("no engine");
            co_return;
        };
        steps.clearMenu = [this] { calls << QStringLiteral("menu"); };
        steps.clearStories = [this] { calls << QStringLiteral("stories"); };
        // Only notes the call and leaves the real session alone, so the user signed in before a
        // loop of cases is still there for the next case.
        steps.endSession = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("logout");
            co_return;
        };
    }
    // Answers the confirmation dialog open now.
    void answerConfirm(bool yes) {
        // Waits because the dialog may open a few events after the click, or after a server
        // answer. As in click(), a failure here ends the helper and not the test.
        ASSERT_TRUE(waitFor([&] { return find<QPushButton>(QStringLiteral("confirm-dialog-confirm")); }));
        click(QString::fromLatin1(yes ? "confirm-dialog-confirm" : "confirm-dialog-cancel"));
    }

    // Answers still waiting, oldest first. Assigning a new list drops whatever an earlier step
    // left unused.
    std::deque<FakeResponse> chatAnswers, revaveAnswers;
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toasts = nullptr;
    SettingsScreen *screen = nullptr;
    // The names of the recorded sign-out steps, or of the start entry's calls, in the order they
    // happened. Tests with several cases clear it before each one.
    QStringList calls;
};

// Runs the same path at a width on each side of 720: a list beside the content at 1280 and a tab
// bar above it at 600. Both ways end on the storage tab before the language changes.
TEST_F(SettingsScreenTest, SixTabsBesideOrAboveTheContentRetitledInTheNewLanguage) {
    const QStringList keys{"general", "language", "storage", "notifications", "account", "about"};
    for (const int width : {600, 1280}) {
        SCOPED_TRACE(width);
        open(width);
        EXPECT_EQ(screen->appBar()->title(), "Settings");
        EXPECT_EQ(screen->tabs()->currentKey(), "general");
        if (width >= 720) {
            ASSERT_TRUE(find(QStringLiteral("orvane-settings-side")));
            EXPECT_EQ(find(QStringLiteral("orvane-settings-side"))->width(), 232);
            for (const QString &key : keys) EXPECT_TRUE(find(QStringLiteral("orvane-settings-side-") + key)) << qPrintable(key);
            click(QStringLiteral("orvane-settings-side-storage"));
            QWidget *content = find(QStringLiteral("orvane-settings-content-storage"));
            ASSERT_TRUE(content);
            // The window leaves 1280 - 232 = 1048 pixels beside the list, so staying within 760
            // shows that the content has a maximum width of its own.
            EXPECT_LE(content->width(), 760);
        } else {
            auto *bar = find<QTabBar>(QStringLiteral("orvane-settings-topbar"));
            ASSERT_TRUE(bar);
            QStringList titles;
            for (int i = 0; i < bar->count(); ++i) titles << bar->tabText(i);
            // A single "&" in a tab's text marks a keyboard shortcut in Qt, so a visible ampersand
            // has to be doubled. tabText() returns the raw text, with both characters.
            EXPECT_EQ(titles, (QStringList{"General", "Language && text", "Storage and data", "Notifications",
                                           "Account && privacy", "About"}));
            // Index 2 is "Storage and data", the tab that the wide layout reaches with a click on
            // its list.
            bar->setCurrentIndex(2);
        }
        EXPECT_TRUE(testing_support::pumpUntil([&] { return find(QStringLiteral("autodl-settings")); }));
        // A language change re-titles everything and keeps the tab.
        AppLang::code().set(QStringLiteral("ja"));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return find(QStringLiteral("autodl-settings")); }));
        EXPECT_EQ(screen->appBar()->title(), "設定");
        EXPECT_EQ(screen->tabs()->currentKey(), "storage");
        // The top bar belongs to the narrow layout, so this lookup is made just there; in the wide
        // one there would be nothing to dereference.
        if (width < 720) EXPECT_EQ(find<QTabBar>(QStringLiteral("orvane-settings-topbar"))->tabText(2), "ストレージとデータ");
        EXPECT_EQ(summary("wifi"), "すべてのメディア");
        AppLang::code().set(QStringLiteral("en"));
        // Closed before the next width, because find() searches every top-level window and should
        // not meet rows of the previous pass.
        window.reset();
    }
}

// A network's kinds show at once and come back when the server refuses; the
// answer comes at once and late. Reset puts the defaults back.
TEST_F(SettingsScreenTest, StorageTabSavesOptimisticallyAndRestoresOnFailure) {
    // With no delay the refusal can overtake the checks; with 400 ms the optimistic state lasts
    // long enough to be seen. Each pass starts from the defaults and an empty request list, since
    // the counts below run 1, 2, 3.
    for (const int delay : {0, 400}) {
        SCOPED_TRACE(delay);
        MediaAutoDownload::I().resetForTesting();
        chatServer.clearRequests();
        open(1280, QStringLiteral("storage"));
        EXPECT_EQ(summary("mobile"), "Photos");
        EXPECT_EQ(summary("wifi"), "All media");
        EXPECT_EQ(summary("roaming"), "No media");
        EXPECT_TRUE(find(QStringLiteral("autodl-wifi-now"))) << "not on mobile data: the Wi-Fi row";
        EXPECT_FALSE(find(QStringLiteral("autodl-mobile-now")));
        // The mark for the current network moves as part of this call: the checks that follow run
        // without any waiting.
        MediaAutoDownload::I().network().set(QStringLiteral("mobile"));
        EXPECT_TRUE(find(QStringLiteral("autodl-mobile-now")));
        EXPECT_FALSE(find(QStringLiteral("autodl-wifi-now")));
        EXPECT_FALSE(find(QStringLiteral("autodl-roaming-now")));

        // Queued before the dialog opens, so it is ready for the first chat request that comes,
        // which is the save sent by OK.
        chatAnswers = {late(FakeResponse::json(Json{{"ok", false}, {"message", "Locked by the admin"}}), delay)};
        click(QStringLiteral("autodl-mobile"));
        ASSERT_TRUE(waitFor([&] { return find<QCheckBox>(QStringLiteral("autodl-kind-photo")); }));
        EXPECT_TRUE(find<QCheckBox>(QStringLiteral("autodl-kind-photo"))->isChecked());
        // Takes photo out and puts video in, so the set goes from {photo} to {video}. The summary
        // should then read "Videos" and the form should carry "video".
        find<QCheckBox>(QStringLiteral("autodl-kind-photo"))->click();
        find<QCheckBox>(QStringLiteral("autodl-kind-video"))->click();
        click(QStringLiteral("autodl-ok"));
        // An answer that comes at once may take the change back before a
        // loaded machine gets to look: only a late one shows it for sure.
        if (delay > 0) ASSERT_TRUE(testing_support::pumpUntil([&] { return summary("mobile") == "Videos"; })) << "shown at once";
        // "Photos" was also the text before the save, so the toast checked next is what confirms
        // that the refusal really arrived.
        ASSERT_TRUE(waitFor([&] { return summary("mobile") == "Photos"; })) << "taken back";
        EXPECT_TRUE(waitFor([&] { return toastText() == "Locked by the admin"; }));
        const auto saves = chatSent("media_autodl_prefs_set");
        // Two ticks changed but one request: the dialog saves on OK, not on each click.
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].formValue("mobile"), "video");

        // Everything unticked and saved: "No media"; then Cancel sends nothing.
        chatAnswers = {late(FakeResponse::json(Json{{"ok", true}}), delay)};
        // Roaming starts with no kinds, so OK is pressed here without any change, and a request is
        // expected all the same. The conversation row behaves differently and stays silent when
        // the mode is unchanged.
        click(QStringLiteral("autodl-roaming"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("autodl-ok")); }));
        click(QStringLiteral("autodl-ok"));
        ASSERT_TRUE(waitFor([&] { return chatSent("media_autodl_prefs_set").size() == 2; }));
        // Index 1, because the refused save for mobile still counts as the first request.
        EXPECT_EQ(chatSent("media_autodl_prefs_set")[1].formValue("roaming"), "");
        click(QStringLiteral("autodl-wifi"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("autodl-cancel")); }));
        // Changes a tick that Cancel must throw away: the summary stays at "All media", and the
        // total of three requests at the end shows that nothing was sent for it.
        find<QCheckBox>(QStringLiteral("autodl-kind-audio"))->click();
        click(QStringLiteral("autodl-cancel"));
        ASSERT_TRUE(waitFor([&] { return !find(QStringLiteral("autodl-cancel")); }));
        EXPECT_EQ(summary("wifi"), "All media");

        // Goes straight into the store without a request, and moves Wi-Fi away from its default so
        // that the reset has something visible to undo.
        MediaAutoDownload::I().apply(Json{{"global", {{"wifi", Json::array({"photo"})}}}});
        EXPECT_EQ(summary("wifi"), "Photos");
        chatAnswers = {late(FakeResponse::json(Json{{"ok", true}}), delay)};
        click(QStringLiteral("autodl-reset"));
        // Checked right after the click, with no waiting, so the defaults must be on screen before
        // the server has answered, at either delay.
        EXPECT_EQ(summary("wifi"), "All media");
        EXPECT_TRUE(waitFor([&] { return toastText() == "Back to defaults."; }));
        // The refused mobile save, the roaming save and the reset, which uses the same action as
        // an ordinary save.
        EXPECT_EQ(chatSent("media_autodl_prefs_set").size(), 3u);
        window.reset();
    }
}

// The row lives outside the settings screen, so the test builds a page for it by hand and does not
// use open(); `screen` stays null here.
TEST_F(SettingsScreenTest, TheConversationRowSavesOnlyAChangedMode) {
    window = std::make_unique<QWidget>();
    window->resize(500, 600);
    nav = new framework::Navigator(window.get());
    nav->setGeometry(0, 0, 500, 600);
    nav->makeRoot();
    toasts = new framework::ToastHost(window.get());
    auto *page = new QWidget;
    auto *tile = new ConversationAutoDownloadTile(42, page);
    tile->resize(500, 60);
    framework::detach(nav->push(page, QStringLiteral("details")));
    window->show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return tile->isVisible(); }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("conv-autodl-value"))->text(), "Default (general settings)");
    // "default" is the mode already shown and must send nothing; "on" is a real change. Had the
    // first choice been sent, the first request would carry "default" and the check on [0] would
    // fail.
    for (const char *mode : {"default", "on"}) {
        click(QStringLiteral("conv-autodl"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("conv-autodl-on")); }));
        click(QStringLiteral("conv-autodl-") + QLatin1String(mode));
        // The chooser has to be gone before the next round, or find() could return a button of the
        // closing one.
        ASSERT_TRUE(waitFor([&] { return !find(QStringLiteral("conv-autodl-on")); }));
    }
    ASSERT_TRUE(waitFor([&] { return chatSent("media_autodl_prefs_set").size() == 1; }));
    EXPECT_EQ(chatSent("media_autodl_prefs_set")[0].formValue("mode"), "on") << "the shown mode again sends nothing";
    EXPECT_EQ(chatSent("media_autodl_prefs_set")[0].formValue("conversation_id"), "42");
    EXPECT_EQ(find<QLabel>(QStringLiteral("conv-autodl-value"))->text(), "Yes (always download)");
}

// Each case opens the account tab, answers the confirmation and compares the recorded steps with
// the expected list, order included. An engine that fails to stop must not keep the user signed
// in, so that case expects the same four steps as a normal sign-out.
TEST_F(SettingsScreenTest, SignOutAsksThenStopsClearsAndEndsTheSessionInOrder) {
    struct Case {
        const char *what;
        bool confirm;
        bool stopFails;
        QStringList calls;
    };
    const Case cases[] = {
        {"cancelled", false, false, {}},
        {"confirmed", true, false, {"stop", "menu", "stories", "logout"}},
        {"the engine fails to stop", true, true, {"stop", "menu", "stories", "logout"}},
    };
    ChatUser user;
    user.id = 7;
    user.email = QStringLiteral("aiko@example.com");
    // Signing in once is enough for all cases, because the recorded endSession leaves the session
    // as it is. The address given here is the subtitle expected on the sign-out row.
    settle(Session::I().login(QStringLiteral("tok-1"), user));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        recordSignOut(c.stopFails);
        open(1280, QStringLiteral("account"));
        auto *row = find<SettingsNavRow>(QStringLiteral("settings-logout"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->subtitle(), "aiko@example.com");
        row->click();
        answerConfirm(c.confirm);
        ASSERT_TRUE(waitFor([&] { return !find(QStringLiteral("confirm-dialog")); }));
        // A cancelled sign-out has no step to wait for, so this wait is limited to confirmed
        // cases. For the others, the pumpEvents() that follows gives a step started by mistake the
        // chance to show up in the list.
        if (c.confirm) ASSERT_TRUE(waitFor([&] { return calls.size() == 4; }));
        testing_support::pumpEvents();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(screen->busy(), c.confirm) << "busy stays set once the sign-out ran";
        window.reset();
    }
    // Without an e-mail: no subtitle line.
    settle(Session::I().setUser(ChatUser{}));
    open(1280, QStringLiteral("account"));
    EXPECT_EQ(find<SettingsNavRow>(QStringLiteral("settings-logout"))->subtitle(), "");
}

// The screen first asks with a GET whether the account can go, then asks the user, then sends the
// POST and runs the sign-out steps. Each case stops that chain at a different point and checks
// what the user sees, what was sent and whether the rows can be used again.
TEST_F(SettingsScreenTest, AccountDeletionAsksTheServerTheUserThenDeletesAndSignsOut) {
    signIn();
    struct Case {
        const char *what;
        FakeResponse eligibility;
        std::optional<bool> confirm;   // none: no confirmation is asked
        // Empty when no POST may reach the server. That includes the case where the POST is
        // replaced by a function that throws.
        std::optional<FakeResponse> deletion;
        bool postThrowsOther = false;  // the deletion fails with something other than an API failure
        QString info;                  // the information dialog's text
        // An empty toast together with no confirmation means that the information dialog is
        // expected. A failed check has no confirmation either, but a toast, and so opens no
        // dialog.
        QString toast;
        bool signedOut = false;
    };
    // Merges the extra fields into {"ok": true}: ok({{"can_delete", true}}) gives {"ok": true,
    // "can_delete": true}. A field named "ok" in the extras would replace the first one.
    const auto ok = [](Json extra = Json::object()) {
        Json body{{"ok", true}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        return FakeResponse::json(body);
    };
    // Nothing but the boolean true in can_delete leads to the confirmation: a missing field and
    // the string "yes" both count as no. A deletion refused in a 200 must end like one refused
    // with 409, with the server's text in the toast and the user still signed in.
    const std::vector<Case> cases = {
        {"not allowed, with the server's reason", ok({{"can_delete", false}, {"message", "Name another admin first."}}),
         std::nullopt, std::nullopt, false, "Name another admin first.", "", false},
        {"no can_delete: an empty reason", ok(), std::nullopt, std::nullopt, false, "", "", false},
        {"can_delete not exactly true", ok({{"can_delete", "yes"}}), std::nullopt, std::nullopt, false, "", "", false},
        {"the check fails", FakeResponse::json(Json{{"ok", false}, {"message", "Back office down"}}, 503), std::nullopt,
         std::nullopt, false, "", "Back office down", false},
        {"cancelled", ok({{"can_delete", true}}), false, std::nullopt, false, "", "", false},
        {"deleted with the server's text", ok({{"can_delete", true}}), true, ok({{"message", "Bye, Aiko."}}), false, "",
         "Bye, Aiko.", true},
        {"deleted without a text", ok({{"can_delete", true}}), true, ok(), false, "", "Your account has been deleted.", true},
        {"refused", ok({{"can_delete", true}}), true,
         FakeResponse::json(Json{{"ok", false}, {"message", "Open invoices remain."}}, 409), false, "",
         "Open invoices remain.", false},
        {"refused in a 200", ok({{"can_delete", true}}), true, FakeResponse::json(Json{{"ok", false}, {"message", "Not now."}}),
         false, "", "Not now.", false},
        {"a failure of another kind", ok({{"can_delete", true}}), true, std::nullopt, true, "", "disk on fire", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        recordSignOut();
        revaveServer.clearRequests();
        revaveAnswers = {c.eligibility};
        // The order in the queue is the order of the requests: first the check, then the deletion.
        // The 300 ms keep the deletion open long enough to look at the busy state.
        if (c.deletion) revaveAnswers.push_back(late(*c.deletion, 300));
        if (c.postThrowsOther)
            SettingsScreen::deletionPost() = [](QString, ApiPostOptions) -> QCoro::Task<Json> {
                // The co_return below is not reached, but it makes the lambda a coroutine, so the
                // error is carried by the task to whoever awaits it and is not thrown by the call
                // itself.
                throw std::runtime_error("disk on fire");
                co_return Json();
            };
        open(1280, QStringLiteral("account"));
        click(QStringLiteral("settings-delete-account"));
        if (c.confirm) {
            answerConfirm(*c.confirm);
            // Limited to cases with a scripted deletion, whose answer is held back. The replaced
            // POST fails with no delay, so its busy state could be over before anyone looks.
            if (*c.confirm && c.deletion) {
                ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->busy(); }));
                EXPECT_TRUE(find<SettingsNavRow>(QStringLiteral("settings-logout"))->busy());
                EXPECT_TRUE(find<SettingsNavRow>(QStringLiteral("settings-delete-account"))->inert());
            }
        } else if (c.toast.isEmpty()) {
            // The dialog opens even when the server gave no reason; its message is then empty, as
            // c.info says.
            ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("settings-delete-info-ok")); }));
            EXPECT_EQ(find<QLabel>(QStringLiteral("settings-delete-info-message"))->text(), c.info);
            EXPECT_FALSE(find(QStringLiteral("confirm-dialog")));
            click(QStringLiteral("settings-delete-info-ok"));
        }
        if (!c.toast.isEmpty()) EXPECT_TRUE(waitFor([&] { return toastText() == c.toast; })) << qPrintable(toastText());
        if (c.signedOut) ASSERT_TRUE(waitFor([&] { return calls.size() == 4; }));
        ASSERT_TRUE(waitFor([&] { return !find(QStringLiteral("dialog-page")); }));
        testing_support::pumpEvents();
        // A deleted account goes through the same four steps, in the same order, as an ordinary
        // sign-out. In every other outcome none of them may run.
        EXPECT_EQ(calls, (c.signedOut ? QStringList{"stop", "menu", "stories", "logout"} : QStringList{}));
        // As with sign-out, the screen stays busy once the user has been signed out, and is
        // released after a refusal, a failure or a cancel.
        EXPECT_EQ(screen->busy(), c.signedOut);
        if (!c.signedOut) {
            EXPECT_FALSE(find<SettingsNavRow>(QStringLiteral("settings-logout"))->inert()) << "the rows work again";
            EXPECT_FALSE(find<SettingsNavRow>(QStringLiteral("settings-delete-account"))->inert());
        }
        const auto &sent = revaveServer.requests();
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_TRUE(sent[0].path.endsWith("/api/mobile/zelto_account.php"));
        EXPECT_EQ(sent[0].queryValue("ui_lang"), "en");
        // Two requests when a deletion is scripted, else one. The throwing case also counts one,
        // since its replacement does not go through the server.
        ASSERT_EQ(sent.size(), c.deletion ? 2u : 1u);
        if (c.deletion) {
            EXPECT_EQ(sent[1].method, "POST");
            EXPECT_EQ(sent[1].queryValue("ui_lang"), "en");
            EXPECT_EQ(sent[1].json, (Json{{"action", "delete"}, {"confirm", "DELETE"}, {"platform", "windows"}}));
        }
        // Takes the throwing POST out again before the next case. The sign-out recorders go with
        // it, which is why the loop installs them anew each time.
        SettingsScreen::resetNeighboursForTesting();
        window.reset();
    }
}

} // namespace
} // namespace zelto::test

namespace zelto::test {
namespace {

TEST_F(SettingsScreenTest, NotificationsTabRowsOpenTheSystemSettingsOrSayWhereTheyAre) {
    open(1280, QStringLiteral("notifications"));
    for (const char *name : {"settings-notification-types", "settings-sound-messages", "settings-sound-all",
                             "settings-account-notices", "story-push-card"})
        EXPECT_TRUE(find(QLatin1String(name))) << name;
    {
        // The block limits how long the catcher takes the addresses. Inside it both sound rows
        // hand over the same address, and the empty toast shows that the hint is kept for when
        // opening fails.
        UrlCatcher catcher(QStringLiteral("ms-settings"));
        click(QStringLiteral("settings-sound-messages"));
        click(QStringLiteral("settings-sound-all"));
        EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl("ms-settings:notifications"), QUrl("ms-settings:notifications")}));
        EXPECT_EQ(toastText(), "");
    }
    // Nothing takes the address here: the toast says where to look.
    click(QStringLiteral("settings-sound-all"));
    EXPECT_EQ(toastText(), "Open Settings › System › Notifications › ZELTO.");
}

TEST_F(SettingsScreenTest, NotificationTypesGoToTheBackOfficeForTheProduct) {
    AppLang::code().set(QStringLiteral("es"));  // an extra language: the types screen gets English
    // The inner Json{...} makes "categories" a list holding one object, which is why the lines
    // below can reach it as [0].
    const Json doc = {{"general", true}, {"categories", {Json{{"key", "msg"}, {"label", "Messages"}}}}};
    revaveServer.on("GET", "/api/mobile/notification_prefs.php", FakeResponse::json(doc));
    Json off = doc;
    off["categories"][0]["enabled"] = false;
    // The answer to a save is the whole document with the new state, not just an acknowledgement.
    revaveServer.on("POST", "/api/mobile/notification_prefs.php", FakeResponse::json(off));
    open(1280, QStringLiteral("notifications"));
    click(QStringLiteral("settings-notification-types"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("rich-msg")); }));
    // A copy, so gets.size() stays the number of requests before the first click while the
    // server's own list grows to one and then two more.
    auto gets = revaveServer.requests();
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets.back().queryValue("product"), "zelto");
    EXPECT_EQ(gets.back().queryValue("ui_lang"), "en");
    auto *row = find<QWidget>(QStringLiteral("rich-msg"));
    row->findChild<QAbstractButton *>()->click();
    ASSERT_TRUE(waitFor([&] { return revaveServer.requests().size() == gets.size() + 1; }));
    // A save carries just the switch that moved, under "changes", and the same fallback language
    // as the load.
    EXPECT_EQ(*revaveServer.requests().back().json,
              (Json{{"product", "zelto"}, {"lang", "en"}, {"changes", {{"msg", false}}}}));
    // The second click would be lost on a disabled button, so the test waits until the general
    // switch accepts input.
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(QStringLiteral("rich-general")) &&
                                     find<QWidget>(QStringLiteral("rich-general"))->findChild<QAbstractButton *>()->isEnabled(); }));
    find<QWidget>(QStringLiteral("rich-general"))->findChild<QAbstractButton *>()->click();
    ASSERT_TRUE(waitFor([&] { return revaveServer.requests().size() == gets.size() + 2; }));
    // The general switch travels as a field of its own, with no "changes" beside it.
    EXPECT_EQ(*revaveServer.requests().back().json, (Json{{"product", "zelto"}, {"lang", "en"}, {"general", false}}));
}

// The back office refuses with "ok": false in a 2xx answer; the settings
// screens get a failure, never the refusal as the document.
TEST_F(SettingsScreenTest, ANotificationSettingRefusedInASuccessfulAnswerIsAFailure) {
    signIn(QStringLiteral("tok-1"));
    ZeltoAccountNotifyBackend backend;
    struct Case {
        const char *name;
        QString method;
        QString path;
        // A function and not a finished task, because each case makes the call twice: once against
        // a refusal and once against an acceptance.
        std::function<QCoro::Task<Json>()> call;
    };
    // The path constants come without a leading slash, while the fake server's routes are written
    // with one.
    const QString notices = QLatin1Char('/') + ZeltoAccountNotifyBackend::kPath;
    const QString types = QLatin1Char('/') + kNotificationPrefsPath;
    const std::vector<Case> cases = {
        {"account notices load", "GET", notices, [&] { return backend.prefs(); }},
        {"account notices save", "POST", notices, [&] { return backend.savePrefs(Json{{"billing", {{"push", true}}}}, "en"); }},
        {"notification types load", "GET", types, [] { return loadNotificationTypes("en"); }},
        {"notification types save", "POST", types, [] { return applyNotificationTypes(false, Json::object(), "en"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json refusal{{"ok", false}, {"error", "locked"}};
        revaveServer.on(c.method, c.path, FakeResponse::json(refusal));
        try {
            const Json answer = testing_support::await(c.call());
            // Reached when the call returned normally, meaning the refusal was handed over as if
            // it were settings.
            ADD_FAILURE() << "passed on as the document: " << answer.dump();
        } catch (const ApiException &e) {
            // The exception keeps the server's body, so a screen can still read the reason out of
            // it.
            EXPECT_EQ(e.body, refusal);
        }
        const std::size_t asked = revaveServer.requests().size();
        revaveServer.on(c.method, c.path, FakeResponse::json(Json{{"ok", true}, {"general", true}}));
        EXPECT_EQ(testing_support::await(c.call()), (Json{{"ok", true}, {"general", true}})) << "an acceptance is the document";
        // One more request for one more call: an accepted answer must not be followed by a second
        // try.
        EXPECT_EQ(revaveServer.requests().size(), asked + 1);
    }
}

// Unlike the notification types, which fall back to English for Spanish, this save goes out in the
// app's own language, here "ja".
TEST_F(SettingsScreenTest, AccountNoticesRunOverTheAccountBackend) {
    AppLang::code().set(QStringLiteral("ja"));
    const Json doc = {{"title", "お知らせ"},
                      {"categories", {Json{{"key", "billing"}, {"label", "請求"}, {"push", false}, {"email", true}}}}};
    revaveServer.on("GET", "/api/mobile/zelto_notify_prefs.php", FakeResponse::json(doc));
    Json saved = doc;
    saved["categories"][0]["push"] = true;
    revaveServer.on("POST", "/api/mobile/zelto_notify_prefs.php", FakeResponse::json(saved));
    open(1280, QStringLiteral("notifications"));
    click(QStringLiteral("settings-account-notices"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("push-category-billing")) && find(QStringLiteral("push-device-card")); }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("push-device-state"))->text(),
              "この端末では現在プッシュを利用できません。メールでのお知らせは続きます。");
    EXPECT_EQ(find<QLabel>(QStringLiteral("push-title"))->text(), "お知らせ");
    // Narrowed to the billing row first, since a switch name such as "push-switch-push" does not
    // say which category it belongs to.
    find(QStringLiteral("push-category-billing"))->findChild<QAbstractButton *>(QStringLiteral("push-switch-push"))->click();
    ASSERT_TRUE(waitFor([&] { return revaveServer.requests().back().method == "POST"; }));
    // Only the channel that moved is sent: the category's "email" value is in the loaded document
    // but not in the save.
    EXPECT_EQ(*revaveServer.requests().back().json, (Json{{"changes", {{"billing", {{"push", true}}}}}, {"lang", "ja"}}));
}

} // namespace
} // namespace zelto::test

namespace zelto::test {
namespace {

// A start entry that records what it is asked and can refuse.
class RecordingEntry : public StartEntry {
public:
    // The list is borrowed and must outlive the entry. The fixture owns it, and
    // SettingsGeneralTest drops the entry in TearDown, before the fixture itself goes.
    explicit RecordingEntry(QStringList *calls, bool fails) : calls_(calls), fails_(fails) {}
    QCoro::Task<bool> exists() override { co_return present_; }
    // Notes the attempt before refusing, and leaves present_ false when it refuses, so a later
    // exists() still answers that there is no entry.
    QCoro::Task<void> add() override {
        *calls_ << QStringLiteral("add");
        if (fails_) throw std::runtime_error("denied");
        present_ = true;
        co_return;
    }
    // Succeeds even when `fails_` is set; that flag affects add() alone.
    QCoro::Task<void> remove() override {
        *calls_ << QStringLiteral("remove");
        present_ = false;
        co_return;
    }

private:
    QStringList *calls_;
    bool fails_;
    bool present_ = false;
};

// Whether some request to `server` carried `name` = `value` in its query, form or JSON body.
bool sent(const FakeServer &server, const char *name, const QString &value) {
    for (const RecordedRequest &r : server.requests()) {
        if (r.queryValue(QLatin1String(name)) == value || r.formValue(QLatin1String(name)) == value) return true;
        // Looks at the top level of a JSON object; a field nested deeper is not found.
        if (r.json && r.json->is_object() && r.json->contains(name)) {
            const Json &v = r.json->at(name);
            // Values that are not strings are compared in their JSON spelling: the number 1
            // matches "1", but true becomes "true" and does not.
            const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
            if (text == value) return true;
        }
    }
    return false;
}

class SettingsGeneralTest : public SettingsScreenTest {
protected:
    // The base class goes first and closes the window, so clearing these app-wide stores does not
    // redraw a live screen. The stores outlast the test, so whatever it put into them must be
    // emptied here.
    void TearDown() override {
        SettingsScreenTest::TearDown();
        MenuStore::I().clear();
        TranslationPrefs::I().apply(std::nullopt);
        ReplyModePrefs::I().apply(std::nullopt);
        OfficePreferences::resetForTesting();
        DesktopStartup::I().resetForTesting(nullptr);
        ChatController::I().mutedIds.set({});
        ChatController::I().conversations.force({});
    }
};

TEST_F(SettingsGeneralTest, TheOfficeSwitchOnlyWithAnOfficeEntryInItsLanguageTable) {
    open(1280, QStringLiteral("general"));
    EXPECT_FALSE(find(QStringLiteral("settings-office-switch")));
    window.reset();

    MenuStore::I().menu().set(WorkspaceMenu::fromReply(
        Json{{"sections", {Json{{"id", "work"}, {"items", {Json{{"key", "office"}, {"target", "screen:office"}}}}}}}}));
    // Separates a menu that could not be read from a screen that does not show the row: without a
    // menu the checks below would fail for the wrong reason.
    ASSERT_TRUE(MenuStore::I().menu().value());
    AppLang::code().set(QStringLiteral("ja"));
    open(1280, QStringLiteral("general"));
    auto *row = find(QStringLiteral("settings-office-switch"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<QLabel *>("settings-row-title")->text(), "オフィスをバックグラウンドで維持");
    // The click is expected to turn the setting off, which means something only if it was on
    // before.
    ASSERT_TRUE(OfficePreferences::background().value());
    row->findChild<QAbstractButton *>("settings-switch")->click();
    EXPECT_TRUE(waitFor([] { return !OfficePreferences::background().value(); }));
    // Looks the row up afresh on every try, because the one clicked above may have been replaced
    // when the setting changed.
    EXPECT_TRUE(waitFor([&] {
        QWidget *shownRow = find(QStringLiteral("settings-office-switch"));
        return shownRow && !shownRow->findChild<QAbstractButton *>("settings-switch")->isChecked();
    }));
}

TEST_F(SettingsGeneralTest, TranslationAndReplyModeCallTheirOwners) {
    // Automatic translation starts off with a target already chosen, so the missing target row
    // below depends on the switch and not on a missing language.
    TranslationPrefs::I().apply(Json{{"global", {{"auto", false}, {"target_lang", "pt"}}}});
    open(1280, QStringLiteral("general"));
    EXPECT_FALSE(find(QStringLiteral("settings-translation-target")));
    // Goes through the row, because "settings-switch" is the name of the switch in several rows.
    find(QStringLiteral("global-auto-translate"))->findChild<QAbstractButton *>("settings-switch")->click();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("settings-translation-target")); }));
    // Either server will do: the test asks that the change is sent, not which of the two receives
    // it.
    EXPECT_TRUE(waitFor([&] { return sent(chatServer, "auto", "1") || sent(revaveServer, "auto", "1"); }));

    // Before the server's reply-mode settings, the suggest row is disabled with the reason.
    ReplyModePrefs::I().apply(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("reply-mode-suggest")); }));
    auto *suggest = find(QStringLiteral("reply-mode-suggest"));
    EXPECT_FALSE(suggest->isEnabled());
    EXPECT_EQ(suggest->findChild<QLabel *>("settings-row-subtitle")->text(), "Not enabled on the server yet");
    EXPECT_TRUE(find(QStringLiteral("reply-mode-global")));
    click(QStringLiteral("reply-mode-manual"));
    EXPECT_TRUE(waitFor([&] { return sent(chatServer, "mode", "manual") || sent(revaveServer, "mode", "manual"); }));
}

TEST_F(SettingsGeneralTest, MutedConversationsListedAndUnmuted) {
    open(1280, QStringLiteral("general"));
    EXPECT_TRUE(find(QStringLiteral("settings-muted-none")));
    Conversation listed;
    listed.id = 7;
    listed.name = QStringLiteral("Sales");
    listed.type = QStringLiteral("group");
    listed.muted = true;
    ChatController::I().conversations.force({listed});
    // The two muted conversations come from different places. 7 is a listed conversation with its
    // own muted flag; 42 is just an id with no conversation behind it, so its row falls back to
    // "Conversation #42".
    ChatController::I().mutedIds.set({42});
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("settings-muted-42")) && find(QStringLiteral("settings-muted-7")); }));
    EXPECT_EQ(find(QStringLiteral("settings-muted-42"))->findChild<QLabel *>("settings-muted-name")->text(), "Conversation #42");
    click(QStringLiteral("settings-unmute"));  // the first row: 42
    // The id has to leave the store as well as the list on screen, so both are checked.
    EXPECT_TRUE(waitFor([&] { return !ChatController::I().mutedIds.value().contains(42); }));
    EXPECT_TRUE(waitFor([&] { return !find(QStringLiteral("settings-muted-42")); }));
}

TEST_F(SettingsGeneralTest, WindowSwitchesReachStartupAndTheWindow) {
    // This entry refuses add(), so switching it on must show an error and fall back to off.
    DesktopStartup::I().resetForTesting(std::make_unique<RecordingEntry>(&calls, true));
    // The real setting of the app is read here and put back on the last line, since this fixture's
    // TearDown does not touch it.
    const bool tray = DesktopWindow::I().closeToTray().value();
    open(1280, QStringLiteral("general"));
    for (const char *name : {"settings-start-with-system", "settings-start-minimized", "settings-close-to-tray",
                             "settings-minimize", "settings-maximize"})
        EXPECT_TRUE(find(QLatin1String(name))) << name;
    EXPECT_FALSE(find(QStringLiteral("settings-startup-error")));
    find(QStringLiteral("settings-start-with-system"))->findChild<QAbstractButton *>("settings-switch")->click();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("settings-startup-error")); }));  // the entry refused
    // One attempt and no clean-up call: the refusal is neither retried nor followed by remove().
    EXPECT_EQ(calls, QStringList{"add"});
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("settings-start-with-system")); }));
    EXPECT_FALSE(find(QStringLiteral("settings-start-with-system"))->findChild<QAbstractButton *>("settings-switch")->isChecked());
    // Compared as "different from before", so the test works whichever way the setting stood at
    // the start.
    const bool minimized = DesktopStartup::I().startMinimized();
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("settings-start-minimized")); }));
    find(QStringLiteral("settings-start-minimized"))->findChild<QAbstractButton *>("settings-switch")->click();
    EXPECT_TRUE(waitFor([&] { return DesktopStartup::I().startMinimized() != minimized; }));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("settings-close-to-tray")); }));
    find(QStringLiteral("settings-close-to-tray"))->findChild<QAbstractButton *>("settings-switch")->click();
    EXPECT_TRUE(waitFor([&] { return DesktopWindow::I().closeToTray().value() != tray; }));
    DesktopWindow::I().setCloseToTray(tray);
}

} // namespace
} // namespace zelto::test

namespace zelto::test {
namespace {

TEST_F(SettingsScreenTest, LanguageTabSwitchesTheAppAndPreviewsTheTextSize) {
    open(1280, QStringLiteral("language"));
    EXPECT_TRUE(find(QStringLiteral("settings-lang-note")));
    // Finds the label on each call, as a rebuilt tab has a new one. A missing label gives -1, and
    // so does a QFont sized in points, so neither can pass for the expected 14.
    auto sampleSize = [&] {
        auto *l = find<QLabel>(QStringLiteral("settings-text-preview-sample"));
        return l ? l->font().pixelSize() : -1;
    };
    EXPECT_EQ(sampleSize(), 14);
    testing_support::await(TextScale::set(1.3));
    // The sample's size follows the scale: 14 × 1.3 = 18.2, shown as 18 whole pixels.
    EXPECT_TRUE(waitFor([&] { return sampleSize() == 18; }));
    auto *large = find<SettingsRadioRow>(QStringLiteral("settings-text-size-3"));
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->selected());
    // Put back by hand so that the larger text does not carry over into the rest of the test.
    testing_support::await(TextScale::set(1.0));

    // The choice and the title are in place once this task has finished. The preview text is
    // waited for instead, as it may follow a little later.
    testing_support::await(screen->_setLang(QStringLiteral("ja")));
    EXPECT_EQ(screen->langChoice(), "ja");
    EXPECT_EQ(screen->appBar()->title(), "設定");
    EXPECT_TRUE(waitFor([&] {
        auto *l = find<QLabel>(QStringLiteral("settings-text-preview-sample"));
        return l && l->text() == "おはようございます。会議は10時に変更です。";
    }));
    testing_support::await(screen->_setLang(QString()));  // back to the device's language
    // Following the device is kept as an empty choice and not as the code of the language the
    // device happens to use.
    EXPECT_EQ(screen->langChoice(), "");
}

} // namespace
} // namespace zelto::test

namespace zelto::test {
namespace {

TEST_F(SettingsScreenTest, AboutTabShowsTheVersionCreditsAndTheUpdaterState) {
    // The updater's state is app-wide, so it is kept here and put back once the states have been
    // tried.
    const std::optional<Json> savedState = DesktopUpdater::I().state().value();
    DesktopUpdater::I().state().set(std::nullopt);
    open(1280, QStringLiteral("about"));
    for (const char *name : {"settings-about-version", "settings-about-wiki", "settings-about-history",
                             "settings-about-credits", "settings-about-update"})
        EXPECT_TRUE(find(QLatin1String(name))) << name;
    EXPECT_EQ(find<QLabel>(QStringLiteral("settings-about-version"))->text(),
              QStringLiteral("Version %1 (%2) · Windows").arg(appVersion, appBuild));
    // Reads the row again on each call, so every state is compared with what is on screen at that
    // moment.
    auto updateLine = [&] { return find<SettingsNavRow>(QStringLiteral("settings-about-update"))->subtitle(); };
    EXPECT_EQ(updateLine(), "ZELTO updates itself in the background.");
    const Json installing = {{"state", "installing"}, {"version", "9.9.9"}};
    // "checking" shows the same line as having no state at all, while "installing" borrows the
    // updater's own banner text, so the two places cannot disagree.
    const std::pair<Json, QString> states[] = {
        {Json{{"state", "uptodate"}}, "You are on the latest version."},
        {Json{{"state", "error"}}, "Could not check right now."},
        {installing, DesktopUpdater::bannerText(installing)},
        {Json{{"state", "checking"}}, "ZELTO updates itself in the background."},
    };
    for (const auto &[state, line] : states) {
        DesktopUpdater::I().state().set(state);
        // Checked with no waiting: the row must change its line as part of setting the state.
        EXPECT_EQ(updateLine(), line) << state.dump();
    }
    // Gives the installing case its weight: if the banner text were empty, an empty row would have
    // matched it.
    EXPECT_FALSE(DesktopUpdater::bannerText(installing).isEmpty());
    DesktopUpdater::I().state().set(savedState);

    // The address is built from the configured chat server, which may use either scheme, so both
    // are caught.
    UrlCatcher http(QStringLiteral("http")), https(QStringLiteral("https"));
    click(QStringLiteral("settings-about-credits"));
    // One click, one address, on whichever scheme it came. Waiting for it also makes sure that the
    // first() on the next line has something to return.
    ASSERT_TRUE(waitFor([&] { return http.urls.size() + https.urls.size() == 1; }));
    const QUrl opened = http.urls.isEmpty() ? https.urls.first() : http.urls.first();
    EXPECT_EQ(opened, QUrl(AppConfig::chat(QStringLiteral("assets/chat-media/credits.html"))));
    EXPECT_TRUE(opened.path().endsWith("/assets/chat-media/credits.html"));
}

} // namespace
} // namespace zelto::test
