/*
 * Tests how notification and legacy attachment messages become texts, links, colours and click
 * targets. Each test builds a message from JSON, wraps it in bubble parameters and passes the
 * layout to hit testing, painting or direct field checks. Text extraction and photo targets are
 * also checked on their own, without a layout. The tests are table-driven, and the case's name or
 * tone is printed with a failure. They share the application language, which is set to English
 * before each test because some expected labels are translated.
 */
#include "zelto/widgets/album_bubble.h"
#include "zelto/widgets/legacy_attachment_card.h"
#include "zelto/widgets/notification_card.h"

#include "zelto/l10n/tests/language_fixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

Message noticeMsg(Json extra) {
    Json m = {{"id", 21}, {"conversation_id", 1}, {"sender_id", 3}, {"body", ""}, {"source", "notification_task"},
              {"created_at", "2026-03-04 10:00:00"}};
    // Assigning by key replaces a default or adds a new field, so a test can override "source" or
    // "body" while id 21 stays unless it is given too.
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

BubbleParams noticeParams(const Message &m) {
    BubbleParams p;
    p.message = m;
    return p;
}

// The base setup runs before the language is changed. English has to be set for each test, since
// the last one switches to Japanese and its earlier "Audio" check depends on the language.
class NotificationCardTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
};

TEST_F(NotificationCardTest, TitleBodyAndLinkFromTheMapOrTheBody) {
    struct Case {
        const char *name;
        Json map;
        const char *body;
        const char *title, *text, *url, *tone;
    };
    const Case cases[] = {
        {"three lines of body", Json::object(), "Order shipped\nArrives Friday\nhttps://x.test/o/1.", "Order shipped", "Arrives Friday", "https://x.test/o/1", "slate"},
        {"an address inside a line stays", Json::object(), "See https://x.test/a), now\nSecond", "See https://x.test/a), now", "Second", "https://x.test/a", "slate"},
        {"the last line with an address wins", Json::object(), "https://x.test/first\nTitle\nhttps://x.test/last;", "https://x.test/first", "Title", "https://x.test/last", "slate"},
        {"only an address", Json::object(), "  https://x.test/only  ", "", "", "https://x.test/only", "slate"},
        {"map title, address in the body with a comma", {{"title", "Alert"}}, "Open https://x.test/p, please", "Alert", "", "https://x.test/p,", "slate"},
        {"map title and url", {{"title", "Alert"}, {"body", "B"}, {"url", "https://x.test/map"}, {"tone", "red"}}, "https://x.test/body", "Alert", "B", "https://x.test/map", "red"},
        {"nulls and numbers", {{"title", nullptr}, {"body", 42}, {"url", "null"}, {"tone", nullptr}}, "", "", "42", "", "slate"},
        {"the text null", {{"title", "null"}, {"body", "null"}}, "Heading\nhttps://x.test/z", "Heading", "", "https://x.test/z", "slate"},
    };
    for (const Case &c : cases) {
        const NotificationTexts t = notificationTexts(noticeMsg({{"notification", c.map}, {"body", c.body}}));
        // QString equality treats null and empty alike, so an expected "" accepts either.
        EXPECT_EQ(t.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(t.body, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(t.url, QString::fromUtf8(c.url)) << c.name;
        EXPECT_EQ(t.tone, QString::fromUtf8(c.tone)) << c.name;
    }
    // A card with a link opens it on a click anywhere; one without does nothing.
    const BubbleLayout linked = MessageBubble::layout(noticeParams(noticeMsg({{"body", "Hi\nhttps://x.test/q"}})), 600, 1200);
    const BubbleHit hit = MessageBubble::hitAt(linked, linked.frame.center());
    EXPECT_EQ(hit.albumAction, QStringLiteral("open-link"));
    EXPECT_EQ(hit.url, QStringLiteral("https://x.test/q"));
    const BubbleLayout plain = MessageBubble::layout(noticeParams(noticeMsg({{"body", "Hi"}})), 600, 1200);
    EXPECT_TRUE(MessageBubble::hitAt(plain, plain.frame.center()).albumAction.isEmpty());
}

TEST_F(NotificationCardTest, TonesAreTheirColours) {
    struct Case {
        const char *tone;
        QRgb background, border;
    };
    // "brand" shares the colours of "blue", and an unknown tone such as "purple" falls back to
    // those of "slate".
    const Case cases[] = {
        {"red", 0xFEF2F2, 0xFECACA}, {"yellow", 0xFFFBEB, 0xFDE68A}, {"green", 0xECFDF5, 0xA7F3D0},
        {"blue", 0xEFF6FF, 0xBFDBFE}, {"brand", 0xEFF6FF, 0xBFDBFE}, {"slate", 0xF8FAFC, 0xE2E8F0}, {"purple", 0xF8FAFC, 0xE2E8F0},
    };
    for (const Case &c : cases) {
        const BubbleLayout l = MessageBubble::layout(
            noticeParams(noticeMsg({{"notification", {{"title", "T"}, {"body", "B"}, {"tone", c.tone}}}})), 600, 1200);
        // Stops the test here when there is no card, because its rectangle is dereferenced below.
        ASSERT_TRUE(l.notificationCard) << c.tone;
        // toSize() rounds to whole pixels, so a height of 80.4 would become 80; the extra pixel
        // keeps the fractional edge inside the image.
        QImage img(l.size.toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it needs a known background before painting.
        img.fill(Qt::white);
        QPainter p(&img);
        MessageBubble::paint(p, l, nullptr);
        p.end();
        const QRectF card = l.notificationCard->card;
        // The mask drops the alpha byte that rgb() sets to 0xFF, since the table holds plain RGB.
        // Six pixels in from the left samples the fill, and the middle of the top edge samples the
        // border.
        EXPECT_EQ(img.pixelColor(QPointF(card.left() + 6, card.center().y()).toPoint()).rgb() & 0xFFFFFF, c.background) << c.tone;
        EXPECT_EQ(img.pixelColor(QPointF(card.center().x(), card.top()).toPoint()).rgb() & 0xFFFFFF, c.border) << c.tone;
    }
}

TEST_F(NotificationCardTest, PhotoNamesAndTheLegacyCard) {
    const NotificationPhotoAccess access{QStringLiteral("https://b.test/api/mobile/chat_media.php?kind=notification_image")};
    struct Case {
        bool withAccess;
        const char *name;
        const char *url, *opened;
    };
    // With access, the address is replaced by the access one, and the name survives only if its
    // final extension is an image's, in either case: "Shot.PNG" stays, "a.jpeg.txt" does not.
    // Without access both pass through unchanged.
    const Case cases[] = {
        {true, "object", "https://b.test/api/mobile/chat_media.php?kind=notification_image", "notification-image.jpg"},
        {true, "Shot.PNG", "https://b.test/api/mobile/chat_media.php?kind=notification_image", "Shot.PNG"},
        {true, "a.jpeg.txt", "https://b.test/api/mobile/chat_media.php?kind=notification_image", "notification-image.jpg"},
        {false, "object", "https://chat.test/f/a", "object"},
    };
    for (const Case &c : cases) {
        const PhotoTarget t = notificationPhotoTarget(c.withAccess ? std::optional(access) : std::nullopt,
                                                      QStringLiteral("https://chat.test/f/a"), QString::fromUtf8(c.name));
        EXPECT_EQ(t.url, QString::fromUtf8(c.url)) << c.name;
        EXPECT_EQ(t.name, QString::fromUtf8(c.opened)) << c.name;
    }

    // The empty name makes the card show the label instead.
    const Json legacy = {{"status", "missing_legacy"}, {"kind", "audio"}, {"name", ""}, {"label", "memo.m4a"}};
    const Message m = noticeMsg({{"source", "chat"}, {"attachment_status", "missing_legacy"}, {"legacy_attachment", legacy}});
    ASSERT_TRUE(m.isLegacyMissing());
    const BubbleLayout l = MessageBubble::layout(noticeParams(m), 600, 1200);
    ASSERT_TRUE(l.legacyCard);
    EXPECT_EQ(l.legacyCard->nameText, QStringLiteral("memo.m4a"));
    EXPECT_EQ(l.legacyCard->kindText, QStringLiteral("Audio"));
    EXPECT_EQ(l.legacyCard->iconName, QStringLiteral("audiotrack"));
    // The key is built from the message id, 21 by default in noticeMsg.
    EXPECT_EQ(l.legacyCard->key, QStringLiteral("legacy-21"));
    EXPECT_EQ(l.legacyCard->card.width(), 260);
    EXPECT_EQ(MessageBubble::hitAt(l, l.frame.center()).part, BubbleHit::Part::None);  // no actions
    AppLang::code().set(QStringLiteral("ja"));
    // The same message is laid out again because the kind's text is translated during layout; the
    // earlier layout keeps its English string.
    EXPECT_EQ(MessageBubble::layout(noticeParams(m), 600, 1200).legacyCard->kindText, QStringLiteral("音声"));
}

} // namespace
} // namespace zelto::test
