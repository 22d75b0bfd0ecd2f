// The note screen against the fake chat server: the viewer's links and
// backlinks across vaults, the leave guard, save with its change base and a
// refused "conflict", delete after the question, a tag passed back through a
// chain of notes, an excerpt that never reaches the editor, and a body whose
// characters the editor keeps.

#include "zelto/core/tests/themed_app.h"
#include "zelto/screens/memory/memory_markdown.h"
#include "zelto/screens/memory/memory_note_screen.h"
#include "zelto/screens/memory/memory_widgets.h"
#include "zelto/screens/memory/tests/memory_window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace zelto::test {
namespace {

using std::chrono::milliseconds;

// Builds one entry as the note list sends it: an excerpt and a time, but no body. Keys in `extra`
// are written last, so they replace the defaults: passing updated_at "2026-03-02 08:00:00"
// overrides the time set here.
Json noteScreenNote(qint64 id, const char *title, Json extra = Json::object()) {
    Json n{{"id", id}, {"title", title}, {"excerpt", std::string("resumo de ") + title}, {"updated_at", "2026-03-01 10:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) n[it.key()] = it.value();
    return n;
}

// The link graph the tests rely on. Personal note 1 links to "Orçamento" (personal 2), "Vendas Q1"
// (company 10) and "Fantasma", which no note is called; notes 2 and 10 both link back to "Plano".
// In the company vault folder 4 carries can_edit and folder 5 does not, and can_create is false,
// so folder 4 is the one place for a new company note. Changing a title, link or right here shifts
// the expectations of several tests.
Json noteScreenVaults() {
    return Json{{"personal",
                 {{"notes", Json::array({noteScreenNote(1, "Plano", {{"tags", {"ideia", "q1"}}, {"links", {"Orçamento", "Vendas Q1", "Fantasma"}}}),
                                         noteScreenNote(2, "Orçamento", {{"links", {"Plano"}}, {"tags", {"verba"}}})})}}},
                {"company",
                 {{"notes", Json::array({noteScreenNote(10, "Vendas Q1", {{"folder_id", 4}, {"can_edit", true}, {"links", {"Plano"}}}),
                                         noteScreenNote(11, "Regras", {{"folder_id", 5}})})},
                  {"folders", Json::array({{{"id", 4}, {"name", "Vendas"}, {"department_name", "Comercial"}, {"can_edit", true}},
                                           {{"id", 5}, {"name", "RH"}}})},
                  {"can_create", false}}}};
}

// Names the same three links as note 1's list entry, because full() strips the links field and the
// text has to supply them. "ideia" is written in the text, while tests that need a tag held apart
// from it pass "q1".
const char *kPlanBody = "Ver [[Orçamento]], [[Vendas Q1]] e [[Fantasma]].\n#ideia";

// Starts each test with both vaults loaded, then drives the note screen on top of the window
// through its widgets and its coroutine methods.
class MemoryNoteScreenTest : public MemoryWindowFixture {
protected:
    void SetUp() override {
        MemoryWindowFixture::SetUp();
        // The list answer has to be scripted before load() asks for it.
        script("memory_list", {ok(noteScreenVaults())});
        settle(MemoryStore::I().load());
    }
    // Returns a copy of what the store holds now, so a later call shows the effect of a fetch or a
    // save. The id must be in the vault: the optional is dereferenced without a check.
    MemoryNote held(MemoryVault vault, qint64 id) const { return *MemoryStore::I().state(vault).value().byId(id); }
    // Builds the answer to memory_get: the list entry with a body in place of the excerpt. The two
    // erasures come after `extra` is merged, so an excerpt or links passed in there are dropped
    // too.
    static FakeResponse full(qint64 id, const char *title, const char *body, Json extra = Json::object()) {
        Json n = noteScreenNote(id, title, std::move(extra));
        n["body"] = body;
        n.erase("excerpt");
        n.erase("links");
        return ok(Json{{"note", n}});
    }
    // Gives nullptr while the page on top is of another type, such as the home page; the waits
    // below use that to tell when a note screen has arrived.
    MemoryNoteScreen *top() const { return qobject_cast<MemoryNoteScreen *>(window->currentPage()); }
    // Opens `note` from the home page; the task answers what the screen closed with.
    testing_support::Running<std::optional<MemoryTagPick>> open(const MemoryNote &note) {
        auto run = testing_support::start(openMemoryNote(home, note));
        // Waits for the screen alone, not for the answer to memory_get. A test that needs the body
        // must still wait for note()->full.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return top() != nullptr; }));
        return run;
    }
    // Searches inside the note screen on top, so a note screen lower in the stack cannot supply a
    // widget of the same name. Without a note screen on top the result is nullptr.
    template <typename W = QWidget>
    W *find(const QString &name) const {
        return top() ? top()->findChild<W *>(name) : nullptr;
    }
    // Sends a real mouse press and release to the widget's centre rather than calling a slot. A
    // failed ASSERT returns from this helper but not from the test that called it.
    void click(const char *name) {
        auto *w = find(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Answers the open question dialog.
    void answer(bool yes) {
        QPushButton *b = nullptr;
        const QString name = yes ? QStringLiteral("confirm-dialog-confirm") : QStringLiteral("confirm-dialog-cancel");
        // The predicate stores the button as it looks for it. The wait is needed because the
        // dialog is opened by a coroutine that may not have reached that point yet.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return (b = window->findChild<QPushButton *>(name)) != nullptr; }));
        b->click();
        // Lets the coroutine that asked the question resume with the answer before the caller
        // checks its effect.
        testing_support::pumpEvents();
    }
    bool dialogOpen() const { return window->findChild<QWidget *>(QStringLiteral("confirm-dialog")) != nullptr; }
    // Waits after the tap because editing may have to fetch the whole note first, as the excerpt
    // test shows.
    void startEditing() {
        click("memory-edit");
        ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->editing(); }));
    }
};

// Links run one way between the vaults: a personal note finds company notes, while a company note
// treats a title found only in the personal vault as missing. Backlinks are still listed from the
// personal vault to the company note.
TEST_F(MemoryNoteScreenTest, TheViewerResolvesLinksAcrossVaultsOnlyFromPersonalNotes) {
    script("memory_get", {full(1, "Plano", kPlanBody, {{"tags", {"q1"}}})});
    auto run = open(held(MemoryVault::personal, 1));
    EXPECT_EQ(window->currentRouteName(), QStringLiteral("memory/personal:1"));
    // held() gives the list's entry, which has no body; the markdown checks need the fetched text.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    EXPECT_EQ(field("memory_get", "id"), QStringLiteral("1"));

    auto *body = find<MemoryMarkdown>(QStringLiteral("memory-markdown"));
    ASSERT_NE(body, nullptr);
    // Link widgets are named by the lower-case title, so "Vendas Q1" is looked up as "vendas q1".
    EXPECT_EQ(body->linkShownAsExisting(QStringLiteral("memory-link-vendas q1")), true) << "a personal note reaches the company";
    EXPECT_EQ(body->linkShownAsExisting(QStringLiteral("memory-link-fantasma")), false);
    // The rows: a personal note, a company one with its badge, a missing one to create.
    auto *own = find(QStringLiteral("memory-linkrow-orçamento"));
    auto *company = find(QStringLiteral("memory-linkrow-vendas q1"));
    auto *missing = find(QStringLiteral("memory-linkrow-fantasma"));
    ASSERT_TRUE(own && company && missing);
    // The absence of a badge is what marks a target in the personal vault; the company row beside
    // it must have one.
    EXPECT_EQ(own->findChild<detail::VaultBadge *>(), nullptr);
    ASSERT_NE(company->findChild<detail::VaultBadge *>(), nullptr);
    EXPECT_EQ(company->findChild<detail::VaultBadge *>()->text(), QStringLiteral("Empresa"));
    bool offersCreate = false;
    for (auto *l : missing->findChildren<QLabel *>()) offersCreate |= l->text() == u"criar";
    EXPECT_TRUE(offersCreate);
    // Note 2, "Orçamento", lists "Plano" among its links, which makes it a backlink of note 1.
    EXPECT_NE(find(QStringLiteral("memory-backlink-personal:2")), nullptr);
    EXPECT_NE(find(QStringLiteral("memory-edit")), nullptr);

    // The company note that links to "Plano" does not see the personal note.
    window->pop();
    script("memory_get", {full(10, "Vendas Q1", "Meta em [[Plano]]", {{"folder_id", 4}, {"can_edit", true}})});
    auto companyRun = open(held(MemoryVault::company, 10));
    // As above, the link checks depend on the fetched body, here "Meta em [[Plano]]".
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    auto *plan = find(QStringLiteral("memory-linkrow-plano"));
    ASSERT_NE(plan, nullptr);
    // The row exists although the target is not visible from here. It has no badge, so nothing on
    // it points at the personal note of that title.
    EXPECT_EQ(plan->findChild<detail::VaultBadge *>(), nullptr);
    EXPECT_EQ(find<MemoryMarkdown>(QStringLiteral("memory-markdown"))->linkShownAsExisting(QStringLiteral("memory-link-plano")), false);
    // Its backlinks include the personal note linking to it; its badge names the folder.
    EXPECT_NE(find(QStringLiteral("memory-backlink-personal:1")), nullptr);
    // The text joins folder 4's name and its department_name: "Vendas" and "Comercial".
    EXPECT_EQ(find<detail::VaultBadge>(QStringLiteral("memory-vault-badge"))->text(), QStringLiteral("Vendas · Comercial"));
}

// A note opened from an assistant's reference is a stub that may not be
// edited; the fetched note says whether it may.
TEST_F(MemoryNoteScreenTest, AFetchedNoteThatMayBeEditedOffersEditAndDelete) {
    // An absent can_edit counts the same as true for a fetched personal note, so both cases must
    // end with the buttons shown.
    const std::vector<std::pair<const char *, Json>> cases = {{"can_edit true", {{"can_edit", true}}},
                                                              {"can_edit absent", Json::object()}};
    for (const auto &[name, extra] : cases) {
        // Empties the personal vault so that the second round does not begin with the note fetched
        // in the first.
        MemoryStore::I().applyListResponse(Json{{"personal", {{"notes", Json::array()}}}});
        FakeResponse answer = full(12, "Plan", "Body", extra);
        // The delay holds the answer back long enough to look at the stub. Without it the check
        // that Edit is missing could run after the fetched note had already replaced the stub.
        answer.delay = milliseconds(100);
        script("memory_get", {answer});
        // Requests add up over the rounds, so the wait is for one more than were there before:
        // request 1 in the first round, request 2 in the second.
        const std::size_t asked = requestsOf("memory_get").size();
        MemoryNote stub;
        stub.id = 12;
        stub.title = QStringLiteral("Plan");
        // Starts from the opposite of the expected result, so a button that appears later can have
        // come from the fetched note alone.
        stub.canEdit = false;
        auto run = open(stub);
        ASSERT_TRUE(waitFor("memory_get", asked + 1)) << name;
        EXPECT_EQ(find(QStringLiteral("memory-edit")), nullptr) << name;
        advance(milliseconds(100));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; })) << name;
        EXPECT_NE(find(QStringLiteral("memory-edit")), nullptr) << name;
        EXPECT_NE(find(QStringLiteral("memory-delete")), nullptr) << name;
        window->pop();
        testing_support::pumpEvents();
    }
}

// The three scripted answers are used in order: opening the note takes the first failure, the
// first tap on Edit takes the second, and the next tap gets the whole note.
TEST_F(MemoryNoteScreenTest, AnExcerptIsNeverPutIntoTheEditor) {
    // The fetch fails in a way the viewer keeps quiet about: the list's excerpt stays on screen.
    script("memory_get", {FakeResponse::json(Json{{"ok", false}, {"error", "boom"}}, 500),
                          FakeResponse::json(Json{{"ok", false}, {"error", "boom"}}, 500),
                          full(1, "Plano", kPlanBody, {{"updated_at", "2026-03-02 08:00:00"}, {"tags", {"q1"}}})});
    auto run = open(held(MemoryVault::personal, 1));
    ASSERT_TRUE(waitFor("memory_get", 1));
    // The wait above ends when the request is sent. Pumping events lets the failure be handled, so
    // that the checks for an unchanged, silent viewer come after it.
    testing_support::pumpEvents();
    EXPECT_FALSE(top()->note()->full);
    EXPECT_TRUE(top()->errorText().isEmpty());

    // Edit fetches the whole note first; while that fails the editor stays closed.
    click("memory-edit");
    ASSERT_TRUE(waitFor("memory_get", 2));
    // The same failure that was silent on opening is reported now, because this time the user
    // asked for something that needs the answer.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !top()->errorText().isEmpty(); }));
    EXPECT_FALSE(top()->editing());

    click("memory-edit");
    // The third answer is a whole note, so this tap opens the editor and also clears the error
    // left by the one before.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->editing(); }));
    EXPECT_EQ(top()->bodyField()->toPlainText(), QString::fromUtf8(kPlanBody));
    EXPECT_TRUE(top()->errorText().isEmpty());
    // "ideia" is written in the body; "q1" is held apart.
    EXPECT_EQ(top()->explicitTags(), QStringList{"q1"});

    script("memory_save", {ok(Json{{"note", {{"id", 1}, {"title", "Plano"}, {"body", kPlanBody}}}})});
    click("memory-save");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !top()->editing(); }));
    EXPECT_EQ(field("memory_save", "body"), QString::fromUtf8(kPlanBody));
    // The base is the time of the fetched note, not the list's "2026-03-01 10:00:00": it has to
    // belong to the text that was edited.
    EXPECT_EQ(field("memory_save", "base_updated_at"), QStringLiteral("2026-03-02 08:00:00"));
}

// Under the app's theme, whose sheet gives every field the body's size, the
// editor's title stays bold and larger than the body.
TEST_F(MemoryNoteScreenTest, TheEditorsTitleIsBoldAndLargerThanTheBody) {
    // Created before the screen and still alive when the fonts are read, so the checks see the
    // themed widgets.
    const ThemedApp theme;
    script("memory_get", {full(1, "Plano", kPlanBody)});
    auto run = open(held(MemoryVault::personal, 1));
    ASSERT_TRUE(waitFor("memory_get", 1));
    startEditing();
    auto *title = find<QLineEdit>(QStringLiteral("memory-title"));
    ASSERT_TRUE(title);
    // QFontInfo reports the font really in use, in pixels. QFont::pixelSize() gives -1 for a font
    // whose size was set in points, which would make the comparison meaningless.
    const QFontInfo titleFont(title->font()), bodyFont(top()->bodyField()->font());
    EXPECT_EQ(titleFont.pixelSize(), 18);
    EXPECT_GT(titleFont.pixelSize(), bodyFont.pixelSize());
    EXPECT_GE(titleFont.weight(), QFont::Bold);
}

// Leaving has three outcomes here: a changed editor asks first, an unchanged one closes the screen
// at once, and a discarded new note closes because it has no viewer to return to.
TEST_F(MemoryNoteScreenTest, LeavingAsksOnlyWhenSomethingWouldBeLost) {
    script("memory_get", {full(1, "Plano", kPlanBody, {{"tags", {"q1", "extra"}}})});
    auto run = open(held(MemoryVault::personal, 1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    // Kept so that a later check can tell whether the same screen is still on top after the
    // changes are discarded.
    auto *screen = top();
    startEditing();
    EXPECT_FALSE(screen->dirty());

    // A tag typed and deleted again, a title with blanks around it: nothing lost.
    screen->tagField()->setText(QStringLiteral("novo"));
    // Text still waiting in the tag field counts as a change even before it becomes a tag.
    EXPECT_TRUE(screen->dirty());
    screen->tagField()->clear();
    screen->titleField()->setText(QStringLiteral("  Plano "));
    // The title is compared without its outer blanks: "  Plano " equals the stored "Plano".
    EXPECT_FALSE(screen->dirty());
    // Removing a tag and adding it again moves it to the end: a change.
    screen->removeTag(QStringLiteral("q1"));
    screen->addSuggestedTag(QStringLiteral("q1"));
    // From q1, extra: removing q1 leaves extra, and adding q1 again puts it behind, giving extra,
    // q1. The tags are compared as an ordered list, so this is a change.
    EXPECT_EQ(screen->explicitTags(), (QStringList{"extra", "q1"}));
    EXPECT_TRUE(screen->dirty());
    screen->removeTag(QStringLiteral("q1"));
    screen->removeTag(QStringLiteral("extra"));
    screen->addSuggestedTag(QStringLiteral("q1"));
    screen->addSuggestedTag(QStringLiteral("extra"));
    // With both tags removed and then added as q1, extra, the original order is back and nothing
    // counts as changed.
    EXPECT_FALSE(screen->dirty());

    // "Bold" replaces a selected word.
    QTextCursor c = screen->bodyField()->textCursor();
    c.setPosition(0);
    // NextWord moves to the start of the following word, so the selection is "Ver " with its
    // blank. That is why the expected text has no blank between the snippet and "[[Orçamento]]".
    c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    screen->bodyField()->setTextCursor(c);
    click("memory-insert-bold");
    EXPECT_TRUE(screen->bodyField()->toPlainText().startsWith(QStringLiteral("**negrito**[[Orçamento]]")));
    EXPECT_TRUE(screen->dirty());

    // Back with a change asks; "Cancel" keeps the editor, "Leave" returns to the unchanged note.
    framework::detach(screen->leave());
    // leave() was detached because it waits for the dialog; awaiting it first would block the test
    // before this button press could happen.
    answer(false);
    EXPECT_TRUE(screen->editing());
    framework::detach(screen->leave());
    answer(true);
    EXPECT_FALSE(screen->editing());
    EXPECT_EQ(top(), screen) << "an existing note's screen stays, on its viewer";
    EXPECT_EQ(held(MemoryVault::personal, 1).body, QString::fromUtf8(kPlanBody));
    // Neither cancelling nor discarding may send the changed text to the server.
    EXPECT_EQ(requestsOf("memory_save").size(), 0u);

    // Edit without a change, then back: closes without a question.
    startEditing();
    framework::detach(screen->leave());
    // An unchanged editor closes the whole screen and ends the task from open(), whereas
    // discarding a change above returned to the viewer.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    EXPECT_FALSE(dialogOpen());

    // A new note asks once something is typed and closes on "Leave".
    auto fresh = testing_support::start(openNewMemoryNote(home, MemoryVault::personal, 0, QString()));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top() != nullptr; }));
    EXPECT_EQ(window->currentRouteName(), QStringLiteral("memory/new"));
    EXPECT_TRUE(top()->editing());
    EXPECT_FALSE(top()->dirty());
    // A body of blanks and line ends alone counts as empty, so a new note holding just that is not
    // dirty.
    top()->bodyField()->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(top()->dirty());
    top()->titleField()->setText(QStringLiteral("Ideia"));
    framework::detach(top()->leave());
    answer(true);
    // The task ends here because a discarded new note has no stored version whose viewer could be
    // shown.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return fresh.done(); }));
}

// Before the user places the cursor in the body, a snippet goes at its end.
TEST_F(MemoryNoteScreenTest, SnippetsGoAtTheEndOfAnUntouchedBody) {
    // A list item needs a line of its own, so its snippet brings a line feed: "abc" becomes
    // "abc\n- ". Bold text joins the line as it stands: "abc**negrito**".
    const std::vector<std::pair<const char *, const char *>> cases = {{"memory-insert-list", "abc\n- "},
                                                                      {"memory-insert-bold", "abc**negrito**"}};
    for (const auto &[button, expected] : cases) {
        MemoryStore::I().applyListResponse(noteScreenVaults());
        script("memory_get", {full(2, "Orçamento", "abc")});
        auto run = open(held(MemoryVault::personal, 2));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; })) << button;
        startEditing();
        click(button);
        EXPECT_EQ(top()->bodyField()->toPlainText(), QString::fromUtf8(expected)) << button;
        window->pop();
        testing_support::pumpEvents();
    }
    // A long body is still shown from its top.
    QString lines;
    // Enough lines to overflow the field, so that it has something to scroll.
    for (int i = 0; i < 200; ++i) lines += QStringLiteral("line %1\n").arg(i);
    MemoryStore::I().applyListResponse(noteScreenVaults());
    script("memory_get", {full(2, "Orçamento", lines.toUtf8().constData())});
    auto run = open(held(MemoryVault::personal, 2));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    startEditing();
    // The scroll range is known once the layout has run, which needs the event loop.
    testing_support::pumpEvents();
    // Without a scroll range the value would be 0 in any case, and the next check would prove
    // nothing.
    ASSERT_GT(top()->bodyField()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(top()->bodyField()->verticalScrollBar()->value(), 0);
}

// Characters the text field holds in its own way: an untouched body is not a
// change and is saved as it came; an edited one keeps them, except that its
// line ends become line feeds.
TEST_F(MemoryNoteScreenTest, TheEditorKeepsTheBodysOwnCharacters) {
    // `body` is the text as the server sends it; `edited` is the text expected back after a "c"
    // has been typed at its end.
    struct Case {
        const char *name;
        QString body;
        QString edited;
    };
    // QPlainTextEdit::toPlainText() turns a no-break space into a plain one and a line separator
    // into a line feed, and the field holds CR LF as one paragraph break. Text simply read back
    // would therefore differ from what was fetched in all three cases.
    const std::vector<Case> cases = {
        {"no-break space", QStringLiteral("a\u00A0b"), QStringLiteral("a\u00A0bc")},
        {"CR LF", QStringLiteral("a\r\nb"), QStringLiteral("a\nbc")},
        {"line separator", QStringLiteral("a\u2028b"), QStringLiteral("a\u2028bc")},
    };
    for (const Case &c : cases) {
        MemoryStore::I().applyListResponse(noteScreenVaults());
        const std::string body = c.body.toStdString();
        script("memory_get", {full(2, "Orçamento", body.c_str())});
        // This answer serves both saves of the round. It returns the body as it came, so the
        // second edit starts from the same special characters as the first.
        script("memory_save", {ok(Json{{"note", {{"id", 2}, {"title", "Orçamento"}, {"body", body}}}})});
        // Earlier rounds have already sent saves, so this round's two are counted from here.
        const std::size_t saved = requestsOf("memory_save").size();
        auto run = open(held(MemoryVault::personal, 2));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; })) << c.name;
        auto *screen = top();
        startEditing();
        // Opening the editor must not count as a change, even though the field's own text may
        // differ from the fetched body.
        EXPECT_FALSE(screen->dirty()) << c.name;
        // Only the title changed: the body goes back as it came.
        screen->titleField()->setText(QStringLiteral("Verba"));
        framework::detach(screen->save());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen->editing(); })) << c.name;
        // For "CR LF" this expects "a\r\nb" with its carriage return: with an untouched body the
        // original goes out, not the field's version.
        EXPECT_EQ(field("memory_save", "body"), c.body) << c.name;

        startEditing();
        QTextCursor end = screen->bodyField()->textCursor();
        end.movePosition(QTextCursor::End);
        screen->bodyField()->setTextCursor(end);
        // A real key press goes through the field's own editing path, unlike setPlainText(), which
        // would replace the whole document.
        QTest::keyClick(screen->bodyField(), Qt::Key_C);
        EXPECT_TRUE(screen->dirty()) << c.name;
        framework::detach(screen->save());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen->editing(); })) << c.name;
        EXPECT_EQ(requestsOf("memory_save").size(), saved + 2) << c.name;
        // Now the text is taken from the edited field: "a\r\nb" becomes "a\nbc", while the
        // no-break space and the line separator survive.
        EXPECT_EQ(field("memory_save", "body"), c.edited) << c.name;
        window->pop();
        testing_support::pumpEvents();
    }
    // A line typed with Shift+Enter is a line feed like any other.
    auto fresh = testing_support::start(openNewMemoryNote(home, MemoryVault::personal, 0, QStringLiteral("Nova")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top() != nullptr; }));
    auto *body = top()->bodyField();
    QTest::keyClick(body, Qt::Key_A);
    // Qt inserts a line separator, U+2028, for Shift+Enter. One typed this way must be saved as a
    // line feed, although one that came with the body is kept, as the last case above shows.
    QTest::keyClick(body, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(body, Qt::Key_B);
    script("memory_save", {ok(Json{{"note", {{"id", 5}, {"title", "Nova"}, {"body", "a\nb"}}}})});
    framework::detach(top()->save());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !top()->editing(); }));
    EXPECT_EQ(field("memory_save", "body"), QStringLiteral("a\nb"));
}

// Follows one edit through a refused save and a slow successful one. The text, the tags and the
// stored note must stay consistent after each, and only the second answer closes the editor.
TEST_F(MemoryNoteScreenTest, SaveSendsTheChangeBaseKeepsTheTextOnAConflictAndTakesOneTapAtATime) {
    script("memory_get", {full(1, "Plano", kPlanBody, {{"tags", {"q1"}}})});
    auto run = open(held(MemoryVault::personal, 1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    auto *screen = top();
    startEditing();
    screen->bodyField()->setPlainText(QStringLiteral("Texto novo #ideia"));
    // Left in the field without being confirmed, so that save has to turn it into a tag itself:
    // the outer blanks go and the inner one becomes a hyphen, giving "dois-nomes".
    screen->tagField()->setText(QStringLiteral("  dois nomes "));
    {
        // Its check stays beside its word: the hidden spinner leaves no gap.
        auto *button = find<QPushButton>(QStringLiteral("memory-save"));
        ASSERT_NE(button, nullptr);
        // Child positions are valid only after the layout has run.
        testing_support::pumpEvents();
        const QList<QLabel *> parts = button->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(parts.size(), 2);
        EXPECT_TRUE(parts[0]->isVisible() && parts[1]->isVisible());
        // A part wider than its size hint would have been stretched by the layout, and the visible
        // gap would be larger than the one measured below.
        for (QLabel *part : parts) EXPECT_LE(part->width(), part->sizeHint().width()) << part->text().toStdString();
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a part ending
        // at pixel 19 and one starting at 26 have 26 - 19 - 1 = 6 free pixels between them.
        EXPECT_EQ(parts[1]->geometry().left() - parts[0]->geometry().right() - 1, 6);
        EXPECT_GE(parts[0]->geometry().left(), 8);
    }

    // The first save is refused at once. The second answer is held for 300 ms so that the busy
    // state can be seen.
    script("memory_save", {refuse("conflict", 409), ok(Json{{"note", {{"id", 1}, {"title", "Plano B"}, {"body", "Texto novo #ideia"},
                                                                    {"tags", {"q1", "dois-nomes"}}, {"updated_at", "2026-03-05 09:00:00"}}}},
                                                      milliseconds(300))});
    click("memory-save");
    // Both conditions are needed: the error has to be there and the save has to be over before the
    // editor's state is checked.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen->busy() && !screen->errorText().isEmpty(); }));
    EXPECT_EQ(screen->errorText(), MemoryError(QStringLiteral("conflict")).message());
    EXPECT_TRUE(screen->editing());
    EXPECT_EQ(screen->bodyField()->toPlainText(), QStringLiteral("Texto novo #ideia"));
    EXPECT_TRUE(screen->tagField()->text().isEmpty()) << "the typed tag went into the note's tags";
    EXPECT_EQ(screen->explicitTags(), (QStringList{"q1", "dois-nomes"}));
    auto *box = find(QStringLiteral("memory-editor"))->findChild<QLabel *>(QStringLiteral("memory-error"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(field("memory_save", "id"), QStringLiteral("1"));
    // "ideia" is not sent because it already stands in the body; the list holds the tags kept
    // apart from the text.
    EXPECT_EQ(field("memory_save", "tags"), QStringLiteral(R"(["q1","dois-nomes"])"));
    // full() keeps the default time of noteScreenNote(), so this is the version the edit began
    // from.
    EXPECT_EQ(field("memory_save", "base_updated_at"), QStringLiteral("2026-03-01 10:00:00"));
    // The new text has no [[...]] link, and the field is still sent, as an empty list.
    EXPECT_EQ(field("memory_save", "links"), QStringLiteral("[]"));
    EXPECT_EQ(held(MemoryVault::personal, 1).body, QString::fromUtf8(kPlanBody)) << "a refused save changes nothing";

    // The second try waits on the server; a second tap meanwhile sends nothing.
    screen->titleField()->setText(QStringLiteral("Plano B"));
    click("memory-save");
    // The request is out but its answer is still held back, so the screen must be busy now.
    ASSERT_TRUE(waitFor("memory_save", 2));
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("memory-save"))->isEnabled());
    // Calls save() directly, past the disabled button, so the guard against a second save has to
    // be in the method itself.
    framework::detach(screen->save());
    advance(milliseconds(300));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen->editing(); }));
    // One refused save and one accepted; the extra call made while busy added none.
    EXPECT_EQ(requestsOf("memory_save").size(), 2u);
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Nota salva"));
    EXPECT_EQ(screen->note()->title, QStringLiteral("Plano B"));
    // The store takes the server's new time, so a further edit would have this version as its
    // base.
    EXPECT_EQ(held(MemoryVault::personal, 1).updatedAt, QStringLiteral("2026-03-05 09:00:00"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("memory-view-title"))->text(), QStringLiteral("Plano B"));
    EXPECT_FALSE(run.done()) << "the screen stays open on the saved note";
}

// Runs through the three ends of a delete: cancelled, refused by the server, and carried out.
TEST_F(MemoryNoteScreenTest, DeleteAsksThenClosesOrSaysWhyNot) {
    script("memory_get", {full(2, "Orçamento", "Verba #verba")});
    auto run = open(held(MemoryVault::personal, 2));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    auto *screen = top();

    script("memory_delete", {refuse("forbidden")});
    click("memory-delete");
    answer(false);
    // The refusal scripted above is still unused, because a cancelled question sends no request.
    EXPECT_EQ(requestsOf("memory_delete").size(), 0u);
    click("memory-delete");
    answer(true);
    // The toast is the sign that the refusal has been handled; the checks after it depend on that.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return toasts->currentText() == MemoryError(QStringLiteral("forbidden")).message(); }));
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(MemoryStore::I().personal.value().byId(2).has_value()) << "the note is back in its vault";

    script("memory_delete", {ok()});
    click("memory-delete");
    answer(true);
    // A successful delete closes the screen, which ends the task that opened it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    EXPECT_EQ(field("memory_delete", "id"), QStringLiteral("2"));
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Nota apagada"));
    EXPECT_FALSE(MemoryStore::I().personal.value().byId(2).has_value());
}

// Opens note 2 from note 1's screen and picks a tag there. The pick must close both screens and
// come out of the task that opened the first.
TEST_F(MemoryNoteScreenTest, ATagTappedDeepInAChainReachesTheFirstCaller) {
    script("memory_get", {full(1, "Plano", kPlanBody), full(2, "Orçamento", "Verba #verba")});
    auto run = open(held(MemoryVault::personal, 1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    auto *first = top();
    // A link with a section opens the note named before the '#'.
    framework::detach(first->openLink(QStringLiteral("orçamento#Custos|custos")));
    // The first screen is a note screen too, so the wait has to be for a different one, not just
    // for any.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top() != first && top() != nullptr; }));
    // Titles are matched without regard to case: "orçamento" finds "Orçamento", personal note 2.
    EXPECT_EQ(window->currentRouteName(), QStringLiteral("memory/personal:2"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top()->note()->full; }));
    auto *chip = find<MemoryTagChip>(QStringLiteral("memory-tag-verba"));
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    // `run` belongs to the first note, though the tap was made on the second.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    ASSERT_TRUE(run.value().has_value());
    EXPECT_EQ(*run.value(), (MemoryTagPick{QStringLiteral("verba"), MemoryVault::personal}));
    // Only the home page is left: no note screen of the chain stays behind.
    EXPECT_EQ(window->depth(), 1);

    // A missing title starts a new note with it.
    script("memory_get", {full(1, "Plano", kPlanBody)});
    auto again = open(held(MemoryVault::personal, 1));
    framework::detach(top()->openLink(QStringLiteral(" Fantasma ")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window->currentRouteName() == u"memory/new"; }));
    // The blanks around " Fantasma " are gone before it becomes the new note's title.
    EXPECT_EQ(top()->titleField()->text(), QStringLiteral("Fantasma"));
}

// Folder 5 is asked for but has no can_edit, so the editor falls back to folder 4, the one folder
// that may be written into.
TEST_F(MemoryNoteScreenTest, ANewCompanyNoteGoesToAFolderTheUserMayWriteInto) {
    auto run = testing_support::start(openNewMemoryNote(home, MemoryVault::company, 5, QStringLiteral("Meta")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return top() != nullptr; }));
    EXPECT_EQ(top()->editableFolders(), QList<qint64>{4});
    EXPECT_EQ(top()->folderId(), 4);
    auto *folder = find<QComboBox>(QStringLiteral("memory-folder"));
    ASSERT_NE(folder, nullptr);
    // The picker offers writable folders only, and can_create is false, so there is no entry for
    // the company as a whole either.
    EXPECT_EQ(folder->count(), 1);
    EXPECT_EQ(folder->currentText(), QStringLiteral("Vendas · Comercial"));
    EXPECT_EQ(find(QStringLiteral("memory-privacy")), nullptr);

    // Without any folder to write into, the editor says so.
    MemoryStore::I().applyListResponse(Json{{"company", {{"notes", Json::array()}, {"folders", Json::array()}, {"can_create", false}}}});
    // The list changes while the editor is open, which shows that the editor follows the store and
    // does not keep the folders it started with.
    testing_support::pumpEvents();
    EXPECT_TRUE(find(QStringLiteral("memory-folder-none"))->isVisible());
}


} // namespace
} // namespace zelto::test
