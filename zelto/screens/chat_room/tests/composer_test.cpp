/*
 * Tests the message composer on two levels: first the rules for mention queries, candidates and
 * the character count, then the real widget in a window against a scripted fake server. A key
 * press, a click or a changed text goes in, and the test reads back the field, the engine's drafts
 * and the requests that were sent. Replies are queued per action and the clock is moved by hand,
 * so a late reply or a running translation can be caught at an exact millisecond. The widget tests
 * run twice, with immediate and with delayed replies, and some branch on delayed(). Hooks, limits
 * and language are shared state that the fixture saves or resets.
 */
#include "zelto/core/tests/outbox_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/clipboard_attachments.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/composer.h"
#include "zelto/core/text_scale.h"
#include "zelto/screens/chat_room/composer_text.h"
#include "zelto/screens/chat_room/composer_translate.h"
#include "zelto/screens/chat_room/media_picker_panel.h"
#include "zelto/screens/chat_room/voice_recorder_controller.h"
#include "zelto/widgets/mention_edit.h"

#include "framework/task.h"
#include "testing/fake_audio.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <deque>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

// ---- the rules without a widget

TEST(ComposerMentionQueryTest, QueriesBeforeTheCaret) {
    // A caret of -1 stands for the end of the text. The number in the expected query is the index
    // of the at-sign: in "hi @ai" the blank is at 2, so it is 3.
    struct Case {
        const char *what;
        QString text;
        int caret;
        std::optional<MentionQuery> query;
    };
    // Thirty characters are the longest query that stays open, so the cases with 30 and 31 sit on
    // both sides of the limit.
    const QString thirty(30, u'a');
    // Only the text before the caret counts: in "@ai hello" with the caret at 3 that is "@ai", so
    // the query is open although a blank follows. In the Japanese case the greeting takes indexes
    // 0 to 4 and the ideographic space 5, which puts the at-sign at 6.
    const Case cases[] = {
        {"an at-sign at the very start", QStringLiteral("@"), -1, MentionQuery{QString(), 0}},
        {"after a space, with a query", QStringLiteral("hi @ai"), -1, MentionQuery{QStringLiteral("ai"), 3}},
        {"after a line break", QStringLiteral("hi\n@b"), -1, MentionQuery{QStringLiteral("b"), 3}},
        {"right after a letter: nothing", QStringLiteral("mail@host"), -1, std::nullopt},
        {"right after a digit: nothing", QStringLiteral("1@x"), -1, std::nullopt},
        {"a space closes it", QStringLiteral("@ai "), -1, std::nullopt},
        {"a second at-sign closes it", QStringLiteral("@a@"), -1, std::nullopt},
        {"30 characters stay open", u'@' + thirty, -1, MentionQuery{thirty, 0}},
        {"a 31st closes it", u'@' + thirty + u'a', -1, std::nullopt},
        {"a final line feed is no end of the query", QStringLiteral("@ai\n"), -1, std::nullopt},
        {"an ideographic space ends a query", QStringLiteral("@ai\u3000"), -1, std::nullopt},
        {"after an ideographic space a query opens", QStringLiteral("こんにちは\u3000@た"), -1, MentionQuery{QStringLiteral("た"), 6}},
        {"a no-break space ends a query", QStringLiteral("@ai\u00a0"), -1, std::nullopt},
        {"the caret back after an earlier word", QStringLiteral("@ai hello"), 3, MentionQuery{QStringLiteral("ai"), 0}},
        {"a caret past the end is clamped", QStringLiteral("@x"), 99, MentionQuery{QStringLiteral("x"), 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(mentionQueryAt(c.text, c.caret), c.query) << c.what;
}

ChatUser composerUser(qint64 id, const char *name) {
    ChatUser u;
    u.id = id;
    u.name = QString::fromUtf8(name);
    return u;
}

QStringList candidateNames(const QList<ChatUser> &users) {
    QStringList out;
    for (const ChatUser &u : users) out << u.name;
    return out;
}

// An empty query matches all ten people and ten agents, but each group is cut to eight: 16
// entries, with the first agent at index 8. "ENT 3" is found inside "Agent 3" whatever the case of
// the letters, while "Person 3" does not contain it.
TEST(ComposerMentionQueryTest, CandidatesPeopleFirstAtMostEightEach) {
    QList<ChatUser> people, agents;
    for (int i = 0; i < 10; ++i) people << composerUser(i + 1, QStringLiteral("Person %1").arg(i).toUtf8().constData());
    for (int i = 0; i < 10; ++i) agents << composerUser(100 + i, QStringLiteral("Agent %1").arg(i).toUtf8().constData());
    const QList<ChatUser> all = mentionCandidates(QString(), people, agents);
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(all.first().name, QStringLiteral("Person 0"));
    EXPECT_EQ(all[8].name, QStringLiteral("Agent 0"));
    EXPECT_EQ(candidateNames(mentionCandidates(QStringLiteral("ENT 3"), people, agents)), QStringList{"Agent 3"}) << "case is ignored";
    // Someone listed on both sides, here id 4, is taken out of the people, so the joined list can
    // show them once, as an agent.
    EXPECT_EQ(candidateNames(peopleWithoutAgents({composerUser(1, "Aiko"), composerUser(4, "Chloe")}, {composerUser(4, "Chloe")})), QStringList{"Aiko"});
}

// The count appears from 80 % of the limit: with 1,000 that is 800, so 799 characters show
// nothing. Above the limit the text is split: 1,500 characters need 2 parts, which is within 10
// and amber, while 2,500 need 3, which is more than 2 and red.
TEST(ComposerCountTest, ThresholdPartsAndDigitsByLanguage) {
    const QString savedLang = AppLang::current();
    struct Case {
        const char *what;
        QString lang;
        QString text;
        qint64 limit;
        qint64 maxParts;
        QString shown;
        // Left invalid where nothing is shown; the loop then skips the colour check.
        QColor color;
    };
    const QColor slate(0x64, 0x74, 0x8B), amber(0xB4, 0x53, 0x09), red(0xDC, 0x26, 0x26);
    // One code point but two UTF-16 units: 799 of them have a size() of 1,598, so counting units
    // would wrongly pass the threshold of 800.
    const QString emoji = QStringLiteral("😀");
    const Case cases[] = {
        {"one code point under 80 %: nothing", "en", QString(799, u'a'), 1000, 10, QString(), QColor()},
        {"exactly 80 %", "en", QString(800, u'a'), 1000, 10, "800 / 1,000 characters", slate},
        {"blanks around are not counted", "en", QStringLiteral("  ") + QString(799, u'a') + QStringLiteral("\n"), 1000, 10, QString(), QColor()},
        {"emoji count as one each, not two units", "en", emoji.repeated(799), 1000, 10, QString(), QColor()},
        {"800 emoji", "en", emoji.repeated(800), 1000, 10, "800 / 1,000 characters", slate},
        {"Portuguese groups with a point", "pt", QString(4000, u'a'), 4000, 10, "4.000 / 4.000 caracteres", slate},
        {"Japanese groups with a comma", "ja", QString(4000, u'a'), 4000, 10, "4,000 / 4,000 文字", slate},
        {"two parts", "en", QString(1500, u'a'), 1000, 10,
         "Long text: it will go as 2 messages in a row, in order · 1,500 / 1,000 characters", amber},
        {"over the most parts", "en", QString(2500, u'a'), 1000, 2,
         "Text too long (more than 2 messages). Split it before sending.", red},
    };
    for (const Case &c : cases) {
        // The app language and the argument are set to the same value, so the words and the digit
        // grouping cannot come from different languages here.
        AppLang::code().set(c.lang);
        const ComposerCountText got = composerCount(c.text, c.limit, c.maxParts, c.lang);
        EXPECT_EQ(got.text, c.shown) << c.what;
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(got.color, c.color) << c.what;
        }
        // Bold goes with red alone, so the cases that show nothing expect false as well.
        EXPECT_EQ(got.bold, c.color == red) << c.what;
    }
    AppLang::code().set(savedLang);
    EXPECT_EQ(groupDigits(1234567, QStringLiteral("pt")), QStringLiteral("1.234.567"));
    EXPECT_EQ(groupDigits(999, QStringLiteral("en")), QStringLiteral("999"));
}

// ---- the widget against the fake chat server

class ComposerTest : public OutboxFixture {
protected:
    void SetUp() override {
        OutboxFixture::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        chatServer.setFallback([this](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            seen << action;
            FakeResponse answer = FakeResponse::json(Json{{"ok", true}});
            // A scripted reply for the action wins; without one the fake send service is asked,
            // and what it does not answer gets a plain ok.
            if (auto it = scripts.find(action); it != scripts.end() && !it->empty()) {
                answer = it->front();
                // The last reply of a queue is not removed and so repeats. With four entries,
                // requests 1 to 4 get them in turn and a fifth gets the fourth again; a single
                // entry answers them all.
                if (it->size() > 1) it->pop_front();
            } else if (auto send = sends.answer(r)) {
                answer = *send;
            }
            // The longer delay wins, so a script that asks for a later reply than kServerDelay
            // keeps its own time.
            if (delayed()) answer.delay = std::max(answer.delay, kServerDelay);
            return answer;
        });
        // Tests replace these static hooks, so their values are kept here and put back in
        // TearDown.
        savedReview = Composer::readClipboard;
        savedTranslate = Composer::composeTranslate;
        // Saved mentions are static and keyed by conversation, so those of an earlier test could
        // be restored into this test's composer.
        Composer::mentionDrafts().clear();
        // Exceptions that reach the error sink are counted, so a test can assert that none escaped
        // from a coroutine nobody awaited.
        framework::setErrorSink([this](std::exception_ptr) { ++escaped; });
        window = std::make_unique<QWidget>();
        window->resize(720, 700);
        window->show();
    }
    void TearDown() override {
        // The window goes first: it deletes the composers a test left in it, and the pump lets
        // their remaining work run while the fake hooks and the counting sink are still in place.
        window.reset();
        pumpEvents();
        framework::setErrorSink({});
        Composer::readClipboard = savedReview;
        Composer::composeTranslate = savedTranslate;
        // Set back here too, so a test that stopped at a failed ASSERT does not leave its fake
        // translator to the next one.
        AutoSendController::translate = translateText;
        Composer::mentionDrafts().clear();
        TranslationPrefs::I().apply(std::nullopt);
        MessageLimits::resetForTesting();
        AppLang::code().set(savedLang);
        OutboxFixture::TearDown();
    }

    // The composer sits at the bottom of the 700 pixel window, 560 + 140 = 700, which leaves space
    // above it for the popover. The window owns it, but a test may delete it earlier, since a
    // deleted child leaves its parent by itself.
    Composer *make(qint64 conv = kConv, bool enabled = true) {
        auto *c = new Composer(conv, enabled, false, window.get());
        c->setGeometry(0, 560, 720, 140);
        c->show();
        pumpEvents();
        return c;
    }
    static MentionEdit *field(Composer *c) { return c->field(); }
    // Appends the text and puts the caret at the end in one change. It sets the value directly and
    // passes by the key handler, so Enter and the shortcuts have to go through press().
    static void type(Composer *c, const QString &text) {
        c->controller().setValue(TextEditingValue::withCaret(c->controller().text() + text, int((c->controller().text() + text).size())));
    }
    // The event is delivered synchronously, so the handler has run when this returns. The result
    // is the event's accepted flag.
    static bool press(Composer *c, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(c->field(), &e);
        return e.isAccepted();
    }
    int count(const QString &action) const { return int(seen.count(action)); }
    static FakeResponse candidates(Json people, Json agents, std::chrono::milliseconds delay = {}) {
        FakeResponse r = FakeResponse::json(Json{{"ok", true}, {"people", people}, {"agents", agents}});
        r.delay = delay;
        return r;
    }
    static Json person(qint64 id, const char *name) { return Json{{"id", id}, {"name", name}}; }
    // Lets the answers out arrive.
    void answerAll() { driveUntil([] { return true; }); for (int i = 0; i < 3; ++i) { advance(delayed() ? kServerDelay : std::chrono::milliseconds(1)); pumpEvents(); } }
    // Settling the sends moves the clock, so a call here can also set off other timers; take a
    // count before starting something that depends on the time. The 13 characters cut off are the
    // length of "send_message:".
    QStringList sentTexts() {
        settleSends();
        QStringList out;
        for (const QString &t : transcript())
            if (t.startsWith(QLatin1String("send_message:"))) out << t.mid(13);
        return out;
    }

    testing_support::FakeAudio audio;
    std::unique_ptr<QWidget> window;
    QStringList seen;
    QHash<QString, std::deque<FakeResponse>> scripts;
    int escaped = 0;
    QString savedLang;
    decltype(Composer::readClipboard) savedReview;
    decltype(Composer::composeTranslate) savedTranslate;
};

// A table of one key press against one state of the composer. Each case builds its own composer
// and clears the engine's drafts at the end, because the next composer of the same conversation
// would otherwise start with the text left behind.
TEST_P(ComposerTest, KeysAgainstTheComposerStates) {
    enum class Setup { empty, blank, text, preedit, mentionOpen, panelOpen };
    struct Case {
        const char *what;
        Setup setup;
        int key;
        Qt::KeyboardModifiers mods;
        QString fieldAfter;    // the field's text afterwards
        QStringList sent;
    };
    const Case cases[] = {
        {"Enter on an empty field: nothing, no line break", Setup::empty, Qt::Key_Return, Qt::NoModifier, "", {}},
        {"Enter on a blank field", Setup::blank, Qt::Key_Return, Qt::NoModifier, "   ", {}},
        {"Enter sends the trimmed text", Setup::text, Qt::Key_Return, Qt::NoModifier, "", {"hello"}},
        {"keypad Enter sends too", Setup::text, Qt::Key_Enter, Qt::KeypadModifier, "", {"hello"}},
        {"Shift+Enter is a line break", Setup::text, Qt::Key_Return, Qt::ShiftModifier, " hello \n", {}},
        {"Alt+Enter is left to the field", Setup::text, Qt::Key_Return, Qt::AltModifier, "", {}},
        {"Enter while composing confirms the input method", Setup::preedit, Qt::Key_Return, Qt::NoModifier, "", {}},
        {"Enter with candidates inserts the first", Setup::mentionOpen, Qt::Key_Return, Qt::NoModifier, "hi @Aiko Tanaka ", {}},
        {"Escape with the popover open closes it", Setup::panelOpen, Qt::Key_Escape, Qt::NoModifier, "", {}},
        {"Escape otherwise is left to the field", Setup::text, Qt::Key_Escape, Qt::NoModifier, " hello ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scripts.clear();
        scripts[QStringLiteral("mention_candidates")].push_back(
            candidates(Json::array({person(2, "Aiko Tanaka")}), Json::array({person(90, "Assistant")})));
        // The sent texts add up over the cases, so only those after this count belong to the
        // current one.
        const qsizetype sentBefore = sentTexts().size();
        Composer *composer = make();
        switch (c.setup) {
        case Setup::empty: break;
        case Setup::blank: type(composer, QStringLiteral("   ")); break;
        case Setup::text: type(composer, QStringLiteral(" hello ")); break;
        // The event carries preedit text and commits nothing, so the field is composing and Enter
        // belongs to the input method.
        case Setup::preedit: {
            QInputMethodEvent e(QStringLiteral("にほん"), {});
            QApplication::sendEvent(field(composer), &e);
            ASSERT_TRUE(field(composer)->composing());
            break;
        }
        case Setup::mentionOpen:
            type(composer, QStringLiteral("hi @ai"));
            // The request has to be at the server before the clock moves, since its delay counts
            // from there; moving the clock earlier would be lost.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return count(QStringLiteral("mention_candidates")) > 0; }));
            if (delayed()) advance(kServerDelay);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return !composer->candidates().isEmpty(); }));
            break;
        case Setup::panelOpen:
            composer->togglePanel();
            ASSERT_TRUE(composer->panelOpen());
            break;
        }
        // Enter carries a carriage return as it would from a keyboard, so a field that inserted
        // the event's text would give itself away.
        press(composer, c.key, c.mods, c.key == Qt::Key_Escape ? QString() : QStringLiteral("\r"));
        pumpEvents();
        // What the field makes of Alt+Enter is left open: the text only has to begin as before,
        // which shows that it was not sent, and fieldAfter is not compared.
        if (c.key == Qt::Key_Return && (c.mods & Qt::AltModifier)) {
            EXPECT_TRUE(composer->controller().text().startsWith(QLatin1String(" hello "))) << "nothing sent";
        } else if (c.setup != Setup::preedit) {
            EXPECT_EQ(composer->controller().text(), c.fieldAfter);
        }
        EXPECT_EQ(sentTexts().mid(sentBefore), c.sent);
        if (c.setup == Setup::panelOpen) {
            EXPECT_FALSE(composer->panelOpen());
            EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("emoji-popover"))->isVisible());
        }
        if (c.setup == Setup::mentionOpen) {
            // Enter took the first candidate, whose id is 2, and the blank added after the name
            // closed the query.
            EXPECT_EQ(composer->controller().mentionUserIds(), QList<qint64>{2}) << "a person before any agent";
            EXPECT_FALSE(composer->mentionQuery().has_value());
        }
        delete composer;
        ChatController::I().drafts.clear();
    }
}

// One composer goes through a file, a picture, plain text, a read that throws and a composer that
// may not be written in. pasting() is the mark that keeps a second paste out while one is running,
// so the test follows when it is set and when it is cleared.
TEST_P(ComposerTest, PasteTakesFilesAPictureOrTextAndAFailureEndsInTheKeyHandler) {
    Composer *composer = make();
    QList<QList<PendingAttachment>> reviewed;
    // The test decides when the preview is confirmed: the fake below looks at this flag every 50
    // ms and returns only once it is true.
    auto release = std::make_shared<bool>(false);
    composer->state().reviewFiles = [&reviewed, release](qint64, QList<PendingAttachment> files)
        -> QCoro::Task<std::optional<AttachPreviewResult>> {
        reviewed << files;
        while (!*release) co_await framework::sleepFor(std::chrono::milliseconds(50));
        co_return AttachPreviewResult{files, {QStringLiteral("caption")}, QStringLiteral("caption")};
    };
    const QString path = writeFile(QStringLiteral("report.txt"), 10);
    // The clipboard holds the file's address and also its path as text; the file has to win, or
    // the path would land in the message.
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    mime->setText(path);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);

    // Ctrl+V with a file: the preview opens with it, the path never becomes text.
    EXPECT_TRUE(press(composer, Qt::Key_V, Qt::ControlModifier));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return reviewed.size() == 1; }));
    EXPECT_EQ(reviewed[0][0].name, QStringLiteral("report.txt"));
    EXPECT_TRUE(composer->pasting());
    // A second paste while the preview is open does nothing.
    EXPECT_TRUE(press(composer, Qt::Key_Insert, Qt::ShiftModifier));
    pumpEvents();
    EXPECT_EQ(reviewed.size(), 1);
    *release = true;
    // The fake preview sleeps 50 ms at a time, so 60 ms are enough for one more look at the flag.
    advance(std::chrono::milliseconds(60));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !composer->pasting(); }));
    EXPECT_TRUE(composer->controller().text().isEmpty());
    settleSends();
    EXPECT_TRUE(transcript().contains(QStringLiteral("send_attachment")) || transcript().join(u' ').contains(QLatin1String("upload")))
        << joined(transcript());

    // A picture: a temporary PNG.
    reviewed.clear();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    auto *pictureMime = new QMimeData;
    pictureMime->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(pictureMime);
    *release = false;
    EXPECT_TRUE(press(composer, Qt::Key_Insert, Qt::ShiftModifier));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return reviewed.size() == 1; }));
    // A copied picture has no file of its own: one is written for it and marked temporary, which
    // tells it apart from the user's files.
    EXPECT_TRUE(reviewed[0][0].temporary);
    *release = true;
    advance(std::chrono::milliseconds(60));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !composer->pasting(); }));

    // Text is inserted at the caret, replacing the selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // The selection from 2 to 4 covers "XX". The six characters of "pasted" replace it, so the
    // caret ends at 2 + 6 = 8.
    composer->controller().setValue(TextEditingValue{QStringLiteral("a XX b"), 2, 4});
    EXPECT_TRUE(press(composer, Qt::Key_V, Qt::ControlModifier));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return composer->controller().text() == QStringLiteral("a pasted b"); }));
    EXPECT_EQ(composer->controller().value().selectionBase, 8);

    // The context menu's paste item runs the same paste.
    QMenu *menu = field(composer)->contextMenu(field(composer));
    QAction *item = menu->findChild<QAction *>(QStringLiteral("composer-paste"));
    ASSERT_TRUE(item);
    // The field's stock paste action must not stand in the menu beside this one, as it would be a
    // second paste with its own rules. It may be missing or merely not listed.
    EXPECT_FALSE(menu->findChild<QAction *>(QStringLiteral("edit-paste")) && menu->actions().contains(menu->findChild<QAction *>(QStringLiteral("edit-paste"))));
    composer->controller().setValue(TextEditingValue::withCaret(QString(), 0));
    item->trigger();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return composer->controller().text() == QStringLiteral("pasted"); }));
    delete menu;

    // A failing clipboard: the key handler catches it, the mark is cleared, nothing escapes.
    Composer::readClipboard = []() -> QCoro::Task<QList<PendingAttachment>> {
        // The co_return below is not reached, but it makes the lambda a coroutine: the exception
        // is kept in the task and comes out where the task is awaited, not at the call.
        throw std::runtime_error("clipboard locked");
        co_return {};
    };
    EXPECT_TRUE(press(composer, Qt::Key_V, Qt::ControlModifier));
    pumpEvents();
    EXPECT_FALSE(composer->pasting());
    EXPECT_EQ(escaped, 0);
    // An empty list means that there are no files, so the paste goes on to the clipboard's text.
    // The caret is still after "pasted", which gives "pasted!".
    Composer::readClipboard = []() -> QCoro::Task<QList<PendingAttachment>> { co_return {}; };
    QGuiApplication::clipboard()->setText(QStringLiteral("!"));
    EXPECT_TRUE(press(composer, Qt::Key_V, Qt::ControlModifier));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return composer->controller().text() == QStringLiteral("pasted!"); }))
        << "the next paste works";
    // A disabled composer does not paste.
    composer->setWritable(false);
    // Calling the paste directly passes by the key handler, so the refusal has to come from the
    // paste itself.
    framework::detach(composer->pasteSmart());
    pumpEvents();
    EXPECT_FALSE(composer->pasting());
    EXPECT_EQ(composer->controller().text(), QStringLiteral("pasted!"));
    delete composer;
}

TEST_P(ComposerTest, APastedPictureIsDeletedWhenTheComposerWentBeforeTheClipboardAnswered) {
    const QString pasted = writeFile(QStringLiteral("print-20260101-101010.png"), 10);
    const QString own = writeFile(QStringLiteral("report.txt"), 10);
    Composer::readClipboard = [pasted, own]() -> QCoro::Task<QList<PendingAttachment>> {
        // The composer is deleted right after the key press, so this sleep makes the files arrive
        // at a paste whose composer is already gone.
        co_await framework::sleepFor(std::chrono::milliseconds(100));  // a picture converted on a worker
        PendingAttachment picture = *PendingAttachment::fromPath(pasted);
        // Both are ordinary files on disk; this flag alone decides which of them may be deleted.
        picture.temporary = true;
        co_return QList<PendingAttachment>{picture, *PendingAttachment::fromPath(own)};
    };
    Composer *composer = make();
    EXPECT_TRUE(press(composer, Qt::Key_V, Qt::ControlModifier));
    delete composer;  // the room closed meanwhile
    advance(std::chrono::milliseconds(100));
    pumpEvents();
    EXPECT_FALSE(QFile::exists(pasted)) << "nothing would ever delete the copy";
    EXPECT_TRUE(QFile::exists(own)) << "the user's own file stays";
    EXPECT_EQ(escaped, 0);
}

// Two stores work together here, both keyed by conversation: the engine's drafts hold the text and
// mentionDrafts() the mentions in it. A restored mention counts only if the text still has it,
// which is why the test changes one store without the other.
TEST_P(ComposerTest, DraftsAndMentionsOutliveTheComposerForTheirConversationOnly) {
    // A single entry is not used up, so it answers both loads of this test.
    scripts[QStringLiteral("mention_candidates")].push_back(
        candidates(Json::array({person(2, "Aiko"), person(4, "Chloe")}), Json::array({person(4, "Chloe"), person(90, "Bot")})));
    Composer *composer = make();
    type(composer, QStringLiteral("@"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return count(QStringLiteral("mention_candidates")) == 1; }));
    if (delayed()) advance(kServerDelay);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !composer->candidates().isEmpty(); }));
    EXPECT_EQ(candidateNames(composer->candidates()), (QStringList{"Aiko", "Chloe", "Bot"})) << "Chloe once, as an agent";
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("mention-section-agents")));
    // A tap on a row inserts the token.
    auto *row = window->findChild<QAbstractButton *>(QStringLiteral("mention-4"));
    ASSERT_TRUE(row);
    row->click();
    pumpEvents();
    EXPECT_EQ(composer->controller().text(), QStringLiteral("@Chloe "));
    // "@Chloe " is seven characters long with its blank, so the caret stands right after it.
    EXPECT_EQ(composer->controller().value().selectionBase, 7);
    // The blank before the at-sign is needed: right after a letter it would open no query. The new
    // query asks the server again, so the count goes to 2.
    type(composer, QStringLiteral("see @"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return count(QStringLiteral("mention_candidates")) == 2; }));
    if (delayed()) advance(kServerDelay);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !composer->candidates().isEmpty(); }));
    press(composer, Qt::Key_Return);
    EXPECT_EQ(composer->controller().text(), QStringLiteral("@Chloe see @Aiko "));
    // Lets typing notices still on their way be counted before the number is taken; a late one
    // would look as if restoring had sent it.
    for (int i = 0; i < 5; ++i) pumpEvents();
    const int typingBefore = count(QStringLiteral("typing"));
    delete composer;

    // Reopened: the text and both mentions; restoring sends no typing notice.
    composer = make();
    pumpEvents();
    EXPECT_EQ(composer->controller().text(), QStringLiteral("@Chloe see @Aiko "));
    // The ids follow the order of the names in the text: Chloe is 4 and Aiko is 2.
    EXPECT_EQ(composer->controller().mentionUserIds(), (QList<qint64>{4, 2}));
    EXPECT_EQ(count(QStringLiteral("typing")), typingBefore);
    delete composer;

    // A mention whose text changed meanwhile is dropped on restore.
    ChatController::I().drafts.insert(kConv, QStringLiteral("@Chloé see @Aiko "));
    composer = make();
    EXPECT_EQ(composer->controller().mentionUserIds(), QList<qint64>{2});

    // Another conversation: its own draft comes in, this one's stays behind.
    ChatController::I().drafts.insert(kConv + 1, QStringLiteral("other draft"));
    composer->setConversationId(kConv + 1);
    EXPECT_EQ(composer->controller().text(), QStringLiteral("other draft"));
    EXPECT_TRUE(composer->controller().mentionUserIds().isEmpty());
    EXPECT_EQ(ChatController::I().drafts.value(kConv), QStringLiteral("@Chloé see @Aiko "));
    press(composer, Qt::Key_Return);
    settleSends();
    EXPECT_FALSE(ChatController::I().drafts.contains(kConv + 1));
    EXPECT_EQ(shown(kConv + 1).size(), 1);
    EXPECT_TRUE(shown(kConv).isEmpty()) << "a text never goes to a conversation it was not typed in";
    // Switching back restores the text and the remaining mention from the two stores, although the
    // composer has sent another conversation's text in between.
    composer->setConversationId(kConv);
    EXPECT_EQ(composer->controller().text(), QStringLiteral("@Chloé see @Aiko "));
    EXPECT_EQ(composer->controller().mentionUserIds(), QList<qint64>{2});

    // Sending takes the ids and forgets the saved mentions.
    press(composer, Qt::Key_Return);
    settleSends();
    EXPECT_TRUE(composer->controller().text().isEmpty());
    EXPECT_FALSE(Composer::mentionDrafts().contains(kConv));
    EXPECT_FALSE(ChatController::I().drafts.contains(kConv));
    bool withIds = false;
    // The ids travel in a field of the send request, so the recorded requests are searched; one
    // that carries 2 is enough.
    for (const auto &r : chatServer.requests())
        if (r.queryValue(QStringLiteral("action")) == u"send_message")
            withIds = withIds || testing_support::FakeChatSends::field(r, QStringLiteral("mentions")).contains(QLatin1String("2"));
    EXPECT_TRUE(withIds);
    delete composer;
}

TEST_P(ComposerTest, LateAndFailedCandidateRepliesAreIgnoredUnlessCurrent) {
    // One reply per opened query, in this order: a success 5 s late, a success without a delay of
    // its own, a refusal in the body and an HTTP 500.
    scripts[QStringLiteral("mention_candidates")] = {
        candidates(Json::array({person(2, "Late")}), Json::array(), std::chrono::milliseconds(5000)),
        candidates(Json::array({person(3, "Current")}), Json::array()),
        FakeResponse::json(Json{{"ok", false}}),
        FakeResponse::json(Json{{"ok", false}}, 500),
    };
    // The last failure is made 3 s late, so the query can be closed before it arrives.
    scripts[QStringLiteral("mention_candidates")].back().delay = std::chrono::milliseconds(3000);
    Composer *composer = make();
    type(composer, QStringLiteral("@"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return count(QStringLiteral("mention_candidates")) == 1; }));
    type(composer, QStringLiteral("x"));  // typing on filters locally
    type(composer, QStringLiteral(" "));  // closes
    EXPECT_FALSE(composer->mentionQuery().has_value());
    type(composer, QStringLiteral("@"));  // opens again: a new load
    ASSERT_TRUE(testing_support::pumpUntil([&] { return count(QStringLiteral("mention_candidates")) == 2; }));
    if (delayed()) advance(kServerDelay);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !composer->candidates().isEmpty(); }));
    // The clock now passes the 5 s of the first reply, so it arrives after the second. It would
    // put "Late" in place of "Current" if replies were not tied to the load that asked for them.
    advance(std::chrono::milliseconds(5000));
    pumpEvents();
    pumpEvents();
    EXPECT_EQ(candidateNames(composer->candidates()), QStringList{"Current"}) << "the late reply of the first load is ignored";
    EXPECT_TRUE(toastTexts.isEmpty());

    // A failure while the query is open: a toast, the lists as they were.
    type(composer, QStringLiteral(" "));
    type(composer, QStringLiteral("@"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return count(QStringLiteral("mention_candidates")) == 3; }));
    if (delayed()) advance(kServerDelay);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return toastTexts.size() == 1; }));
    EXPECT_EQ(toastTexts[0], QStringLiteral("Could not load mentions for this conversation."));
    // A failure after the query closed: no toast.
    type(composer, QStringLiteral(" "));
    type(composer, QStringLiteral("@"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return count(QStringLiteral("mention_candidates")) == 4; }));
    type(composer, QStringLiteral(" "));
    advance(std::chrono::milliseconds(3000));
    for (int i = 0; i < 5; ++i) pumpEvents();
    // Still the single toast of the failure before; this one came when nobody was waiting for the
    // list.
    EXPECT_EQ(toastTexts.size(), 1);
    delete composer;
}

TEST_P(ComposerTest, SendTimeTranslationSendsTheTranslationOrNothing) {
    // Turns on sending in translation, into Japanese, for this one conversation.
    TranslationPrefs::I().apply(Json{{"conversations", {{std::to_string(kConv), {{"send_auto", true}, {"send_lang", "ja"}}}}}});
    // Outcomes for the fake translator. With an empty queue it returns the target, a colon and the
    // text, such as "ja:Hello"; a queued nullopt makes it throw after the same 300 ms.
    auto answers = std::make_shared<std::deque<std::optional<QString>>>();
    auto calls = std::make_shared<int>(0);
    AutoSendController::translate = [answers, calls](QString text, QString target) -> QCoro::Task<QString> {
        // Counted before the wait, so the number tells how many translations were started, not how
        // many were finished.
        ++*calls;
        std::optional<QString> next = answers->empty() ? std::optional<QString>(target + u':' + text) : answers->front();
        if (!answers->empty()) answers->pop_front();
        co_await framework::sleepFor(std::chrono::milliseconds(300));
        if (!next) throw std::runtime_error("quota");
        co_return *next;
    };
    Composer *composer = make();
    auto *strip = window->findChild<QWidget *>(QStringLiteral("auto-send-strip"));
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->isVisible());
    type(composer, QStringLiteral("Good morning, how are you today?"));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(*calls, 0) << "not before 600 ms of quiet";
    // 599 ms and then 1 more pin the start of the translation to exactly 600 ms after the last
    // change.
    advance(std::chrono::milliseconds(599));
    EXPECT_EQ(*calls, 0);
    advance(std::chrono::milliseconds(1));
    pumpEvents();
    EXPECT_EQ(*calls, 1);
    // The translator's 300 ms do not depend on the parameter. It is used here to press Enter at
    // two moments: while the translation runs, or once it is finished.
    if (delayed()) {
        // Enter while the translation runs waits for it.
        press(composer, Qt::Key_Return);
        EXPECT_TRUE(composer->sendResolving());
    }
    advance(std::chrono::milliseconds(300));
    pumpEvents();
    if (!delayed()) press(composer, Qt::Key_Return);  // the finished translation is used as it is
    ASSERT_TRUE(testing_support::pumpUntil([&] { return composer->controller().text().isEmpty(); }));
    EXPECT_EQ(sentTexts(), QStringList{"ja:Good morning, how are you today?"});
    EXPECT_EQ(*calls, 1) << "the send joins the translation under way";

    // A failed translation sends nothing; the strip offers the original.
    answers->push_back(std::nullopt);
    type(composer, QStringLiteral("Please check the quote"));
    // Enter comes at once, without the 600 ms of quiet, so the send has to start the translation
    // itself.
    press(composer, Qt::Key_Return);
    advance(std::chrono::milliseconds(300));
    pumpEvents();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !composer->sendResolving(); }));
    EXPECT_EQ(composer->controller().text(), QStringLiteral("Please check the quote"));
    auto *untranslated = window->findChild<QAbstractButton *>(QStringLiteral("auto-send-original"));
    ASSERT_TRUE(untranslated && untranslated->isVisible());
    untranslated->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return composer->controller().text().isEmpty(); }));
    EXPECT_EQ(sentTexts().last(), QStringLiteral("Please check the quote"));

    // An edit during the translation cancels that send.
    type(composer, QStringLiteral("One more thing"));
    press(composer, Qt::Key_Return);
    type(composer, QStringLiteral("!"));
    // The clock runs through the old translation (300 ms), the quiet after the edit (600 ms) and
    // the translation of the new text (300 ms). None of them may send the text without another
    // Enter.
    advance(std::chrono::milliseconds(300));
    advance(std::chrono::milliseconds(600));
    advance(std::chrono::milliseconds(300));
    pumpEvents();
    // The two are the translated greeting and the quote sent as the original.
    EXPECT_EQ(sentTexts().size(), 2);
    EXPECT_EQ(composer->controller().text(), QStringLiteral("One more thing!"));

    // A text already in the send language goes as typed, without asking.
    composer->controller().clear();
    const int before = *calls;
    type(composer, QStringLiteral("おはようございます、今日もよろしくお願いします"));
    // 700 ms are past the 600 ms of quiet, so a translation would have begun by now if the text
    // were not Japanese already.
    advance(std::chrono::milliseconds(700));
    press(composer, Qt::Key_Return);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return composer->controller().text().isEmpty(); }));
    EXPECT_EQ(*calls, before);
    EXPECT_EQ(sentTexts().last(), QStringLiteral("おはようございます、今日もよろしくお願いします"));
    delete composer;
    AutoSendController::translate = translateText;
}

// The ids are settled when the translated text goes out, not when Enter is pressed. In the second
// case the mention is broken and typed back: the text reads the same, so the send still goes, but
// without the id.
TEST_P(ComposerTest, ATranslatedSendCarriesTheMentionsStillInTheFieldWhenItGoes) {
    TranslationPrefs::I().apply(Json{{"conversations", {{std::to_string(kConv), {{"send_auto", true}, {"send_lang", "ja"}}}}}});
    AutoSendController::translate = [](QString text, QString target) -> QCoro::Task<QString> {
        co_await framework::sleepFor(std::chrono::milliseconds(300));
        co_return target + u':' + text;
    };
    struct Case {
        const char *what;
        bool typedIntoTheMention;  // while the translation runs, then typed back
        bool idGoes;
    };
    const Case cases[] = {
        {"the mention stands", false, true},
        {"the mention became plain text", true, false},
    };
    Composer *composer = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int sendsBefore = int(sentTexts().size());  // settling moves the clock: before the draft
        const QString text = QStringLiteral("@Ana see the quote");
        // The token says that the four characters "@Ana" at index 0 stand for user 777; restore
        // sets it together with the text.
        composer->controller().restore(text, {MentionToken{0, QStringLiteral("@Ana"), 777}});
        ASSERT_EQ(composer->controller().mentionUserIds(), QList<qint64>{777});
        press(composer, Qt::Key_Return);
        ASSERT_TRUE(composer->sendResolving());
        if (c.typedIntoTheMention) {
            // The x lands inside the mention and breaks its token. Taking it out again brings back
            // the text but not the id, and the send goes on because the text equals the one being
            // translated.
            composer->controller().setValue(TextEditingValue::withCaret(QStringLiteral("@Axna see the quote"), 3));
            composer->controller().setValue(TextEditingValue::withCaret(text, 2));
            ASSERT_EQ(composer->controller().text(), text);
            ASSERT_TRUE(composer->controller().mentionUserIds().isEmpty());
        }
        advance(std::chrono::milliseconds(300));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return composer->controller().text().isEmpty(); }));
        ASSERT_EQ(int(sentTexts().size()), sendsBefore + 1);
        QString mentions;
        // Requests of earlier rounds are still in the list, so the loop runs to the end and keeps
        // the field of the last send, which is this round's.
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == u"send_message")
                mentions = testing_support::FakeChatSends::field(r, QStringLiteral("mentions"));
        EXPECT_EQ(mentions.contains(QLatin1String("777")), c.idGoes) << mentions.toStdString();
    }
    delete composer;
    AutoSendController::translate = translateText;
}

TEST_P(ComposerTest, TheTranslateButtonProposesALanguageAndReplacesTheDraft) {
    QStringList proposed;
    // The first answer is only blanks, which must not wipe out the draft.
    auto reply = std::make_shared<std::optional<QString>>(QStringLiteral("  "));
    Composer::composeTranslate = [&proposed, reply](QWidget *, QString target, QString text) -> QCoro::Task<std::optional<QString>> {
        // Notes the proposed target and the text as one string, so one comparison covers both.
        proposed << target + u'|' + text;
        co_return *reply;
    };
    Composer *composer = make();
    auto *button = window->findChild<QAbstractButton *>(QStringLiteral("translate-button"));
    EXPECT_FALSE(button->isVisible()) << "only with text";
    type(composer, QStringLiteral("obrigado"));
    EXPECT_TRUE(button->isVisible());
    button->click();
    pumpEvents();
    EXPECT_EQ(composer->controller().text(), QStringLiteral("obrigado")) << "a blank result leaves the field";
    *reply = QStringLiteral("ありがとう");
    // The proposed target follows the app language: the same draft is offered Japanese under
    // English and Portuguese under Japanese.
    AppLang::code().set(QStringLiteral("ja"));
    button->click();
    pumpEvents();
    EXPECT_EQ(proposed, (QStringList{"ja|obrigado", "pt|obrigado"}));
    EXPECT_EQ(composer->controller().text(), QStringLiteral("ありがとう"));
    EXPECT_TRUE(sentTexts().isEmpty()) << "nothing is sent";
    delete composer;
}

TEST_P(ComposerTest, RowsButtonsCounterAndReplyChip) {
    Composer *composer = make();
    auto *send = window->findChild<QAbstractButton *>(QStringLiteral("send-button"));
    auto *mic = window->findChild<QWidget *>(QStringLiteral("mic-hold"));
    auto *counter = window->findChild<QLabel *>(QStringLiteral("composer-count"));
    ASSERT_TRUE(send && mic && counter);
    EXPECT_FALSE(send->isVisible());
    EXPECT_TRUE(mic->isVisible()) << "the microphone while the field is empty";
    EXPECT_EQ(field(composer)->placeholderText(), QStringLiteral("Message (@ to mention)"));
    type(composer, QStringLiteral("x"));
    EXPECT_TRUE(send->isVisible());
    EXPECT_FALSE(mic->isVisible());

    // The field grows from one line to six, then scrolls.
    const int one = field(composer)->height();
    type(composer, QStringLiteral("\n2\n3"));
    pumpEvents();
    EXPECT_GT(field(composer)->height(), one);
    // The field now has nine lines, more than kMaxLines, so its height has to stop at that of
    // kMaxLines.
    type(composer, QStringLiteral("\n4\n5\n6\n7\n8\n9"));
    pumpEvents();
    EXPECT_EQ(field(composer)->height(), field(composer)->heightForLines(Composer::kMaxLines));

    // Over the part limit: the text stays, the counter says why in red.
    MessageLimits::maxChars = 500;
    MessageLimits::maxParts = 1;
    composer->controller().clear();
    type(composer, QString(600, u'a'));
    EXPECT_TRUE(counter->isVisible());
    EXPECT_EQ(counter->text(), QStringLiteral("Text too long (more than 1 messages). Split it before sending."));
    press(composer, Qt::Key_Return);
    // Enter was pressed, yet the whole text must still be there: it is neither cut nor cleared
    // when it cannot be sent.
    EXPECT_EQ(composer->controller().text().size(), 600);
    EXPECT_TRUE(sentTexts().isEmpty());

    // The reply chip of the engine's reply target; its close button drops it.
    Message target = Message::fromJson(Json{{"id", 9}, {"sender_name", "Bruno"}, {"body", "line one\nline two"}}, kConv);
    target.senderName = QStringLiteral("Bruno");
    ChatController::I().replyTargets.insert(kConv, target);
    // The target was put straight into the engine's map, so focus() is called for the composer to
    // take it up.
    composer->state().focus();
    auto *chip = window->findChild<QWidget *>(QStringLiteral("reply-chip"));
    ASSERT_TRUE(chip->isVisible());
    const QString body = chip->findChild<QLabel *>(QStringLiteral("reply-chip-body"))->text();
    EXPECT_TRUE(body.startsWith(QLatin1String("line one line")) || body.startsWith(QLatin1String("line one"))) << body.toStdString();
    // The chip has one line for the quoted text, so the line break of the body must not reach it.
    EXPECT_FALSE(body.contains(u'\n'));
    // The title names the sender once, where the language puts the name, and leaves no placeholder.
    for (const char *lang : {"pt", "ja", "en"}) {
        SCOPED_TRACE(lang);
        AppLang::code().set(QString::fromLatin1(lang));
        // The title is made again on focus(), so the call has to follow each change of language.
        composer->state().focus();
        const QString title = chip->findChild<QLabel *>(QStringLiteral("reply-chip-title"))->text();
        EXPECT_EQ(title.count(QStringLiteral("Bruno")), 1) << title.toStdString();
        EXPECT_FALSE(title.contains(u'{') || title.contains(u'}')) << title.toStdString();
    }
    AppLang::code().set(QStringLiteral("en"));
    composer->state().focus();
    EXPECT_EQ(chip->findChild<QLabel *>(QStringLiteral("reply-chip-title"))->text(), QStringLiteral("Replying to Bruno"));
    window->findChild<QAbstractButton *>(QStringLiteral("reply-chip-close"))->click();
    EXPECT_FALSE(chip->isVisible());
    EXPECT_FALSE(ChatController::I().replyTargets.contains(kConv));

    // Disabled: grey inert send button, the unavailable hint.
    composer->setWritable(false);
    EXPECT_EQ(field(composer)->placeholderText(), w(QStringLiteral("composer_disabled")));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(field(composer)->isEnabled());
    delete composer;
}

// A GIF, a sticker or a voice note sent as the reply takes the engine's reply
// target: the chip goes with it, so the next text is not sent under it.
TEST_P(ComposerTest, TheReplyChipGoesWhenAGifStickerOrVoiceNoteTookTheReplyTarget) {
    struct Case {
        const char *what;
        std::function<void(Composer *)> sendAsReply;
    };
    // Makes a step that opens the popover and emits the grid's own signal in place of a click on a
    // tile, so no catalogue has to be loaded.
    const auto pickMedia = [this](const char *kind) {
        return [this, kind](Composer *) {
            window->findChild<QAbstractButton *>(QStringLiteral("emoji-button"))->click();
            auto *grid = window->findChild<MediaCatalogGrid *>();
            // A failed ASSERT leaves only this lambda and not the test, so the checks after the
            // step still run.
            ASSERT_TRUE(grid);
            MediaItem item;
            item.id = QStringLiteral("m1");
            item.kind = QString::fromLatin1(kind);
            item.url = QStringLiteral("http://127.0.0.1:1/m1.gif");
            emit grid->sendRequested(item);
        };
    };
    const Case cases[] = {
        {"a GIF from the picker", pickMedia("gif")},
        {"a sticker from the picker", pickMedia("sticker")},
        {"a finished voice note", [this](Composer *composer) {
             auto held = testing_support::start(composer->voice()->start(false));
             ASSERT_TRUE(testing_support::pumpUntil([&] { return held.done(); }));
             // The clock moves 2 s between start and send, so that the recording has a length.
             advance(std::chrono::milliseconds(2000));
             auto sending = testing_support::start(composer->voice()->send());
             ASSERT_TRUE(testing_support::pumpUntil([&] { return sending.done(); }));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Composer *composer = make();
        ChatController::I().replyTargets.insert(kConv, Message::fromJson(Json{{"id", 9}, {"sender_name", "Bruno"}, {"body", "hi"}}, kConv));
        composer->state().focus();
        auto *chip = window->findChild<QWidget *>(QStringLiteral("reply-chip"));
        ASSERT_TRUE(chip->isVisible());
        c.sendAsReply(composer);
        // There is no focus() after the step: the chip has to notice by itself that the engine's
        // target is gone.
        pumpEvents();
        EXPECT_FALSE(ChatController::I().replyTargets.contains(kConv)) << "the engine took it";
        EXPECT_FALSE(chip->isVisible());
        // Sends still under way are finished first, so they do not run on into the next case.
        settleSends();
        delete composer;
    }
}

TEST_P(ComposerTest, TheFieldFollowsTheTextSize) {
    Composer *composer = make();
    EXPECT_EQ(field(composer)->font().pixelSize(), 14);
    const int one = field(composer)->height();
    // The field's 14 pixels times 1.3 are 18.2, which becomes a font of 18.
    TextScale::value().set(1.3);
    pumpEvents();
    EXPECT_EQ(field(composer)->font().pixelSize(), 18);
    EXPECT_GT(field(composer)->height(), one) << "a line of the larger text fits";
    // Going back must give the first font and height again, so the field is measured anew and does
    // not merely grow.
    TextScale::value().set(1.0);
    pumpEvents();
    EXPECT_EQ(field(composer)->font().pixelSize(), 14);
    EXPECT_EQ(field(composer)->height(), one);
}

TEST_P(ComposerTest, TheRecordingBarTakesTheRowAndTheEmojiPopoverToggles) {
    Composer *composer = make();
    auto *row = window->findChild<QWidget *>(QStringLiteral("composer-input-row"));
    auto *bar = window->findChild<QWidget *>(QStringLiteral("voice-recording-bar"));
    ASSERT_TRUE(row && bar);
    EXPECT_FALSE(bar->isVisible());
    auto *left = window->findChild<QWidget *>(QStringLiteral("composer-left"));
    auto *mic = window->findChild<QWidget *>(QStringLiteral("mic-hold"));
    type(composer, QString(4000, u'a'));
    auto *counter = window->findChild<QLabel *>(QStringLiteral("composer-count"));
    EXPECT_TRUE(counter->isVisible());
    composer->controller().clear();
    // A long text stays in the field, so the counter's absence further down comes from the
    // recording and not from an empty field.
    type(composer, QString(3500, u'a'));

    // Held: the row keeps its place, invisible, with the bar over it; the microphone stays.
    auto held = testing_support::start(composer->voice()->start(false));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return held.done(); }));
    pumpEvents();
    ASSERT_EQ(composer->voice()->stage(), VoiceStage::holding);
    EXPECT_TRUE(row->isVisible());
    EXPECT_FALSE(left->isVisible());
    EXPECT_TRUE(bar->isVisible());
    // While held, the bar is a child of the row, and Qt hides the children of a hidden widget.
    // That is why the row stays visible and only its left part is hidden.
    EXPECT_EQ(bar->parentWidget(), row);
    EXPECT_TRUE(mic->isVisible()) << "the microphone stays at the right while held";
    EXPECT_FALSE(counter->isVisible()) << "no counter while recording";
    // Locked: the bar in place of the whole row.
    composer->voice()->moveHold(QPointF(0, VoiceRecorderController::kLockSlide - 1));
    pumpEvents();
    ASSERT_EQ(composer->voice()->stage(), VoiceStage::locked);
    EXPECT_FALSE(row->isVisible());
    // With the row hidden, the bar can be visible only if it is no longer inside it.
    EXPECT_TRUE(bar->isVisible());
    // Sent through the controller: the engine gets the recording as an attachment.
    advance(std::chrono::milliseconds(2000));
    auto sending = testing_support::start(composer->voice()->send());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sending.done(); }));
    pumpEvents();
    EXPECT_EQ(composer->voice()->stage(), VoiceStage::idle);
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(left->isVisible());
    EXPECT_FALSE(bar->isVisible());
    settleSends();
    EXPECT_TRUE(joined(transcript()).find("send_attachment") != std::string::npos) << joined(transcript());
    EXPECT_GE(count(QStringLiteral("typing")), 1) << "recording notices";

    // The emoji button opens the popover above the composer; a second tap closes it.
    auto *emoji = window->findChild<QAbstractButton *>(QStringLiteral("emoji-button"));
    emoji->click();
    auto *popover = window->findChild<QWidget *>(QStringLiteral("emoji-popover"));
    ASSERT_TRUE(popover && popover->isVisible());
    EXPECT_EQ(popover->size(), QSize(Composer::kPopoverWidth, Composer::kPopoverHeight));
    // bottomLeft() of a QRect is the last pixel inside it, so 1 is added to get the edge. The
    // popover ends 6 pixels above the composer and starts 10 pixels in: for a composer at (0, 560)
    // that corner is (10, 554).
    EXPECT_EQ(popover->geometry().bottomLeft() + QPoint(0, 1), composer->geometry().topLeft() + QPoint(10, -6));
    emoji->click();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(composer->panelOpen());
    delete composer;
}

// Runs the TEST_P cases once with false and once with true; the plain tests of the rules above run
// once.
INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, ComposerTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
