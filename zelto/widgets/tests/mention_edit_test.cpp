/*
 * Checks that mentions survive editing, first on the controller alone and then on a shown text
 * field. The controller keeps plain text next to a list of tokens, each a start offset, the
 * covered characters with their sign, and a user id; a token is right only while the text at its
 * offset reads the same. Most tests put the controller in a known state with `restore()`, hand it
 * a complete new value or an insertion, and compare text, caret and tokens together. The field
 * tests run in both directions: typed keys must reach the controller, and controller calls must
 * show in the document and its caret.
 */
#include "zelto/widgets/mention_edit.h"

#include "testing/fixtures.h"

#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using Tokens = QList<MentionToken>;

// `start` is an index into the QString, and `text` includes the "@", so a token covers `start` up
// to but not including `start` plus the text's length: `token(2, "@Ana", 5)` covers 2 to 6.
MentionToken token(int start, const char *text, qint64 userId) { return MentionToken{start, QString::fromUtf8(text), userId}; }

// A controller holding `text` with the caret at its end and these tokens.
void prepare(MentionEditingController &c, const QString &text, const Tokens &tokens) { c.restore(text, tokens); }

// The controller is given only the value after the edit, so it has to work out from the old text,
// the new text and the caret what was changed. Each case lists the old state, that new value, and
// the state expected once the tokens have been adjusted.
TEST(MentionEditingControllerTest, TokensFollowEveryEdit) {
    struct Case {
        const char *name;
        const char *oldText;
        Tokens tokens;
        TextEditingValue next;
        const char *text;
        int caret;
        Tokens expected;
    };
    const auto at = [](const char *text, int caret) { return TextEditingValue::withCaret(QString::fromUtf8(text), caret); };
    // The composing range 5 to 6 covers just the "x" typed after "@Ana ", so the token at 0 to 4
    // is untouched and the range itself must come through unchanged.
    TextEditingValue composing = at("@Ana x", 6);
    composing.composingStart = 5;
    composing.composingEnd = 6;
    // The selection runs from 1 to 3 and so ends inside the token at 2 to 6. The text is the same,
    // which means nothing was edited and the token has to stay.
    TextEditingValue selected = at("x @Ana y", 1);
    selected.selectionExtent = 3;
    // Deleting any character of a mention removes all of it: "x @An y" lost index 5, inside 2 to
    // 6, so the result is "x  y" with the caret at 2. Typing inside one keeps the characters but
    // drops the token. In a run of equal letters only the caret tells the edits apart: "@Anaa"
    // turned into "@Ana" with the caret at 3 lost the mention's last "a", leaving "a", while the
    // caret at 4 means the letter after the mention went.
    const Case cases[] = {
        {"backspace after a mention", "x @Ana y", {token(2, "@Ana", 5)}, at("x @An y", 5), "x  y", 2, {}},
        {"deleting part of a mention", "x @Ana y", {token(2, "@Ana", 5)}, at("x @a y", 3), "x  y", 2, {}},
        {"typing inside a mention", "x @Ana y", {token(2, "@Ana", 5)}, at("x @Abna y", 5), "x @Abna y", 5, {}},
        {"typing before the sign", "x @Ana y", {token(2, "@Ana", 5)}, at("x z@Ana y", 3), "x z@Ana y", 3, {token(3, "@Ana", 5)}},
        {"typing right after", "x @Ana y", {token(2, "@Ana", 5)}, at("x @Ana, y", 7), "x @Ana, y", 7, {token(2, "@Ana", 5)}},
        {"deleting before a mention", "ab @Ana", {token(3, "@Ana", 5)}, at("a @Ana", 1), "a @Ana", 1, {token(2, "@Ana", 5)}},
        {"deleting after a mention", "@Ana xy", {token(0, "@Ana", 5)}, at("@Ana x", 6), "@Ana x", 6, {token(0, "@Ana", 5)}},
        {"backspace in a run, caret at the mention's end", "@Anaa", {token(0, "@Ana", 5)}, at("@Ana", 3), "a", 0, {}},
        {"backspace in a run, caret at the text's end", "@Anaa", {token(0, "@Ana", 5)}, at("@Ana", 4), "@Ana", 4, {token(0, "@Ana", 5)}},
        {"typing in a run inside the mention", "@Ana", {token(0, "@Ana", 5)}, at("@Anaa", 4), "@Anaa", 4, {}},
        {"typing in a run after the mention", "@Ana", {token(0, "@Ana", 5)}, at("@Anaa", 5), "@Anaa", 5, {token(0, "@Ana", 5)}},
        {"pasting over two mentions", "@Ana @Bo x", {token(0, "@Ana", 5), token(5, "@Bo", 6)}, at("hi x", 2), "hi x", 2, {}},
        {"a second mention moves with an edit between", "@Ana - @Bo", {token(0, "@Ana", 5), token(7, "@Bo", 6)},
         at("@Ana -- @Bo", 6), "@Ana -- @Bo", 6, {token(0, "@Ana", 5), token(8, "@Bo", 6)}},
        {"backspace over a blank between two mentions", "@Ana @Bo", {token(0, "@Ana", 5), token(5, "@Bo", 6)},
         at("@Ana@Bo", 4), "@Ana@Bo", 4, {token(0, "@Ana", 5), token(4, "@Bo", 6)}},
        {"a selection that only moves", "x @Ana y", {token(2, "@Ana", 5)}, selected, "x @Ana y", 3, {token(2, "@Ana", 5)}},
        {"composing after a mention", "@Ana ", {token(0, "@Ana", 5)}, composing, "@Ana x", 6, {token(0, "@Ana", 5)}},
        {"emptied", "@Ana", {token(0, "@Ana", 5)}, at("", 0), "", 0, {}},
    };
    for (const Case &c : cases) {
        MentionEditingController controller;
        prepare(controller, QString::fromUtf8(c.oldText), c.tokens);
        // Checked before the edit, because a token refused by `restore()` would let the cases that
        // expect no tokens pass for the wrong reason.
        ASSERT_EQ(controller.tokens(), c.tokens) << c.name;
        controller.setValue(c.next);
        EXPECT_EQ(controller.text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(controller.value().selectionExtent, c.caret) << c.name;
        EXPECT_EQ(controller.tokens(), c.expected) << c.name;
        // When the expected text equals the incoming one, the whole value is compared, so the
        // selection's other end and the composing range must not be altered either. Cases that
        // remove a mention are left out, since the controller's text then differs from what it was
        // given.
        if (QString::fromUtf8(c.text) == c.next.text) {
            EXPECT_EQ(controller.value(), c.next) << c.name << ": taken as it came";
        }
    }
}

TEST(MentionEditingControllerTest, InsertRestoreAndIds) {
    MentionEditingController c;
    c.setValue(TextEditingValue::withCaret("hi @an", 6));
    // The range 3 to 6 is the typed "@an", end excluded. The insertion adds the sign and a blank
    // after the name, so the caret lands at 3 + 4 + 1 = 8.
    c.insertMention(3, 6, "Ana", 5);
    EXPECT_EQ(c.value(), TextEditingValue::withCaret("hi @Ana ", 8));
    EXPECT_EQ(c.tokens(), (Tokens{token(3, "@Ana", 5)}));

    c.setValue(TextEditingValue::withCaret("hi @Ana and @b", 14));
    c.insertMention(12, 14, "Bo", 6);
    EXPECT_EQ(c.text(), "hi @Ana and @Bo ");
    // The blank that followed "@Ana" lies outside the replaced range, so it stays next to the
    // newly added one and the text has two. Nine characters replace four, which moves the second
    // token from 12 to 17.
    c.insertMention(3, 7, "Beatriz", 7);  // over the first mention
    EXPECT_EQ(c.text(), "hi @Beatriz  and @Bo ");
    EXPECT_EQ(c.tokens(), (Tokens{token(3, "@Beatriz", 7), token(17, "@Bo", 6)}));
    c.insertMention(-4, 99, "Cy", 5);  // clamped to the whole text
    EXPECT_EQ(c.value(), TextEditingValue::withCaret("@Cy ", 4));
    EXPECT_EQ(c.tokens(), (Tokens{token(0, "@Cy", 5)}));

    // Only the first token matches the text at its offset. "@Bob" is not what stands at 0, offset
    // 4 is in the middle of the name, and -1 is out of range, so `restore()` drops those three and
    // keeps the rest.
    c.restore("hi @Ana", {token(3, "@Ana", 5), token(0, "@Bob", 6), token(4, "@Ana", 5), token(-1, "h", 1)});
    EXPECT_EQ(c.value(), TextEditingValue::withCaret("hi @Ana", 7));
    EXPECT_EQ(c.tokens(), (Tokens{token(3, "@Ana", 5)}));

    c.restore("@A @B @A", {token(0, "@A", 5), token(3, "@B", 6), token(6, "@A", 5)});
    // User 5 is mentioned twice but listed once, in the order of first appearance.
    EXPECT_EQ(c.mentionUserIds(), (QList<qint64>{5, 6}));
    c.clear();
    EXPECT_TRUE(c.tokens().isEmpty());
    EXPECT_EQ(c.value(), TextEditingValue::withCaret("", 0));
}

TEST(MentionEditingControllerTest, ListenersDuringARawUpdate) {
    MentionEditingController c;
    // A listener that empties the field while the mention is being inserted.
    bool emptied = false;
    auto sub = c.listen([&](const TextEditingValue &v) {
        // The flag is set before the nested `setValue()`, so the notification caused by that call
        // cannot enter this branch again.
        if (!emptied && c.rawUpdate() && !v.text.isEmpty()) {
            emptied = true;
            c.setValue(TextEditingValue::withCaret("", 0));
        }
    });
    c.insertMention(0, 0, "Ana", 5);
    EXPECT_TRUE(emptied);
    EXPECT_TRUE(c.tokens().isEmpty()) << "the empty text took the token made by the insertion";
    EXPECT_FALSE(c.rawUpdate());

    // A failing listener: the failure passes on and the flag is reset.
    sub = c.listen([](const TextEditingValue &) { throw std::runtime_error("listener"); });
    // The exception leaves through `insertMention()`, so the raw-update flag has to be reset on
    // that path as well; left set, it would make later listener calls look like part of an
    // insertion.
    EXPECT_THROW(c.insertMention(0, 0, "Bo", 6), std::runtime_error);
    EXPECT_FALSE(c.rawUpdate());
}

TEST(MentionEditingControllerTest, StyledPieces) {
    MentionEditingController c;
    // The text contains "@Ana" but no token is given, so nothing is highlighted: the style comes
    // from the tokens, not from the characters.
    c.restore("hi @Ana x", {});
    EXPECT_EQ(c.buildTextSpan(true), (QList<TextPiece>{{0, 9, {}}})) << "no mention: the plain rendering";
    TextEditingValue v = c.value();
    v.composingStart = 3;
    v.composingEnd = 6;
    c.setValue(v);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    EXPECT_EQ(c.buildTextSpan(true), (QList<TextPiece>{{0, 3, {}}, {3, 6, underline}, {6, 9, {}}}));
    // Passing false leaves out the composing underline, although the range 3 to 6 is still set.
    EXPECT_EQ(c.buildTextSpan(false), (QList<TextPiece>{{0, 9, {}}}));

    c.restore("hi @Ana x", {token(3, "@Ana", 5)});
    v = c.value();
    // The composing range 5 to 9 starts inside the token at 3 to 7 and ends beyond it. The pieces
    // therefore split at 5 and 7, with both formats merged on the overlap.
    v.composingStart = 5;
    v.composingEnd = 9;
    c.setValue(v);
    QTextCharFormat both = MentionEditingController::mentionFormat();
    both.merge(underline);
    EXPECT_EQ(c.buildTextSpan(true), (QList<TextPiece>{{0, 3, {}},
                                                       {3, 5, MentionEditingController::mentionFormat()},
                                                       {5, 7, both},
                                                       {7, 9, underline}}));
    const QTextCharFormat m = MentionEditingController::mentionFormat();
    EXPECT_EQ(m.foreground().color(), QColor(0x0B, 0x5F, 0xFF));
    EXPECT_EQ(m.background().color().alpha(), 0x1F);
    EXPECT_EQ(m.fontWeight(), 600);
}

// The empty field is one line high, so its hint stays on that line: cut
// with an ellipsis when it is longer, never wrapped onto lines it does not
// show; a short hint shows whole, and typing hides it.
TEST(MentionEditTest, TheHintStaysOnTheFirstLine) {
    MentionEdit edit;
    edit.setPlaceholderText(QStringLiteral("Message (@ to mention)"));
    QPalette pal = edit.palette();
    // Black on white gives the pixel threshold in `inkRows` a clear difference to work with.
    pal.setColor(QPalette::PlaceholderText, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    edit.setPalette(pal);
    // Three lines of height leave room for a wrapped hint to become visible, and 110 px is too
    // narrow for the whole hint.
    edit.resize(110, edit.heightForLines(3) + 2 * edit.frameWidth());
    edit.show();
    testing_support::pumpEvents();
    // Collects each pixel row holding dark ink, and the rightmost dark column. Rows are scanned
    // from the top, so comparing with the last entry is enough to avoid duplicates.
    const auto inkRows = [&] {
        const QImage shot = edit.viewport()->grab().toImage();
        QList<int> rows;
        int right = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128) {
                    if (rows.isEmpty() || rows.back() != y) rows << y;
                    right = std::max(right, x);
                }
        return std::pair(rows, right);
    };
    const int lineHeight = QFontMetrics(edit.document()->defaultFont()).lineSpacing();
    const auto [rows, right] = inkRows();
    ASSERT_FALSE(rows.isEmpty()) << "the hint shows";
    EXPECT_LT(rows.back() - rows.front(), lineHeight) << "one line";
    EXPECT_LT(right, edit.viewport()->width());
    // Shortening affects only what is drawn; the stored hint stays whole.
    EXPECT_EQ(edit.placeholderText(), QStringLiteral("Message (@ to mention)"));

    edit.controller().setValue(TextEditingValue::withCaret(QStringLiteral("x"), 1));
    testing_support::pumpEvents();
    const auto [typedRows, typedRight] = inkRows();
    // A single "x" ends within one line height of the left edge, whereas a hint still drawn would
    // reach much further right.
    EXPECT_LT(typedRight, lineHeight) << "only the typed letter, no hint";
}

TEST(MentionEditTest, TheFieldKeepsItsMentionsWhileTheUserTypes) {
    MentionEdit edit;
    edit.show();
    QTest::keyClicks(&edit, "hi @an");
    EXPECT_EQ(edit.controller().value(), TextEditingValue::withCaret("hi @an", 6));
    edit.controller().insertMention(3, 6, "Ana", 5);
    EXPECT_EQ(edit.toPlainText(), "hi @Ana ");
    EXPECT_EQ(edit.textCursor().position(), 8);
    bool highlighted = false;
    // The highlight is looked up in the layout's format ranges, and the first block is enough
    // because the text has no line break. Start 3 and length 4 are exactly "@Ana".
    for (const QTextLayout::FormatRange &r : edit.document()->firstBlock().layout()->formats())
        if (r.start == 3 && r.length == 4 && r.format.foreground().color() == QColor(0x0B, 0x5F, 0xFF)) highlighted = true;
    EXPECT_TRUE(highlighted);

    // The caret is at 8, so this deletes index 7, just outside the token at 3 to 7. The next
    // backspace hits index 6, inside it, and takes the whole mention.
    QTest::keyClick(&edit, Qt::Key_Backspace);  // the blank
    EXPECT_EQ(edit.toPlainText(), "hi @Ana");
    ASSERT_EQ(edit.controller().tokens().size(), 1);
    QTest::keyClick(&edit, Qt::Key_Backspace);  // the whole mention
    EXPECT_EQ(edit.toPlainText(), "hi ");
    EXPECT_EQ(edit.textCursor().position(), 3);
    EXPECT_TRUE(edit.controller().tokens().isEmpty());

    edit.controller().restore("@Bo and", {token(0, "@Bo", 6)});
    EXPECT_EQ(edit.toPlainText(), "@Bo and");
    // `restore()` leaves the caret at the end, so Home is needed to type before the mention; the
    // three characters of "ok " then move its token from 0 to 3.
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClicks(&edit, "ok ");
    EXPECT_EQ(edit.controller().tokens(), (Tokens{token(3, "@Bo", 6)}));
    EXPECT_EQ(edit.controller().mentionUserIds(), (QList<qint64>{6}));
    edit.controller().clear();
    EXPECT_EQ(edit.toPlainText(), "");
}

} // namespace
} // namespace zelto::test
