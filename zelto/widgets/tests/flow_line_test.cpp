/*
 * Checks how a line of tags and a trailing note is broken up and laid out. FlowLine::plan() is
 * tested on bare widths, tagWidth() on how it measures, and then a real widget on whether its
 * labels follow the same rules when it is resized.
 */
#include "zelto/widgets/flow_line.h"

#include "testing/fixtures.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace zelto {
namespace {

using Lines = std::vector<std::vector<int>>;

TEST(FlowLinePlan, TagsWrapAndTheNoteNeedsFortyPixels) {
    // Lines hold the indexes of the tags they carry; the first one is empty when the lead leaves
    // no room beside it.
    struct Case {
        const char *what;
        double width, lead;
        std::vector<double> tags;
        bool note;
        Lines lines;
        bool noteShown;
    };
    // Neighbours are 6 apart: 50 + 6 + 44 = 100 fits, while 50 + 6 + 45 = 101 wraps. The gap
    // counts after a lead and before the note too, so a tag of 54 leaves the note 100 - 54 - 6 =
    // 40, just enough, and one of 55 leaves 39. A note that does not fit is dropped, not wrapped.
    const Case cases[] = {
        {"no lead: the first tag takes no gap", 100, 0, {50, 45}, false, {{0}, {1}}, false},
        {"two fit with the gap", 100, 0, {50, 44}, false, {{0, 1}}, false},
        {"after a lead that leaves too little", 100, 50, {60, 30}, false, {{}, {0, 1}}, false},
        {"after a lead", 100, 30, {60, 30}, false, {{0}, {1}}, false},
        {"a tag wider than the line takes a line of its own", 100, 20, {300, 10}, false, {{}, {0}, {1}}, false},
        {"note with exactly 40 left", 100, 0, {54}, true, {{0}}, true},
        {"note with 39 left is left out", 100, 0, {55}, true, {{0}}, false},
        {"note after the lead alone", 100, 54, {}, true, {{}}, true},
        {"no note line of its own", 100, 0, {50, 44}, true, {{0, 1}}, false},
        {"zero width", 0, 0, {10}, true, {{0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FlowPlan p = FlowLine::plan(c.width, c.lead, c.tags, c.note);
        EXPECT_EQ(p.lines, c.lines);
        EXPECT_EQ(p.noteShown, c.noteShown);
        for (double w : p.tagWidths) EXPECT_LE(w, std::max(c.width, 0.0));
    }
    // A tag wider than the line is cut to the line's width, so 300 becomes 100.
    const FlowPlan cut = FlowLine::plan(100, 0, {300}, false);
    EXPECT_EQ(cut.tagWidths, std::vector<double>{100});
}

TEST(FlowLinePlan, ALargerTextScaleMakesTagsWider) {
    const double normal = FlowLine::tagWidth(QStringLiteral("urgent"), FlowLine::tagFont(1.0));
    const double large = FlowLine::tagWidth(QStringLiteral("urgent"), FlowLine::tagFont(1.3));
    EXPECT_GT(large, normal);
    EXPECT_DOUBLE_EQ(FlowLine::tagWidth(QStringLiteral("urgent"), FlowLine::tagFont(1.0)),
                     FlowLine::tagWidth(QStringLiteral("URGENT"), FlowLine::tagFont(1.0)));  // measured in capitals
}

TEST(FlowLineView, LaysItsTagsAndNoteOutAtItsWidth) {
    FlowLine line;
    line.setTags({{QStringLiteral("quote"), QColor("#1D4ED8"), QColor("#DBEAFE")},
                  {QStringLiteral("urgent"), QColor("#B91C1C"), QColor("#FEE2E2")}});
    line.setNote(QStringLiteral("Osaka Trading Co."));
    // The height depends on the width, so it is asked for at the width about to be set.
    line.resize(400, line.heightForWidth(400));
    line.show();
    testing_support::pumpEvents();
    auto *first = line.findChild<QLabel *>(QStringLiteral("flow-tag-0"));
    auto *second = line.findChild<QLabel *>(QStringLiteral("flow-tag-1"));
    auto *note = line.findChild<QLabel *>(QStringLiteral("flow-note"));
    ASSERT_TRUE(first && second && note);
    EXPECT_EQ(first->text(), QStringLiteral("QUOTE"));
    EXPECT_EQ(second->y(), first->y());  // one line
    EXPECT_TRUE(note->isVisible());
    const int oneLine = line.heightForWidth(400);

    // Just wide enough for "urgent" whole, rounded up plus 2 spare pixels, so the two tags cannot
    // share a line and the note has no room. The same labels are then read again, so the resize
    // must move them and not replace them.
    const int narrow = int(std::ceil(FlowLine::tagWidth(QStringLiteral("urgent"), FlowLine::tagFont()))) + 2;
    line.resize(narrow, line.heightForWidth(narrow));
    testing_support::pumpEvents();
    EXPECT_GT(second->y(), first->y());  // wrapped
    EXPECT_FALSE(note->isVisible());
    EXPECT_GT(line.heightForWidth(narrow), oneLine);
}

} // namespace
} // namespace zelto
