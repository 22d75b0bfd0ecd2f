// A row laid out again at another width from what its layout at the last
// width kept (the time, the placed time and ticks, the spans and the shaped
// lines of its text) must be the row a fresh layout at that width gives: the
// same boxes, the same lines, the same pixels.

#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/message_text.h"
#include "zelto/l10n/texts.h"

#include "zelto/l10n/tests/language_fixture.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// The keys of extra are written over the defaults, so a case states just what differs: {"id", 0}
// replaces the 7, while the sender and the time stay.
Message widthMsg(Json extra) {
    Json m = {{"id", 7}, {"conversation_id", 1}, {"sender_id", 3}, {"sender_name", "Aiko"}, {"body", "hello there"},
              {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// Turns a layout into pixels that can be compared. toSize() rounds, so a height of 40.4 gives 40;
// the extra pixel keeps the last partial line in the image, and keeps an empty size from giving a
// null image.
QImage painted(const BubbleLayout &l) {
    QImage img(l.size.toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, two equal rows could differ where
    // nothing is painted.
    img.fill(Qt::white);
    QPainter p(&img);
    MessageBubble::paint(p, l, nullptr);
    p.end();
    return img;
}

// The lines of a text layout as a caller sees them.
std::string linesOf(const QTextLayout *tl) {
    // A missing layout reads "none" and one without lines reads "", so the two do not compare as
    // equal.
    if (!tl) return "none";
    std::string out;
    for (int i = 0; i < tl->lineCount(); ++i) {
        const QTextLine line = tl->lineAt(i);
        out += QStringLiteral("[%1+%2 at %3,%4 w%5 n%6]")
                   .arg(line.textStart())
                   .arg(line.textLength())
                   .arg(line.x())
                   .arg(line.y())
                   .arg(line.width())
                   .arg(line.naturalTextWidth())
                   .toStdString();
    }
    return out;
}

// The items as one string in their order, so a changed text, a moved rect or a missing item can be
// read from the failure message.
std::string placedOf(const QList<PlacedMetaItem> &items) {
    std::string out;
    for (const PlacedMetaItem &pl : items)
        out += QStringLiteral("[%1 %2,%3 %4x%5]")
                   .arg(pl.shown)
                   .arg(pl.rect.x())
                   .arg(pl.rect.y())
                   .arg(pl.rect.width())
                   .arg(pl.rect.height())
                   .toStdString();
    return out;
}

// Compares field by field, so that a failure names the field, and by pixels at the end. The ASSERT
// lines need a void function and leave just this one: the caller goes on with the next step.
void expectSameRow(const BubbleLayout &a, const BubbleLayout &b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.maxWidth, b.maxWidth);
    EXPECT_EQ(a.frame, b.frame);
    EXPECT_EQ(a.senderLine, b.senderLine);
    EXPECT_EQ(a.avatar, b.avatar);
    EXPECT_EQ(a.textPos, b.textPos);
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.attachment, b.attachment);
    EXPECT_EQ(a.download, b.download);
    EXPECT_EQ(a.errorRect, b.errorRect);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.translationBox, b.translationBox);
    EXPECT_EQ(a.cardText, b.cardText);
    EXPECT_EQ(placedOf(a.inner), placedOf(b.inner));
    EXPECT_EQ(placedOf(a.footer), placedOf(b.footer));
    // Equal counts come first, since the loop indexes both lists by the size of one.
    ASSERT_EQ(a.chips.size(), b.chips.size());
    for (qsizetype i = 0; i < a.chips.size(); ++i) {
        EXPECT_EQ(a.chips[i].rect, b.chips[i].rect);
        EXPECT_EQ(a.chips[i].label, b.chips[i].label);
    }
    EXPECT_EQ(linesOf(a.text.get()), linesOf(b.text.get()));
    // Past this line either both have rich text or neither has, so testing a alone is enough
    // before both are dereferenced.
    ASSERT_EQ(bool(a.richText), bool(b.richText));
    if (a.richText) {
        EXPECT_EQ(a.richText->size(), b.richText->size());
        // The span numbers in the loop come from a; equal lists make them valid for b too.
        ASSERT_EQ(a.richText->spans(), b.richText->spans());
        for (int s = 0; s < a.richText->spans().size(); ++s) EXPECT_EQ(a.richText->spanRects(s), b.richText->spanRects(s)) << s;
    }
    // A difference in the drawing that the fields above miss still fails here.
    EXPECT_TRUE(painted(a) == painted(b)) << "the pixels differ";
}

class MessageBubbleWidthTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
};

TEST_F(MessageBubbleWidthTest, ARowLaidOutAgainAtAnotherWidthIsTheRowAFreshLayoutGives) {
    const std::string longText =
        "A longer message that wraps over a few lines in a narrow panel, so that a new width means new line breaks";
    const Json reactions = Json::array({Json{{"emoji", "👍"}, {"count", 2}, {"mine", true}}, Json{{"emoji", "🎉"}, {"count", 1}}});
    struct Row {
        const char *name;
        Json message;
        bool showSender = false;
        QString searchQuery{};
    };
    const Row rows[] = {
        {"a short text of somebody else's", {{"body", "short 12"}}, true},
        {"a short text of mine", {{"body", "short 12"}, {"is_mine", true}, {"seen_by_others", true}}},
        {"a long text that wraps", {{"body", longText}}},
        {"a long text of mine that wraps", {{"body", longText}, {"is_mine", true}}},
        {"paragraphs, one empty", {{"body", "first line\n\nthird line, a little longer than the first"}}},
        {"spaces after the text", {{"body", "spaces after   "}}},
        {"a link", {{"body", "see https://example.com/a/b now"}}},
        {"a search hit's highlight", {{"body", "find the word here"}}, false, QStringLiteral("word")},
        {"right to left", {{"body", "مرحبا بالعالم كيف حالك اليوم"}}},
        {"emoji", {{"body", "🎉🎉 party time 🥳"}}},
        {"a reply", {{"body", "yes, that one"}, {"reply_to", Json{{"id", 3}, {"body", "which one do you mean?"}, {"sender_name", "Ken"}}}}},
        {"reactions", {{"body", "react to this"}, {"reactions", reactions}}},
        {"a file with a caption", {{"body", "the report"}, {"attachment_url", "https://chat.test/r.pdf"}, {"attachment_name", "r.pdf"},
                                   {"attachment_mime", "application/pdf"}, {"attachment_size_bytes", 48213}}},
        {"a deleted message", {{"body", ""}, {"deleted", true}}},
        {"a failed message of mine", {{"is_mine", true}, {"id", 0}, {"client_msg_id", "c9"}, {"_send_state", "failed"},
                                      {"_error", "Server said no"}}},
        {"a message without text", {{"body", ""}}},
    };
    // From one width to another: wider, narrower, narrow enough to wrap a short text, and back.
    const QList<QList<qreal>> walks = {{426, 429}, {429, 426}, {700, 160}, {160, 700}, {426, 90, 426}, {300, 600, 120, 2000}};
    // The six walks have 15 steps together, so the 16 rows give 240 comparisons.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BubbleParams params;
        params.message = widthMsg(row.message);
        params.showSender = row.showSender;
        params.searchQuery = row.searchQuery;
        for (const QList<qreal> &walk : walks) {
            // Empty at the start of a walk and then passed to each of its steps, so step 1 works
            // from what step 0 left. A new one per walk keeps the lines of other walks and rows
            // out.
            BubbleKept kept;
            for (qsizetype i = 0; i < walk.size(); ++i) {
                SCOPED_TRACE(QStringLiteral("step %1 to %2").arg(i).arg(walk[i]).toStdString());
                // The layout without &kept on the next line is the reference. In the walk 426, 90,
                // 426 the last step must match a fresh layout at 426, although the one before it
                // was made at 90.
                const BubbleLayout again = MessageBubble::layout(params, walk[i], 2560, 1, &kept);
                expectSameRow(again, MessageBubble::layout(params, walk[i], 2560));
            }
        }
    }
}

// A short text keeps its shaped lines from one width to the next while they
// fit; a text that wraps, or would wrap now, is laid out afresh.
TEST_F(MessageBubbleWidthTest, ShortTextsKeepTheirShapedLinesAndWrappingOnesAreLaidOutAgain) {
    const char *longText = "A longer message that wraps over a few lines in a narrow panel, so that a new width means new line breaks";
    struct Case {
        const char *body;
        qreal from, to;
        // Whether the second layout is expected to share the lines of the first.
        bool taken;
    };
    // A line break in the text itself is not wrapping: "two\nparagraphs" is expected to keep its
    // lines from 429 to 300.
    const Case cases[] = {
        {"short 12", 426, 429, true},
        {"short 12", 429, 426, true},
        {"two\nparagraphs", 429, 300, true},
        {"short 12", 426, 60, false},  // it would wrap there
        {longText, 426, 429, false},
        {longText, 426, 2000, false},  // one line now, but it wrapped before
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2 to %3").arg(QString::fromUtf8(c.body).left(12)).arg(c.from).arg(c.to).toStdString());
        BubbleParams params;
        params.message = widthMsg({{"body", c.body}});
        BubbleKept kept;
        // Both calls get the same kept, and before stays alive until the check, so its lines can
        // still be compared with those of after.
        const BubbleLayout before = MessageBubble::layout(params, c.from, 2560, 1, &kept);
        const BubbleLayout after = MessageBubble::layout(params, c.to, 2560, 1, &kept);
        // Both are dereferenced next, so a layout without rich text ends the test here.
        ASSERT_TRUE(before.richText && after.richText);
        EXPECT_EQ(after.richText->sharesLinesWith(*before.richText), c.taken);
    }
}

} // namespace
} // namespace zelto::test
