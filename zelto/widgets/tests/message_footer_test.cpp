/*
 * Checks the small row of time, ticks, send state and AI runtime that goes with a message: which
 * parts it has, whether they sit inside the bubble or in a footer under it, and how they look.
 * Messages are built from JSON; footerItems and innerMetaItems turn them into lists of items,
 * layoutMetaItems gives the items their rects, and painting and hit tests work on those placed
 * items. The language is set to English before each test, because some expected texts are written
 * out in English.
 */
#include "zelto/widgets/message_footer.h"

#include "zelto/core/format.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/l10n/texts.h"

#include <QImage>
#include <QPainter>
#include <QtMath>

#include <cstdlib>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Used both for the messages and for the expected text, which the tests get from formatTime. The
// checks therefore do not depend on how a time is written.
constexpr const char *kFooterTime = "2026-03-04T09:07:00";

// A received text message unless extra says otherwise. Keys of extra replace the defaults, as with
// {"created_at", "x"}; an empty extra leaves them as they are.
Message footerMessage(Json extra) {
    Json m = {{"id", 7}, {"conversation_id", 1}, {"body", "hello"}, {"created_at", kFooterTime}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// Writes the parts as words in their order, so a case can state a whole row as "time tick". An
// empty list gives "". The switch has no default: a part without a case of its own adds no word.
QString partsText(const QList<MetaItem> &items) {
    QStringList out;
    for (const MetaItem &it : items) {
        switch (it.part) {
        case MetaPart::Time: out << QStringLiteral("time"); break;
        case MetaPart::RuntimeLabel: out << QStringLiteral("label"); break;
        case MetaPart::RuntimeDuration: out << QStringLiteral("duration"); break;
        case MetaPart::Compressing: out << QStringLiteral("compressing"); break;
        case MetaPart::Clock: out << QStringLiteral("clock"); break;
        case MetaPart::Warning: out << QStringLiteral("warning"); break;
        case MetaPart::FailedText: out << QStringLiteral("failed"); break;
        case MetaPart::Tick: out << QStringLiteral("tick"); break;
        case MetaPart::DoubleTick: out << QStringLiteral("double"); break;
        }
    }
    return out.join(u' ');
}

class MessageFooterTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
};

// Shared by the tests and const, so a test that needs another key changes a copy. The 2500 ms are
// what the duration part shows as "2.5s".
const Json kFooterAi = {{"provider", "openai"}, {"model", "gpt-4o"}, {"duration_ms", 2500}};

TEST_F(MessageFooterTest, PlacementAndItemsFollowTheMessage) {
    struct Case {
        const char *name;
        Json extra;
        // The upload phase handed to footerItems. It is empty except for the two pending files,
        // where "compressing" replaces the clock and "uploading" keeps it.
        QString phase;
        bool inside;
        bool outer;
        const char *footer;
        // Checked in each case, also where the time is not inside the bubble: innerMetaItems does
        // not look at the placement, so a sent photo gives "time tick" here and in the footer.
        const char *inner;
    };
    // The state of an unsent message goes to the footer and takes the place of the tick: a sent
    // text has "time tick" inside, a pending one "time" inside and "clock" below. Where the time
    // is not inside, as with a photo, it leads the footer: "time clock".
    const Case cases[] = {
        {"sent text of mine", {{"is_mine", true}}, {}, true, false, "", "time tick"},
        {"seen text of mine", {{"is_mine", true}, {"seen_by_others", true}}, {}, true, false, "", "time double"},
        {"sent photo of mine",
         {{"is_mine", true}, {"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}}, {}, false, false,
         "time tick", "time tick"},
        {"seen photo of mine",
         {{"is_mine", true}, {"seen_by_others", true}, {"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}},
         {}, false, false, "time double", "time double"},
        {"photo still on disk",
         {{"is_mine", true}, {"_send_state", "pending"}, {"_local_path", "/tmp/a.jpg"}, {"attachment_mime", "image/jpeg"}},
         {}, false, true, "time clock", "time"},
        {"location of somebody else", {{"media_type", "location"}}, {}, false, false, "time", "time"},
        {"pending text of mine", {{"is_mine", true}, {"_send_state", "pending"}}, {}, true, true, "clock", "time"},
        {"pending file being compressed",
         {{"is_mine", true}, {"_send_state", "pending"}, {"_local_path", "/tmp/a.pdf"}, {"attachment_name", "a.pdf"}},
         QStringLiteral("compressing"), true, true, "compressing", "time"},
        {"pending file uploading",
         {{"is_mine", true}, {"_send_state", "pending"}, {"_local_path", "/tmp/a.pdf"}, {"attachment_name", "a.pdf"}},
         QStringLiteral("uploading"), true, true, "clock", "time"},
        {"failed text of mine", {{"is_mine", true}, {"_send_state", "failed"}}, {}, true, true, "warning failed", "time"},
        {"AI reply as text", {{"ai_runtime", kFooterAi}}, {}, true, true, "label duration", "time"},
        {"AI reply with a photo",
         {{"ai_runtime", kFooterAi}, {"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}}, {}, false, true,
         "time label duration", "time"},
        {"text of somebody else", {{"seen_by_others", true}}, {}, true, false, "", "time"},
        {"pending text of somebody else", {{"_send_state", "pending"}}, {}, true, false, "", "time"},
        {"unreadable time", {{"created_at", "not a time"}, {"is_mine", true}}, {}, true, false, "", "tick"},
        {"unreadable time on a photo",
         {{"created_at", "x"}, {"ai_runtime", kFooterAi}, {"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}}, {},
         false, true, "label duration", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Message m = footerMessage(c.extra);
        EXPECT_EQ(metaInside(m), c.inside);
        EXPECT_EQ(hasOuterFooter(m), c.outer);
        // A footer is needed when the time has no place inside or when there is something to say
        // outside. A sent text (inside, no outer) has none; a sent photo (not inside, no outer)
        // has one for its time.
        EXPECT_EQ(showsFooter(m), !c.inside || c.outer);
        // Both lists are compared in order. A time that cannot be read drops out and leaves the
        // other parts: "tick" alone inside, "label duration" under a photo.
        EXPECT_EQ(partsText(footerItems(m, c.phase)), QString::fromUtf8(c.footer));
        EXPECT_EQ(partsText(innerMetaItems(m)), QString::fromUtf8(c.inner));
    }
}

TEST_F(MessageFooterTest, TextsSpacesAndColours) {
    const QString time = formatTime(Json(kFooterTime));
    // An empty time would drop the time part, and the indexes used below would point at other
    // items.
    ASSERT_FALSE(time.isEmpty());

    // With the time in the footer, the label and duration follow it after a middle dot.
    const auto photoAi =
        footerItems(footerMessage({{"ai_runtime", kFooterAi}, {"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}}), {});
    ASSERT_EQ(photoAi.size(), 3);
    EXPECT_EQ(photoAi[0].text, time);
    EXPECT_EQ(photoAi[0].color, QColor(0x94, 0xA3, 0xB8));
    EXPECT_TRUE(photoAi[1].text.startsWith(QStringLiteral("· ")));
    EXPECT_EQ(photoAi[1].spaceBefore, 4);
    // The limit at which the layout cuts the label, tried with a long one in
    // LayoutPaintsAndHitTests.
    EXPECT_EQ(photoAi[1].maxWidth, 200);
    EXPECT_TRUE(photoAi[1].medium);
    EXPECT_EQ(photoAi[2].text, QStringLiteral("· 2.5s"));

    // Without it, the label leads with no dot and no space.
    const auto textAi = footerItems(footerMessage({{"ai_runtime", kFooterAi}}), {});
    ASSERT_EQ(textAi.size(), 2);
    EXPECT_FALSE(textAi[0].text.startsWith(QStringLiteral("·")));
    EXPECT_EQ(textAi[0].spaceBefore, 0);
    EXPECT_EQ(textAi[0].tooltip, textAi[0].text);

    // With "degraded" set, the tooltip gets the extra words while the label's own text stays
    // without them.
    Json degraded = kFooterAi;
    degraded["degraded"] = true;
    const auto slow = footerItems(footerMessage({{"ai_runtime", degraded}}), {});
    EXPECT_EQ(slow[0].tooltip, slow[0].text + QStringLiteral(" · ") + w(QStringLiteral("runtime_degraded")));

    const auto pending = footerItems(footerMessage({{"is_mine", true}, {"_send_state", "pending"}}), {});
    EXPECT_EQ(pending[0].tooltip, s(QStringLiteral("outbox_sending")));
    // The clock keeps its space of 5 although it is the first item, unlike the AI label above,
    // which leads with 0.
    EXPECT_EQ(pending[0].spaceBefore, 5);
    EXPECT_EQ(pending[0].pixelSize, 11);

    const auto compressing = footerItems(
        footerMessage({{"is_mine", true}, {"_send_state", "pending"}, {"_local_path", "/tmp/a.pdf"}, {"attachment_name", "a.pdf"}}),
        QStringLiteral("compressing"));
    EXPECT_EQ(compressing[0].text, QStringLiteral("Compressing…"));
    EXPECT_TRUE(compressing[0].italic);
    // Texts are chosen when the items are made, so the next call already gives Japanese. This
    // message has no file: for a pending message of mine the phase alone brings up the compressing
    // text.
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(footerItems(footerMessage({{"is_mine", true}, {"_send_state", "pending"}}), QStringLiteral("compressing"))[0].text,
              QStringLiteral("圧縮中…"));
    // Back to English, so the rest of the test runs in the language of SetUp.
    AppLang::code().set(QStringLiteral("en"));

    const auto failed = footerItems(footerMessage({{"is_mine", true}, {"_send_state", "failed"}}), {});
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0].color, QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(failed[1].text, s(QStringLiteral("outbox_failed")));
    EXPECT_EQ(failed[1].spaceBefore, 2);
    // Both items carry the flag, so a click on the mark works like one on the text.
    EXPECT_TRUE(failed[0].retries && failed[1].retries);

    const auto inMine = innerMetaItems(footerMessage({{"is_mine", true}}));
    // White with alpha 184 of 255, about 72 percent. The single tick takes the same colour as the
    // time; the double tick has one of its own.
    EXPECT_EQ(inMine[0].color, QColor(255, 255, 255, 184));
    EXPECT_EQ(inMine[1].color, inMine[0].color);
    EXPECT_EQ(inMine[1].spaceBefore, 3);
    EXPECT_EQ(innerMetaItems(footerMessage({{"is_mine", true}, {"seen_by_others", true}}))[1].color, QColor(0x7D, 0xF9, 0xFF));
    EXPECT_EQ(innerMetaItems(footerMessage({}))[0].color, QColor(0x94, 0xA3, 0xB8));
    // Index 1 is the double tick, since a location has its time in the footer. It is blue there,
    // not the light cyan used inside the bubble.
    EXPECT_EQ(footerItems(footerMessage({{"is_mine", true}, {"seen_by_others", true}, {"media_type", "location"}}), {})[1].color,
              QColor(0x0A, 0x58, 0xCA));
}

// An error text is shown just for a failed message of the user's own, and not when it looks
// technical.
TEST_F(MessageFooterTest, SendErrorLineHidesTechnicalTexts) {
    struct Case {
        Json extra;
        const char *expected;
    };
    // The letters HTTP alone do not hide a text: "HTTP 500" gives an empty line, "Not HTTP
    // related" is shown. The last two cases have a readable error, but one message is still
    // pending and the other is not the user's.
    const Case cases[] = {
        {{{"is_mine", true}, {"_send_state", "failed"}, {"_error", "The file is too large"}}, "The file is too large"},
        {{{"is_mine", true}, {"_send_state", "failed"}, {"_error", "HTTP 500"}}, ""},
        {{{"is_mine", true}, {"_send_state", "failed"}, {"_error", "SocketException: reset"}}, ""},
        {{{"is_mine", true}, {"_send_state", "failed"}, {"_error", "Not HTTP related"}}, "Not HTTP related"},
        {{{"is_mine", true}, {"_send_state", "failed"}}, ""},
        {{{"is_mine", true}, {"_send_state", "pending"}, {"_error", "offline"}}, ""},
        {{{"_send_state", "failed"}, {"_error", "offline"}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra.dump());
        EXPECT_EQ(sendErrorText(footerMessage(c.extra)), QString::fromUtf8(c.expected));
    }
}

// Counts pixels within 60 of the target in each channel, so that smoothed edges count too: blue
// 0A58CA blended over white passes from about three quarters coverage. The grey of the time,
// 94A3B8, is 138 away in red and does not count.
int footerCountNear(const QImage &img, QColor target) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - target.red()) < 60 && std::abs(c.green() - target.green()) < 60 &&
                std::abs(c.blue() - target.blue()) < 60)
                ++n;
        }
    return n;
}

// The image starts at 0,0, so the rows painted here are laid out without an origin. The 4 spare
// pixels leave room for strokes at the right and bottom edges.
QImage footerPaintRow(const QList<PlacedMetaItem> &placed) {
    const QSizeF size = metaRowSize(placed);
    QImage img(qCeil(size.width()) + 4, qCeil(size.height()) + 4, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    paintMetaItems(p, placed);
    return img;
}

TEST_F(MessageFooterTest, LayoutPaintsAndHitTests) {
    const Json photo = {{"is_mine", true}, {"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}};
    Json seenPhoto = photo;
    seenPhoto["seen_by_others"] = true;
    const QColor blue(0x0A, 0x58, 0xCA);
    // The same photo seen and not seen: blue pixels can come just from the double tick, so the
    // first row must have some and the second none.
    EXPECT_GT(footerCountNear(footerPaintRow(layoutMetaItems(footerItems(footerMessage(seenPhoto), {}))), blue), 0);
    EXPECT_EQ(footerCountNear(footerPaintRow(layoutMetaItems(footerItems(footerMessage(photo), {}))), blue), 0);

    // The failed state: the warning mark, the gap and the text retry; the time does not.
    const auto placed = layoutMetaItems(
        footerItems(footerMessage({{"is_mine", true}, {"_send_state", "failed"}, {"media_type", "location"}}), {}),
        QPointF(10, 20));
    // The location puts the time into the footer, which gives time, warning mark and text. A
    // failed plain text would have just the last two, and index 0 would be the mark.
    ASSERT_EQ(placed.size(), 3);
    EXPECT_GT(footerCountNear(footerPaintRow(layoutMetaItems(footerItems(
                  footerMessage({{"is_mine", true}, {"_send_state", "failed"}}), {}))),
                        QColor(0xEF, 0x44, 0x44)),
              0);
    const QRectF warn = placed[1].rect;
    const QRectF text = placed[2].rect;
    // The distance is the spaceBefore of 2 of the failed text; the tolerance covers rounding in
    // the sums.
    EXPECT_NEAR(text.left() - warn.right(), 2, 1e-6);
    EXPECT_TRUE(metaRetryHit(placed, warn.center()));
    // One pixel right of the mark is the middle of the 2 pixel gap, which belongs to neither rect.
    EXPECT_TRUE(metaRetryHit(placed, QPointF(warn.right() + 1, text.center().y())));
    EXPECT_TRUE(metaRetryHit(placed, text.center()));
    EXPECT_FALSE(metaRetryHit(placed, placed[0].rect.center()));
    // The time can be found by a click although it does not retry.
    EXPECT_EQ(metaItemAt(placed, placed[0].rect.center())->item.part, MetaPart::Time);
    // The row starts at 10,20, so 0,0 lies outside it, and the result is null.
    EXPECT_EQ(metaItemAt(placed, QPointF(0, 0)), nullptr);
    EXPECT_GE(placed[0].rect.left(), 10);

    // A long runtime label is cut at 200 px with an ellipsis; the tooltip keeps it whole.
    Json longAi = {{"provider", QString(QStringLiteral("p")).repeated(30).toStdString()},
                   {"model", QString(QStringLiteral("m")).repeated(60).toStdString()}};
    const auto cut = layoutMetaItems(footerItems(footerMessage({{"ai_runtime", longAi}}), {}));
    // There is no duration_ms in longAi, so the label is the only part.
    ASSERT_EQ(cut.size(), 1);
    EXPECT_LE(cut[0].rect.width(), 200.5);
    EXPECT_TRUE(cut[0].shown.endsWith(QChar(0x2026)));
    // The tooltip is set from the full label before the layout cuts the shown text.
    EXPECT_NE(cut[0].item.tooltip, cut[0].shown);
}

} // namespace
} // namespace zelto::test
