/*
 * Drives a shown, focused RichBodyEditor with key presses, clipboard pastes, undo, redo and
 * input-method events, and checks that its document stays equal to the RichBodyController behind
 * it. Changes travel both ways: typing goes from the widget into the model, while toggle(),
 * toggleList() and setHtml() go from the model to the widget. The fixture's expectInStep()
 * compares the two sides after a step, first the text and then the style and link of the
 * characters, and the tests add exact texts, flags or caret positions where these matter.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/rich_body.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

namespace ormail_kit::test {
namespace {

class RichBodyEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<KitEnvironment>(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false));
        editor = std::make_unique<RichBodyEditor>(&model);
        env->attach(editor.get());
        editor->resize(400, 300);
        editor->show();
        editor->activateWindow();
        // A fatal failure here makes the framework skip the test body, so no keys are sent to a
        // window that never became active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        editor->setFocus();
    }
    // The model and the widget hold the same text, and each character shows its model style.
    void expectInStep(const char *step) {
        // The step's name is attached to failures below, since many calls share these same lines.
        SCOPED_TRACE(step);
        ASSERT_EQ(editor->documentText(), model.text());
        // The flags are indexed by text position below, so a shorter vector would be read past its
        // end. A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(model.flags().size(), size_t(model.text().size()));
        for (int i = 0; i < int(model.text().size()); ++i) {
            // With a line break at i, position i + 1 is the start of the next block, where
            // charFormat() reports the following character instead.
            if (model.text()[i] == QLatin1Char('\n')) continue;
            QTextCursor c(editor->document());
            c.setPosition(i);
            // charFormat() describes the character just before the cursor's position, so standing
            // at i + 1 reads character i.
            c.setPosition(i + 1, QTextCursor::KeepAnchor);
            const QTextCharFormat f = c.charFormat();
            EXPECT_EQ(f.fontWeight() >= QFont::Bold, (model.flags()[size_t(i)] & RichBodyController::kBold) != 0) << i;
            EXPECT_EQ(f.fontItalic(), (model.flags()[size_t(i)] & RichBodyController::kItalic) != 0) << i;
            const QString link = model._linkAt(i);
            EXPECT_EQ(f.anchorHref(), link) << i;
            EXPECT_EQ(f.isAnchor(), !link.isEmpty()) << i;
            // A link is drawn underlined even when the model holds no underline flag for it.
            EXPECT_EQ(f.fontUnderline(), (model.flags()[size_t(i)] & RichBodyController::kUnderline) != 0 || !link.isEmpty()) << i;
        }
    }
    bool boldAt(int i) const {
        QTextCursor c(editor->document());
        c.setPosition(i);
        c.setPosition(i + 1, QTextCursor::KeepAnchor);
        return c.charFormat().fontWeight() >= QFont::Bold;
    }

    // Members are destroyed in reverse order, so the editor goes before the model it points to and
    // before the environment it was attached to.
    std::unique_ptr<KitEnvironment> env;
    RichBodyController model;
    std::unique_ptr<RichBodyEditor> editor;
};

TEST_F(RichBodyEditorTest, TypingPastingDeletingAndUndoStayInStep) {
    QTest::keyClicks(editor.get(), QStringLiteral("hello"));
    expectInStep("typed");
    EXPECT_EQ(model.selection(), RichSelection::collapsed(5));
    // With nothing selected the toggle applies to what is typed next: "hello" stays plain, and in
    // "hello big" the "b" at index 6 is bold.
    model.toggle(RichBodyController::kBold);
    QTest::keyClicks(editor.get(), QStringLiteral(" big"));
    expectInStep("typed bold");
    EXPECT_TRUE(boldAt(6));
    EXPECT_FALSE(boldAt(4));
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), QStringLiteral("line"));
    expectInStep("a second line");
    EXPECT_EQ(model.text(), QStringLiteral("hello big\nline"));

    // Paste plain text into the middle.
    QTextCursor c = editor->textCursor();
    c.setPosition(5);
    editor->setTextCursor(c);
    // The markup is put on the clipboard as plain text, so its tags must arrive as literal
    // characters. The 16 characters go in at 5 and push " big" to 21.
    QApplication::clipboard()->setText(QStringLiteral(" <b>not bold</b>"));
    editor->paste();
    expectInStep("pasted");
    EXPECT_EQ(model.text(), QStringLiteral("hello <b>not bold</b> big\nline"));

    // Delete a selection across the line break.
    c.setPosition(20);
    // Positions 20 to 26 hold the ">" of the closing tag, " big", the line break and the "l" of
    // "line", so two blocks merge into "hello <b>not bold</bine".
    c.setPosition(27, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    QTest::keyClick(editor.get(), Qt::Key_Delete);
    expectInStep("deleted");

    editor->undo();
    expectInStep("undone");
    editor->undo();
    expectInStep("undone twice");
    editor->redo();
    expectInStep("redone");

    // The toolbar's operations show at once.
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    model.toggle(RichBodyController::kItalic);
    expectInStep("italic range");
    model.toggleList(false);
    expectInStep("bulleted");
    EXPECT_TRUE(model.text().startsWith(QStringLiteral("\u2022 hello")));
    model.setHtml(QStringLiteral("<b>new</b> body"));
    expectInStep("replaced");
    // The caret ends up after the new text: "new body" has 8 characters.
    EXPECT_EQ(editor->textCursor().position(), 8);
}

TEST_F(RichBodyEditorTest, EditsInARowAtMovingPlacesKeepTheModelEqualToTheWidget) {
    // Each edit after the first is made in a buffer the editor reuses: every
    // one must land in the model as it does in the widget, undo and redo too.
    QTest::keyClicks(editor.get(), QStringLiteral("abcdefghij"));
    // A step moves the caret to `at`, types `keys`, presses Backspace `backspaces` times and then
    // Return if `newLine`. The first three turn "abcdefghij" into "abcXYdefghij", "sabcXYdefghij"
    // and "sabcXYfghij".
    const struct {
        int at;
        const char *keys;
        int backspaces;
        bool newLine;
    } steps[] = {{3, "XY", 0, false}, {0, "s", 0, false}, {8, "", 2, false}, {12, "zz", 1, true},
                 {1, "", 0, true},    {5, "qq", 3, false}, {100, "end", 0, false}};
    for (const auto &step : steps) {
        QTextCursor c = editor->textCursor();
        // characterCount() includes the final block separator, so one less is the last valid caret
        // position. The fourth step's 12 becomes 11 this way, and the last step's 100 becomes 13.
        c.setPosition(std::min(step.at, int(editor->document()->characterCount()) - 1));
        editor->setTextCursor(c);
        QTest::keyClicks(editor.get(), QString::fromLatin1(step.keys));
        for (int i = 0; i < step.backspaces; ++i) QTest::keyClick(editor.get(), Qt::Key_Backspace);
        if (step.newLine) QTest::keyClick(editor.get(), Qt::Key_Return);
        ASSERT_EQ(editor->documentText(), model.text()) << step.at << step.keys;
    }
    // How much one undo takes back is not assumed; the two texts just have to agree after each
    // call.
    for (int i = 0; i < 6; ++i) {
        editor->undo();
        ASSERT_EQ(editor->documentText(), model.text()) << "undo " << i;
    }
    for (int i = 0; i < 3; ++i) {
        editor->redo();
        ASSERT_EQ(editor->documentText(), model.text()) << "redo " << i;
    }
    QTest::keyClicks(editor.get(), QStringLiteral("tail"));
    expectInStep("typed after undo and redo");
}

TEST_F(RichBodyEditorTest, LettersTypedBesideALinkOrAStyleShowTheModelsFormat) {
    // The document hands a typed letter its neighbour's format; where the
    // model gives another one (no link after a link, a style switched off),
    // the letter is drawn anew, and where both agree it is left as typed.
    model.setHtml(QStringLiteral("see <a href=\"https://x.example/\">site</a> and <b>bold</b><u>under</u>"));
    expectInStep("loaded");
    QTextCursor c = editor->textCursor();
    // The loaded text is "see site and boldunder", with the link on 4 to 7.
    c.setPosition(8);  // right after the link
    editor->setTextCursor(c);
    QTest::keyClicks(editor.get(), QStringLiteral("!!"));
    expectInStep("after the link");
    EXPECT_EQ(model.text().mid(4, 6), QStringLiteral("site!!"));
    // Position 3 is right after "see", so the text becomes "seem site!! and boldunder".
    c.setPosition(3);  // before the link
    editor->setTextCursor(c);
    QTest::keyClicks(editor.get(), QStringLiteral("m"));
    expectInStep("before the link");
    const int end = int(model.text().size());
    // "under" is 5 characters long, so end - 5 = 20 is the boundary where the bold run stops and
    // the underlined one starts.
    c.setPosition(end - 5);  // between bold and underlined
    editor->setTextCursor(c);
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    expectInStep("inside the styles");
    model.toggle(RichBodyController::kBold);
    QTest::keyClicks(editor.get(), QStringLiteral("y"));
    expectInStep("with bold switched");
    editor->undo();
    expectInStep("undone");
}

TEST_F(RichBodyEditorTest, ABodyLoadedWithCarriageReturnsKeepsItsLinkWhileTyping) {
    model.setHtml(QStringLiteral("x\r\n<a href=\"https://a.test\">link</a>"));
    expectInStep("loaded");
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.get(), QStringLiteral("!"));
    expectInStep("typed at the end");
    EXPECT_EQ(model.text(), QStringLiteral("x\nlink!"));
    // The carriage return is dropped from the text, so the link covers 2 to 5. Counting it would
    // shift the link by one place against the letters. The "!" typed at 6 stays outside.
    for (int i = 2; i < 6; ++i) EXPECT_EQ(model._linkAt(i), QStringLiteral("https://a.test")) << i;
    EXPECT_EQ(model._linkAt(6), QString());
}

TEST_F(RichBodyEditorTest, ACompositionReachesTheModelWhenCommitted) {
    QTest::keyClicks(editor.get(), QStringLiteral("ab"));
    model.toggle(RichBodyController::kBold);
    QInputMethodEvent preedit(QStringLiteral("に"), {});
    // sendEvent() delivers the event before it returns, so the result can be checked at once.
    QApplication::sendEvent(editor.get(), &preedit);
    // The pre-edit text is the input method's: the model and the document have not changed.
    expectInStep("composing");
    EXPECT_EQ(model.text(), QStringLiteral("ab"));
    // The bold switched on before composing must outlast the pre-edit, because the committed text
    // is what takes it.
    EXPECT_EQ(model.pending(), RichBodyController::kBold);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(editor.get(), &commit);
    expectInStep("committed");
    EXPECT_EQ(model.text(), QStringLiteral("ab日本"));
    // There is one entry per UTF-16 unit: two plain letters, then two bold characters of one unit
    // each.
    EXPECT_EQ(model.flags(), (std::vector<int>{0, 0, 1, 1}));
    // An emoji and a combining mark at the boundary stay whole.
    QInputMethodEvent more;
    // This is four units: a surrogate pair for the emoji, then "e" and its combining accent.
    more.setCommitString(QStringLiteral("\U0001F600e\u0301"));
    QApplication::sendEvent(editor.get(), &more);
    expectInStep("surrogates and marks");
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    expectInStep("deleted back");
}

} // namespace
} // namespace ormail_kit::test
