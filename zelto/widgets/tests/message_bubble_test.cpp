/*
 * Checks message bubbles in their three stages: `MessageBubble::layout()` turns parameters and
 * widths into rectangles, `paint()` draws such a layout, and `hitAt()` maps a point in it to the
 * part that was hit. Most tests read the layout directly; where only the picture can tell, they
 * render it to an image and sample pixels. Layout, image and hit points share one coordinate
 * system, so a rectangle from the layout serves as the place to sample or click. Pictures come
 * from a table instead of the network, and English is set for each test because labels are
 * compared literally. The held-back media test also changes the shared download policy and resets
 * it.
 */
#include "zelto/widgets/message_bubble.h"
#include "zelto/core/format.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/l10n/texts.h"

#include "zelto/l10n/tests/language_fixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Entries in `extra` replace base entries of the same name. Without `is_mine` the message counts
// as somebody else's.
Message bubbleMsg(Json extra) {
    Json m = {{"id", 7}, {"conversation_id", 1}, {"sender_id", 3}, {"sender_name", "Aiko"}, {"body", "hello there"},
              {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// Everything not set here keeps the default of `BubbleParams`; a test that needs more, such as an
// upload phase, changes the returned value.
BubbleParams params(const Message &m, bool searchHit = false) {
    BubbleParams p;
    p.message = m;
    p.isSearchHit = searchHit;
    return p;
}

// Pictures answered from a table of addresses; every request is recorded.
class TableImages : public BubbleImages {
public:
    QHash<QString, State> states;
    QStringList asked;
    // The address is recorded before its state is looked up, so failed requests are counted too.
    // An address missing from the table fails, which makes an empty table a source without any
    // picture. A shown picture is one flat green in the requested size, easy to find again in the
    // rendered image.
    Picture picture(const QString &url, QSize box, ImageFit, bool) override {
        asked << url;
        const State st = states.value(url, State::Failed);
        if (st != State::Shown) return {st, {}};
        QImage img(box, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0x10, 0xB9, 0x81));
        return {st, img};
    }
};

// Paints at the layout's own coordinates, so its rectangles can be used on the image directly. The
// extra pixel each way keeps an edge at the far border inside the image, and the white ground is
// what a translucent bubble blends with. Painting must also work with `images` null.
QImage render(const BubbleLayout &l, BubbleImages *images = nullptr) {
    QImage img(l.size.toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    MessageBubble::paint(p, l, images);
    p.end();
    return img;
}

class MessageBubbleTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        // Set after the base `SetUp()`, because the tests compare English wording such as "Media
        // unavailable".
        AppLang::code().set(QStringLiteral("en"));
    }
};

TEST_F(MessageBubbleTest, RowsStayWithinTheirMaximumWidthAndKeepRoomForTheTime) {
    const QString longText = QString(QStringLiteral("word ")).repeated(200);
    struct Case {
        qreal list;
        qreal maxWidth;
    };
    for (const Case c : {Case{700, 476}, Case{500, 390}, Case{2000, 820}}) {
        for (bool mine : {true, false}) {
            // The list width decides the maximum here: 700 gives 476, 500 gives 390, and 2000
            // reaches the cap of 820. The window is 1200 throughout.
            const auto l = MessageBubble::layout(params(bubbleMsg({{"body", longText.toStdString()}, {"is_mine", mine}})), c.list, 1200);
            EXPECT_LE(l.frame.width(), c.maxWidth + 0.5) << c.list;
            // Lines break between words, so the frame may end somewhat short of the maximum; 60 px
            // of slack allows for that and still shows that the row is used.
            EXPECT_GT(l.frame.width(), c.maxWidth - 60) << c.list;  // a long text fills the row
            if (mine) {
                EXPECT_NEAR(l.frame.right(), c.list, 0.5);  // mine to the right
            } else {
                EXPECT_EQ(l.frame.left(), MessageBubble::kAvatarColumn);
            }
        }
    }
    // No text, no attachment, no link: the bubble still holds the time.
    for (bool mine : {true, false}) {
        const auto l = MessageBubble::layout(params(bubbleMsg({{"body", ""}, {"is_mine", mine}})), 700, 1200);
        // With no text to set the width, the time alone has to: the frame less 22 px must not be
        // narrower than the room reserved for it. That room depends on `mine`, so both sides are
        // tried.
        EXPECT_GE(l.frame.width() - 22, MessageBubble::timeSpacer(mine)) << mine;
        ASSERT_FALSE(l.inner.isEmpty());
        EXPECT_TRUE(l.frame.contains(l.inner.first().rect));
    }
}

TEST_F(MessageBubbleTest, FramesBordersAndOpacityAsPainted) {
    struct Case {
        const char *name;
        Json extra;
        bool searchHit;
        QColor edge;  // sampled just inside the left edge, halfway down
    };
    const Case cases[] = {
        {"mine sent", {{"is_mine", true}}, false, QColor(0x0D, 0x6E, 0xFD)},  // no border: the fill
        {"failed", {{"is_mine", true}, {"_send_state", "failed"}, {"id", 0}, {"client_msg_id", "c1"}}, false, QColor(0xF8, 0x71, 0x71)},
        {"failed search hit", {{"is_mine", true}, {"_send_state", "failed"}, {"id", 0}, {"client_msg_id", "c1"}}, true, QColor(0xFB, 0xBF, 0x24)},
        {"others", {}, false, QColor(0xE2, 0xE8, 0xF0)},
    };
    for (const Case &c : cases) {
        const auto l = MessageBubble::layout(params(bubbleMsg(c.extra), c.searchHit), 700, 1200);
        const QImage img = render(l);
        // A border is sampled in the frame's first pixel column, but the borderless blue bubble
        // two pixels further in, away from its smoothed edge. Halfway down, the rounded corners
        // play no part.
        const QColor edge = img.pixelColor(QPoint(int(l.frame.left()) + (c.edge == QColor(0x0D, 0x6E, 0xFD) ? 2 : 0), qRound(l.frame.center().y())));
        // The three channel differences are added up, and a sum of up to 60 is accepted because
        // the edge may be partly blended with the white ground.
        EXPECT_LE(std::abs(edge.red() - c.edge.red()) + std::abs(edge.green() - c.edge.green()) + std::abs(edge.blue() - c.edge.blue()), 60)
            << c.name << " " << edge.name().toStdString();
    }
    // A text still being sent is drawn at 60 %: its blue is lighter, blended with the white ground.
    const auto pending = MessageBubble::layout(params(bubbleMsg({{"is_mine", true}, {"_send_state", "pending"}, {"id", 0}, {"client_msg_id", "c2"}})), 700, 1200);
    EXPECT_DOUBLE_EQ(pending.opacity, 0.6);
    const QColor fill = render(pending).pixelColor(QPoint(qRound(pending.frame.left() + 5), qRound(pending.frame.center().y())));
    // Blending gives 0.6 × 13 + 0.4 × 255 = 109.8 for red, while an opaque fill would stay at 13,
    // far outside the tolerance of 12.
    EXPECT_NEAR(fill.red(), 0.6 * 0x0D + 0.4 * 255, 12);
    // A pending photo stays opaque and shows the upload overlay.
    const auto photo = MessageBubble::layout(params(bubbleMsg({{"is_mine", true}, {"_send_state", "pending"}, {"id", 0}, {"client_msg_id", "c3"},
                                                               {"body", ""}, {"_local_path", "/tmp/p.png"}, {"attachment_name", "p.png"}, {"attachment_mime", "image/png"}})),
                                             700, 1200);
    EXPECT_EQ(photo.body, BubbleBody::Photo);
    EXPECT_DOUBLE_EQ(photo.opacity, 1.0);
    EXPECT_FALSE(photo.overlay.isEmpty());
    EXPECT_TRUE(photo.download.isEmpty());  // only a local path: nothing to download
}

TEST_F(MessageBubbleTest, TheFooterTheInnerTimeAndTheRetryTarget) {
    const Message sentText = bubbleMsg({{"is_mine", true}});
    const auto text = MessageBubble::layout(params(sentText), 700, 1200);
    EXPECT_TRUE(text.footer.isEmpty());
    // A text bubble carries its time and tick inside the frame, which is why its footer is empty.
    ASSERT_EQ(text.inner.size(), 2);
    EXPECT_EQ(text.inner[1].item.part, MetaPart::Tick);

    const Message photo = bubbleMsg({{"is_mine", true}, {"body", ""}, {"attachment_url", "https://chat.test/p.jpg"},
                                     {"attachment_name", "p.jpg"}, {"attachment_mime", "image/jpeg"}, {"seen_by_others", true}});
    const auto card = MessageBubble::layout(params(photo), 700, 1200);
    // A photo without text has its time and tick under the card instead, and `seen_by_others`
    // turns the single tick into the double one.
    ASSERT_EQ(card.footer.size(), 2);
    EXPECT_EQ(card.footer[0].item.part, MetaPart::Time);
    EXPECT_EQ(card.footer[1].item.part, MetaPart::DoubleTick);
    EXPECT_GT(card.footer[0].rect.top(), card.frame.bottom());  // under the card

    const Message failed = bubbleMsg({{"is_mine", true}, {"id", 0}, {"client_msg_id", "c9"}, {"_send_state", "failed"}, {"_error", "Server said no"}});
    const auto f = MessageBubble::layout(params(failed), 700, 1200);
    ASSERT_FALSE(f.footer.isEmpty());
    const QRectF failedText = f.footer.back().rect;
    // The failed label is the last footer entry and serves as the retry target; a click on the
    // bubble itself still reports the body.
    EXPECT_EQ(MessageBubble::hitAt(f, failedText.center()).part, BubbleHit::Part::Retry);
    EXPECT_EQ(f.footer.back().shown, s(QStringLiteral("outbox_failed")));
    // The server's message is optional in the layout, so its presence is asserted before its
    // rectangle is compared. It sits below the failed label.
    ASSERT_TRUE(f.error);
    EXPECT_GT(f.errorRect.top(), failedText.bottom());
    EXPECT_EQ(MessageBubble::hitAt(f, f.frame.center()).part, BubbleHit::Part::Body);

    // Rich messages draw their time inside; the footer under them still names the runtime, or my send state.
    const Json rich = {{"v", 1}, {"blocks", Json::array({{{"type", "text"}, {"text", "Summary"}}})}};
    const Json runtime = {{"provider", "openai"}, {"model", "gpt-4o"}, {"duration_ms", 2500}};
    struct Case {
        const char *name;
        Json extra;
        QList<MetaPart> footer;
    };
    // Somebody else's reply names its model and duration. My own rich message shows only a clock
    // while it is being sent and nothing once it is sent.
    const Case cases[] = {
        {"assistant reply", {{"rich", rich}, {"ai_runtime", runtime}}, {MetaPart::RuntimeLabel, MetaPart::RuntimeDuration}},
        {"my rich message being sent", {{"rich", rich}, {"is_mine", true}, {"_send_state", "pending"}}, {MetaPart::Clock}},
        {"sent rich message", {{"rich", rich}, {"is_mine", true}}, {}},
    };
    for (const Case &c : cases) {
        const auto l = MessageBubble::layout(params(bubbleMsg(c.extra)), 700, 1200);
        // Asserted first, because another body type would follow different footer rules and make
        // the comparison below meaningless.
        ASSERT_EQ(l.body, BubbleBody::Rich) << c.name;
        QList<MetaPart> parts;
        for (const PlacedMetaItem &pl : l.footer) parts << pl.item.part;
        EXPECT_EQ(parts, c.footer) << c.name;
        if (!l.footer.isEmpty()) EXPECT_GT(l.footer[0].rect.top(), l.frame.bottom()) << "under the bubble: " << c.name;
    }
}

TEST_F(MessageBubbleTest, ReactionChipsAreHitAndAlignedToTheSendersSide) {
    for (bool mine : {true, false}) {
        const Message m = bubbleMsg({{"is_mine", mine},
                                     {"reactions", Json::array({Json{{"emoji", "👍"}, {"count", 2}, {"mine", true}},
                                                                Json{{"emoji", "🎉"}, {"count", 1}}})}});
        const auto l = MessageBubble::layout(params(m), 700, 1200);
        ASSERT_EQ(l.chips.size(), 2);
        EXPECT_EQ(l.chips[0].label, QStringLiteral("👍 2"));
        EXPECT_TRUE(l.chips[0].mine);
        // The chips start at least 4 px under the frame; the 0.01 only absorbs floating-point
        // rounding.
        EXPECT_GE(l.chips[0].rect.top(), l.frame.bottom() + 4 - 0.01);
        // The second chip is used so that the hit has to return its own emoji rather than the
        // first one's.
        const BubbleHit hit = MessageBubble::hitAt(l, l.chips[1].rect.center());
        EXPECT_EQ(hit.part, BubbleHit::Part::Reaction);
        EXPECT_EQ(hit.emoji, QStringLiteral("🎉"));
        if (mine) {
            // My chips end at the list's right edge, so the last one is measured; those of others
            // start at the avatar column, so the first one is.
            EXPECT_NEAR(l.chips.back().rect.right(), 700, 0.5);
        } else {
            EXPECT_EQ(l.chips.front().rect.left(), MessageBubble::kAvatarColumn);
        }
    }
}

TEST_F(MessageBubbleTest, PicturesFallBackFromThePreviewToTheFullImageToTheText) {
    const Message withThumb = bubbleMsg({{"body", ""}, {"attachment_url", "https://chat.test/full.jpg"}, {"attachment_name", "full.jpg"},
                                         {"attachment_mime", "image/jpeg"}, {"attachment_thumbnail_url", "https://chat.test/thumb.jpg"}});
    const auto l = MessageBubble::layout(params(withThumb), 700, 1200);
    ASSERT_EQ(l.body, BubbleBody::Photo);
    EXPECT_EQ(l.image.width(), MessageBubble::kPhotoWidth);
    TableImages images;
    // Only the full address is in the table, so the preview fails and painting has to go on to the
    // next address within the same call.
    images.states.insert(QStringLiteral("https://chat.test/full.jpg"), BubbleImages::State::Shown);
    const QImage shown = render(l, &images);
    // The order matters: preview first, then the full image, each asked for once.
    EXPECT_EQ(images.asked, (QStringList{l.imageUrl, QStringLiteral("https://chat.test/full.jpg")}));
    EXPECT_EQ(shown.pixelColor(l.image.center().toPoint()), QColor(0x10, 0xB9, 0x81));

    // Preview equals the full address: a failure goes straight to the fallback text.
    const Message plain = bubbleMsg({{"body", ""}, {"attachment_url", "https://chat.test/a.gif"}, {"attachment_name", "a.gif"},
                                     {"attachment_mime", "image/gif"}, {"media_type", "gif"}});
    const auto g = MessageBubble::layout(params(plain), 700, 1200);
    TableImages failing;
    render(g, &failing);
    // Trying the same address twice would be pointless, so a failed picture whose preview is the
    // full address makes one request only.
    EXPECT_EQ(failing.asked.size(), 1);
    EXPECT_EQ(g.mediaFallback, QStringLiteral("a.gif"));
    EXPECT_TRUE(g.download.isEmpty());  // a GIF has no download button
    // Without a file name to show, the fallback is a general text.
    EXPECT_EQ(MessageBubble::mediaFallbackText(bubbleMsg({})), QStringLiteral("Media unavailable"));
}

TEST_F(MessageBubbleTest, ItemKindsAndBodiesFromMessages) {
    struct Case {
        const char *name;
        Json extra;
        MessageItemKind kind;
        BubbleBody body;
    };
    const Case cases[] = {
        {"deleted social post", {{"deleted", true}, {"social_post", {{"caption", "x"}}}}, MessageItemKind::BubbleRow, BubbleBody::Deleted},
        {"notification note", {{"source", "notification:x"}, {"display_kind", "internal_note"}}, MessageItemKind::Notification, BubbleBody::Text},
        {"call log", {{"source", "call"}}, MessageItemKind::BubbleRow, BubbleBody::Text},
        {"video", {{"attachment_url", "v.mp4"}, {"attachment_name", "v.mp4"}, {"attachment_mime", "video/mp4"}}, MessageItemKind::BubbleRow, BubbleBody::Video},
        {"sticker", {{"attachment_url", "s.webp"}, {"attachment_name", "s.webp"}, {"attachment_mime", "image/webp"}, {"media_type", "sticker"}}, MessageItemKind::BubbleRow, BubbleBody::Sticker},
        {"unknown kind", {{"display_kind", "hologram"}, {"media_type", "hologram"}}, MessageItemKind::BubbleRow, BubbleBody::Text},
    };
    for (const Case &c : cases) {
        const auto l = MessageBubble::layout(params(bubbleMsg(c.extra)), 700, 1200);
        EXPECT_EQ(l.kind, c.kind) << c.name;
        // The body is compared only for bubble rows; for the notification, the value in the table
        // is not checked.
        if (c.kind == MessageItemKind::BubbleRow) {
            EXPECT_EQ(l.body, c.body) << c.name;
        }
        EXPECT_GT(l.size.height(), 0) << c.name;
        // No assertion follows: the point is that every kind can be painted with a null picture
        // source.
        render(l);  // draws without a picture source
    }
    // A portrait video gets a 190 px card; one without processed media 250 px.
    const auto portrait = MessageBubble::layout(params(bubbleMsg({{"attachment_url", "v.mp4"}, {"attachment_name", "v.mp4"}, {"attachment_mime", "video/mp4"},
                                                                  {"attachment_media", {{"width", 720}, {"height", 1280}}}})),
                                                700, 1200);
    EXPECT_EQ(portrait.frame.width(), 190);
    // The wording depends on the side; my own deleted message says "You".
    const auto deleted = MessageBubble::layout(params(bubbleMsg({{"deleted", true}, {"is_mine", true}})), 700, 1200);
    EXPECT_EQ(deleted.deletedText, QStringLiteral("You deleted this message"));
}

// A video without a poster shows its name under the play button, not across it.
TEST_F(MessageBubbleTest, AVideoWithoutPictureKeepsItsNameClearOfThePlayButton) {
    const auto l = MessageBubble::layout(params(bubbleMsg({{"body", ""}, {"attachment_url", "/f/v.mp4"}, {"attachment_mime", "video/mp4"},
                                                            {"attachment_name", "quarterly-site-walkthrough-final.mp4"}})),
                                         700, 1200);
    ASSERT_EQ(l.body, BubbleBody::Video);
    // The table is empty, so the poster fails and the file name is drawn instead.
    TableImages images;
    const QImage img = render(l, &images);
    const QPointF c = l.image.center();
    // Counts dark pixels between two heights of the picture, leaving out 4 px at either side and
    // the columns of the play button. The button is 56 px wide, so 29 px each way from the centre
    // covers it with one to spare.
    auto darkIn = [&](qreal top, qreal bottom) {
        int n = 0;
        for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y)
            for (int x = static_cast<int>(l.image.left()) + 4; x < static_cast<int>(l.image.right()) - 4; ++x) {
                if (std::abs(x - c.x()) <= 29) continue;  // the play button (56 across, with its ring)
                n += qGray(img.pixel(x, y)) < 150;
            }
        return n;
    };
    // This band lies within the button's height, so a name drawn across the button would show up
    // to its left and right.
    EXPECT_EQ(darkIn(c.y() - 22, c.y() + 22), 0);  // beside the button: nothing
    EXPECT_GT(darkIn(c.y() + 26, l.image.bottom() - 4), 0);  // the name under it
}


// A photo or video the policy holds back is painted as the gate (the blurred
// tiny preview and the pill) and answers a click as the placeholder; a
// message in the outbox answers as its upload overlay.
TEST_F(MessageBubbleTest, HeldBackMediaPaintsTheGateAndTheOverlayAnswersClicks) {
    // The policy object is shared by the whole process, so it is reset here and again before the
    // last part of the test.
    MediaAutoDownload::I().resetForTesting();
    // Empty lists for mobile, Wi-Fi and roaming allow no media type on any of these networks, so
    // the photo is held back whatever the connection is.
    MediaAutoDownload::I().apply(Json{{"global", {{"mobile", Json::array()}, {"wifi", Json::array()}, {"roaming", Json::array()}}}});
    const QString url = QStringLiteral("https://chat.example/chat_media.php?id=5");
    const auto photo = MessageBubble::layout(
        params(bubbleMsg({{"body", ""}, {"attachment_url", url.toStdString()}, {"attachment_name", "p.jpg"},
                          {"attachment_mime", "image/jpeg"}, {"attachment_size_bytes", 1536}})),
        700, 1200);
    ASSERT_EQ(photo.body, BubbleBody::Photo);
    EXPECT_TRUE(photo.heldBack);
    EXPECT_EQ(photo.image.size(), QSizeF(220, 200));
    // The address already has a query, so the preview parameter is joined with "&".
    EXPECT_EQ(photo.gateTinyUrl, url + QStringLiteral("&preview=160"));
    EXPECT_EQ(photo.gateLabel, formatBytes(1536));
    // The point 60 px below the centre is still on the 200 px high picture but off the download
    // button, so it counts as the placeholder. The button keeps its own answer although it belongs
    // to the same held-back photo.
    EXPECT_EQ(MessageBubble::hitAt(photo, photo.image.center() + QPointF(0, 60)).part, BubbleHit::Part::Placeholder);
    EXPECT_EQ(MessageBubble::hitAt(photo, photo.download.center()).part, BubbleHit::Part::Download);

    // The tiny preview is asked for, blurred and drawn: the picture's green shows, softened.
    TableImages images;
    images.states.insert(photo.gateTinyUrl, BubbleImages::State::Shown);
    const QImage img = render(photo, &images);
    EXPECT_TRUE(images.asked.contains(photo.gateTinyUrl));
    const QColor corner = img.pixelColor((photo.image.topLeft() + QPointF(20, 180)).toPoint());
    // The source green has 185 against 16 in red. Blurring and dimming may reduce that difference,
    // so a lead of 40 is enough to prove the preview was drawn.
    EXPECT_GT(corner.green(), corner.red() + 40) << corner.name().toStdString();
    const QColor pill = img.pixelColor((photo.image.center() + QPointF(0, 13)).toPoint());
    // Just below the centre lies the pill, recognised by being dark where the preview around it is
    // green.
    EXPECT_LT(pill.lightness(), 110);
    // With the policy back at its default, a photo at the same address must not be held back,
    // which shows that the gate came from the policy and not from the message.
    MediaAutoDownload::I().resetForTesting();
    const auto shown = MessageBubble::layout(params(bubbleMsg({{"body", ""}, {"attachment_url", url.toStdString()},
                                                               {"attachment_name", "p.jpg"}, {"attachment_mime", "image/jpeg"}})),
                                             700, 1200);
    EXPECT_FALSE(shown.heldBack);

    // My photo still in the outbox: a click on the circle is the overlay's, with its tooltip.
    BubbleParams pending = params(bubbleMsg({{"is_mine", true}, {"_send_state", "pending"}, {"id", 0}, {"client_msg_id", "c7"},
                                             {"body", ""}, {"_local_path", "/tmp/p.png"}, {"attachment_name", "p.png"}, {"attachment_mime", "image/png"}}));
    // The phase comes with the parameters and not from the message, which only knows that it is
    // pending.
    pending.uploadPhase = QStringLiteral("uploading");
    const auto up = MessageBubble::layout(pending, 700, 1200);
    ASSERT_FALSE(up.overlay.isEmpty());
    EXPECT_EQ(up.overlay.size(), QSizeF(54, 54));
    // The key ends in the client's message id, as the message has no server id yet.
    EXPECT_EQ(up.overlayState.key, "upload-progress-c7");
    const BubbleHit hit = MessageBubble::hitAt(up, up.overlay.center());
    EXPECT_EQ(hit.part, BubbleHit::Part::UploadOverlay);
    EXPECT_EQ(hit.tooltip, "Tap to cancel sending");
}

} // namespace
} // namespace zelto::test
