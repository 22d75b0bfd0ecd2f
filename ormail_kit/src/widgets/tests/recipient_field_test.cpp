/*
 * Checks how recipient text turns into stored recipients and back into header text, first on the
 * parser and controller alone, then through the live field widget. Text enters the controller
 * either as a whole header or as typed input; a commit turns the good parts into recipients and
 * leaves the bad ones typed, and header() writes the result out again. The widget tests share a
 * fixture that signs in, fills a contact list on the test service and gives the input focus. They
 * send keys to the line edit, move time past the debounce, wait for the search to answer, and then
 * read both the field and the controller it edits.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/recipient_field.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QVBoxLayout>

namespace ormail_kit::test {
namespace {

QString headersOf(const RecipientController &c) {
    QStringList out;
    for (const Recipient &r : c.recipients()) out << r.name + QLatin1Char('|') + r.email;
    return out.join(QStringLiteral("; "));
}

// Pins down how lenient parse() is. A bare text needs an "@", so "ana" gives nothing, yet "Ana
// <ana>" passes because the bracket form is taken without that check. Text after the closing
// bracket breaks the bracket form: the whole string then becomes the address with its brackets
// dropped.
TEST(RecipientParse, FormsAsATable) {
    struct Case {
        const char *text;
        bool parsed;
        const char *name;
        const char *email;
    };
    // A \x escape in a literal swallows every hex digit after it, so a new row must not follow one
    // with 0-9 or a-f. "\x01Souza" works because S is no hex digit.
    const Case cases[] = {
        {"Ana Souza <ana@x.com>", true, "Ana Souza", "ana@x.com"},
        {"  Ana Souza   <  ana@x.com >  ", true, "Ana Souza", "ana@x.com"},
        {"<ana@x.com>", true, "", "ana@x.com"},
        {"\"Ana Souza\" <Ana@X.com>", true, "Ana Souza", "Ana@X.com"},
        // the quoted form keeps commas, angle brackets and escaped quotes of the name
        {"\"Souza, Ana\" <ana@x.com>", true, "Souza, Ana", "ana@x.com"},
        {R"("Ana \"the boss\" <CEO>" <ana@x.com>)", true, "Ana \"the boss\" <CEO>", "ana@x.com"},
        {R"("C:\\mail\\ana" <ana@x.com>)", true, "C:\\mail\\ana", "ana@x.com"},
        {"ana@x.com", true, "", "ana@x.com"},
        {"ana@localhost", true, "", "ana@localhost"},  // not checked here
        {"<ana@x.com", true, "", "ana@x.com"},
        {"Ana <ana@x.com> trailing", true, "", "Ana ana@x.com trailing"},
        {"ana", false, "", ""},
        {"Ana <ana>", true, "Ana", "ana"},
        {"", false, "", ""},
        {"   ", false, "", ""},
        // control characters in a name become one space; in an address they make no address
        {"\"Evil\r\nBcc: eve@y.com\" <ana@x.com>", true, "Evil Bcc: eve@y.com", "ana@x.com"},
        {"Evil\r\nBcc: eve@y.com <ana@x.com>", true, "Evil Bcc: eve@y.com", "ana@x.com"},
        {"Ana\t\x01Souza\x7f <ana@x.com>", true, "Ana Souza", "ana@x.com"},
        {"Ana <ana@x.com\r\nBcc: eve@y.com>", false, "", ""},
        {"ana@x.com\r\nbcc: eve@y.com", false, "", ""},
        {"ana\x01@x.com", false, "", ""},
    };
    for (const Case &c : cases) {
        const std::optional<Recipient> r = Recipient::parse(QString::fromUtf8(c.text));
        // Fatal, because the lines below dereference the result. Rows with parsed set to false
        // leave the loop body at the next line, so their name and email columns are not compared.
        ASSERT_EQ(r.has_value(), c.parsed) << c.text;
        if (!r) continue;
        EXPECT_EQ(r->name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(r->email, QString::fromUtf8(c.email)) << c.text;
        // Parsed text carries no avatar information, so the flag has to stay at false.
        EXPECT_FALSE(r->hasAvatar);
    }
}

TEST(RecipientParse, LooksLikeEmailAsATable) {
    const std::pair<const char *, bool> cases[] = {
        {"ana@x.com", true},       {"  ana@x.com  ", true}, {"a.b+c@mail.x.co.jp", true}, {"ana@x", false},
        {"ana@.com", false},       {"@x.com", false},       {"ana@@x.com", false},         {"ana @x.com", false},
        {"ana@x.", false},         {"ana@x.c", true},       {"ana@x.com\n", true},          {"ana@x.com\nb", false},
        {"ana@x\u3000y.com", false}, {"", false},
    };
    for (const auto &[text, ok] : cases) EXPECT_EQ(looksLikeEmail(QString::fromUtf8(text)), ok) << text;
}

TEST(RecipientHeader, QuotesNamesThatWouldSplitAndReadsThemBack) {
    struct Case {
        const char *name;
        const char *header;
        const char *back;  // the name read back from the header; none: the name itself
    };
    const Case cases[] = {
        {"Ana Souza", "Ana Souza <ana@x.com>", nullptr},
        {"", "ana@x.com", nullptr},
        {"Souza, Ana", "\"Souza, Ana\" <ana@x.com>", nullptr},
        {"Ana \"Boss\"", R"("Ana \"Boss\"" <ana@x.com>)", nullptr},
        {"Ana <CEO>", "\"Ana <CEO>\" <ana@x.com>", nullptr},
        {"a\\b, c", R"("a\\b, c" <ana@x.com>)", nullptr},
        {"Ana; Bob", "Ana; Bob <ana@x.com>", nullptr},
        // a name from a received message or a contact cannot start a header line of its own
        {"Evil\r\nBcc: eve@y.com", "Evil Bcc: eve@y.com <ana@x.com>", "Evil Bcc: eve@y.com"},
        {"Souza,\tAna\n", "\"Souza, Ana\" <ana@x.com>", "Souza, Ana"},
        {"A\x1b[2Jna\x7f", "A [2Jna <ana@x.com>", "A [2Jna"},
        {"\r\n", "ana@x.com", ""},
    };
    RecipientController all;
    for (const Case &c : cases) {
        // The aggregate takes the address first and the name second, the reverse of the order
        // headersOf() prints.
        const Recipient r{QStringLiteral("ana@x.com"), QString::fromUtf8(c.name)};
        EXPECT_EQ(r.header(), QString::fromUtf8(c.header)) << c.name;
        // Through a draft and back: one recipient with the same name.
        RecipientController back(r.header());
        // Fatal, because the next lines index element 0. A size of 2 would mean that a separator
        // inside the name had split the entry.
        ASSERT_EQ(back.recipients().size(), 1u) << c.header;
        // A null back column means the name must return unchanged. An empty string is a real
        // expectation: the name "\r\n" comes back as no name at all.
        EXPECT_EQ(back.recipients()[0].name, c.back ? QString::fromUtf8(c.back) : r.name) << c.header;
        EXPECT_EQ(back.recipients()[0].email, r.email) << c.header;
    }
    // A whole header of such names survives header() and addHeader() together.
    RecipientController c;
    c.add({QStringLiteral("ana@x.com"), QStringLiteral("Souza, Ana")});
    c.add({QStringLiteral("bob@y.com"), QStringLiteral("Bob \"B\" <x>")});
    c.add({QStringLiteral("carl@z.com"), QString()});
    RecipientController again(c.header());
    // Compares the parsed recipients first and the text after, so a failure shows whether reading
    // or writing went wrong.
    EXPECT_EQ(headersOf(again), headersOf(c));
    EXPECT_EQ(again.header(), c.header());
    // The typed text keeps a quoted name whole too.
    RecipientController typed;
    // Typed text also splits at semicolons, unlike a header. The comma inside the quotes must not
    // split, so exactly two parts come out and none is rejected.
    typed.setInput(QStringLiteral("\"Lee, Dan\" <dan@x.com>; eve@x.com"));
    EXPECT_TRUE(typed.commitPending().isEmpty());
    EXPECT_EQ(headersOf(typed), QStringLiteral("Lee, Dan|dan@x.com; |eve@x.com"));
}

TEST(RecipientController, AddHeaderAndAdd) {
    RecipientController c;
    QSignalSpy changed(&c, &RecipientController::changed);
    // Not checked: a part with "@" that is no address goes in; a part without "@" does not.
    c.addHeader(QStringLiteral("Ana <ana@x.com>, bob@, nobody, ANA@x.com, ,  carl@z.com "));
    EXPECT_EQ(headersOf(c), QStringLiteral("Ana|ana@x.com; |bob@; |carl@z.com"));
    EXPECT_EQ(changed.count(), 1);
    c.addHeader(QStringLiteral("nobody, ana@X.COM"));
    EXPECT_EQ(changed.count(), 1);  // nothing new: no notification
    // A quote that never closes is an ordinary character.
    c.addHeader(QStringLiteral("\"Dan, dan@x.com"));
    // With the quote taken literally, the comma still splits. The first part has no "@" and is
    // dropped, so only the address is added.
    EXPECT_EQ(c.recipients().back().email, QStringLiteral("dan@x.com"));

    // add() refuses an empty address, a case variant of a stored one, and an address with control
    // characters. The return value is the only sign of the refusal.
    EXPECT_FALSE(c.add({QString(), QStringLiteral("Empty")}));
    EXPECT_FALSE(c.add({QStringLiteral("Carl@Z.com"), QString()}));
    EXPECT_FALSE(c.add({QStringLiteral("fay@x.com\r\nBcc: eve@y.com"), QStringLiteral("Fay")}));
    const int before = changed.count();
    // The second argument suppresses the changed signal, but the recipient is still stored, which
    // the removal below relies on.
    EXPECT_TRUE(c.add({QStringLiteral("eve@x.com"), QString()}, true));
    EXPECT_EQ(changed.count(), before);  // silent
    // Indexes outside the list are ignored and do not notify.
    c.removeAt(99);
    c.removeAt(-1);
    EXPECT_EQ(changed.count(), before);
    // The list is now Ana, bob@, carl, dan, eve. Removing the first and the last leaves the middle
    // three, with one notification for each removal.
    c.removeAt(0);
    c.removeLast();
    EXPECT_EQ(headersOf(c), QStringLiteral("|bob@; |carl@z.com; |dan@x.com"));
    EXPECT_EQ(changed.count(), before + 2);
}

// A commit is stricter than addHeader(): "ana@x" is rejected here, while a header may bring in
// "bob@". Good parts become recipients even when their neighbours are bad.
TEST(RecipientController, CommitPendingAsATable) {
    struct Case {
        const char *chips;     // the header the controller starts with
        const char *typed;
        const char *after;     // the recipients after the commit
        const char *rejected;  // joined with " | "
        const char *left;      // the typed text afterwards
        bool notified;
    };
    const Case cases[] = {
        {"", "", "", "", "", false},
        {"", "   ", "", "", "   ", false},  // blank: nothing changes
        {"", "ana@x.com", "|ana@x.com", "", "", true},
        {"", " ana@x.com; Bob <bob@y.com> ,", "|ana@x.com; Bob|bob@y.com", "", "", true},
        {"", "word, ana@x.com", "|ana@x.com", "word", "word", true},
        {"", "a b@x.com; ana@x, Carl <carl>;", "", "a b@x.com | ana@x | Carl <carl>", "a b@x.com, ana@x, Carl <carl>", false},
        // a case variant of a chip is dropped, not rejected
        {"Ana <ana@x.com>", "ANA@X.COM", "Ana|ana@x.com", "", "", false},
        // line breaks are no separators: the two lines stay typed
        {"", "ana@x.com\nbob@y.com;\r\ncarl@z.com", "|carl@z.com", "ana@x.com\nbob@y.com", "ana@x.com\nbob@y.com", true},
        // a quoted name keeps its separators; a stray quote does not hide them
        {"", "\"Lee; Dan\" <dan@x.com>, \"eve; fay@x.com", "Lee; Dan|dan@x.com; |fay@x.com", "\"eve", "\"eve", true},
    };
    for (const Case &c : cases) {
        RecipientController rc(QString::fromUtf8(c.chips));
        rc.setInput(QString::fromUtf8(c.typed));
        // Attached after setInput(), so only signals sent by the commit itself are counted.
        QSignalSpy changed(&rc, &RecipientController::changed);
        const QStringList rejected = rc.commitPending();
        EXPECT_EQ(headersOf(rc), QString::fromUtf8(c.after)) << c.typed;
        EXPECT_EQ(rejected.join(QStringLiteral(" | ")), QString::fromUtf8(c.rejected)) << c.typed;
        EXPECT_EQ(rc.input(), QString::fromUtf8(c.left)) << c.typed;
        // The signal follows the recipient list, not the typed text. Committing only a duplicate
        // clears the input but notifies nobody.
        EXPECT_EQ(changed.count(), c.notified ? 1 : 0) << c.typed;
    }
}

// headerWithPending() appends the trimmed typed text without validating it, so unfinished input
// such as "draft text" is kept. isEmpty() counts that text as well: "ana@x" with no recipients is
// not empty, while blanks alone are.
TEST(RecipientController, HeaderWithPendingAsATable) {
    struct Case {
        const char *chips;
        const char *typed;
        const char *header;
        const char *withPending;
        bool empty;
    };
    const Case cases[] = {
        {"", "", "", "", true},
        {"", "  ", "", "", true},
        {"", " ana@x ", "", "ana@x", false},
        {"Bob <bob@y.com>", "", "Bob <bob@y.com>", "Bob <bob@y.com>", false},
        {"Bob <bob@y.com>", "  draft text ", "Bob <bob@y.com>", "Bob <bob@y.com>, draft text", false},
        {"\"Lee, Dan\" <dan@x.com>, eve@x.com", "x", "\"Lee, Dan\" <dan@x.com>, eve@x.com",
         "\"Lee, Dan\" <dan@x.com>, eve@x.com, x", false},
    };
    for (const Case &c : cases) {
        RecipientController rc(QString::fromUtf8(c.chips));
        rc.setInput(QString::fromUtf8(c.typed));
        EXPECT_EQ(rc.header(), QString::fromUtf8(c.header)) << c.chips << c.typed;
        EXPECT_EQ(rc.headerWithPending(), QString::fromUtf8(c.withPending)) << c.chips << c.typed;
        EXPECT_EQ(rc.isEmpty(), c.empty) << c.chips << c.typed;
    }
}

// The service's contact search, counting the answers that came back.
QCoro::Task<std::vector<Contact>> countedSearch(QString q, int *answered) {
    // The query is a by-value parameter, so it lives in the coroutine frame across the suspension.
    // The counter is only a pointer and has to outlive the search.
    std::vector<Contact> found = co_await MailApi(AppState::I()).contacts(std::move(q));
    ++*answered;
    co_return found;
}

// Takes the name first, unlike Recipient, which takes the address first.
Json contact(const char *name, const char *email, bool avatar = false) {
    return Json{{"email", email}, {"name", name}, {"hasAvatar", avatar}};
}

// Puts one field in a shown, active window. The controller belongs to the fixture and the field
// only points to it, so the window must go before the controller does.
class RecipientFieldTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        signIn();
        service->setContacts({contact("Ana Souza", "ana@x.com"), contact("Anabel Lee", "anabel@y.com"),
                              contact("Bob", "bob@y.com"), contact("", "anon@z.com")});
        env = std::make_unique<KitEnvironment>(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false));
        root = std::make_unique<QWidget>();
        env->attach(root.get());
        root->resize(500, 300);
        auto *column = new QVBoxLayout(root.get());
        RecipientField::Options options;
        options.hint = QStringLiteral("To");
        options.onChanged = [this] { ++changes; };
        field = new RecipientField(&controller, std::move(options));
        // Adding the field to the layout makes it a child of root, so root deletes it and the raw
        // pointer is valid only until TearDown().
        column->addWidget(field);
        column->addStretch(1);
        root->show();
        root->activateWindow();
        // A widget gets keyboard focus only in an active window, so activation is awaited before
        // setFocus(). A fatal failure in SetUp() keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
        field->input()->setFocus();
        pumpEvents();
        ASSERT_TRUE(field->input()->hasFocus());
    }
    void TearDown() override {
        // Destroys the field while the controller and the environment still exist. Left to the
        // destructors, the controller, declared after root, would go first.
        root.reset();
        env.reset();
        MailKitTest::TearDown();
    }
    QLineEdit *input() { return field->input(); }
    void type(const QString &text) { QTest::keyClicks(input(), text); }
    // Builds the events by hand so that the auto-repeat flag can be set, which separates a held
    // key from a fresh press. sendEvent() delivers them synchronously, so their effect can be
    // checked right after.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, mods, QString(), repeat);
        QApplication::sendEvent(input(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, QString(), repeat);
        QApplication::sendEvent(input(), &release);
    }
    // Lets the debounce run out and the search answer.
    void suggest() {
        advance(RecipientField::kDebounce);
        // Waits until the shown suggestions belong to the current text, not to an earlier one. A
        // fatal failure here only returns from this helper; the calling test goes on.
        ASSERT_TRUE(eventually([&] { return field->suggestionQuery() == controller.input().trimmed(); }));
    }
    QStringList contactQueries() const {
        QStringList out;
        for (const RecordedRequest &r : service->requestsTo(QStringLiteral("contacts"))) out << r.queryValue(QStringLiteral("q"));
        return out;
    }
    QLabel *errorLine() { return field->findChild<QLabel *>(QStringLiteral("ormail-rcpt-error")); }

    std::unique_ptr<KitEnvironment> env;
    std::unique_ptr<QWidget> root;
    RecipientController controller;
    RecipientField *field = nullptr;
    int changes = 0;
};

// Inside a host whose sheet pads and sizes every field (as the app's does),
// the one-line input keeps its own type and the room for it.
TEST_F(RecipientFieldTest, TheInputKeepsItsTypeAndRoomUnderAHostSheet) {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    const QString before = app->styleSheet();
    app->setStyleSheet(QStringLiteral("QLineEdit { padding: 10px 12px; font-size: 14px; font-weight: 600; }"));
    pumpEvents();
    QStyleOptionFrame option;
    option.initFrom(input());
    option.rect = input()->rect();
    // Asks the style for the rectangle left for text after padding. The host sheet takes 10px
    // above and below, so an input of unchanged height could end up lower than one line of its
    // font.
    const QRect text = input()->style()->subElementRect(QStyle::SE_LineEditContents, &option, input());
    const QFontInfo font(input()->font());
    const int lineHeight = input()->fontMetrics().height();
    // The sheet applies to the whole application, so it is put back as soon as the values are
    // measured and cannot leak into later tests.
    app->setStyleSheet(before);
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(font.weight(), 400);
    EXPECT_GE(text.height(), lineHeight);
}

TEST_F(RecipientFieldTest, KeyboardPicksFromTheSuggestions) {
    type(QStringLiteral("an"));
    // Debounced: one search for what was typed last.
    advance(RecipientField::kDebounce - std::chrono::milliseconds(1));
    // One millisecond before the debounce ends, no request may have gone out.
    EXPECT_EQ(service->count(QStringLiteral("contacts")), 0);
    suggest();
    EXPECT_EQ(contactQueries(), QStringList{QStringLiteral("an")});
    ASSERT_TRUE(field->menuShown());
    ASSERT_EQ(field->suggestions().size(), 3u);  // Ana, Anabel, anon
    EXPECT_EQ(field->highlight(), -1);
    // Up from nothing goes to the last, Down wraps to the first.
    key(Qt::Key_Up);
    // With three suggestions the indexes run from 0 to 2, and -1 means no highlight.
    EXPECT_EQ(field->highlight(), 2);
    key(Qt::Key_Down);
    EXPECT_EQ(field->highlight(), 0);
    key(Qt::Key_Down, {}, true);  // held: keeps moving
    EXPECT_EQ(field->highlight(), 1);
    // Highlight 1 is Anabel, so this shows that Return takes the highlighted entry and not the
    // first.
    key(Qt::Key_Return);
    EXPECT_EQ(headersOf(controller), QStringLiteral("Anabel Lee|anabel@y.com"));
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_FALSE(field->menuShown());
    EXPECT_TRUE(input()->hasFocus());

    // Enter with none highlighted picks the first; Tab with the menu open accepts too.
    type(QStringLiteral("bo"));
    suggest();
    key(Qt::Key_Tab);
    EXPECT_EQ(controller.recipients().back().email, QStringLiteral("bob@y.com"));
    EXPECT_TRUE(input()->hasFocus());
    type(QStringLiteral("ana"));
    suggest();
    key(Qt::Key_Escape);
    EXPECT_FALSE(field->menuShown());
    EXPECT_EQ(input()->text(), QStringLiteral("ana"));
    // QLineEdit sends no textEdited for clear(), so the controller's typed text is emptied
    // separately to keep the two in step.
    input()->clear();
    controller.setInput(QString());

    // Backspace in an empty input removes one chip per press, none while held.
    ASSERT_EQ(controller.recipients().size(), 2u);
    key(Qt::Key_Backspace);
    EXPECT_EQ(controller.recipients().size(), 1u);
    // Repeated presses stand for a held key. After deleting text down to nothing, holding
    // Backspace must not go on to eat recipients.
    key(Qt::Key_Backspace, {}, true);
    key(Qt::Key_Backspace, {}, true);
    EXPECT_EQ(controller.recipients().size(), 1u);
    EXPECT_GT(changes, 0);
}

TEST_F(RecipientFieldTest, SeparatorsCommitAndNameTheFirstBadPart) {
    type(QStringLiteral("word,"));
    EXPECT_TRUE(controller.recipients().empty());
    // The comma triggers the commit, and the rejected part returns without it.
    EXPECT_EQ(input()->text(), QStringLiteral("word"));
    ASSERT_TRUE(errorLine()->isVisible());
    EXPECT_EQ(errorLine()->text(), QStringLiteral("Invalid address: word"));
    // The next edit clears the error at once.
    key(Qt::Key_Backspace);
    EXPECT_FALSE(errorLine()->isVisible());
    input()->clear();
    controller.setInput(QString());
    type(QStringLiteral("ana@x.com;"));
    EXPECT_EQ(headersOf(controller), QStringLiteral("|ana@x.com"));
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_FALSE(errorLine()->isVisible());
    // A comma inside a quoted name being typed is part of the name.
    type(QStringLiteral("\"Lee, Dan\" <dan@x.com>"));
    // At the comma the quote is still open, and the field holds back the commit. commitPending()
    // alone would treat an unclosed quote as an ordinary character and split there.
    EXPECT_EQ(controller.recipients().size(), 1u);
    EXPECT_FALSE(errorLine()->isVisible());
    key(Qt::Key_Return);
    EXPECT_EQ(headersOf(controller), QStringLiteral("|ana@x.com; Lee, Dan|dan@x.com"));
    // Enter on a valid address commits it even with suggestions shown.
    type(QStringLiteral("an"));
    suggest();
    ASSERT_TRUE(field->menuShown());
    type(QStringLiteral("a@new.com"));
    key(Qt::Key_Return);
    EXPECT_EQ(controller.recipients().back().email, QStringLiteral("ana@new.com"));
    EXPECT_FALSE(field->menuShown());
}

TEST_F(RecipientFieldTest, CompositionKeepsTheKeysForTheInputMethod) {
    controller.add({QStringLiteral("bob@y.com"), QStringLiteral("Bob")});
    type(QStringLiteral("ana@x.com"));
    // A preedit without a commit string starts a composition and leaves the input's text as it
    // was.
    QInputMethodEvent preedit(QStringLiteral("あ"), {});
    QApplication::sendEvent(input(), &preedit);
    ASSERT_TRUE(field->input()->composing());
    key(Qt::Key_Return);
    EXPECT_EQ(controller.recipients().size(), 1u);  // not accepted while composing
    QInputMethodEvent commit;
    commit.setCommitString(QString());
    QApplication::sendEvent(input(), &commit);
    EXPECT_FALSE(field->input()->composing());
    key(Qt::Key_Return);
    EXPECT_EQ(controller.recipients().back().email, QStringLiteral("ana@x.com"));
    // Backspace in an empty input while composing does not remove a chip.
    QInputMethodEvent again(QStringLiteral("か"), {});
    QApplication::sendEvent(input(), &again);
    // The input's text is empty here, which would normally remove a recipient, but the key belongs
    // to the unfinished composition.
    key(Qt::Key_Backspace);
    EXPECT_EQ(controller.recipients().size(), 2u);
}

TEST_F(RecipientFieldTest, OnlyTheNewestSearchShowsWhicheverAnswersFirst) {
    int answered = 0;
    // The counter shows when both answers are back, including the outdated one that the field does
    // not display.
    field->setSearchFn([&answered](QString q) { return countedSearch(std::move(q), &answered); });
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst ? "newest answers first" : "oldest answers first");
        answered = 0;
        // The service's count carries over from the first round, so each round measures from its
        // own start.
        const int before = service->count(QStringLiteral("contacts"));
        const auto slow = std::chrono::milliseconds(900), quick = std::chrono::milliseconds(100);
        // Delays apply to the coming requests in order. With {900, 100} the search for "an"
        // answers after the one for "anab"; with {100, 900} it answers before it.
        service->delayNext(QStringLiteral("contacts"), newestFirst ? std::vector{slow, quick} : std::vector{quick, slow});
        type(QStringLiteral("an"));
        advance(RecipientField::kDebounce);
        // The first request must have reached the service before more is typed, or it would not be
        // there to race the second.
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("contacts")) == before + 1; }));
        type(QStringLiteral("ab"));  // "anab"
        advance(RecipientField::kDebounce);
        ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("contacts")) == before + 2; }));
        // Checking before both answers are in could miss a late "an" result replacing the newer
        // one with three entries.
        ASSERT_TRUE(eventually([&] { return answered == 2; }));
        pumpEvents();
        EXPECT_EQ(field->suggestionQuery(), QStringLiteral("anab"));
        ASSERT_EQ(field->suggestions().size(), 1u);
        EXPECT_EQ(field->suggestions()[0].email, QStringLiteral("anabel@y.com"));
        EXPECT_TRUE(field->menuShown());
        key(Qt::Key_Escape);
        input()->clear();
        controller.setInput(QString());
    }
}

TEST_F(RecipientFieldTest, EnterBeforeTheSuggestionsSearchesAndPicksTheFirst) {
    // The delay keeps the search open long enough to observe the pending accept.
    service->delayNext(QStringLiteral("contacts"), {std::chrono::milliseconds(500)});
    type(QStringLiteral("bo"));
    key(Qt::Key_Return);  // at once, without the debounce
    EXPECT_TRUE(field->acceptPending());
    ASSERT_TRUE(pumpUntil([&] { return service->count(QStringLiteral("contacts")) == 1; }));
    EXPECT_TRUE(controller.recipients().empty());
    ASSERT_TRUE(eventually([&] { return !controller.recipients().empty(); }));
    EXPECT_EQ(headersOf(controller), QStringLiteral("Bob|bob@y.com"));
    EXPECT_FALSE(field->menuShown());
    // Waits past the time at which the typing timer would have fired. A second request would mean
    // that Return had started its search without stopping the timer.
    advance(RecipientField::kDebounce * 2);  // the debounce was cancelled
    EXPECT_EQ(service->count(QStringLiteral("contacts")), 1);

    // Nothing found: nothing added, no menu, the text stays.
    type(QStringLiteral("zzz"));
    key(Qt::Key_Return);
    // With no match the pending accept must still end, or a later search could add a recipient
    // nobody asked for.
    ASSERT_TRUE(eventually([&] { return !field->acceptPending(); }));
    EXPECT_EQ(controller.recipients().size(), 1u);
    EXPECT_FALSE(field->menuShown());
    EXPECT_EQ(input()->text(), QStringLiteral("zzz"));

    // A failed search is silent.
    service->script(QStringLiteral("GET"), QStringLiteral("contacts"), FakeResponse::json(Json{{"ok", false}}, 500));
    // The input still holds "zzz", so this search is for "zzzy" and gets the scripted 500 answer.
    type(QStringLiteral("y"));
    key(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !field->acceptPending(); }));
    EXPECT_FALSE(field->menuShown());
    EXPECT_FALSE(errorLine()->isVisible());
}

TEST_F(RecipientFieldTest, LeavingTheFieldCommitsOnlyAddresses) {
    auto *other = new QLineEdit(root.get());
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    other->show();
    type(QStringLiteral("not an address"));
    other->setFocus();
    pumpEvents();
    EXPECT_TRUE(controller.recipients().empty());
    EXPECT_EQ(input()->text(), QStringLiteral("not an address"));
    // Unlike a typed separator, leaving the field reports no error for text that is no address.
    EXPECT_FALSE(errorLine()->isVisible());
    input()->setFocus();
    input()->clear();
    controller.setInput(QString());
    type(QStringLiteral("Ana <ana@x.com>"));
    other->setFocus();
    pumpEvents();
    EXPECT_EQ(headersOf(controller), QStringLiteral("Ana|ana@x.com"));
    EXPECT_TRUE(input()->text().isEmpty());
    // The chip's remove button takes it away.
    auto *chip = field->findChild<QWidget *>(QStringLiteral("ormail-rcpt-chip-0"));
    ASSERT_TRUE(chip);
    QTest::mouseClick(chip->findChild<QWidget *>(QStringLiteral("ormail-rcpt-remove")), Qt::LeftButton);
    // Waits for the removal, so the test does not depend on it finishing inside the click.
    ASSERT_TRUE(pumpUntil([&] { return controller.recipients().empty(); }));
}

} // namespace
} // namespace ormail_kit::test
