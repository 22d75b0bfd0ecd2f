/*
 * Checks the functions that sort a message into an item kind and a bubble body, and those that
 * derive widths, opacity, border and download permission from it. Every message is built from JSON
 * through `Message::fromJson()`, so the field names used here are part of what is tested. The kind
 * and the body are separate answers about the same message, and the body is then passed on to the
 * opacity and border functions. The tests share only two constant payloads and do not depend on
 * their order.
 */
#include "zelto/widgets/message_bubble_kind.h"

#include "zelto/core/rich_renderable.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelto::test {
namespace {

// Entries in `extra` replace base entries of the same name, so `{"body", ""}` empties the text,
// and an empty `extra` leaves a plain text message from somebody else.
Message kindMessage(const Json &extra) {
    Json m = {{"id", 11}, {"conversation_id", 2}, {"body", "hi"}, {"created_at", "2026-03-04T09:07:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// The smallest payload that counts as rich: version 1 and one block object.
const Json kKindRich = {{"v", 1}, {"blocks", Json::array({{{"type", "text"}, {"text", "x"}}})}};
const Json kKindSocial = {{"id", 5}, {"text", "post"}};

TEST(MessageBubbleKind, ItemAndBodyByFirstMatchingRule) {
    using K = MessageItemKind;
    using B = BubbleBody;
    struct Case {
        const char *name;
        Json extra;
        K item;
        B body;
    };
    // Rows where several rules could match fix their order. Deletion wins over a social post, a
    // rich payload and a photo, and a notification source wins over the internal note kind. A file
    // name alone does not make a photo; an address or a local path is needed too. Voice notes,
    // PDFs and unknown media types keep the text body.
    const Case cases[] = {
        {"plain text", {}, K::BubbleRow, B::Text},
        {"call log", {{"source", "call_missed"}}, K::BubbleRow, B::Text},
        {"social post", {{"social_post", kKindSocial}}, K::SocialPost, B::Text},
        {"deleted social post", {{"social_post", kKindSocial}, {"deleted", true}}, K::BubbleRow, B::Deleted},
        {"notification over internal note", {{"source", "notification_x"}, {"display_kind", "internal_note"}},
         K::Notification, B::Text},
        {"internal note", {{"display_kind", "internal_note"}}, K::InternalNote, B::Text},
        {"automatic message", {{"display_kind", "auto_to_client"}}, K::AutoClient, B::Text},
        {"deleted photo", {{"deleted", true}, {"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}},
         K::BubbleRow, B::Deleted},
        {"legacy attachment", {{"attachment_status", "missing_legacy"}, {"legacy_attachment", {{"status", "missing_legacy"}}}}, K::BubbleRow,
         B::LegacyAttachment},
        {"rich", {{"rich", kKindRich}}, K::BubbleRow, B::Rich},
        {"deleted rich", {{"rich", kKindRich}, {"deleted", true}}, K::BubbleRow, B::Deleted},
        {"rich of a later version", {{"rich", {{"v", 2}, {"blocks", kKindRich["blocks"]}}}}, K::BubbleRow, B::Text},
        {"location", {{"media_type", "location"}}, K::BubbleRow, B::Location},
        {"photo", {{"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}}, K::BubbleRow, B::Photo},
        {"gif", {{"attachment_url", "/f/a.gif"}, {"attachment_name", "a.gif"}, {"media_type", "gif"}}, K::BubbleRow,
         B::Photo},
        {"sticker", {{"attachment_url", "/f/s.webp"}, {"attachment_mime", "image/webp"}, {"media_type", "sticker"}},
         K::BubbleRow, B::Sticker},
        {"photo on disk", {{"_local_path", "/tmp/a.jpg"}, {"attachment_mime", "image/jpeg"}}, K::BubbleRow, B::Photo},
        {"image named but without a file", {{"attachment_name", "a.png"}}, K::BubbleRow, B::Text},
        {"video", {{"attachment_url", "/f/v.mp4"}, {"attachment_name", "v.mp4"}}, K::BubbleRow, B::Video},
        {"voice note", {{"attachment_url", "/f/v.m4a"}, {"attachment_mime", "audio/mp4"}}, K::BubbleRow, B::Text},
        {"pdf", {{"attachment_url", "/f/d.pdf"}, {"attachment_name", "d.pdf"}}, K::BubbleRow, B::Text},
        {"unknown kind", {{"media_type", "hologram"}, {"source", "??"}}, K::BubbleRow, B::Text},
    };
    // Both functions are asked about every message, also where the item is no bubble row; a social
    // post, for instance, still reports the text body.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Message m = kindMessage(c.extra);
        EXPECT_EQ(messageItemKind(m), c.item);
        EXPECT_EQ(bubbleBody(m), c.body);
    }
}

TEST(MessageBubbleKind, RichPayloadRenderable) {
    EXPECT_TRUE(richRenderable(kKindRich));
    EXPECT_TRUE(richRenderable(Json{{"blocks", kKindRich["blocks"]}}));                      // no version: 1
    // One object among the blocks is enough, even an empty one, and the stray number beside it
    // does no harm. A list without any object, as in `{"text", 3}`, is refused.
    EXPECT_TRUE(richRenderable(Json{{"v", 0}, {"blocks", Json::array({1, Json::object()})}}));
    EXPECT_FALSE(richRenderable(Json{{"v", 2}, {"blocks", kKindRich["blocks"]}}));
    EXPECT_FALSE(richRenderable(Json{{"blocks", Json::array()}}));
    EXPECT_FALSE(richRenderable(Json{{"blocks", Json::array({"text", 3})}}));
    EXPECT_FALSE(richRenderable(Json{{"blocks", "x"}}));
    EXPECT_FALSE(richRenderable(Json::array()));
    EXPECT_FALSE(richRenderable(Json()));
}

TEST(MessageBubbleKind, MaximumWidths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width;
        double expected;
    };
    // Below 600 the width is 78 % of what is available, from 600 on 68 %: 599 gives 467.22 but 600
    // gives 408. The result is held between 160 and 820, so 150 (117 by the ratio) becomes 160 and
    // 2000 (1360) becomes 820. NaN compares false with everything, so it has to end at the lower
    // bound explicitly.
    for (const Case c : {Case{700, 476}, Case{500, 390}, Case{150, 160}, Case{2000, 820}, Case{600, 408},
                         Case{599, 599 * 0.78}, Case{nan, 160}}) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(bubbleMaxWidth(c.width), c.expected);
    }
    // The second argument is the window's width and can lower the result: with 400 available, a
    // window of 300 brings 360 down to 258. A very narrow window does not push it below 200, while
    // little available room stops at 160.
    EXPECT_DOUBLE_EQ(richBubbleMaxWidth(400, 1200), 360);
    EXPECT_DOUBLE_EQ(richBubbleMaxWidth(400, 300), 258);
    EXPECT_DOUBLE_EQ(richBubbleMaxWidth(1000, 100), 200);
    EXPECT_DOUBLE_EQ(richBubbleMaxWidth(150, 1200), 160);

    const Message rich = kindMessage({{"rich", kKindRich}});
    const Message text = kindMessage({});
    const double inf = std::numeric_limits<double>::infinity();
    // A rich message takes the rich rule, with the same 360 as above. A text message looks at the
    // window only when the available width is not a finite number.
    EXPECT_DOUBLE_EQ(bubbleRowMaxWidth(rich, 400, 1200), 360);
    EXPECT_DOUBLE_EQ(bubbleRowMaxWidth(text, 700, 1200), 476);
    EXPECT_DOUBLE_EQ(bubbleRowMaxWidth(text, inf, 500), 390);  // unbounded: the window
    EXPECT_DOUBLE_EQ(bubbleRowMaxWidth(text, nan, 700), 476);
}

TEST(MessageBubbleKind, OpacityBorderAndCardMeasures) {
    const Message pendingText = kindMessage({{"is_mine", true}, {"_send_state", "pending"}});
    const Message pendingPhoto = kindMessage(
        {{"is_mine", true}, {"_send_state", "pending"}, {"_local_path", "/tmp/a.png"}, {"attachment_name", "a.png"}});
    const Message emptyPending = kindMessage({{"is_mine", true}, {"_send_state", "pending"}, {"body", ""}});
    // Only pending text is faded. The pending photo stays opaque even though it also carries the
    // body "hi".
    EXPECT_DOUBLE_EQ(bodyOpacity(pendingText, bubbleBody(pendingText)), 0.6);
    EXPECT_DOUBLE_EQ(bodyOpacity(pendingPhoto, bubbleBody(pendingPhoto)), 1.0);
    // The body is given by hand here, as this message has no attachment that would make it a
    // video.
    EXPECT_DOUBLE_EQ(bodyOpacity(emptyPending, BubbleBody::Video), 1.0);
    EXPECT_DOUBLE_EQ(bodyOpacity(kindMessage({}), BubbleBody::Text), 1.0);

    const Message failedMine = kindMessage({{"is_mine", true}, {"_send_state", "failed"}});
    const FrameBorder amber{2, QColor(0xFB, 0xBF, 0x24)};
    // The search-hit border takes precedence over the failed one, and it also appears on a photo,
    // which otherwise has no border. My own delivered text has none either, while the text of
    // others gets a thin one.
    EXPECT_EQ(frameBorder(failedMine, BubbleBody::Text, true), amber);
    EXPECT_EQ(frameBorder(failedMine, BubbleBody::Text, false), (FrameBorder{2, QColor(0xF8, 0x71, 0x71)}));
    EXPECT_EQ(frameBorder(kindMessage({}), BubbleBody::Text, false), (FrameBorder{1, QColor(0xE2, 0xE8, 0xF0)}));
    EXPECT_EQ(frameBorder(kindMessage({}), BubbleBody::Photo, false), FrameBorder{});
    EXPECT_EQ(frameBorder(kindMessage({{"is_mine", true}}), BubbleBody::Text, false), FrameBorder{});
    EXPECT_EQ(frameBorder(kindMessage({}), BubbleBody::Photo, true), amber);

    // Only a known size that is taller than wide gives the narrow card; a landscape video and one
    // without measures both get 250.
    EXPECT_EQ(videoCardWidth(kindMessage({{"attachment_media", {{"width", 720}, {"height", 1280}}}})), 190);
    EXPECT_EQ(videoCardWidth(kindMessage({{"attachment_media", {{"width", 1280}, {"height", 720}}}})), 250);
    EXPECT_EQ(videoCardWidth(kindMessage({})), 250);

    EXPECT_TRUE(canDownload(kindMessage({{"attachment_url", "/f/a.png"}, {"attachment_name", "a.png"}})));
    EXPECT_FALSE(canDownload(kindMessage({{"attachment_url", "/f/a.gif"}, {"media_type", "gif"}})));
    EXPECT_FALSE(canDownload(kindMessage({{"attachment_url", "/f/s.webp"}, {"media_type", "sticker"}})));
    // This photo has a local path but no address, so there is nothing to fetch.
    EXPECT_FALSE(canDownload(pendingPhoto));
    EXPECT_FALSE(canDownload(kindMessage({{"attachment_url", "/f/a.png"}, {"deleted", true}})));
}

} // namespace
} // namespace zelto::test
