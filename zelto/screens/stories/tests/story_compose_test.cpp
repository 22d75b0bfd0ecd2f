// Composing a story against the fake chat server on the fake clock: the
// audience choices and what they send, a failed audience save reported,
// the people picker's candidates, picking files within the limits, the push
// switch, the text composer and its draft, and the editor's drafts, its
// prepare step (an edited photo never goes out unedited), Escape and the
// item limit.

#include "zelto/api/tests/stories_fixture.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/tests/themed_app.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/stories/story_editor_screen.h"
#include "zelto/screens/stories/story_privacy.h"
#include "zelto/screens/stories/story_push_switch.h"
#include "zelto/screens/stories/story_style.h"
#include "zelto/screens/stories/story_text_composer.h"
#include "zelto/screens/stories/story_text_dialog.h"
#include "zelto/screens/stories/story_text_limit.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "testing/button_ink.h"
#include "testing/fake_file_dialog.h"
#include "testing/held_workers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextEdit>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using detail::ItemPtr;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// Gives each test a phone-sized window with a navigator, whose bottom page is an empty "home", and
// a toast host to read messages from. Screens are pushed onto the navigator, and a test tells that
// one has closed by the current route name no longer being the screen's.
class StoryComposeTest : public StoriesFixture {
protected:
    void SetUp() override {
        StoriesFixture::SetUp();
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(420, 780);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, 420, 780);
        nav->makeRoot();
        host = new framework::ToastHost(window.get());
        // The push is a task nobody waits for here, so it is detached. The page gives the
        // navigator somewhere to return to when a test's screen closes.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
        // Qt gives keyboard focus to a widget only in the active window, and several tests send
        // keys.
        QApplication::setActiveWindow(window.get());
        testing_support::pumpEvents();
        // The store is one object for the whole process, so what an earlier test left in it is
        // overwritten. The limits set here are the ones the expected cut-offs and messages below
        // rely on, such as 700 characters and 40 MB.
        StoriesStore &s = StoriesStore::I();
        s.audience = QStringLiteral("all");
        s.audienceIds.clear();
        s.maxImageUploadMb = 8;
        s.maxVideoUploadMb = 40;
        s.maxTextLength = 700;
    }
    void TearDown() override {
        // The window goes first, taking its screens along, so none of them is left to react when
        // the store and the language are set back. From here on nav and host point at deleted
        // objects.
        window.reset();
        testing_support::pumpEvents();
        StoriesStore::I().audience = QStringLiteral("all");
        StoriesStore::I().audienceIds.clear();
        AppLang::code().set(savedLang_);
        StoriesFixture::TearDown();
    }

    // Picks the recorded requests whose query names the action, in the order they were sent. They
    // are copies, so a result stays valid after the server's list grows or is cleared.
    std::vector<RecordedRequest> sent(const char *action) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out.push_back(r);
        return out;
    }
    QString toastText() const { return host->currentText(); }
    // A file of `bytes` bytes that takes no room on disk.
    QString sparse(const QString &name, qint64 bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The size checks look at the length alone, so files of 40 MiB need not be written out.
        EXPECT_TRUE(f.resize(bytes));
        return path;
    }
    // Writes a real JPEG, for tests that decode the picture. A file from sparse has a length but
    // no image in it.
    QString photoFile(const QString &name, QSize size = QSize(64, 48)) {
        const QString path = dir.filePath(name);
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(90, 140, 200));
        EXPECT_TRUE(img.save(path, "JPG"));
        return path;
    }

    // Owns everything below it: nav and host are its children and are deleted with it, so they are
    // kept as plain pointers.
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *host = nullptr;
    QString savedLang_;
};

// ---- audience

TEST_F(StoryComposeTest, AudienceChoicesAsATable) {
    // Each row gives the saved audience, the choice tapped, the picker's answer and what must
    // follow. An empty answer and a cancelled picker differ: nobody under "except" means all,
    // nobody under "only" is refused with a toast, and a cancel changes nothing and says nothing.
    const struct {
        const char *name;
        QString before;
        QList<qint64> beforeIds;
        QString tapped;
        std::optional<QList<qint64>> picked;  // none: the picker was cancelled
        QList<qint64> wantInitial;
        QString after;
        QList<qint64> afterIds;
        bool saved;
        QString toast;
    } cases[] = {
        {"all", "only", {4}, "all", std::nullopt, {}, "all", {}, true, ""},
        {"except again starts from the saved ids", "except", {5, 6}, "except", QList<qint64>{6}, {5, 6}, "except", {6}, true, ""},
        {"only from except starts empty", "except", {5}, "only", QList<qint64>{8, 3}, {}, "only", {8, 3}, true, ""},
        {"except with nobody is all", "only", {2}, "except", QList<qint64>{}, {}, "all", {}, true, ""},
        {"only with nobody is refused", "except", {5}, "only", QList<qint64>{}, {}, "except", {5}, false, "Pick at least one person."},
        {"cancel changes nothing", "only", {2}, "except", std::nullopt, {}, "only", {2}, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests and the toast outlive a row, so both are cleared, or a row that must not save
        // or speak would see the previous one's.
        chatServer.clearRequests();
        host->hideCurrent();
        StoriesStore::I().audience = c.before;
        StoriesStore::I().audienceIds = c.beforeIds;
        std::optional<QList<qint64>> initialSeen;
        // Stands in for the picker: it notes the ids it was started with and answers at once. It
        // holds locals by reference, which works because settle below waits for the whole choice
        // before they go out of scope.
        StoryPeoplePick pick = [&](QString mode, QList<qint64> initial) -> QCoro::Task<std::optional<QList<qint64>>> {
            EXPECT_EQ(mode, c.tapped);
            initialSeen = initial;
            co_return c.picked;
        };
        settle(chooseStoryAudience(c.tapped, pick));
        if (c.tapped != u"all") {
            // If the picker was never opened the value is {-1}, which matches no row, so a skipped
            // picker fails even where an empty start is wanted. For "all" no picker is expected
            // and the check is left out.
            EXPECT_EQ(initialSeen.value_or(QList<qint64>{-1}), c.wantInitial);
        }
        EXPECT_EQ(StoriesStore::I().audience, c.after);
        EXPECT_EQ(StoriesStore::I().audienceIds, c.afterIds);
        const auto saves = sent("story_prefs_save");
        // Has to stop the test on a mismatch, since the first save is read right below.
        ASSERT_EQ(saves.size(), c.saved ? 1u : 0u);
        if (c.saved) {
            // The ids travel as one comma-separated field in the order picked: {8, 3} is sent as
            // "8,3", and for "all" the text is empty.
            QStringList ids;
            for (qint64 id : c.afterIds) ids << QString::number(id);
            EXPECT_EQ(saves[0].formValue(QStringLiteral("audience")), c.after);
            EXPECT_EQ(saves[0].formValue(QStringLiteral("audience_ids")), ids.join(u','));
        }
        EXPECT_EQ(toastText(), c.toast);
    }
}

TEST_F(StoryComposeTest, AFailedAudienceSaveKeepsTheChoiceAndSaysSo) {
    stories.script(QStringLiteral("story_prefs_save"), FakeResponse::json(Json{{"ok", false}, {"message", "Audience locked"}}, 500));
    StoriesStore::I().audience = QStringLiteral("only");
    StoriesStore::I().audienceIds = {3};
    settle(StoriesStore::I().setAudience(QStringLiteral("all"), {}));
    // The new choice stays in the store although the server refused it. The push switch further
    // down behaves the other way and turns back.
    EXPECT_EQ(StoriesStore::I().audience, u"all");
    EXPECT_EQ(toastText(), u"Audience locked");

    // A 2xx refusal without a message gets the plain text.
    stories.script(QStringLiteral("story_prefs_save"), FakeResponse::json(Json{{"ok", false}}));
    host->hideCurrent();
    settle(StoriesStore::I().setAudience(QStringLiteral("except"), {9}));
    EXPECT_EQ(StoriesStore::I().audience, u"except");
    EXPECT_EQ(toastText(), u"Could not save the status privacy.");
}

TEST_F(StoryComposeTest, PickerCandidatesLeaveOutMeBotsAndGuestsAndSearchNameAndDepartment) {
    // Builds a contact with just the fields the candidate list looks at. Names go through fromUtf8
    // because they come as plain char strings.
    const auto user = [](qint64 id, const char *name, const char *dept, bool bot = false, bool guest = false) {
        ChatUser u;
        u.id = id;
        u.name = QString::fromUtf8(name);
        u.departmentName = QString::fromUtf8(dept);
        u.isBot = bot;
        u.isGuest = guest;
        return u;
    };
    // Id 7 is the user passed as me below. The contact with id 0 is neither me, a bot nor a guest,
    // yet it is left out too: "Nobody" from Sales turns up in none of the results.
    const QList<ChatUser> contacts{user(3, "bruno", "Sales"),       user(7, "Me Myself", "Sales"), user(4, "Chloe", "Design"),
                                   user(5, "Assistant", "", true),  user(6, "Visitor", "", false, true),
                                   user(0, "Nobody", "Sales"),      user(2, "Aiko", "sales team")};
    const auto names = [](const QList<ChatUser> &list) {
        QStringList out;
        for (const ChatUser &u : list) out << u.name;
        return out;
    };
    // The order is by name with case counting, so "Chloe" comes before "bruno": capitals sort
    // ahead of small letters.
    EXPECT_EQ(names(storyPickCandidates(contacts, 7, QString())), (QStringList{"Aiko", "Chloe", "bruno"}));
    EXPECT_EQ(names(storyPickCandidates(contacts, 7, QStringLiteral("   "))), (QStringList{"Aiko", "Chloe", "bruno"}));
    // The search is trimmed and ignores case, and it matches part of a department: " SALES " finds
    // both "Sales" and "sales team". Blanks alone, as above, filter nothing.
    EXPECT_EQ(names(storyPickCandidates(contacts, 7, QStringLiteral(" SALES "))), (QStringList{"Aiko", "bruno"}));
    EXPECT_EQ(storyAudienceCountText(QStringLiteral("except"), 2), u"2 excluded");
    // Portuguese changes both noun and adjective with the number, so one and two are both tried.
    // TearDown puts the language back.
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(storyAudienceCountText(QStringLiteral("except"), 1), u"1 pessoa excluída");
    EXPECT_EQ(storyAudienceCountText(QStringLiteral("except"), 2), u"2 pessoas excluídas");
}

TEST_F(StoryComposeTest, ThePickerSheetShowsItsButtonsAsASheetAndAsADialog) {
    // No contacts at all, so the saved id 3 has no person to show. This matters for the answer
    // checked at the end.
    ChatController::I().contacts.force({});
    // The narrow size gets the sheet, the wide one the dialog.
    for (const QSize size : {QSize(420, 780), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        nav->setGeometry(QRect(QPoint(0, 0), size));
        testing_support::pumpEvents();
        // The outer optional tells whether the picker has answered at all, the inner one whether
        // that answer was a choice or a cancel.
        std::optional<std::optional<QList<qint64>>> answer;
        const QList<qint64> initial{3};
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine. It is
        // therefore named and lives to the end of the loop body; called as a temporary, its
        // references would be gone while the picker is still open.
        const auto picking = [&]() -> QCoro::Task<void> {
            answer = co_await showStoryPeoplePicker(nav, QStringLiteral("except"), initial);
        };
        framework::detach(picking(), QStringLiteral("picker test"));
        // Turns null if the button is deleted while time moves on below, which is why it is
        // checked again after the wait.
        QPointer<QWidget> save;
        ASSERT_TRUE(drive([&] {
            save = window->findChild<QWidget *>(QStringLiteral("story-pick-done"));
            return save && save->isVisible();
        }));
        // Twenty steps of 50 ms make one second on the fake clock, so the opening movement is over
        // before the button's place is measured. Events run between the steps so that the layout
        // follows.
        for (int i = 0; i < 20; ++i) {
            advance(50ms);
            testing_support::pumpEvents();
        }
        ASSERT_TRUE(save);
        // Wholly on screen: not clipped by the sheet nor pushed out of it.
        EXPECT_EQ(save->visibleRegion().boundingRect(), save->rect());
        EXPECT_TRUE(window->rect().contains(QRect(save->mapTo(window.get(), QPoint(0, 0)), save->size())));
        auto *button = qobject_cast<QAbstractButton *>(save.data());
        ASSERT_TRUE(button);
        button->click();
        ASSERT_TRUE(drive([&] { return answer.has_value(); }));
        // Id 3 comes back although no contact matched it. A saved person who is not in the loaded
        // contacts must not be lost by just pressing the button.
        EXPECT_EQ(*answer, (std::optional<QList<qint64>>{QList<qint64>{3}}));
        // Another second lets the picker finish closing, so the next size's search by object name
        // does not find the old button.
        for (int i = 0; i < 20; ++i) {
            advance(50ms);
            testing_support::pumpEvents();
        }
    }
}

// ---- picking

// A picked person's box is filled with the tick colour and shows its tick.
TEST_F(StoryComposeTest, APickedPersonsBoxShowsItsTick) {
    ChatUser bruno, chloe;
    bruno.id = 3;
    bruno.name = QStringLiteral("Bruno");
    chloe.id = 4;
    chloe.name = QStringLiteral("Chloe");
    // The contact list belongs to the shared controller, so it is emptied again at the end of the
    // test.
    ChatController::I().contacts.force({bruno, chloe});
    StoryPeoplePicker picker(QStringLiteral("except"), {3});
    picker.resize(420, 600);
    picker.show();
    testing_support::pumpEvents();
    int checked = 0, unchecked = 0;
    for (QCheckBox *box : picker.findChildren<QCheckBox *>(QStringLiteral("story-pick-check"))) {
        if (!box->isVisible()) continue;
        // Counts the drawn pixels of the mark. The checked state alone would still be right if the
        // style painted the box without its tick.
        const int marks = testing_support::indicatorMarkPixels(box);
        if (box->isChecked()) {
            ++checked;
            EXPECT_GT(marks, 6);
        } else {
            ++unchecked;
            EXPECT_EQ(marks, 0);
        }
    }
    // Exactly one of each, so the test cannot pass by finding no visible boxes in the loop.
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(unchecked, 1);
    ChatController::I().contacts.force({});
}

TEST_F(StoryComposeTest, PickingKeepsTenAndLeavesOutWhatIsTooLarge) {
    testing_support::ScriptedFileDialog dialog;
    // Sizes count in units of 1024 × 1024 bytes, so the 40 MB of the message is 41,943,040 bytes.
    // A video of exactly that size is kept and one byte more is left out. A picture passes up to
    // 24 MiB, although the fixture sets its limit to 8.
    const qint64 mib = 1048576;
    const struct {
        const char *name;
        QList<QPair<QString, qint64>> files;
        QStringList want;
        QString toast;
    } cases[] = {
        {"twelve photos give ten, silently",
         [] {
             // Twelve files of 1000 bytes, far below any size limit, so only the count can shorten
             // the list. The first ten stay, in the order picked, and no toast tells of the other
             // two.
             QList<QPair<QString, qint64>> f;
             for (int i = 0; i < 12; ++i) f << qMakePair(QStringLiteral("p%1.jpg").arg(i), qint64(1000));
             return f;
         }(),
         {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg", "p7.jpg", "p8.jpg", "p9.jpg"},
         ""},
        {"the limits include their last byte",
         {{"a.jpg", 24 * mib}, {"b.jpg", 24 * mib + 1}, {"c.MOV", 40 * mib}, {"d.mp4", 40 * mib + 1}, {"e", 10}, {"f.heic", 10}},
         {"a.jpg", "c.MOV", "e", "f.heic"},
         "2 file(s) too large were left out (video up to 40 MB)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host->hideCurrent();
        QStringList paths;
        for (const auto &[name, size] : c.files) paths << sparse(name, size);
        dialog.queuePaths(paths);
        const QList<StoryPick> picks = settle(pickStoryMedia(window.get()));
        QStringList names;
        for (const StoryPick &p : picks) names << p.name;
        EXPECT_EQ(names, c.want);
        EXPECT_EQ(toastText(), c.toast);
    }
    // The kind goes by the file's extension, whatever its case. A name without one counts as an
    // image, so "README" and the file "e" above are both taken as pictures.
    EXPECT_EQ(storyPickKind(QStringLiteral("clip.MOV")), u"video");
    EXPECT_EQ(storyPickKind(QStringLiteral("README")), u"image");
    EXPECT_EQ(storyPickKind(QStringLiteral("x.heic")), u"image");
    EXPECT_EQ(dialog.asked.first(), platform::FileKind::Media);

    // A file gone before it could be measured is left out with the others.
    host->hideCurrent();
    // Two paths go in and one pick comes out. The missing file is counted in the same message as
    // the ones that are too large.
    dialog.queuePaths({dir.filePath(QStringLiteral("gone.jpg")), sparse(QStringLiteral("kept.jpg"), 10)});
    EXPECT_EQ(settle(pickStoryMedia(window.get())).size(), 1);
    EXPECT_EQ(toastText(), u"1 file(s) too large were left out (video up to 40 MB).");

    // Dismissed: nothing and no word; a dialog that fails: its text.
    host->hideCurrent();
    // No paths are queued any more, and the scripted dialog then answers as if it had been
    // dismissed.
    EXPECT_TRUE(settle(pickStoryMedia(window.get())).isEmpty());
    EXPECT_EQ(toastText(), u"");
    dialog.fail = true;
    EXPECT_TRUE(settle(pickStoryMedia(window.get())).isEmpty());
    EXPECT_EQ(toastText(), u"no dialog");
}

// ---- the push switch

TEST_F(StoryComposeTest, PushSwitchWaitsForThePreferenceAndTurnsBackWhenTheSaveFails) {
    // The answer is held back for two seconds of fake time, which gives the test a stretch in
    // which the preference is still unknown.
    FakeResponse prefs = FakeResponse::json(Json{{"ok", true}, {"push_enabled", false}});
    prefs.delay = 2000ms;
    stories.script(QStringLiteral("story_prefs"), prefs);
    auto *card = new StoryPushSwitchCard(window.get());
    card->show();
    ASSERT_TRUE(drive([&] { return !sent("story_prefs").empty(); }));
    // Until the answer is in, the switch shows on but is disabled and reports no value. The click
    // below must do nothing, or it would save over a preference that has not been read yet.
    EXPECT_TRUE(card->toggle()->isChecked());
    EXPECT_FALSE(card->toggle()->isEnabled());
    card->toggle()->click();
    EXPECT_FALSE(card->pushEnabled().has_value());
    EXPECT_TRUE(sent("story_prefs_save").empty());
    // Now the answer arrives, and the switch takes the server's false.
    advance(2000ms);
    ASSERT_TRUE(drive([&] { return card->pushEnabled().has_value(); }));
    EXPECT_FALSE(card->toggle()->isChecked());

    FakeResponse failing = FakeResponse::json(Json{{"ok", false}, {"message", "Prefs down"}}, 503);
    failing.delay = 1000ms;
    stories.script(QStringLiteral("story_prefs_save"), failing);
    // The switch moves at once, before the server has agreed, and stays disabled until the save is
    // over. A second click thus cannot overlap the first.
    card->toggle()->click();
    EXPECT_TRUE(card->busy());
    EXPECT_TRUE(card->toggle()->isChecked());
    EXPECT_FALSE(card->toggle()->isEnabled());
    ASSERT_TRUE(drive([&] { return !sent("story_prefs_save").empty(); }));
    EXPECT_EQ(sent("story_prefs_save")[0].formValue(QStringLiteral("push_enabled")), u"true");
    advance(1000ms);
    ASSERT_TRUE(drive([&] { return !card->busy(); }));
    // The save was refused, so the switch returns to the last known value, and the toast carries
    // the server's own message.
    EXPECT_FALSE(card->toggle()->isChecked());
    EXPECT_EQ(toastText(), u"Prefs down");
}

TEST_F(StoryComposeTest, PushSwitchFallsBackToTheStoreWhenThePreferenceCannotBeRead) {
    stories.script(QStringLiteral("story_prefs"), FakeResponse::json(Json{{"error", "x"}}, 500));
    // The opposite of what the switch shows while loading, so the false read below must come from
    // the store. An unreadable preference raises no toast, unlike a failed save.
    StoriesStore::I().pushEnabled = false;
    auto *card = new StoryPushSwitchCard(window.get());
    ASSERT_TRUE(drive([&] { return card->pushEnabled().has_value(); }));
    EXPECT_FALSE(*card->pushEnabled());
    EXPECT_EQ(toastText(), u"");
    // The fixture does not reset this field, so the test does it itself.
    StoriesStore::I().pushEnabled = true;
}

// ---- the text composer

TEST_F(StoryComposeTest, TextIsMeasuredInUserPerceivedCharacters) {
    // Plain letters count one each. The cases that follow take several code points but appear as
    // one character: the flag is four UTF-16 units long, and the emoji joined by zero-width
    // joiners are longer still, yet each counts as 1.
    EXPECT_EQ(storyGraphemeCount(QStringLiteral("abc")), 3);
    EXPECT_EQ(storyGraphemeCount(QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5")), 1);  // a flag
    EXPECT_EQ(storyGraphemeCount(QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7")), 1);
    EXPECT_EQ(storyGraphemeCount(QString::fromUtf8("e\xCC\x81")), 1);  // e and a combining acute
    // Both steps are tested on either side: up to 90 characters give 36 px, 91 to 220 give 28 px,
    // and from 221 on it is 22 px.
    EXPECT_EQ(StoryTextComposerScreen::textSizeFor(90), 36);
    EXPECT_EQ(StoryTextComposerScreen::textSizeFor(91), 28);
    EXPECT_EQ(StoryTextComposerScreen::textSizeFor(220), 28);
    EXPECT_EQ(StoryTextComposerScreen::textSizeFor(221), 22);
    QString bg = QStringLiteral("ocean");
    EXPECT_EQ(StoryTextComposerScreen::nextBackground(bg), u"forest");
    // Ten steps from "ocean" end at "ocean" again, so the list of backgrounds must close its
    // circle in ten.
    for (int i = 0; i < 10; ++i) bg = StoryTextComposerScreen::nextBackground(bg);
    EXPECT_EQ(bg, u"ocean");
    // A name the list does not know leads to "sunset" instead of failing. The last font, "bold",
    // wraps round to "sans".
    EXPECT_EQ(StoryTextComposerScreen::nextBackground(QStringLiteral("neon")), u"sunset");
    EXPECT_EQ(StoryTextComposerScreen::nextFont(QStringLiteral("bold")), u"sans");
}

TEST_F(StoryComposeTest, ComposerCountsRefusesBeyondTheLimitAndQueuesTheTrimmedText) {
    auto *composer = new StoryTextComposerScreen;
    framework::detach(nav->push(composer, QStringLiteral("story_text")));
    testing_support::pumpEvents();
    QTextEdit *field = composer->field();
    // One flag is four UTF-16 units, so 560 of them are 2240 units but 560 characters. Counting
    // units would put the text far beyond the limit of 700.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
    QString text;
    for (int i = 0; i < 560; ++i) text += flag;
    field->setPlainText(text);
    EXPECT_EQ(composer->length(), 560);
    // The counter stays hidden at 560, which is four fifths of 700, and appears with the next
    // character.
    EXPECT_FALSE(composer->counterShown());
    field->setPlainText(text + flag);
    EXPECT_TRUE(composer->counterShown());
    field->setPlainText(QString(700, u'a'));
    field->moveCursor(QTextCursor::End);
    // The field is full at 700, so the typed letter is refused and the length stays as it was. The
    // cursor stands at the end, where a user would go on typing.
    QTest::keyClicks(field, QStringLiteral("b"));
    EXPECT_EQ(composer->length(), 700);

    // Blanks only: refused, the page stays.
    field->setPlainText(QStringLiteral("  \n  "));
    composer->send();
    EXPECT_EQ(toastText(), u"Type something.");
    EXPECT_EQ(nav->currentRouteName(), u"story_text");
    EXPECT_TRUE(StoriesStore::I().queue().isEmpty());

    // One step each from the style a new composer starts with, which leads to the "forest" and
    // "serif" checked below.
    composer->cycleBackground();
    composer->cycleFont();
    field->setPlainText(QStringLiteral("  Good morning \n"));
    composer->send();
    // Sending puts the item in the queue at once and closes the page, and the upload follows on
    // its own. The queue is therefore read before the test lets time pass.
    ASSERT_EQ(StoriesStore::I().queue().size(), 1);
    const StoryItemPtr item = StoriesStore::I().queue()[0];
    EXPECT_EQ(item->kind(), u"text");
    // The outer blanks and the line break are trimmed off before the text is queued.
    EXPECT_EQ(item->text(), u"Good morning");
    EXPECT_EQ(asStr(item->story()["bg"]), "forest");
    EXPECT_EQ(asStr(item->story()["font"]), "serif");
    EXPECT_NE(nav->currentRouteName(), u"story_text");
    // Waits until the queue has been worked through, so that a second, unwanted create request
    // would have been recorded too.
    ASSERT_TRUE(drive([] { return !StoriesStore::I().pumping(); }));
    const auto creates = sent("story_create");
    ASSERT_EQ(creates.size(), 1u);
}

// Where the letters lie in a field's picture: the leftmost and rightmost lit
// pixel and the rows with more than a thin cursor's worth of them.
struct Ink {
    // Both edges are inclusive, so the width of the letters is right - left + 1.
    int left, right, rows;
    double middle() const { return (left + right) / 2.0; }
};
// Scans the picture pixel by pixel and lets the caller decide what counts as lit. With nothing
// lit, right stays at -1, which the tests rule out before they use the other values. A row needs
// more than three lit pixels, so a blinking cursor adds no rows, though it can still widen left
// and right.
Ink inkIn(const QImage &shot, const std::function<bool(QColor)> &lit) {
    Ink ink{shot.width(), -1, 0};
    for (int y = 0; y < shot.height(); ++y) {
        int count = 0;
        for (int x = 0; x < shot.width(); ++x)
            if (lit(QColor(shot.pixel(x, y)))) ++count, ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.rows += count > 3 ? 1 : 0;
    }
    return ink;
}

// The empty field's hint stands where the text will: centred, in the text's
// own style at 34 px.
TEST_F(StoryComposeTest, TheComposersHintAndTextAreCentredInTheTextStyle) {
    const ThemedApp theme;
    auto *composer = new StoryTextComposerScreen;
    framework::detach(nav->push(composer, QStringLiteral("story_text")));
    testing_support::pumpEvents();
    QTextEdit *field = composer->field();
    ASSERT_TRUE(field->toPlainText().isEmpty());
    // The hint is 70 % white and the text white over the blue gradient.
    const auto inkOf = [&] {
        // Events run first so that the latest text and layout are painted. White at 70 % gives a
        // red of at least 178, from 0.7 × 255, so a threshold of 100 catches the hint as well as
        // the text. It works because the gradient's own red stays below that.
        testing_support::pumpEvents();
        return inkIn(composer->grab(field->geometry()).toImage(), [](QColor c) { return c.red() > 100; });
    };
    const double middle = field->width() / 2.0;
    const Ink hint = inkOf();
    ASSERT_GE(hint.right, 0);
    const QFontMetrics metrics(storyTextStyle(QStringLiteral("sans"), 34).font);
    // The advance includes the small gaps beside the outer letters, so nine tenths of it are
    // enough. A hint drawn in a smaller font would fall short here.
    EXPECT_GE(hint.right - hint.left + 1, metrics.horizontalAdvance(QStringLiteral("Type a status")) * 9 / 10);
    // Letters do not fill the whole line height, so half of it is asked for.
    EXPECT_GE(hint.rows, metrics.height() / 2);
    EXPECT_NEAR(hint.middle(), middle, 3);

    // And the text takes the same place.
    QTest::keyClicks(field, QStringLiteral("Type a status"));
    const Ink text = inkOf();
    EXPECT_NEAR(text.middle(), middle, 3);
    EXPECT_GE(text.rows, metrics.height() / 2);
}

// The overlay's field: its hint in the text's 28 px, centred, and as many
// 28 px lines as the text has.
TEST_F(StoryComposeTest, TheOverlayFieldShowsItsHintAndItsLinesInTheTextSize) {
    const ThemedApp theme;
    detail::TextEntryDialog dialog(detail::TextResult{QString(), 0xFFEF4444, true});
    dialog.resize(420, 780);
    dialog.show();
    testing_support::pumpEvents();
    QTextEdit *field = dialog.field();
    QFont font = field->document()->defaultFont();
    ASSERT_EQ(font.pixelSize(), 28);
    // 54 % white over the red box.
    const Ink hint = inkIn(field->grab().toImage(), [](QColor c) { return c.green() > 120; });
    ASSERT_GE(hint.right, 0);
    EXPECT_GE(hint.rows, QFontMetrics(font).height() / 2);
    EXPECT_NEAR(hint.middle(), field->width() / 2.0, 3);

    for (const QString &text : {QStringLiteral("one"), QStringLiteral("1\n2\n3"), QStringLiteral("1\n2\n3\n4\n5")}) {
        SCOPED_TRACE(text.toStdString());
        field->setPlainText(text);
        testing_support::pumpEvents();
        // The height the text takes once laid out. The view must hold all of it but stay less than
        // one line taller, so the field has to grow with one, three and five lines and not keep a
        // fixed size.
        const double needed = field->document()->documentLayout()->documentSize().height();
        EXPECT_GE(field->viewport()->height(), needed);
        EXPECT_LT(field->viewport()->height(), needed + QFontMetrics(font).lineSpacing());
    }
    // Beyond five lines the field scrolls.
    const int five = field->height();
    field->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    testing_support::pumpEvents();
    EXPECT_EQ(field->height(), five);
}

// ---- the editor

TEST_F(StoryComposeTest, TextDialogShowsTheOverlayAndAnswersWhatWasTypedWithColourAndBox) {
    // Starts from an existing overlay: its text, a red colour as ARGB, and the box switched on.
    // With the box on, the chosen colour fills the box and the letters turn black or white to
    // stand out from it.
    detail::TextEntryDialog dialog(detail::TextResult{QStringLiteral("Hi"), 0xFFEF4444, true});
    dialog.resize(420, 780);
    dialog.show();
    testing_support::pumpEvents();
    EXPECT_EQ(dialog.field()->toPlainText(), u"Hi");
    EXPECT_EQ(dialog.result().color, 0xFFEF4444u);
    EXPECT_TRUE(dialog.result().background);
    EXPECT_EQ(dialog.textColor(), 0xFFFFFFFFu);  // white on a red box

    // Yellow on: black text; the box off: the text takes the colour.
    auto *yellow = dialog.findChild<QAbstractButton *>(QStringLiteral("story-swatch-4"));
    ASSERT_TRUE(yellow);
    yellow->click();
    testing_support::pumpEvents();
    EXPECT_EQ(dialog.result().color, 0xFFFACC15u);
    EXPECT_EQ(dialog.textColor(), 0xFF000000u);
    auto *box = dialog.findChild<QAbstractButton *>(QStringLiteral("story-text-background"));
    ASSERT_TRUE(box);
    box->click();
    EXPECT_FALSE(dialog.result().background);
    EXPECT_EQ(dialog.textColor(), 0xFFFACC15u);

    // At most 300 characters; blanks come back as they were typed.
    dialog.field()->setPlainText(QString(300, u'x'));
    dialog.field()->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.field(), QStringLiteral("y"));
    EXPECT_EQ(dialog.result().text, QString(300, u'x'));
    dialog.field()->setPlainText(QStringLiteral("  "));
    // The dialog does not trim or judge the text. That is left to applyText below.
    EXPECT_EQ(dialog.result().text, u"  ");

    // What the editor makes of it: a blank new text adds nothing, a text
    // edited down to blanks goes.
    detail::StoryEditorState state({StoryPick{QStringLiteral("/a.jpg"), QStringLiteral("a.jpg"), QStringLiteral("image")}});
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::gray);
    // Hands the item a picture directly, since the path is made up and there is nothing to decode.
    state.items()[0]->setImage(img);
    // A null first argument means a new text, an existing overlay means an edit of that one.
    state.applyText(nullptr, detail::TextResult{QStringLiteral(" \n "), 0xFFFFFFFF, false});
    EXPECT_TRUE(state.items()[0]->overlays.isEmpty());
    state.applyText(nullptr, detail::TextResult{QStringLiteral(" Hello "), 0xFFFACC15, true});
    ASSERT_EQ(state.items()[0]->overlays.size(), 1);
    const detail::OverlayPtr text = state.items()[0]->overlays[0];
    // Blanks decide only whether the text is kept. A text that stays keeps its outer spaces, and
    // the new overlay becomes the selected one.
    EXPECT_EQ(text->text, u" Hello ");
    EXPECT_EQ(state.selected(), text);
    state.applyText(text, detail::TextResult{QStringLiteral("   "), 0xFFFFFFFF, false});
    EXPECT_TRUE(state.items()[0]->overlays.isEmpty());
    // The selection goes with the removed overlay, so it does not point at something no longer on
    // the picture.
    EXPECT_FALSE(state.selected());
}

TEST_F(StoryComposeTest, EditorDraftsPerItemKind) {
    detail::StoryEditorState state({StoryPick{QStringLiteral("/v.mp4"), QStringLiteral("v.mp4"), QStringLiteral("video")},
                                    StoryPick{QStringLiteral("/broken.heic"), QStringLiteral("broken.heic"), QStringLiteral("image")},
                                    StoryPick{QStringLiteral("/plain.jpg"), QStringLiteral("plain.jpg"), QStringLiteral("image")},
                                    StoryPick{QStringLiteral("/v2.mp4"), QStringLiteral("v2.mp4"), QStringLiteral("video")}});
    // The two photos have neither a picture nor a failure yet, so sending has to wait.
    EXPECT_EQ(state.sendCheck(), detail::StoryEditorState::SendCheck::stillDecoding);
    // A photo that failed to decode counts as settled: it no longer holds up the batch and is
    // still sent, as the file that was picked.
    state.items()[1]->failed = true;
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::gray);
    state.items()[2]->setImage(img);
    state.items()[2]->caption = QStringLiteral("  hello  ");
    // HD is set on a photo and holds for the whole batch.
    state.select(2);
    state.toggleHd();
    // Back to the first video before sending. The length of 4200 ms given below ends up on this
    // one, and the other video gets none.
    state.select(0);
    EXPECT_EQ(state.sendCheck(), detail::StoryEditorState::SendCheck::ready);
    const QList<StoryDraft> drafts = state.takeDrafts(4200);
    ASSERT_EQ(drafts.size(), 4);
    // What each draft must carry. Videos go without HD and without a prepare step. The broken
    // photo keeps HD but has no local preview and nothing to prepare. The decoded photo gets all
    // three, and its prepare step runs later, when the queue reaches it.
    const struct {
        const char *kind;
        bool hd, preview, prepare;
        std::optional<qint64> ms;
    } want[] = {{"video", false, true, false, 4200}, {"image", true, false, false, std::nullopt},
                {"image", true, true, true, std::nullopt}, {"video", false, true, false, std::nullopt}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drafts[i].kind, QLatin1String(want[i].kind));
        EXPECT_EQ(drafts[i].hd, want[i].hd);
        EXPECT_EQ(drafts[i].useLocalPreview, want[i].preview);
        EXPECT_EQ(bool(drafts[i].prepare), want[i].prepare);
        EXPECT_EQ(drafts[i].durationMs, want[i].ms);
        EXPECT_EQ(drafts[i].file, state.items()[i]->pick.file);
    }
    EXPECT_EQ(drafts[2].text, u"hello");
    // Sending twice queues once.
    EXPECT_EQ(state.sendCheck(), detail::StoryEditorState::SendCheck::nothing);
    // Taking the drafts marks the state as sent, so asking again gives an empty list.
    EXPECT_TRUE(state.takeDrafts(std::nullopt).isEmpty());
}

TEST_F(StoryComposeTest, AnEditedPhotoWhoseExportFailsFailsAndExportsAgainOnRetry) {
    const QString original = photoFile(QStringLiteral("secret.jpg"), QSize(200, 100));
    detail::StoryEditorState state({StoryPick{original, QStringLiteral("secret.jpg"), QStringLiteral("image")}});
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    const ItemPtr item = state.items()[0];
    item->setImage(img);
    // One mosaic stroke makes the photo an edited one. Its points are fractions of the picture,
    // here a band from 0.1 to 0.9 of the width at half height.
    item->strokes << detail::Stroke{QStringLiteral("mosaic"), 0xFF000000, 0.1, {QPointF(0.1, 0.5), QPointF(0.9, 0.5)}};

    // The temporary folder cannot take the JPEG: the export gives nothing.
    const QString temp = platform::AppPaths::temporary();
    // The folder is removed and a plain file put in its place under the same name, so nothing can
    // be created inside it. The parent is made first, or the file itself could not be written.
    QDir(temp).removeRecursively();
    QDir().mkpath(QFileInfo(temp).path());
    {
        // The inner braces close the file at once, and it stays on disk as the obstacle.
        QFile blocker(temp);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The export runs while the queue is being worked through, so its failure shows on the queued
    // item and not as an error from enqueue.
    StoriesStore::I().enqueue(state.takeDrafts(std::nullopt));
    ASSERT_TRUE(drive([] { return !StoriesStore::I().pumping(); }));
    ASSERT_EQ(StoriesStore::I().queue().size(), 1);
    const StoryItemPtr queued = StoriesStore::I().queue()[0];
    EXPECT_TRUE(queued->failed);
    EXPECT_EQ(queued->error, u"Could not prepare the edited photo.");
    EXPECT_TRUE(sent("story_create").empty());  // the unedited photo never went out
    EXPECT_TRUE(item->decoded());               // kept for the retry

    // With the obstacle gone and the folder back, the retry runs the prepare step again from the
    // picture that was kept.
    QFile::remove(temp);
    QDir().mkpath(temp);
    StoriesStore::I().retry(queued);
    ASSERT_TRUE(drive([] { return !StoriesStore::I().pumping(); }));
    const auto creates = sent("story_create");
    ASSERT_EQ(creates.size(), 1u);
    // The name of the uploaded part tells which file went out: an exported copy starts with
    // "story_", while the picked one would be "secret.jpg".
    QString fileName;
    for (const auto &p : creates[0].parts)
        if (p.name == u"file") fileName = p.fileName;
    EXPECT_TRUE(fileName.startsWith(QLatin1String("story_")));
    EXPECT_NE(fileName, u"secret.jpg");
    EXPECT_FALSE(item->decoded());  // released once exported
}

TEST_F(StoryComposeTest, AnUneditedPhotoWithoutItsPictureGoesAsPicked) {
    const QString original = photoFile(QStringLiteral("plain.jpg"));
    detail::StoryEditorState state({StoryPick{original, QStringLiteral("plain.jpg"), QStringLiteral("image")}});
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    state.items()[0]->setImage(img);
    QList<StoryDraft> drafts = state.takeDrafts(std::nullopt);
    // The drafts are taken while the picture is there, so a prepare step exists, and the picture
    // is dropped before that step runs.
    state.items()[0]->release();
    ASSERT_TRUE(drafts[0].prepare);
    // Nothing was drawn on this photo, so the picked file shows the same thing and may go as it
    // is. In the test above there was a stroke, and there the same fallback would be wrong.
    const StoryDraft prepared = settle(drafts[0].prepare());
    EXPECT_EQ(prepared.file, original);
    EXPECT_EQ(prepared.fileName, u"plain.jpg");
    EXPECT_TRUE(prepared.useLocalPreview);
}

TEST_F(StoryComposeTest, EditorEscapeLeavesTheToolFirstAndTheItemLimitHoldsWithAToast) {
    testing_support::ScriptedFileDialog dialog;
    QList<StoryPick> picks;
    for (int i = 0; i < 5; ++i) picks << StoryPick{photoFile(QStringLiteral("p%1.jpg").arg(i)), QStringLiteral("p%1.jpg").arg(i), QStringLiteral("image")};
    auto *editor = new StoryEditorScreen(picks);
    framework::detach(nav->push(editor, QStringLiteral("story_editor")));
    // The photos are decoded in the background, and the state is ready once all five are settled.
    ASSERT_TRUE(drive([&] { return editor->state().sendCheck() == detail::StoryEditorState::SendCheck::ready; }));
    testing_support::pumpEvents();

    QStringList more;
    // Five are there and seven more are picked, twelve in all, so the last two are left out and
    // the toast says why.
    for (int i = 0; i < 7; ++i) more << photoFile(QStringLiteral("m%1.jpg").arg(i));
    dialog.queuePaths(more);
    auto *add = window->findChild<QAbstractButton *>(QStringLiteral("story-add-more"));
    ASSERT_TRUE(add);
    add->click();
    ASSERT_TRUE(drive([&] { return editor->state().items().size() == 10; }));
    EXPECT_EQ(toastText(), u"Up to 10 at a time.");
    // The editor moves to the first of the added photos, which is index 5 when counting from 0.
    EXPECT_EQ(editor->state().index(), 5);
    testing_support::pumpEvents();
    // At ten items the button for adding more is gone.
    EXPECT_FALSE(window->findChild<QAbstractButton *>(QStringLiteral("story-add-more")));

    // The editor now stands on an added photo, which has to be decoded before a tool can be used
    // on it.
    ASSERT_TRUE(drive([&] { return editor->state().editable() != nullptr; }));
    editor->state().setTool(detail::Tool::draw);
    editor->setFocus();
    // The first Escape only puts the draw tool away and the page stays. The second one, below,
    // closes the page.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(editor->state().tool(), detail::Tool::none);
    EXPECT_EQ(nav->currentRouteName(), u"story_editor");
    // Keeps hold of the item beyond the editor's life, so the test can still ask whether its
    // picture was released.
    const ItemPtr kept = editor->state().items()[0];
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_NE(nav->currentRouteName(), u"story_editor");
    EXPECT_FALSE(kept->decoded());  // closed without sending: the pictures went
    EXPECT_TRUE(StoriesStore::I().queue().isEmpty());
}

TEST_F(StoryComposeTest, EditorDeleteRemovesTheSelectedLayerAndControlOrMetaZUndoes) {
    auto *editor = new StoryEditorScreen({StoryPick{photoFile(QStringLiteral("k.jpg")), QStringLiteral("k.jpg"), QStringLiteral("image")}});
    framework::detach(nav->push(editor, QStringLiteral("story_editor")));
    ASSERT_TRUE(drive([&] { return editor->state().editable() != nullptr; }));
    const ItemPtr it = editor->state().items()[0];
    editor->setFocus();
    // Adding an overlay also selects it, which is what Delete acts on.
    const detail::OverlayPtr emoji = editor->state().addOverlay(QStringLiteral("emoji"), QStringLiteral("x"));
    ASSERT_EQ(editor->state().selected(), emoji);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_TRUE(it->overlays.isEmpty());
    EXPECT_FALSE(editor->state().selected());
    // Delete without a selection does nothing.
    it->strokes << detail::Stroke{QStringLiteral("pen"), 0xFFEF4444, 0.01, {QPointF(0.2, 0.2)}}
                << detail::Stroke{QStringLiteral("pen"), 0xFFEF4444, 0.01, {QPointF(0.4, 0.4)}};
    // Nothing is selected any more, so the two strokes must survive the key.
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(it->strokes.size(), 2);
    // Either modifier undoes, and each press takes off one stroke: two become one, then none. Qt
    // swaps the two on macOS, where Command is reported as Control.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(it->strokes.size(), 1);
    QTest::keyClick(editor, Qt::Key_Z, Qt::MetaModifier);
    EXPECT_TRUE(it->strokes.isEmpty());
    EXPECT_EQ(nav->currentRouteName(), u"story_editor");
}

TEST_F(StoryComposeTest, EditorSendRefusesWhileDecodingAndHandsEveryItemOnce) {
    // Every worker is held, so the photo is still decoding at the first send
    // however fast the machine is.
    testing_support::HeldWorkers held;

    auto *editor = new StoryEditorScreen({StoryPick{photoFile(QStringLiteral("a.jpg")), QStringLiteral("a.jpg"), QStringLiteral("image")}});
    framework::detach(nav->push(editor, QStringLiteral("story_editor")));
    testing_support::pumpEvents();
    ASSERT_EQ(editor->state().sendCheck(), detail::StoryEditorState::SendCheck::stillDecoding);
    // Refused with a toast: nothing is queued, and the page stays open for another try.
    editor->send();
    EXPECT_EQ(toastText(), u"Still opening the photos… try again in a moment.");
    EXPECT_TRUE(StoriesStore::I().queue().isEmpty());
    EXPECT_EQ(nav->currentRouteName(), u"story_editor");

    // The workers may run now, so the photo gets decoded and the state turns ready.
    held.release();
    ASSERT_TRUE(drive([&] { return editor->state().sendCheck() == detail::StoryEditorState::SendCheck::ready; }));
    // Sending closes the page and may delete the editor, so the second send goes through a pointer
    // that turns null in that case. Whether or not the editor still exists, the queue must hold
    // one item.
    QPointer<StoryEditorScreen> alive(editor);
    editor->send();
    EXPECT_EQ(StoriesStore::I().queue().size(), 1);
    if (alive) alive->send();
    EXPECT_EQ(StoriesStore::I().queue().size(), 1);
    EXPECT_NE(nav->currentRouteName(), u"story_editor");
}

} // namespace
} // namespace zelto::test
