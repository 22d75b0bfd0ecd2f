// The own profile screen against the fake chat server, the engine answering
// yes or no (at once, and late on the FakeClock): the sections the server's
// profile allows, the status draft and its expiry caption, the sixty code
// points, the one action at a time, refusals with their toasts and the old
// value back, and the banner image's upload.

#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/session.h"
#include "zelto/screens/chat_room/emoji_picker.h"
#include "zelto/screens/settings/profile_screen.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/profile_card.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "testing/fake_file_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTemporaryDir>

namespace zelto::test {
namespace {

// The signed-in user's id in these tests. It has to agree with the id in ownProfileAnswer() and
// with the "7" that the first test expects in the request's user_id field.
constexpr qint64 kMe = 7;
// These action names are the keys of the fake server: script() queues answers under one, and
// sent() returns the requests recorded for it.
const QString kProfile = QStringLiteral("user_profile");
const QString kStatus = QStringLiteral("set_custom_status");
const QString kBanner = QStringLiteral("set_profile_banner");
const QString kUpload = QStringLiteral("upload_profile_banner");
const QString kDecoration = QStringLiteral("set_avatar_decoration");

// Whether a key is present matters as much as its value: custom_status is null here and the status
// section still shows, while a test that wants a section gone erases its key. Each call builds a
// fresh object, so a test may change its copy freely.
Json ownProfileAnswer() {
    return Json{{"ok", true},
                {"user",
                 {{"id", kMe},
                  {"name", "Aiko"},
                  {"email", "aiko@zelto.test"},
                  {"phone", "+81 3-0000-0000"},
                  {"custom_status", nullptr},
                  {"avatar_decoration", ""},
                  {"banner", {{"color", "#124E7A"}}}}}};
}

// Runs each TEST_P twice, with the server answering at once and with it answering late. Test
// bodies therefore wait with until() or idle() instead of assuming when an answer arrives.
class ProfileScreenTest : public EngineOpsTest {
protected:
    // The toasts and captions are compared with their English texts, so the language is set before
    // any screen is built.
    void SetUp() override {
        EngineOpsTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        // The window goes first, taking the screen with it while the base fixture is still up; the
        // pump then lets the events it left behind run before EngineOpsTest::TearDown().
        window.reset();
        testing_support::pumpEvents();
        EngineOpsTest::TearDown();
    }

    // The screen shown, after its profile request was answered.
    ProfileScreen *open(int width = 480) {
        // Assigning a new window destroys the one from an earlier open(), so a test may open the
        // screen once for each case of a loop. The QPointers below are then set to the new
        // widgets.
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, width, 900);
        nav->makeRoot();
        toastHost = new framework::ToastHost(window.get());
        screen = new ProfileScreen;
        // The task push() returns is not awaited; the wait below watches the screen and its
        // request instead.
        framework::detach(nav->push(screen, QStringLiteral("profile")));
        window->show();
        // Requests of earlier screens in the same test stay on record, so the wait asks for one
        // more than this count, not for one in all.
        const std::size_t before = sent(kProfile).size();
        EXPECT_TRUE(drive([&] { return screen->isVisible() && sent(kProfile).size() > before; }));
        // Without a profile in the answer profile() stays empty and there is nothing to wait for,
        // so the other branch runs a further _load() to its end. Such a case can leave more than
        // one profile request on record, which is why tests read the last one.
        if (profileExpected) EXPECT_TRUE(until([&] { return screen->state()->profile().has_value(); }));
        else finish(screen->state()->_load());  // ends once the server has answered
        testing_support::pumpEvents();
        return screen;
    }
    // Looks at visible widgets only, so a section that exists but is hidden counts as absent.
    // Gives null when no window is open or nothing of type W with that name is showing.
    template <typename W = QWidget>
    W *find(const QString &name) const {
        if (!window) return nullptr;
        for (W *w : window->findChildren<W *>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Also false when the control is missing or hidden. A test that expects false therefore does
    // not prove that the control is there, merely that it cannot be used.
    bool enabled(const QString &name) const {
        auto *w = find(name);
        return w && w->isEnabled();
    }
    // A disabled button ignores QAbstractButton::click(), so clicking one passes silently. The
    // ASSERT leaves this helper alone; the calling test goes on after the recorded failure.
    void click(const QString &name) {
        auto *b = find<QAbstractButton>(name);
        ASSERT_TRUE(b) << qPrintable(name);
        b->click();
    }
    // Waits until no action runs (the late server's answers delivered).
    bool idle() { return until([&] { return !screen || !screen->state()->busy(); }); }
    // Lets the answers arrive (late ones after the server's delay) until `done()` holds.
    bool until(const std::function<bool()> &done) {
        // At most 100 rounds of up to 40 ms of pumping each, about four seconds, before giving up.
        // In the late run a round that did not reach the condition moves the clock by one
        // kServerDelay; checking done() again first keeps the clock from moving further than
        // needed.
        for (int i = 0; i < 100 && !done(); ++i) {
            testing_support::pumpUntil(done, std::chrono::milliseconds(40));
            if (!done() && delayed()) advance(kServerDelay);
        }
        // The condition is read once more after the last pump, so a state that held for a moment
        // and was gone again is reported as false.
        testing_support::pumpEvents();
        return done();
    }
    QString toastText() const { return toastHost ? toastHost->currentText() : QString(); }
    // Pumps without moving the fake clock, and wants the whole text to match.
    bool waitToast(const QString &text) {
        return testing_support::pumpUntil([&] { return toastText() == text; });
    }
    // Sends the text as a single key press straight to the field, which needs no focus. It is
    // inserted at the cursor as one piece, so it adds to what is already there, and a long string
    // meets the length limit in one go.
    void type(const QString &text) {
        auto *field = find<QLineEdit>(QStringLiteral("status-text"));
        ASSERT_TRUE(field);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }
    // The marker tells a missing field from an empty one; an expected empty text would otherwise
    // pass without any field.
    QString fieldText() const {
        auto *field = find<QLineEdit>(QStringLiteral("status-text"));
        return field ? field->text() : QStringLiteral("<none>");
    }

    // Owns the widgets below through Qt's parent chain; their QPointers turn null when it is
    // destroyed, which is why idle() and toastText() check them first.
    std::unique_ptr<QWidget> window;
    QPointer<framework::Navigator> nav;
    QPointer<framework::ToastHost> toastHost;
    QPointer<ProfileScreen> screen;
    // Set to false before open() when the scripted answer carries no profile; otherwise open()
    // uses up all its rounds and fails.
    bool profileExpected = true;
};

// Status, decoration and banner follow the keys of the answer, while the presence section and the
// account note show in every case, even after a refusal or a 500.
TEST_P(ProfileScreenTest, TheServersProfileDecidesTheSections) {
    struct Case {
        const char *name;
        FakeResponse answer;
        bool status, decoration, banner;
    };
    // The key is erased, not set to null: a null custom_status still counts as a server that
    // supports the status.
    Json noBanner = ownProfileAnswer();
    noBanner["user"].erase("banner");
    Json onlyBanner = ownProfileAnswer();
    onlyBanner["user"].erase("custom_status");
    onlyBanner["user"].erase("avatar_decoration");
    const Case cases[] = {
        {"all three", FakeResponse::json(ownProfileAnswer()), true, true, true},
        {"no banner", FakeResponse::json(noBanner), true, true, false},
        {"banner only", FakeResponse::json(onlyBanner), false, false, true},
        {"refused", FakeResponse::json(Json{{"ok", false}, {"error", "nope"}}), false, false, false},
        {"server error", FakeResponse::json(Json::object(), 500), false, false, false},
    };
    for (const Case &c : cases) {
        // Drops the answer scripted for the previous case, so the next open() gets its own.
        scripts.clear();
        script(kProfile, {c.answer});
        // False just for the refusal and the server error. Decoration needs no mention, since no
        // case has it without the status.
        profileExpected = c.status || c.banner;
        open();
        EXPECT_EQ(sent(kProfile).back().formValue(QStringLiteral("user_id")), QStringLiteral("7")) << c.name;
        EXPECT_EQ(bool(find(QStringLiteral("profile-section-status"))), c.status) << c.name;
        EXPECT_EQ(bool(find(QStringLiteral("profile-section-decoration"))), c.decoration) << c.name;
        EXPECT_EQ(bool(find(QStringLiteral("profile-section-banner"))), c.banner) << c.name;
        EXPECT_TRUE(find(QStringLiteral("profile-section-presence"))) << c.name;
        EXPECT_TRUE(find(QStringLiteral("profile-account-note"))) << c.name;
    }
}

TEST_P(ProfileScreenTest, TheDraftTakesTheActiveStatusAndItsExpiry) {
    // Taken from the fixture's clock in local time, because the caption leaves the date out when
    // the expiry falls on that clock's today.
    const QDate today = clock.wallNow().toLocalTime().date();
    const QDateTime tonight(today, QTime(18, 30), Qt::LocalTime);
    const QDateTime tomorrow = tonight.addDays(1);
    struct Case {
        const char *name;
        std::optional<CustomStatus> status;
        QString duration;
        QString checkedChip;  // empty: none
        QString caption;      // empty: hidden
    };
    // A status with an expiry gives the duration "keep", which has no chip, so none is checked and
    // the caption names the time instead. One without expiry maps to "never", and no status at all
    // starts the draft at "today".
    const Case cases[] = {
        {"until tonight", CustomStatus{"🍱", "Lunch", tonight}, "keep", "", "(now: until 18:30)"},
        {"until tomorrow", CustomStatus{"", "Away", tomorrow}, "keep", "",
         QStringLiteral("(now: until %1/%2 18:30)").arg(tomorrow.date().day()).arg(tomorrow.date().month())},
        {"no expiry", CustomStatus{"🎧", "", std::nullopt}, "never", "never", ""},
        {"none", std::nullopt, "today", "today", ""},
    };
    for (const Case &c : cases) {
        scripts.clear();
        Json answer = ownProfileAnswer();
        // Without a status the key is set to null and stays in the answer, so the section is still
        // drawn and its empty draft can be checked.
        answer["user"]["custom_status"] = c.status ? c.status->toJson() : Json();
        script(kProfile, answer);
        open();
        EXPECT_EQ(screen->state()->durationDraft(), c.duration) << c.name;
        for (const QString &d : ProfileState::statusDurations()) {
            auto *chip = find<QPushButton>(QStringLiteral("status-duration-") + d);
            ASSERT_TRUE(chip);
            EXPECT_EQ(chip->isChecked(), d == c.checkedChip) << c.name << " " << qPrintable(d);
        }
        auto *caption = find<QLabel>(QStringLiteral("status-keep-until"));
        // A caption that is not showing reads as an empty text here, which is what the cases
        // without an expiry expect.
        EXPECT_EQ(caption ? caption->text() : QString(), c.caption) << c.name;
        EXPECT_EQ(fieldText(), c.status ? c.status->text : QString()) << c.name;
        // An active status is enough to enable Save, even though the draft has not been touched.
        EXPECT_EQ(enabled(QStringLiteral("status-save")), c.status.has_value()) << c.name;
        // The card's bubble shows the status, or the prompt to set one.
        EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("profile-status-bubble"))) << c.name;
        EXPECT_EQ(screen->state()->_draftStatus().has_value(), c.status.has_value()) << c.name;
    }
    // Without a status, Save waits for a text that is not blank.
    type(QStringLiteral("   "));
    // The last case left the screen open without a status, so these lines work on its empty draft.
    EXPECT_FALSE(enabled(QStringLiteral("status-save")));
    type(QStringLiteral("Out"));
    // The field now holds three blanks followed by "Out", as type() adds to the text.
    EXPECT_TRUE(enabled(QStringLiteral("status-save")));
}

// Needs no screen or server, so it installs a clock of its own, standing at 09:05 on 9 March 2026.
TEST(ProfileUntilLabel, TodayWithoutTheDateOtherDaysWithIt) {
    framework::FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(9, 5), Qt::LocalTime));
    framework::Clock::install(&clock);
    // Only the date decides, not whether the time has passed: 07:04 is before the clock's 09:05
    // and still has no date. The year counts too, so 9 March 2027 is written "9/3 00:00". Day and
    // month are not padded, hours and minutes are.
    const std::pair<QDateTime, const char *> cases[] = {
        {QDateTime(QDate(2026, 3, 9), QTime(18, 30), Qt::LocalTime), "18:30"},
        {QDateTime(QDate(2026, 3, 9), QTime(7, 4), Qt::LocalTime), "07:04"},
        {QDateTime(QDate(2026, 3, 10), QTime(18, 30), Qt::LocalTime), "10/3 18:30"},
        {QDateTime(QDate(2027, 3, 9), QTime(0, 0), Qt::LocalTime), "9/3 00:00"},
    };
    for (const auto &[t, text] : cases) EXPECT_EQ(ProfileState::_untilLabel(t), QLatin1String(text));
    // The clock lives on this function's stack, so it is taken out before the function returns.
    // The checks above are EXPECTs, so a failing case still reaches this line.
    framework::Clock::install(nullptr);
}

TEST_P(ProfileScreenTest, TheStatusTextStopsAtSixtyCodePoints) {
    script(kProfile, ownProfileAnswer());
    open();
    const QString smile = QStringLiteral("😀");
    const QString a59(59, QLatin1Char('a'));
    // The last case types 59 letters and two emoji, 61 code points in 63 UTF-16 units, and loses
    // the second emoji whole.
    const std::pair<QString, QString> cases[] = {
        {QString(61, QLatin1Char('b')), QString(60, QLatin1Char('b'))},
        {a59 + smile, a59 + smile},                    // 61 UTF-16 units, 60 code points
        {a59 + QLatin1Char('a') + smile, a59 + QLatin1Char('a')},  // the pair is not split
        {a59 + smile + smile, a59 + smile},
    };
    for (const auto &[typed, kept] : cases) {
        auto *field = find<QLineEdit>(QStringLiteral("status-text"));
        ASSERT_TRUE(field);
        // type() adds to the text, so each case starts from an emptied field.
        field->clear();
        type(typed);
        EXPECT_EQ(fieldText(), kept) << typed.size();
        EXPECT_EQ(screen->state()->statusText(), kept);
        // The counter counts code points as well: 59 letters and one emoji are 61 UTF-16 units and
        // still read 60/60.
        EXPECT_EQ(find<QLabel>(QStringLiteral("status-counter"))->text(), QStringLiteral("60/60"));
    }
}

TEST_P(ProfileScreenTest, SavingAndClearingTheStatus) {
    script(kProfile, ownProfileAnswer());
    open();
    // Clearing while no status is active only empties the draft.
    type(QStringLiteral("Draft"));
    click(QStringLiteral("status-clear"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(fieldText(), QString());
    // Nothing was stored, so there was nothing to ask the server to clear.
    EXPECT_TRUE(sent(kStatus).empty());

    // A refusal keeps the draft, with its toast.
    script(kStatus, {FakeResponse::json(Json{{"ok", false}, {"error", "too_long"}}),
                     FakeResponse::json(Json{{"ok", true}, {"user", {{"custom_status", {{"emoji", ""}, {"text", "Lunch"}}}}}})});
    type(QStringLiteral("Lunch"));
    click(QStringLiteral("status-duration-1h"));
    click(QStringLiteral("status-save"));
    // Read straight after the click with no events pumped between: the action marks itself busy
    // within the click, even when the server answers at once.
    EXPECT_EQ(screen->state()->busy(), QStringLiteral("status"));
    EXPECT_FALSE(enabled(QStringLiteral("status-save")));
    EXPECT_FALSE(enabled(QStringLiteral("status-clear")));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(waitToast(QStringLiteral("Couldn't save the status. Try again.")));
    EXPECT_EQ(fieldText(), QStringLiteral("Lunch"));
    EXPECT_TRUE(screen->state()->dirty());
    // The shared AvatarRings holds no status after the refusal; the text survives in the screen's
    // draft alone.
    EXPECT_FALSE(AvatarRings::I().statusFor(kMe));

    // Accepted: the draft is the stored status again.
    click(QStringLiteral("status-save"));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(waitToast(QStringLiteral("Status saved")));
    // The chip was clicked once, before the refused save, so the refusal kept the duration along
    // with the text.
    EXPECT_EQ(sent(kStatus).back().formValue(QStringLiteral("duration")), QStringLiteral("1h"));
    EXPECT_FALSE(screen->state()->dirty());
    EXPECT_EQ(fieldText(), QStringLiteral("Lunch"));

    // The done key in an emptied field saves the empty status: the engine clears it.
    auto *field = find<QLineEdit>(QStringLiteral("status-text"));
    field->clear();
    type(QString());
    // Sets the draft directly as well, so it is empty whatever the field itself reported while it
    // was being cleared.
    screen->state()->setStatusText(QString());
    emit field->returnPressed();
    ASSERT_TRUE(idle());
    // The whole list of fields is compared: an empty status is sent as clear=1, with no text,
    // emoji or duration beside it.
    EXPECT_EQ(fieldsOf(sent(kStatus).back()), (QList<QPair<QString, QString>>{{"clear", "1"}}));
    EXPECT_TRUE(waitToast(QStringLiteral("Status saved")));
    EXPECT_FALSE(AvatarRings::I().statusFor(kMe));
}

TEST_P(ProfileScreenTest, AStatusFromElsewhereLeavesTheTypedDraft) {
    script(kProfile, ownProfileAnswer());
    open();
    type(QStringLiteral("Typing"));
    // Stands for a change made on another device or screen: it goes into the shared AvatarRings,
    // not through this screen's actions.
    AvatarRings::I().noteStatus(kMe, CustomStatus{"🚆", "On the train", std::nullopt});
    testing_support::pumpEvents();
    EXPECT_EQ(fieldText(), QStringLiteral("Typing"));
    // The typed draft is kept as a whole; the emoji of the other status is not mixed into it.
    EXPECT_EQ(screen->state()->emojiDraft(), QString());
    // An untouched draft follows the change.
    click(QStringLiteral("status-clear"));
    ASSERT_TRUE(idle());
    AvatarRings::I().noteStatus(kMe, CustomStatus{"🚆", "On the train", std::nullopt});
    testing_support::pumpEvents();
    EXPECT_EQ(fieldText(), QStringLiteral("On the train"));
    // The duration comes over with the text, and this status has no expiry.
    EXPECT_EQ(screen->state()->durationDraft(), QStringLiteral("never"));
}

TEST_P(ProfileScreenTest, TheEmojiSheetGivesTheDraftItsEmoji) {
    script(kProfile, ownProfileAnswer());
    open();
    click(QStringLiteral("status-emoji"));
    QWidget *sheet = nullptr;
    // The sheet appears only after events have run, so the predicate both waits for it and stores
    // the pointer used below.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return (sheet = find(QStringLiteral("status-emoji-picker"))) != nullptr; }));
    EXPECT_TRUE(sheet->findChild<EmojiPickerView *>());
    // Closes the sheet with the value a pick would return, without going through the picker's own
    // buttons.
    closeDialog(sheet, QStringLiteral("🎉"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->state()->emojiDraft() == QStringLiteral("🎉"); }));
    EXPECT_TRUE(screen->state()->dirty());
    EXPECT_EQ(find<QPushButton>(QStringLiteral("status-emoji"))->text(), QStringLiteral("🎉"));
    EXPECT_TRUE(enabled(QStringLiteral("status-save")));
    // Dismissed: the draft keeps its emoji.
    click(QStringLiteral("status-emoji"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return (sheet = find(QStringLiteral("status-emoji-picker"))) != nullptr; }));
    closeDialog(sheet);
    // Waits until the sheet is gone; looking at the emoji any earlier would not show that the
    // dismissal left it alone.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !find(QStringLiteral("status-emoji-picker")); }));
    EXPECT_EQ(screen->state()->emojiDraft(), QStringLiteral("🎉"));
}

TEST_P(ProfileScreenTest, OneChangeAtATime) {
    script(kProfile, ownProfileAnswer());
    open();
    type(QStringLiteral("Lunch"));
    click(QStringLiteral("banner-color-0D6EFD"));
    // The busy key names the exact colour, not just the kind of change.
    EXPECT_EQ(screen->state()->busy(), QStringLiteral("banner:#0D6EFD"));
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe)->color, QStringLiteral("#0D6EFD"));  // shown at once
    for (const char *name : {"banner-upload", "banner-color-default", "banner-color-DB2777", "decoration-option-gold",
                             "presence-option-away", "presence-option-auto"})
        EXPECT_FALSE(enabled(QLatin1String(name))) << name;
    // The status controls stay enabled during a banner change, yet a _saveStatus() started
    // meanwhile does nothing, as the calls below show.
    for (const char *name : {"status-save", "status-clear", "status-emoji", "status-duration-30m"})
        EXPECT_TRUE(enabled(QLatin1String(name))) << name;
    // Actions started meanwhile do nothing.
    const std::size_t before = requestCount();
    // Called on the state directly because disabled buttons would swallow the clicks; what is
    // tested is the check inside the actions.
    framework::detach(screen->state()->_pickDecoration(QStringLiteral("gold")));
    framework::detach(screen->state()->_pick(QStringLiteral("away")));
    framework::detach(screen->state()->_saveStatus());
    framework::detach(screen->state()->_uploadBanner());
    EXPECT_EQ(screen->state()->busy(), QStringLiteral("banner:#0D6EFD"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(requestCount(), before + 1);
    EXPECT_EQ(sent(kBanner).size(), 1u);
    EXPECT_TRUE(sent(kDecoration).empty());
    EXPECT_TRUE(enabled(QStringLiteral("decoration-option-gold")));
    EXPECT_FALSE(enabled(QStringLiteral("banner-color-0D6EFD")));  // the current colour
}

// A reading of the profile asked for before a change (F5 just before a
// click) that answers after it holds the value from before: the change stays
// on the avatar instead of being put back.
TEST_P(ProfileScreenTest, AReadingFromBeforeAChangeLeavesTheChangeShown) {
    script(kProfile, ownProfileAnswer());
    open();
    FakeResponse late = FakeResponse::json(ownProfileAnswer());
    // Long enough for the change to finish first in both runs. At once, idle() never moves the
    // clock, so the reading stays pending; late, it moves by one kServerDelay a round and the
    // change is answered well before the fourth.
    late.delay = 4 * kServerDelay;
    scripts[kProfile] = {late};  // in place of the answer the opening took
    auto reading = testing_support::start(screen->state()->_load());
    // Two requests: the one from opening and this reading. The click has to come after the second
    // has gone out, or the reading would not date from before the change.
    ASSERT_TRUE(waitRequests(kProfile, 2));
    click(QStringLiteral("banner-color-0D6EFD"));
    ASSERT_TRUE(idle());
    // Guards the premise: had the reading ended already, the checks after it would pass without
    // testing anything.
    ASSERT_FALSE(reading.done()) << "the reading was to answer after the change";
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe)->color, QStringLiteral("#0D6EFD"));
    advance(4 * kServerDelay);
    complete(reading);
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe)->color, QStringLiteral("#0D6EFD")) << "the older reading put the old banner back";
    EXPECT_FALSE(enabled(QStringLiteral("banner-color-0D6EFD"))) << "still the current colour";
}

TEST_P(ProfileScreenTest, RefusedChangesShowTheirToastAndTheOldValue) {
    script(kProfile, ownProfileAnswer());
    open();
    // Put into the shared state without the server. The image is needed for the remove button to
    // show, and the aurora decoration gives the refused pick an old value to go back to.
    AvatarRings::I().noteBanner(kMe, ProfileBanner{QStringLiteral("#124E7A"), QStringLiteral("https://img.test/b.png")});
    AvatarRings::I().note(kMe, QStringLiteral("aurora"));
    testing_support::pumpEvents();
    const FakeResponse no = FakeResponse::json(Json{{"ok", false}, {"error", "nope"}});
    // The banner's refusal has to serve two cases, the colour and the image removal.
    for (const QString &a : {kBanner, kDecoration}) script(a, {no});
    struct Case {
        const char *control;
        const char *toast;
    };
    const Case cases[] = {
        {"banner-color-DB2777", "Couldn't save the banner. Try again."},
        {"banner-remove-image", "Couldn't save the banner. Try again."},
        {"decoration-option-gold", "Couldn't save the decoration. Try again."},
    };
    for (const Case &c : cases) {
        click(QLatin1String(c.control));
        ASSERT_TRUE(idle()) << c.control;
        EXPECT_TRUE(waitToast(QLatin1String(c.toast))) << c.control;
        // Colour and image are compared together, so a refused colour may not lose the image, nor
        // a refused removal the colour. The decoration is checked in every case too.
        EXPECT_EQ(AvatarRings::I().bannerFor(kMe),
                  (ProfileBanner{QStringLiteral("#124E7A"), QStringLiteral("https://img.test/b.png")}))
            << c.control;
        EXPECT_EQ(AvatarRings::I().styleFor(kMe), QStringLiteral("aurora")) << c.control;
        // The first two cases expect the same text, so a toast left standing would satisfy the
        // second one's wait.
        toastHost->hideCurrent();
    }
    // The current tile and swatch are marked and cannot be picked again.
    EXPECT_FALSE(enabled(QStringLiteral("decoration-option-aurora")));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("decoration-option-aurora"))->isChecked());
    EXPECT_FALSE(enabled(QStringLiteral("banner-color-124E7A")));
}

TEST_P(ProfileScreenTest, PresenceRowsSetTheManualPresence) {
    script(kProfile, ownProfileAnswer());
    open();
    EXPECT_TRUE(find(QStringLiteral("presence-option-auto")));
    click(QStringLiteral("presence-option-busy"));
    // "busy" here is the presence that was picked: for a presence change the running action is
    // named after its value.
    EXPECT_EQ(screen->state()->busy(), QStringLiteral("busy"));
    EXPECT_FALSE(enabled(QStringLiteral("presence-option-away")));
    ASSERT_TRUE(idle());
    EXPECT_EQ(sent(QStringLiteral("presence")).back().formValue(QStringLiteral("manual_presence")), QStringLiteral("busy"));
    EXPECT_EQ(screen->state()->currentPresence(), QStringLiteral("busy"));
    EXPECT_TRUE(enabled(QStringLiteral("presence-option-away")));
}

TEST(ProfileBannerFileName, TheLastPartAtEitherSeparator) {
    // Both separators are recognised in the text on every platform. The extension's case is kept,
    // a .png name becomes .jpg, and a path with nothing after its last separator falls back to
    // banner.jpg.
    const std::pair<const char *, const char *> cases[] = {
        {"/home/aiko/Pictures/beach.jpg", "beach.jpg"},
        {"C:\\Users\\aiko\\Pictures\\beach.JPEG", "beach.JPEG"},
        {"/home/aiko/Pictures/beach.png", "beach.jpg"},  // sent as the JPEG made of it
        {"/home/aiko/Pictures/", "banner.jpg"},
        {"", "banner.jpg"},
    };
    for (const auto &[path, name] : cases) EXPECT_EQ(ProfileState::bannerFileName(QLatin1String(path)), QLatin1String(name)) << path;
}

TEST_P(ProfileScreenTest, ABannerImageUploadsScaledUnderItsOwnName) {
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString path = pictures.filePath(QStringLiteral("my beach.jpg"));
    // Twice the size expected in the upload: 3000 x 1200 comes down to 1500 x 600 with its
    // proportions kept.
    QImage big(3000, 1200, QImage::Format_RGB32);
    big.fill(QColor(0x12, 0x4E, 0x7A));
    ASSERT_TRUE(big.save(path, "JPEG"));
    // Takes the place of the system's file dialog in this test; a path has to be queued before the
    // click that opens it.
    testing_support::ScriptedFileDialog dialog;

    script(kProfile, ownProfileAnswer());
    script(kUpload, {FakeResponse::json(Json{{"ok", false}, {"error", "too_big"}}),
                     FakeResponse::json(Json{{"ok", true}, {"user", {{"banner", {{"color", "#124E7A"}, {"image_url", "https://img.test/new.jpg"}}}}}})});
    open();
    // Refused: the preview goes again.
    dialog.queuePaths({path});
    click(QStringLiteral("banner-upload"));
    // The action becomes "banner-image" only once a file has been chosen, so the state is waited
    // for and not read right after the click.
    ASSERT_TRUE(until([&] { return screen->state()->busy() == QStringLiteral("banner-image"); }));
    EXPECT_TRUE(screen->state()->bannerPreview());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(waitToast(QStringLiteral("Couldn't upload the image. Try again.")));
    EXPECT_FALSE(screen->state()->bannerPreview());
    EXPECT_FALSE(find(QStringLiteral("banner-remove-image")));

    dialog.queuePaths({path});
    click(QStringLiteral("banner-upload"));
    // The request count is part of the condition because "not busy" can already hold before the
    // chosen file starts its upload.
    ASSERT_TRUE(until([&] { return sent(kUpload).size() == 2 && !screen->state()->busy(); }));
    // Checks the refused upload and the accepted one alike: both must carry the scaled JPEG under
    // the picked file's name, with its space intact.
    for (const RecordedRequest &r : sent(kUpload)) {
        ASSERT_EQ(r.parts.size() > 0, true);
        const auto file = std::find_if(r.parts.begin(), r.parts.end(), [](const auto &p) { return p.name == QLatin1String("file"); });
        ASSERT_NE(file, r.parts.end());
        EXPECT_EQ(file->fileName, QStringLiteral("my beach.jpg"));
        const QImage sentImage = QImage::fromData(file->bytes, "JPEG");
        EXPECT_EQ(sentImage.size(), QSize(1500, 600));
    }
    // An accepted upload keeps the local preview, where the refused one dropped it.
    EXPECT_TRUE(screen->state()->bannerPreview());
    EXPECT_EQ(AvatarRings::I().bannerFor(kMe)->imageUrl, QStringLiteral("https://img.test/new.jpg"));
    EXPECT_TRUE(find(QStringLiteral("banner-remove-image")));

    // Removing the image drops the preview.
    click(QStringLiteral("banner-remove-image"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(sent(kBanner).back().formValue(QStringLiteral("remove_image")), QStringLiteral("1"));
    EXPECT_FALSE(screen->state()->bannerPreview());
    // A dismissed dialog changes nothing.
    click(QStringLiteral("banner-upload"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(sent(kUpload).size(), 2u);
}

// A clicked control that is disabled or replaced while its change runs must
// not hand the focus down the chain: the page would jump to whatever widget
// takes it.
TEST_P(ProfileScreenTest, AChangeKeepsThePageWhereItWas) {
    script(kProfile, ownProfileAnswer());
    open();
    window->activateWindow();
    // Keyboard focus exists only in an active window; without this wait no focus could move and
    // the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QScrollBar *bar = find<QScrollArea>(QStringLiteral("profile-scroll"))->verticalScrollBar();
    // A page that fits its window cannot jump, so there has to be something to scroll.
    ASSERT_GT(bar->maximum(), 0);
    struct Case {
        const char *control;
        bool typeFirst;
    };
    // Save is disabled while the draft is empty, so that case types a text first; the other two
    // controls can be clicked as they are.
    for (const Case c : {Case{"status-save", true}, Case{"banner-color-DB2777", false}, Case{"presence-option-away", false}}) {
        if (c.typeFirst) type(QStringLiteral("Lunch"));
        auto *b = find<QAbstractButton>(QLatin1String(c.control));
        ASSERT_TRUE(b) << c.control;
        // Brings the control into view before the position is noted, so any later movement comes
        // from the change and not from reaching the button.
        find<QScrollArea>(QStringLiteral("profile-scroll"))->ensureWidgetVisible(b);
        testing_support::pumpEvents();
        const int at = bar->value();
        // click() does not move the focus as a real mouse press would, so the button is given it
        // first. Qt passes the focus on when a focused widget is disabled, and a scroll area
        // follows it.
        b->setFocus(Qt::MouseFocusReason);
        b->click();
        testing_support::pumpEvents();
        EXPECT_EQ(bar->value(), at) << c.control << " while it runs";
        ASSERT_TRUE(idle());
        testing_support::pumpEvents();
        // Checked again after the answer, when controls are enabled or replaced a second time.
        EXPECT_EQ(bar->value(), at) << c.control << " once done";
    }
}

// Bool() gives false and true, one for each way the server answers. The plain TESTs above take no
// parameter and run once.
INSTANTIATE_TEST_SUITE_P(AtOnceAndLate, ProfileScreenTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
