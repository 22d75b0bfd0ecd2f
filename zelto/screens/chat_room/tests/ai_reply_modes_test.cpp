/*
 * Checks how a conversation's reply mode is described, picked and taken back from the agent. The
 * first test covers the plain text helpers. The others open a window with the mode button and the
 * agent banner, script the server's answers, and follow one choice from the click through the
 * request to the shared mode store that both widgets show. They run with immediate and with
 * delayed answers, so they wait for conditions and do not count on an answer being there already.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/format.h"
#include "zelto/screens/chat_room/ai_reply_modes.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

constexpr qint64 kModeConv = 5;

TEST(ReplyModeLinesTest, WhoSetTheMode) {
    const QString saved = AppLang::current();
    // One fixed time is used for every case that has one, so the cases differ only in language,
    // mode, name and whether a time is present.
    const QString at = QStringLiteral("2026-01-14 09:30:00");
    struct Case {
        const char *lang;
        ConvReplyMode own;
        QString line;       // without the time
        const char *timeSeparator;  // before the day and time; none when no time shows
    };
    const Case cases[] = {
        {"en", {"agent", "Aiko", at}, "Set by Aiko", " · "},
        {"en", {"agent", "Aiko", ""}, "Set by Aiko", nullptr},
        {"pt", {"suggest", "Aiko", at}, "Escolhido por Aiko", " · "},
        {"ja", {"agent", "Aiko", at}, "Aiko が設定", "・"},
        {"ja", {"manual", "Aiko", ""}, "Aiko が設定", nullptr},
        {"en", {"", "Aiko", at}, "", nullptr},  // follows the default
        {"en", {"agent", "  ", ""}, "", nullptr},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QLatin1String(c.lang));
        // The day and time come from the app's own formatters, called after the language is set.
        // Only the wording and the separator are spelled out in the table, such as " · " in
        // English and "・" in Japanese.
        QString expected = c.line;
        if (c.timeSeparator)
            expected += QString::fromUtf8(c.timeSeparator) + dayHeader(Json(utf8(at))) + u' ' + formatTime(Json(utf8(at)));
        EXPECT_EQ(replyModeSetByLine(c.own), expected) << c.lang << " " << c.own.mode.toStdString();
    }
    // A failed EXPECT does not leave the test, so the language is restored even when a case fails.
    AppLang::code().set(saved);
    // "global" and an unknown id both give no mode, so a caller cannot tell the two apart from
    // this result alone.
    const std::pair<const char *, std::optional<ReplyMode>> choices[] = {
        {"manual", ReplyMode::manual}, {"suggest", ReplyMode::suggest}, {"agent", ReplyMode::agent},
        {"global", std::nullopt},      {"other", std::nullopt}};
    for (const auto &[id, mode] : choices) EXPECT_EQ(replyModeOfChoice(QLatin1String(id)), mode) << id;
}

// Gives each test the direct conversation 5 and an empty mode store. The window owns the
// navigator, the toast host, the button and the banner, so the raw pointers below are valid only
// between openWindow() and the reset in TearDown().
class ReplyModePickerTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        // The store is one instance for the whole process. Without this, a mode applied by an
        // earlier test would show up in the first expectations of the next.
        ReplyModePrefs::I().apply(std::nullopt);
        Conversation c = Conversation::fromJson(Json{{"id", kModeConv}, {"type", "direct"}, {"name", "Bruno Silva"},
                                                     {"other_user", {{"id", 9}, {"name", "Bruno Silva"}}}});
        engine().conversations.force({c});
    }
    void TearDown() override {
        // The widgets go first, so clearing the store afterwards does not reach a button or banner
        // of this test.
        window.reset();
        pumpEvents();
        ReplyModePrefs::I().apply(std::nullopt);
        EngineOpsTest::TearDown();
    }
    // The width decides how the picker appears: the tests use 900 for the popover and 420 for the
    // sheet. It also decides whether the button has room for its label.
    void openWindow(int width) {
        window = std::make_unique<QWidget>();
        window->resize(width, 700);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, width, 700);
        nav->makeRoot();
        auto *screen = new QWidget;
        framework::detach(nav->push(screen, QStringLiteral("screen")));
        toastHost = new framework::ToastHost(window.get());
        button = new ReplyModeButton(kModeConv, 36, false, screen);
        button->move(20, 600);
        banner = new AgentModeBanner(kModeConv, screen);
        banner->setGeometry(0, 540, width, 44);
        window->show();
        pumpEvents();
    }
    // Builds a whole "reply_mode" answer; tests that need only the modes take its "summary" part.
    // The agent option is refused with a reason in every answer, even where the agent is the
    // current mode.
    static Json optionsReply(const char *global, Json own = Json::object()) {
        Json conversations = Json::object();
        // An empty `own` leaves the conversation out, which means it follows the default. With
        // {"mode": "manual"} the map becomes {"5": {"mode": "manual"}}, the key being text.
        if (!own.empty()) conversations[std::to_string(kModeConv)] = own;
        return Json{{"ok", true},
                    {"summary", {{"global", {{"mode", global}}}, {"conversations", conversations}}},
                    {"options", {{"manual", {{"available", true}}},
                                 {"suggest", {{"available", true}}},
                                 {"agent", {{"available", false}, {"reason", "role"}, {"message", "Only managers"}}}}}};
    }
    // A row of the open popover or sheet, wherever it is.
    static QWidget *row(const char *id) {
        // The popover can be a window of its own while the sheet sits inside the test window, so
        // each top-level widget is searched. The visibility test skips a picker that is closed but
        // not yet deleted.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (QWidget *w = top->findChild<QWidget *>(QStringLiteral("reply-mode-") + QLatin1String(id)); w && w->isVisible())
                return w;
        return nullptr;
    }
    static void clickRow(const char *id) {
        QWidget *r = row(id);
        // This leaves only the helper: after a missing row the calling test goes on, with the
        // failure recorded.
        ASSERT_NE(r, nullptr) << id;
        QTest::mouseClick(r, Qt::LeftButton, {}, r->rect().center());
        pumpEvents();
    }
    QStringList selectedRows() const {
        QStringList out;
        // The fixed order makes the result comparable whatever the rows' places on screen. A row
        // that is absent counts as not selected.
        for (const char *id : {"global", "manual", "suggest", "agent"})
            if (QWidget *r = row(id); r && r->property("selected").toBool()) out << QLatin1String(id);
        return out;
    }

    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toastHost = nullptr;
    ReplyModeButton *button = nullptr;
    AgentModeBanner *banner = nullptr;
};

// Covers a choice that succeeds: open, reload, try a row that is off, choose "manual", and see the
// store and the button follow.
TEST_P(ReplyModePickerTest, WideWindowsShowThePopoverAfterTheReload) {
    openWindow(900);
    EXPECT_TRUE(button->showsLabel());
    // With nothing applied yet, the button falls back to the manual mode's name.
    EXPECT_EQ(button->toolTip(), QStringLiteral("Reply mode: My reply"));
    // Both answers are scripted before the picker starts, because its reload can be answered at
    // once in the immediate run.
    script("reply_mode", optionsReply("suggest"));
    script("reply_mode_set", {FakeResponse::json(Json{{"ok", true}, {"summary", optionsReply("suggest", {{"mode", "manual"}})["summary"]}})});
    auto picker = testing_support::start(showReplyModePicker(button, kModeConv));
    pumpEvents();
    // Only the delayed run can see this moment; in the immediate one the answer may already have
    // opened the popover.
    if (delayed()) {
        EXPECT_EQ(row("global"), nullptr) << "the popover waits for the reload";
    }
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([] { return row("global") != nullptr; }));
    // The answer has no entry for conversation 5, so the row for the default is the selected one,
    // although the default itself is "suggest".
    EXPECT_EQ(selectedRows(), QStringList{"global"}) << "follows the default: no mode checked";
    EXPECT_EQ(button->shownMode(), ReplyMode::suggest) << "the button shows the default's mode";
    EXPECT_FALSE(row("agent")->isEnabled());
    EXPECT_EQ(row("agent")->toolTip(), QStringLiteral("Only managers"));
    EXPECT_EQ(row("suggest")->toolTip(), replyModeDescription(ReplyMode::suggest));

    clickRow("agent");  // disabled: nothing
    EXPECT_FALSE(picker.done());
    clickRow("manual");
    complete(picker);
    // Exactly one request covers the click on the disabled row as well: had it been accepted, a
    // second one would be here.
    ASSERT_EQ(sent("reply_mode_set").size(), 1u);
    EXPECT_EQ(sent("reply_mode_set")[0].formValue(QStringLiteral("mode")), QStringLiteral("manual"));
    EXPECT_EQ(sent("reply_mode_set")[0].formValue(QStringLiteral("scope")), QStringLiteral("conversation"));
    EXPECT_EQ(button->shownMode(), ReplyMode::manual);
    EXPECT_FALSE(ReplyModePrefs::I().followsGlobal(kModeConv));
}

// Covers a choice the server refuses: the sheet opens from what the store knows, enables its rows
// after the reload, shows the refusal and puts the old mode back.
TEST_P(ReplyModePickerTest, NarrowWindowsShowTheSheetAtOnceAndARefusalSaysWhy) {
    openWindow(420);
    EXPECT_FALSE(button->showsLabel());
    // The store is filled before the picker opens, so the banner is already up and there is an own
    // mode to return to.
    ReplyModePrefs::I().apply(optionsReply("manual", {{"mode", "agent"}, {"set_by_name", "Aiko"}})["summary"]);
    EXPECT_TRUE(banner->isVisible());
    script("reply_mode", optionsReply("manual", {{"mode", "agent"}, {"set_by_name", "Aiko"}}));
    script("reply_mode_set", {FakeResponse::json(Json{{"ok", false}, {"message", "Not in this conversation"}})});
    auto picker = testing_support::start(showReplyModePicker(button, kModeConv));
    pumpEvents();
    ASSERT_NE(row("suggest"), nullptr) << "the sheet opens before the reload";
    auto *name = window->findChild<QLabel *>(QStringLiteral("reply-mode-conversation"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Bruno Silva"));
    EXPECT_FALSE(row("suggest")->isEnabled()) << "nothing known from the server yet";
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([] { return row("suggest") && row("suggest")->isEnabled(); }));
    EXPECT_EQ(selectedRows(), QStringList{"agent"});
    // No time was sent, so the line ends with the name. The line break shows that it stands below
    // other text in the note.
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("reply-mode-note"))->text().endsWith(QStringLiteral("\nSet by Aiko")));

    clickRow("global");
    // The reload was the first request, and the choice is the second.
    ASSERT_TRUE(waitRequests(2));
    ASSERT_TRUE(deliver([&] {
        auto *e = window->findChild<QWidget *>(QStringLiteral("reply-mode-error"));
        return e && e->isVisible();
    }));
    // Going back to the default is sent as the mode "global"; the choice is not simply left out.
    EXPECT_EQ(sent("reply_mode_set")[0].formValue(QStringLiteral("mode")), QStringLiteral("global"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("reply-mode-error-text"))->text(),
              QStringLiteral("Not in this conversation"));
    EXPECT_EQ(ReplyModePrefs::I().effective(kModeConv), ReplyMode::agent) << "rolled back";
    window->findChild<QPushButton *>(QStringLiteral("reply-mode-error-ok"))->click();
    // The picker's task ends only after the error is confirmed, so awaiting it before the click
    // would never finish.
    complete(picker);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("reply-mode-error")), nullptr);
}

TEST_P(ReplyModePickerTest, TakingOverFromTheAgent) {
    openWindow(900);
    EXPECT_FALSE(banner->isVisible());
    ReplyModePrefs::I().apply(optionsReply("manual", {{"mode", "agent"}})["summary"]);
    EXPECT_TRUE(banner->isVisible());
    // The answers are used in order: the first click is refused, the second accepted. The picker
    // is not opened here, so no "reply_mode" answer is scripted.
    script("reply_mode_set", {FakeResponse::json(Json{{"ok", false}, {"reason", "offline"}}),
                              FakeResponse::json(Json{{"ok", true}, {"summary", optionsReply("manual", {{"mode", "manual"}})["summary"]}})});
    window->findChild<QPushButton *>(QStringLiteral("agent-mode-takeover"))->click();
    // Checked before events are pumped, so the banner must hide within the click itself.
    EXPECT_FALSE(banner->isVisible()) << "the store changes at once";
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return banner->isVisible(); })) << "a refusal brings the agent back";
    pumpEvents();
    EXPECT_EQ(toastHost->currentText(), replyModeReasonText(QStringLiteral("offline")));

    window->findChild<QPushButton *>(QStringLiteral("agent-mode-takeover"))->click();
    ASSERT_TRUE(waitRequests(2));
    ASSERT_TRUE(deliver([&] { return sent("reply_mode_set").size() == 2; }));
    // The condition is never true, so this simply runs events for 100 ms. A late rollback would
    // get time to show the banner again and fail the next check.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    pumpEvents();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(sent("reply_mode_set")[1].formValue(QStringLiteral("mode")), QStringLiteral("manual"));
    EXPECT_EQ(button->shownMode(), ReplyMode::manual);
}

// Runs each picker test twice, named Immediate for false and Delayed for true.
INSTANTIATE_TEST_SUITE_P(ServerTiming, ReplyModePickerTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
