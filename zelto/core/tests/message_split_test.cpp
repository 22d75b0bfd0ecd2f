// Where long texts are cut: the window, the order of the break marks, the
// half-window rule, code points, the right-trim and blank texts.

#include "zelto/core/message_delete.h"
#include "zelto/core/message_split.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// The count is in repetitions of the UTF-8 unit, so rep("あ", 25) is 25 characters although it
// takes 75 bytes in UTF-8.
QString rep(const char *unit, int n) { return QString::fromUtf8(unit).repeated(n); }

// Each row gives a text, a limit in code points and the expected parts in order. A mark is taken
// when it ends at or past half the window: in "abcd efghijklm" with limit 10 the space ends at 5,
// so the cut falls there and the space is dropped. In "ab cdefghijklmn" the space ends at 3, so it
// is refused and the text is cut hard after 10.
TEST(MessageSplit, CutsAtTheFirstMarkInTheSecondHalfOfTheWindow) {
    struct SplitCase {
        const char *name;
        QString text;
        qint64 limit;
        QStringList parts;
    };
    // One code point but two UTF-16 units. A limit measured with QString::size would fit 5 of
    // these into a window of 10 instead of the 10 expected below.
    const QString face = QStringLiteral("😀");
    // Sentence marks stay at the end of the left part, while an ASCII space or a line feed at the
    // cut goes. The ideographic space is a break mark too, but the right-trim leaves it in place.
    const std::vector<SplitCase> cases = {
        {"exactly the limit is one part", rep("a", 10), 10, {rep("a", 10)}},
        {"one more is two", rep("a", 11), 10, {rep("a", 10), "a"}},
        // The paragraph break lies in the first half: the line feed is
        // refused too (same place), the last space of the window wins.
        {"paragraph break in the first half", QStringLiteral("ab\n\ncd ef ghij"), 10, {"ab\n\ncd ef", "ghij"}},
        {"paragraph beats a later sentence end", QStringLiteral("abcde\n\nf. ghijk"), 10, {"abcde", "f. ghijk"}},
        {"line feed beats a later space", QStringLiteral("abcdef\ng hijkl"), 10, {"abcdef", "g hijkl"}},
        {"no mark in the second half: hard cut", QStringLiteral("ab cdefghijklmn"), 10, {"ab cdefghi", "jklmn"}},
        {"a mark ending exactly at half is taken", QStringLiteral("abcd efghijklm"), 10, {"abcd", "efghijklm"}},
        {"sentence end at 0.8 of the window", QStringLiteral("abcdefg. hijkl"), 10, {"abcdefg.", "hijkl"}},
        {"exclamation beats a later space", QStringLiteral("abcdef! g hijk"), 10, {"abcdef!", "g hijk"}},
        {"leading line feeds go, leading spaces stay", QStringLiteral("abcdef\n\n\n  xyz"), 10, {"abcdef", "  xyz"}},
        {"right-trim takes tab, CR, NUL and VT", QStringLiteral("abcd\t\r") + QChar(0) + QStringLiteral("\v\t\rxyz"),
         10, {"abcd", "xyz"}},
        {"emoji count one each and stay whole", face.repeated(12), 10, {face.repeated(10), face.repeated(2)}},
        {"a pair at the window's end stays whole", rep("a", 9) + face + QStringLiteral("bc"), 10,
         {rep("a", 9) + face, "bc"}},
        {"pairs and single units mixed", (face + QStringLiteral("a")).repeated(7), 10,
         {(face + QStringLiteral("a")).repeated(5), (face + QStringLiteral("a")).repeated(2)}},
        {"a lone surrogate counts as one", QString(QChar(0xD83D)).repeated(11), 10,
         {QString(QChar(0xD83D)).repeated(10), QString(QChar(0xD83D))}},
        {"emoji before a space", face.repeated(6) + QStringLiteral(" ") + face.repeated(6), 10,
         {face.repeated(6), face.repeated(6)}},
        {"Japanese: ideographic stop", QStringLiteral("あいうえおか。きくけこさしすせそ"), 10,
         {"あいうえおか。", "きくけこさしすせそ"}},
        {"Japanese: full-width question before comma", QStringLiteral("あいう、えおか？きくけこさしすせ"), 10,
         {"あいう、えおか？", "きくけこさしすせ"}},
        {"Japanese: comma alone", QStringLiteral("あいうえおか、きくけこさしす"), 10,
         {"あいうえおか、", "きくけこさしす"}},
        {"Japanese without marks: hard cut", rep("あ", 25), 10, {rep("あ", 10), rep("あ", 10), rep("あ", 5)}},
        {"ideographic space", QStringLiteral("あいうえおか\u3000きくけこさ"), 10, {"あいうえおか\u3000", "きくけこさ"}},
        {"blank text comes back whole", QStringLiteral(" \n\t "), 10, {" \n\t "}},
        {"blank tail is dropped", rep("a", 10) + QStringLiteral("   "), 10, {rep("a", 10)}},
        {"empty text", QString(), 10, {QString()}},
    };
    for (const SplitCase &c : cases) {
        // The rows share one EXPECT_EQ, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitMessageBody(c.text, c.limit), c.parts);
    }
}

TEST(MessageSplit, CountsCodePointsAndParts) {
    const QString face = QStringLiteral("😀");
    EXPECT_EQ(charCount(face.repeated(3) + QStringLiteral("ab")), 5);
    EXPECT_EQ(charCount(QString()), 0);
    EXPECT_EQ(charCount(QString(QChar(0xD83D)) + QStringLiteral("a")), 2);  // a lone surrogate is one

    // Blank text counts as zero parts here, although splitMessageBody returns a blank text whole
    // as one part.
    EXPECT_EQ(messagePartCount(QStringLiteral("  \n "), 10), 0);
    // The text has 14 characters against a limit of 10, but the outer blanks do not count, which
    // leaves one part.
    EXPECT_EQ(messagePartCount(QStringLiteral("  ") + rep("a", 10) + QStringLiteral("  "), 10), 1);
    EXPECT_EQ(messagePartCount(face.repeated(10), 10), 1);
    EXPECT_EQ(messagePartCount(rep("a", 21), 10), 3);
    // The engine's limit when none is given.
    EXPECT_EQ(messagePartCount(rep("a", static_cast<int>(MessageLimits::maxChars))), 1);
    EXPECT_EQ(messagePartCount(rep("a", static_cast<int>(MessageLimits::maxChars) + 1)), 2);
}

// Every part but the last is within the limit, and the parts with what the
// cuts removed give back the text.
TEST(MessageSplit, LongMixedTextLosesOnlyBlanksAtTheCuts) {
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Frase %1 com 😀 emoji. これは文です。").arg(i) + (i % 7 == 0 ? QStringLiteral("\n\n") : QString());
    const QStringList parts = splitMessageBody(text, 500);
    // A phrase has at least 28 code points, so 300 of them exceed 8400. The check makes sure that
    // the loop below really sees several cuts.
    ASSERT_GT(parts.size(), 3);
    QString joined;
    for (const QString &p : parts) {
        EXPECT_LE(charCount(p), 500);
        EXPECT_FALSE(p.endsWith(QLatin1Char(' ')) || p.endsWith(QLatin1Char('\n')));
        joined += p;
    }
    QString squeezed = text;
    // Blanks are taken out of both sides because the cuts drop some of them. The rest must match
    // exactly, so a lost, doubled or swapped character shows up, but a missing blank does not.
    squeezed.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
    joined.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
    EXPECT_EQ(joined, squeezed);
}

} // namespace
} // namespace zelto::test
