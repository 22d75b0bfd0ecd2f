/*
 * Checks which lines ClampedLabel shows for a text, a width and a line limit, and that its height
 * follows from those lines. The first test sizes bare labels by hand and compares them with font
 * metrics; the second lets a column layout decide the size. Most expectations are computed from
 * the label's own font, but the expected line counts are fixed and so depend on the widths chosen
 * in the tables.
 */
#include "framework/clamped_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWidget>

namespace {

using framework::ClampedLabel;

// A single QChar, so it can be matched at a line's end and removed as one character.
const QChar kEllipsis(0x2026);

// Each case: the text, the label's width and most lines, and what it shows.
TEST(ClampedLabelTest, WrapsAtItsWidthAndEndsTheLastLineInAnEllipsisWhenTheTextGoesOn) {
    const QString sentence = QStringLiteral("To: daniel.park@zelto.test · Here is the weekly report with the numbers of the team "
                                            "for the last quarter and the plan for the next one");
    struct Case {
        const char *name;
        QString text;
        int width;
        int maxLines;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Weekly report"), 300, 2, 1, false},
        {"two lines, whole", QStringLiteral("Check the delivery of Nova Log"), 150, 2, 2, false},
        {"long, two lines", sentence, 257, 2, 2, true},
        {"long, three lines", sentence, 257, 3, 3, true},
        {"long, one line", sentence, 257, 1, 1, true},
        {"a line break counts", QStringLiteral("one\ntwo\nthree"), 300, 2, 2, true},
        {"a word longer than the line", QStringLiteral("averyveryveryverylongaddress@averyveryverylongdomain.example"), 120, 2, 2, true},
        {"empty", QString(), 200, 2, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Margins narrow the text on both sides: a width of 257 with an inset of 8 leaves 241. The
        // line count must be the same for both insets, so a new case needs a width that is not
        // close to a wrap point.
        for (const int inset : {0, 8}) {
            ClampedLabel label(c.text, c.maxLines);
            label.setContentsMargins(inset, 0, inset, 0);
            label.resize(c.width, 100);
            const QStringList lines = label.shownLines();
            ASSERT_EQ(lines.size(), c.lines) << lines.join(u'|').toStdString();
            EXPECT_EQ(label.text(), c.text) << "the whole text stays";
            const QFontMetrics metrics(label.font());
            QString joined;
            for (const QString &line : lines) {
                EXPECT_LE(metrics.horizontalAdvance(line), c.width - 2 * inset) << line.toStdString();
                joined += line;
            }
            // With no lines, back() has nothing to return, and the height formula below would
            // count minus one line spacing.
            if (lines.isEmpty()) continue;
            EXPECT_EQ(lines.back().endsWith(kEllipsis), c.cut) << lines.back().toStdString();
            // Wrapping may drop the space or line break between two lines, so both sides are
            // compared without them: "one" and "two" join to "onetwo", a start of "onetwothree".
            QString plain = c.text;
            plain.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
            joined.remove(kEllipsis).remove(QLatin1Char(' '));
            EXPECT_TRUE(plain.startsWith(joined)) << "the lines are the text's start, in order: " << joined.toStdString();
            if (!c.cut) {
                EXPECT_EQ(joined, plain) << "nothing left out";
            }
            EXPECT_EQ(label.heightForWidth(c.width), (c.lines - 1) * metrics.lineSpacing() + metrics.height());
        }
    }
}

// In a column, the label gets the height of the lines it shows at the
// width it gets, and a wider column gives it fewer lines.
TEST(ClampedLabelTest, AColumnGivesItTheHeightOfItsShownLines) {
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new ClampedLabel(QStringLiteral("Review the order of Porto Seguro before the end of the month, please"), 2);
    column->addWidget(label);
    // The stretch takes the spare height of the 400 px page; without it the label could be made
    // taller than its lines.
    column->addStretch(1);
    const QFontMetrics metrics(label->font());
    for (const int width : {140, 260, 900}) {
        SCOPED_TRACE(width);
        page.resize(width, 400);
        page.show();
        // Lays the column out now, so the sizes can be read without running the event loop.
        column->activate();
        const int lines = int(label->shownLines().size());
        EXPECT_EQ(label->width(), width);
        EXPECT_EQ(label->height(), (lines - 1) * metrics.lineSpacing() + metrics.height());
        EXPECT_EQ(lines, width == 900 ? 1 : 2);
    }
}

} // namespace
