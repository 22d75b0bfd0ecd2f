/*
 * Checks how a JSON map of a chat message becomes a Message record, how the record is written
 * back, and which values are derived from it. Most tests feed small JSON texts through readMessage
 * and compare fields, often from a table of rows. Two of the rules pinned here are which key wins
 * when several carry the same value, and that wrong types end in defaults rather than exceptions.
 * Reading a message also feeds the shared AvatarRings registry, so the test that looks at it
 * resets it before and after. The MessageParts tests cover the smaller types for tool activity,
 * links, media and readers on their own.
 */
#include "zelto/core/models/message.h"
#include "zelto/core/avatar_ring.h"

#include <gtest/gtest.h>

using zelto::Json;
using zelto::Message;

namespace {

// The second argument is the conversation id used when the map has none that can be read.
// Json::parse throws on malformed text, so the rows must be valid JSON even where their values are
// wrong.
Message readMessage(const char *json, qint64 fallbackConv = 0) { return Message::fromJson(Json::parse(json), fallbackConv); }

// A message that sets every field to something other than its default.
Json fullMap() {
    // The attachment_status and the status inside legacy_attachment must both stay
    // "missing_legacy". With another value in either one the legacy object is lost on reading or
    // on writing, and the round-trip and key-order tests fail.
    return Json::parse(R"({
      "_local_id": 4, "id": 812, "conversation_id": 7, "sender_id": 3, "sender_name": "Ana",
      "sender_avatar_url": "https://h/a.png", "body": "olá", "source": "call_log", "created_at": "2024-05-01 09:00:00",
      "is_mine": true, "attachment_url": "https://h/f.jpg", "attachment_thumbnail_url": "https://h/t.jpg",
      "attachment_preview": "p", "attachment_path": "/f.jpg", "attachment_name": "f.jpg", "attachment_kind": "image",
      "attachment_mime": "image/jpeg", "attachment_size_bytes": 1234,
      "attachment_media": {"status": "ready", "width": 10}, "attachment": {"scan": {"state": "clean"}},
      "media_type": "gif", "media_id": "g1", "media_alt": "cat", "location": {"lat": 1.5, "lng": 2.0},
      "reply_to_message_id": 800, "reply_to": {"id": 800, "body": "hi"}, "mentions": [{"id": 5}],
      "read_positions": [{"user_id": 5, "name": "B", "avatar_url": "u", "read_at": "t"}],
      "read_count": 1, "read_position_count": 1, "seen_by_others": true,
      "reactions": [{"emoji": "👍", "count": 2, "mine": true, "user_ids": [3, 5]}],
      "notification": {"kind": "n"}, "social_post": {"state": "pending"}, "tool_activity": {"count": 1, "items": [{}]},
      "rich": {"rev": 3, "blocks": []}, "ai_runtime": {"model": "gpt-oss", "duration_ms": 1500}, "_pinned": true,
      "display_kind": "external", "display_labels": {"en": "Visitor"}, "external_sender": {"name": "V"},
      "client_msg_id": "abc-1", "_send_state": "failed", "_local_path": "/tmp/f.jpg", "_attempts": 2,
      "_error": "timeout", "deleted": true, "deleted_text": "gone", "delete_all_until": 1714554000,
      "pretranslation": {"en": "hello"}, "attachment_status": "missing_legacy",
      "legacy_attachment": {"status": "missing_legacy", "name": "old.doc"}, "sender_is_agent": true
    })");
}

} // namespace

TEST(Message, ReadsEveryFieldOfAFullMap) {
    const Message m = Message::fromJson(fullMap());
    EXPECT_EQ(m.localId, 4);
    EXPECT_EQ(m.id, 812);
    EXPECT_EQ(m.conversationId, 7);
    EXPECT_EQ(m.senderName, "Ana");
    EXPECT_EQ(m.body, QString::fromUtf8("olá"));
    EXPECT_EQ(m.attachmentSize, 1234);
    // The scan has no key of its own at the top level. It is taken from the nested "attachment"
    // object.
    EXPECT_EQ(m.attachmentScanRaw, Json::parse(R"({"state":"clean"})"));
    EXPECT_EQ(m.replyTo["body"], "hi");
    ASSERT_EQ(m.readPositions.size(), 1);
    EXPECT_EQ(m.readPositions[0].name, "B");
    ASSERT_EQ(m.reactions.size(), 1);
    EXPECT_EQ(m.reactions[0].userIds, (QList<qint64>{3, 5}));
    EXPECT_EQ(m.richRev(), 3);
    EXPECT_TRUE(m.isPinned);
    EXPECT_EQ(m.sendState, "failed");
    EXPECT_EQ(m.sendAttempts, 2);
    EXPECT_TRUE(m.deleted);
    EXPECT_EQ(m.legacyAttachment["name"], "old.doc");
    EXPECT_TRUE(m.senderIsAgent);
    // True because the map combines is_mine with the send state "failed". The Keys test shows that
    // neither is enough alone.
    EXPECT_TRUE(m.inOutbox());
}

// Reading, writing and reading again must give an equal record, both through the Json value and
// through the two text encodings. A new field that is read but not written by toJson breaks this
// once fullMap sets it and the comparison covers it.
TEST(Message, ToJsonReadsBackToTheSameRecord) {
    const Message m = Message::fromJson(fullMap());
    const Message back = Message::fromJson(m.toJson());
    EXPECT_EQ(back, m);
    // Through the encoded text as well, as the local store does.
    EXPECT_EQ(Message::fromJson(Json::parse(m.encodeUtf8())), m);
    EXPECT_EQ(Message::fromJson(Json::parse(m.encode().toStdString())), m);
    // A record with defaults everywhere survives too.
    const Message bare = readMessage("{}");
    EXPECT_EQ(Message::fromJson(bare.toJson()), bare);
}

// The record keeps two reader lists, reads and readPositions, and the presence of the
// "read_positions" key decides which source fills reads. toJson writes that key even for an empty
// list, so a message that came with "reads" alone changes on its first round trip.
TEST(Message, ReadsBecomeTheReadPositionsAfterARoundTrip) {
    const Message m = readMessage(R"({"id":1,"reads":[{"user_id":79},{"user_id":5}],
                                "read_positions":null})");
    EXPECT_TRUE(m.reads.isEmpty());  // the key "read_positions" decides, even when null
    const Message m2 = readMessage(R"({"id":1,"reads":[{"user_id":79},{"user_id":5}]})");
    EXPECT_EQ(m2.reads.size(), 2);
    // The map has no "read_count", so the count comes from the length of the list, and a count
    // above zero makes the message seen by others.
    EXPECT_EQ(m2.readCount, 2);
    EXPECT_TRUE(m2.seenByOthers);
    EXPECT_TRUE(m2.readPositions.isEmpty());
    const Message back = Message::fromJson(m2.toJson());
    // readPositions was empty above, so the two readers that came in under "reads" are no longer
    // in the list after the round trip.
    EXPECT_EQ(back.reads, m2.readPositions);
}

TEST(Message, LegacyAttachmentSurvivesOnlyWhenMissing) {
    // Reading looks at attachment_status alone, so the object is kept here although its own status
    // is "other". Writing looks at the inner status as well and leaves the object out, which is
    // why it is gone after the round trip.
    const Message m = readMessage(R"({"attachment_status":"missing_legacy","legacy_attachment":{"status":"other"}})");
    EXPECT_FALSE(m.legacyAttachment.empty());
    EXPECT_TRUE(Message::fromJson(m.toJson()).legacyAttachment.empty());
    // The opposite case: the inner status fits, but attachment_status is "ok", so the object is
    // already dropped on reading.
    EXPECT_TRUE(readMessage(R"({"attachment_status":"ok","legacy_attachment":{"status":"missing_legacy"}})")
                    .legacyAttachment.empty());
}

// Pins the exact sequence of keys, not just the set. Adding, moving or renaming a key in toJson
// means changing both lists below.
TEST(Message, ToJsonKeyOrderAndAlwaysWrittenKeys) {
    const Json j = readMessage(R"({"id":5})").toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // Keys written even when the map gave nothing but an id. Optional ones such as "rich",
    // "location" or "deleted" are absent here and show up only in the full list.
    const std::vector<std::string> expected = {
        "id", "conversation_id", "sender_id", "sender_name", "sender_avatar_url", "body", "source", "created_at",
        "is_mine", "attachment_url", "attachment_path", "attachment_name", "attachment_kind", "attachment_mime",
        "attachment_size_bytes", "attachment_media", "media_type", "media_id", "media_alt", "reply_to_message_id",
        "reply_to", "mentions", "reads", "read_count", "read_positions", "read_position_count", "seen_by_others",
        "reactions", "notification", "tool_activity", "ai_runtime", "_pinned", "client_msg_id", "_send_state",
        "_local_path", "_attempts", "_error"};
    EXPECT_EQ(keys, expected);
    // These object values are written as null when empty instead of being left out.
    for (const char *k : {"attachment_media", "reply_to", "notification", "tool_activity", "ai_runtime"})
        EXPECT_TRUE(j[k].is_null()) << k;

    // With the optional values set, their keys take fixed places among the others instead of being
    // appended: "attachment_thumbnail_url" follows "attachment_url", and "rich" stands between
    // "tool_activity" and "ai_runtime".
    const Json full = Message::fromJson(fullMap()).toJson();
    std::vector<std::string> fullKeys;
    for (auto it = full.begin(); it != full.end(); ++it) fullKeys.push_back(it.key());
    const std::vector<std::string> fullExpected = {
        "_local_id", "id", "conversation_id", "sender_id", "sender_name", "sender_avatar_url", "body", "source",
        "created_at", "is_mine", "attachment_url", "attachment_thumbnail_url", "attachment_preview",
        "attachment_path", "attachment_name", "attachment_kind", "attachment_mime", "attachment_size_bytes",
        "attachment_media", "attachment", "media_type", "media_id", "media_alt", "location", "reply_to_message_id",
        "reply_to", "mentions", "reads", "read_count", "read_positions", "read_position_count", "seen_by_others",
        "reactions", "notification", "social_post", "tool_activity", "rich", "ai_runtime", "_pinned",
        "display_kind", "display_labels", "external_sender", "client_msg_id", "_send_state", "_local_path",
        "_attempts", "_error", "deleted", "deleted_text", "delete_all_until", "pretranslation", "attachment_status",
        "legacy_attachment", "sender_is_agent"};
    EXPECT_EQ(fullKeys, fullExpected);
}

// Each row sets competing keys and names the value that must win. JSON null passes on to the next
// key, but an empty string is treated field by field: an empty sender_name or
// attachment_thumbnail_url stays empty, while an empty attachment_url, attachment_path or
// media_type gives way to the nested objects. The text "null" counts as no value for
// attachment_url and _send_state.
TEST(Message, AliasesInOrderOfPrecedence) {
    struct Case {
        const char *json;
        // Returns the field as text, so that ids, flags and strings fit into one table. A flag
        // becomes "0" or "1".
        std::function<QString(const Message &)> field;
        QString expected;
    };
    const auto idOf = [](const Message &m) { return QString::number(m.id); };
    const auto convOf = [](const Message &m) { return QString::number(m.conversationId); };
    const auto url = [](const Message &m) { return m.attachmentUrl; };
    const Case cases[] = {
        {R"({"message_id":9})", idOf, "9"},
        {R"({"id":null,"message_id":9})", idOf, "9"},
        {R"({"id":"12","message_id":9})", idOf, "12"},
        {R"({})", convOf, "44"},
        {R"({"chat_id":"3"})", convOf, "3"},
        {R"({"conversation_id":"x"})", convOf, "44"},
        {R"({"sender_user_id":4,"user_id":5})", [](const Message &m) { return QString::number(m.senderId); }, "4"},
        {R"({"sender":{"name":"S"}})", [](const Message &m) { return m.senderName; }, "S"},
        {R"({"sender_name":"","sender":{"name":"S"}})", [](const Message &m) { return m.senderName; }, ""},
        {R"({"content":"c","message":"m"})", [](const Message &m) { return m.body; }, "c"},
        {R"({"timestamp":1714554000})", [](const Message &m) { return m.createdAt; }, "1714554000"},
        {R"({"attachment_url":"","attachment":{"url":"a"},"media":{"url":"m"}})", url, "a"},
        {R"({"attachment_url":"null","attachment":{"name":"x"},"media":{"url":"m"}})", url, "m"},
        {R"({"attachment":{"url":null},"media":{"url":"m"}})", url, "m"},
        {R"({"attachment_thumbnail_url":"","attachment":{"thumbnail_url":"t"}})",
         [](const Message &m) { return m.attachmentThumbnailUrl; }, ""},
        {R"({"attachment_thumbnail_url":null,"attachment":{"thumbnail_url":"t"}})",
         [](const Message &m) { return m.attachmentThumbnailUrl; }, "t"},
        {R"({"attachment_path":"","attachment":{"path":""},"media":{"path":"mp"}})",
         [](const Message &m) { return m.attachmentPath; }, "mp"},
        {R"({"media_type":"","media":{"type":"sticker","id":"s1","alt":"a"}})",
         [](const Message &m) { return m.mediaType + m.mediaId + m.mediaAlt; }, "stickers1a"},
        {R"({"_send_state":null})", [](const Message &m) { return m.sendState; }, "sent"},
        {R"({"_send_state":"null"})", [](const Message &m) { return m.sendState; }, "sent"},
        {R"({"is_pinned":false,"_pinned":true})", [](const Message &m) { return QString::number(m.isPinned); }, "0"},
        {R"({"deleted_for_everyone":"1"})", [](const Message &m) { return QString::number(m.deleted); }, "1"},
    };
    // The fallback conversation id is 44 for the whole table. The rows with no conversation key or
    // with the unreadable "x" therefore expect "44", and the one with chat_id "3" does not.
    for (const auto &c : cases) EXPECT_EQ(c.field(readMessage(c.json, 44)), c.expected) << c.json;
}

TEST(Message, ReplyToFromTheFlatText) {
    // The two ids are independent: reply_to_message_id fills the field, while reply_to_id goes
    // into the object built from the flat text. The different numbers 3 and 5 show that they are
    // not mixed up.
    const Message m = readMessage(R"({"reply_to_message_id":3,"reply_to_id":5,"reply_to_text":"earlier"})");
    EXPECT_EQ(m.replyToMessageId, 3);
    EXPECT_EQ(m.replyTo, Json::parse(R"({"id":5,"body":"earlier"})"));
    // A reply_to that is not an object is ignored, not kept as text.
    EXPECT_TRUE(readMessage(R"({"reply_to":"x"})").replyTo.empty());
}

// The entries that are objects, seven of nine, go into reads unfiltered and give the count.
// readPositions is the filtered list: ids 79 and 80, id 0 and readers flagged as hidden, bot or
// relay are left out, so user 8 alone remains. The flags are also accepted as the texts "1" and
// "true".
TEST(Message, ReaderFilter) {
    const Message m = readMessage(R"({"read_positions":[
        {"user_id":79},{"id":80},{"user_id":0},{"user_id":5,"is_hidden":true},{"user_id":6,"is_bot":"1"},
        {"user_id":7,"is_relay":"true"},{"id":8,"user_name":"N","avatar":"av"},"junk",null]})");
    EXPECT_EQ(m.reads.size(), 7);
    EXPECT_EQ(m.readCount, 7);
    ASSERT_EQ(m.readPositions.size(), 1);
    EXPECT_EQ(m.readPositions[0].userId, 8);
    EXPECT_EQ(m.readPositions[0].name, "N");
    EXPECT_EQ(m.readPositions[0].avatarUrl, "av");
    // An explicit count of 0 outweighs the one reader in the list.
    EXPECT_FALSE(readMessage(R"({"read_count":0,"reads":[{"user_id":2}]})").seenByOthers);
    // An explicit seen_by_others outweighs the count, and the text "no" reads as false.
    EXPECT_FALSE(readMessage(R"({"seen_by_others":"no","read_count":3})").seenByOthers);
}

// Entries with the same emoji are merged into one, in order of first appearance. A plain string
// counts as one reaction, so the thumb adds up to 1 + 1 + 2 + 1 = 5, is mine because one entry
// says so, and collects the user ids 1, 2 and 3. Entries without a usable emoji are skipped.
TEST(Message, ReactionsMergeByEmoji) {
    const Message m = readMessage(R"({"reactions":[
        "👍", "👍", {"emoji":"👍","count":2,"mine":true,"user_ids":[1,"2"]},
        {"emoji":null,"reaction":"❤"}, {"emoji":"null"}, {}, {"emoji":"❤","count":"x","selected":1},
        {"emoji":"😀","count":2.9,"user_ids":"nope"}, {"emoji":"👍","user_ids":[3]}, 5, "", null]})");
    ASSERT_EQ(m.reactions.size(), 3);
    EXPECT_EQ(m.reactions[0].emoji, QString::fromUtf8("👍"));
    EXPECT_EQ(m.reactions[0].count, 5);
    EXPECT_TRUE(m.reactions[0].mine);
    EXPECT_EQ(m.reactions[0].userIds, (QList<qint64>{1, 2, 3}));
    // One from the entry that uses the "reaction" key and one from the entry whose count "x"
    // cannot be read and falls back to 1. The "selected" key of the latter also sets mine.
    EXPECT_EQ(m.reactions[1].count, 2);
    EXPECT_TRUE(m.reactions[1].mine);
    // The fraction of 2.9 is cut off, not rounded.
    EXPECT_EQ(m.reactions[2].count, 2);
    EXPECT_EQ(m.reactions[0].toJson().dump(), R"({"emoji":"👍","count":5,"mine":true,"user_ids":[1,2,3]})");
}

// A message with wrong types must still load, because one bad value should cost a field and not
// the record. The rows put objects, arrays, texts and huge numbers where other types are expected.
TEST(Message, HostileInputsNeverThrow) {
    const char *cases[] = {
        "null", "[]", "5", "\"text\"", "{}",
        R"({"id":{"a":1},"conversation_id":[1],"sender_id":true,"body":{"x":[1,{"y":null}]},"created_at":12.5})",
        R"({"id":1.7e308,"attachment_size_bytes":-1e308,"read_count":"99999999999999999999999"})",
        R"({"id":"null","body":"null","sender_name":null,"attachment":"null","media":[],"sender":5})",
        R"({"reactions":{"a":1},"read_positions":"x","reads":7,"mentions":{},"rich":[1],"tool_activity":"t"})",
        R"({"reactions":[[1],[[]],{"emoji":[]},{"emoji":{},"count":{}}],"read_positions":[[],1,{"user_id":[]}]})",
        R"({"attachment_media":{"waveform":[1e300,"x",{},[]]},"ai_runtime":{"model":[],"duration_ms":"x"}})",
        R"({"sender_avatar_decoration":{},"sender":{"avatar_ring":["x"]},"sender_id":"12"})",
        R"({"_local_id":"abc","legacy_attachment":5,"attachment_status":"missing_legacy"})",
    };
    for (const char *c : cases) {
        // The block runs the whole path: read, encode, parse, read again, then the derived values.
        // An error that only shows in a getter is caught as well.
        EXPECT_NO_THROW({
            const Message m = readMessage(c);
            const Message back = Message::fromJson(Json::parse(m.encodeUtf8()));
            (void)back.key();
            (void)back.aiRuntimeLabel();
            (void)back.aiRuntimeDuration();
            (void)back.attachmentPreviewUrl();
            (void)back.toolActivity();
        }) << c;
    }
    // What wrong types turn into: an object as id gives 0, an array as conversation id gives the
    // fallback 9, an object as body becomes its JSON text, and a number as date becomes its
    // decimal text.
    const Message wrong = readMessage(R"({"id":{"a":1},"conversation_id":[1],"body":{"x":1},"created_at":12.5})", 9);
    EXPECT_EQ(wrong.id, 0);
    EXPECT_EQ(wrong.conversationId, 9);
    EXPECT_EQ(wrong.body, R"({"x":1})");
    EXPECT_EQ(wrong.createdAt, "12.5");
    // The value is far outside the range of qint64, and in C++ converting such a double to an
    // integer is undefined. The reader must therefore check the range first, and it answers 0.
    EXPECT_EQ(readMessage(R"({"id":1.7e308})").id, 0);
    EXPECT_EQ(readMessage(R"({"read_count":"99999999999999999999999"})").readCount, 0);
}

TEST(Message, InvalidUtf8IsReplacedOnEncode) {
    // Built by assignment, since Json::parse would reject these bytes. The body has bytes that
    // cannot occur in UTF-8, the notification ends in a lead byte without its continuation, and
    // rich holds an encoded surrogate.
    Json m = Json::object();
    m["id"] = 1;
    m["body"] = std::string("ok\xff\xfe");
    m["notification"] = Json{{"text", std::string("bad\xc3")}};
    m["rich"] = Json{{"rev", 1}, {"t", std::string("\xed\xa0\x80")}};
    const Message msg = Message::fromJson(m);
    EXPECT_TRUE(msg.body.startsWith("ok"));
    std::string text;
    // By default the JSON library throws when it dumps invalid UTF-8, so the encoder has to
    // replace such bytes. The check is fatal because the parse below needs the text.
    ASSERT_NO_THROW(text = msg.encodeUtf8());
    const Json back = Json::parse(text);
    EXPECT_EQ(back["id"], 1);
    EXPECT_NO_THROW((void)msg.encode());
    EXPECT_NO_THROW((void)Message::fromJson(back));
}

// Values not named in the call keep what the message had, with one exception: reads in the copy
// holds the filtered readPositions, which is why the expected record is adjusted for it.
TEST(Message, CopyWithReplacesOnlyTheGivenValues) {
    const Message m = Message::fromJson(fullMap());
    const Message c = m.copyWith({.body = QString("new"), .sendState = QString("pending")});
    EXPECT_EQ(c.body, "new");
    EXPECT_EQ(c.sendState, "pending");
    Message expected = m;
    expected.body = "new";
    expected.sendState = "pending";
    expected.reads = m.readPositions;
    EXPECT_EQ(c, expected);
    // A list or object that is given replaces the old one whole and is not merged. The false for
    // seenByOthers shows that a given false is told apart from a value that was not given.
    const Message r = m.copyWith({.reactions = QList<zelto::Reaction>{{"🎉", 1, true, {}}},
                                  .rich = Json{{"rev", 4}},
                                  .seenByOthers = false});
    ASSERT_EQ(r.reactions.size(), 1);
    EXPECT_EQ(r.richRev(), 4);
    EXPECT_FALSE(r.seenByOthers);
    EXPECT_EQ(r.conversationId, 7);
    // The conversation id is kept when the map carries none.
    const Message noConv = readMessage(R"({"id":3})", 55);
    // The id 55 came from the fallback and not from the map, so a copy that lost it would end up
    // in conversation 0.
    EXPECT_EQ(noConv.copyWith({.isPinned = true}).conversationId, 55);
}

// A positive id gives "m:" plus the id. With an id of 0 or less the client_msg_id is used behind
// "c:", and without one the key is "m:" plus the id after all. The same message therefore changes
// its key once it has a positive id.
TEST(Message, Keys) {
    EXPECT_EQ(readMessage(R"({"id":0,"client_msg_id":"abc-1"})").key(), "c:abc-1");
    EXPECT_EQ(readMessage(R"({"id":-3,"client_msg_id":"abc-1"})").key(), "c:abc-1");
    EXPECT_EQ(readMessage(R"({"id":812,"client_msg_id":"abc-1"})").key(), "m:812");
    EXPECT_EQ(readMessage(R"({"id":0})").key(), "m:0");
    // A message is in the outbox when it is mine and its state is pending or failed. This one is
    // failed but not mine, and the last one is mine but has the default state "sent".
    EXPECT_FALSE(readMessage(R"({"_send_state":"failed","is_mine":false})").inOutbox());
    EXPECT_TRUE(readMessage(R"({"_send_state":"pending","is_mine":true})").inOutbox());
    EXPECT_FALSE(readMessage(R"({"is_mine":true})").inOutbox());
}

// The rows fix the order of the hints. The extensions dxf and glb rule out all three kinds, then
// attachment_kind decides, then the file extension, and the MIME type comes last. So "a.mp4" with
// kind "audio" is audio, but with MIME type "audio/mp4" it is a video.
TEST(Message, AttachmentKinds) {
    struct Case {
        const char *json;
        bool image, video, audio;
    };
    // Letter case does not matter, and a kind may be a bare word or a full MIME type, but
    // "imagery" does not pass as "image". The row with nothing but a kind is no image, since it
    // has neither a name nor a local path to make it an attachment.
    const Case cases[] = {
        {R"({"attachment_name":"plan.DXF","attachment_kind":"image"})", false, false, false},
        {R"({"attachment_name":"m.glb","attachment_mime":"image/png"})", false, false, false},
        {R"({"attachment_name":"x","attachment_kind":"IMAGE/PNG"})", true, false, false},
        {R"({"attachment_name":"x","attachment_kind":"file","attachment_mime":"IMAGE/PNG"})", false, false, false},
        {R"({"attachment_name":"x","attachment_mime":"image/png"})", true, false, false},
        {R"({"attachment_name":"a.JPEG"})", true, false, false},
        {R"({"attachment_name":"a.mp4","attachment_kind":"audio"})", false, false, true},
        {R"({"attachment_name":"a.mp4","attachment_mime":"audio/mp4"})", false, true, false},
        {R"({"attachment_name":"a.m4a","attachment_mime":"video/mp4"})", false, false, true},
        {R"({"attachment_name":"clip","attachment_kind":"video"})", false, true, false},
        {R"({"attachment_name":"v.MKV"})", false, true, false},
        {R"({"attachment_name":"n","attachment_mime":"audio/ogg"})", false, false, true},
        {R"({"_local_path":"/tmp/up","attachment_kind":"video/mp4"})", false, true, false},
        {R"({"attachment_kind":"image"})", false, false, false},
        {R"({"attachment_name":"x","attachment_kind":"imagery"})", false, false, false},
    };
    for (const auto &c : cases) {
        const Message m = readMessage(c.json);
        EXPECT_EQ(m.isImage(), c.image) << c.json;
        EXPECT_EQ(m.isVideo(), c.video) << c.json;
        EXPECT_EQ(m.isAudio(), c.audio) << c.json;
    }
    // A file that so far has just a local path already counts as an attachment.
    EXPECT_TRUE(readMessage(R"({"_local_path":"/tmp/up"})").hasAttachment());
}

// The thumbnail is used for still images that have one. GIFs and stickers get the full address,
// whether the GIF shows by its name or by its MIME type, and so do videos. A video MIME type is
// enough for that even when the name ends in ".png".
TEST(Message, PreviewAddress) {
    struct Case {
        const char *json;
        const char *expected;
    };
    const Case cases[] = {
        {R"({"attachment_url":"full","attachment_thumbnail_url":"thumb","attachment_name":"a.png"})", "thumb"},
        {R"({"attachment_url":"full","attachment_thumbnail_url":"thumb","attachment_name":"a.GIF"})", "full"},
        {R"({"attachment_url":"full","attachment_thumbnail_url":"thumb","attachment_kind":"image",
             "media_type":"sticker"})", "full"},
        {R"({"attachment_url":"full","attachment_thumbnail_url":"thumb","attachment_kind":"image",
             "attachment_mime":"IMAGE/GIF"})", "full"},
        {R"({"attachment_url":"full","attachment_name":"a.png"})", "full"},
        {R"({"attachment_url":"full","attachment_thumbnail_url":"thumb","attachment_name":"v.mp4"})", "full"},
        {R"({"attachment_url":"full","attachment_thumbnail_url":"thumb","attachment_name":"a.png",
             "attachment_mime":"video/mp4"})", "full"},
    };
    for (const auto &c : cases) EXPECT_EQ(readMessage(c.json).attachmentPreviewUrl(), c.expected) << c.json;
}

// The label joins its parts with a middle dot, route before provider, and ends with the tidied
// model name. A model that equals the provider except for letter case is not repeated, and the
// orchestrator is left out when route and provider are both there.
TEST(Message, AiRuntimeLabelAndDuration) {
    struct Case {
        const char *runtime;
        QString label;
        QString duration;
    };
    // Durations have one decimal below 10 seconds, whole seconds below one minute, then minutes
    // and seconds. The form is chosen from the raw milliseconds: 9960 gives "10.0s" and 59600
    // gives "60s". From one minute on, rounding comes before the split, so 119600 becomes 120
    // seconds and "2m00s", not "1m60s". Zero gives no text.
    const Case cases[] = {
        {R"({"model":"claude-opus_4"})", "Opus 4", ""},
        {R"({"provider":"local-gpu","route":"fast","model":"gpt-oss"})", QString::fromUtf8("TIVRA · Gpt Oss"), ""},
        {R"({"provider":"x","model":"X"})", "x", ""},
        {R"({"provider":"Tivra","model":"tivra"})", "TIVRA", ""},
        {R"({"route":"r","provider":"p","orchestrator":"o","model":"Claude SONNET-4.5"})",
         QString::fromUtf8("r · p · Sonnet 4.5"), ""},
        {R"({"orchestrator":" o ","model":"glm__air"})", QString::fromUtf8("o · Glm air"), ""},
        {R"({"duration_ms":999})", "", "1.0s"},
        {R"({"duration_ms":9960})", "", "10.0s"},
        {R"({"duration_ms":0})", "", ""},
        {R"({"duration_ms":"59600"})", "", "60s"},
        {R"({"duration_ms":60000})", "", "1m00s"},
        {R"({"duration_ms":65000})", "", "1m05s"},
        {R"({"duration_ms":119600})", "", "2m00s"},
        {R"({"duration_ms":10400})", "", "10s"},
    };
    for (const auto &c : cases) {
        Json m = Json::object();
        m["ai_runtime"] = Json::parse(c.runtime);
        const Message msg = Message::fromJson(m);
        EXPECT_EQ(msg.aiRuntimeLabel(), c.label) << c.runtime;
        EXPECT_EQ(msg.aiRuntimeDuration(), c.duration) << c.runtime;
    }
    EXPECT_EQ(readMessage("{}").aiRuntimeLabel(), "");
}

TEST(Message, DerivedKindsFromSourceAndDisplayKind) {
    EXPECT_TRUE(readMessage(R"({"source":"call_missed"})").isCallLog());
    EXPECT_TRUE(readMessage(R"({"source":"notification.task"})").isNotification());
    EXPECT_TRUE(readMessage(R"({"display_kind":"internal_note"})").isSystemLine());
    EXPECT_TRUE(readMessage(R"({"display_kind":"auto_to_client"})").isSystemLine());
    EXPECT_TRUE(readMessage(R"({"display_kind":"external"})").isExternalSender());
    EXPECT_TRUE(readMessage(R"({"media_type":"location"})").isLocation());
    // isGif does not accept the upper-case spelling, while isPackMedia on the next line does.
    EXPECT_FALSE(readMessage(R"({"media_type":"GIF"})").isGif());
    EXPECT_TRUE(readMessage(R"({"media_type":"GIF"})").isPackMedia());
    EXPECT_TRUE(readMessage(R"({"attachment_status":"missing_legacy","legacy_attachment":{"status":"missing_legacy"}})")
                    .isLegacyMissing());
    // Same status values as above, but the message has an attachment name, and that is enough for
    // it not to count as missing.
    EXPECT_FALSE(readMessage(R"({"attachment_name":"a","attachment_status":"missing_legacy",
                         "legacy_attachment":{"status":"missing_legacy"}})")
                     .isLegacyMissing());
}

// Equality covers the whole object, not just its revision: the same rev with another "b" is
// different. Two messages without rich content are the same.
TEST(Message, SameRich) {
    const Message none = readMessage("{}");
    EXPECT_TRUE(zelto::sameRich(none, readMessage("{}")));
    const Message a = readMessage(R"({"rich":{"rev":2,"b":[1]}})");
    EXPECT_TRUE(zelto::sameRich(a, a));
    EXPECT_FALSE(zelto::sameRich(a, none));
    EXPECT_TRUE(zelto::sameRich(a, readMessage(R"({"rich":{"rev":2,"b":[1]}})")));
    EXPECT_FALSE(zelto::sameRich(a, readMessage(R"({"rich":{"rev":3,"b":[1]}})")));
    EXPECT_FALSE(zelto::sameRich(a, readMessage(R"({"rich":{"rev":2,"b":[2]}})")));
    EXPECT_FALSE(zelto::sameRich(a, readMessage(R"({"rich":{"b":[1],"rev":2}})")));  // key order counts
    // A value that is not an object is read as no rich content.
    EXPECT_FALSE(readMessage(R"({"rich":"x"})").rich().has_value());
    EXPECT_EQ(a.rich(), Json::parse(R"({"rev":2,"b":[1]})"));
}

// Reading a message has a side effect: the sender's decoration goes into a registry shared by the
// whole process. The returned messages are dropped here because only that effect matters. The
// style is stored trimmed and in lower case, so " AURORA " becomes "aurora".
TEST(Message, SenderDecorationsFeedTheRingRegistry) {
    auto &rings = zelto::AvatarRings::I();
    rings.resetForTesting();
    readMessage(R"({"sender_id":41,"sender_avatar_ring":"Mint"})");
    EXPECT_EQ(rings.styleFor(41), "mint");
    readMessage(R"({"sender_id":42,"sender":{"avatar_decoration":" AURORA ","custom_status":{"emoji":"x"}}})");
    EXPECT_EQ(rings.styleFor(42), "aurora");
    EXPECT_TRUE(rings.isDecorated(42));
    // The sender object's other keys are not handed on.
    EXPECT_FALSE(rings.statuses().value().contains(42));
    // A sender id of 0 stands for no known user, so nothing may be stored under it.
    readMessage(R"({"user_id":0,"sender_avatar_ring":"mint"})");
    EXPECT_FALSE(rings.rings().value().contains(0));
    // Leaves the shared registry empty for tests that run later in the same process.
    rings.resetForTesting();
}

// An activity exists only when there are items, so a count of 4 with an empty or absent list gives
// nothing. A count of 0 is replaced by the number of items, while a larger count is kept: 5 with
// one item stays 5.
TEST(MessageParts, ToolActivity) {
    struct Case {
        const char *json;
        std::optional<qint64> count;
    };
    const Case cases[] = {
        {R"({"count":0,"items":[{},{},{}]})", 3},
        {R"({"count":5,"items":[{}]})", 5},
        {R"({"count":"2","items":[{},"x",null]})", 2},
        {R"({"count":4,"items":[]})", std::nullopt},
        {R"({"count":4})", std::nullopt},
        {R"({})", std::nullopt},
        {R"([{"items":[{}]}])", std::nullopt},
        {R"("text")", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto a = zelto::ToolActivity::fromJson(Json::parse(c.json));
        // Fatal on a mismatch, because the next lines would otherwise dereference an empty
        // optional.
        ASSERT_EQ(a.has_value(), c.count.has_value()) << c.json;
        if (a) {
            EXPECT_EQ(a->count, *c.count) << c.json;
        }
    }
    const auto item = zelto::ToolActivity::fromJson(
        Json::parse(R"({"items":[{"kind":null,"name":"null","label":"L","status":"","summary":5}]})"));
    ASSERT_TRUE(item);
    // A null kind and a name with the text "null" both fall back to "tool". The empty status stays
    // empty, and the number 5 becomes text.
    EXPECT_EQ(item->items[0], (zelto::ToolActivityItem{"tool", "tool", "L", "", "5"}));
    // The message's derived value reads its raw value.
    EXPECT_EQ(readMessage(R"({"tool_activity":{"items":[{"name":"web"}]}})").toolActivity()->items[0].name, "web");
}

TEST(MessageParts, LinkPreviewAndMedia) {
    // Link media needs a kind that is not empty. A play address alone is not enough.
    EXPECT_FALSE(zelto::LinkMedia::fromJson(Json::parse(R"({"play_url":"p"})")));
    EXPECT_FALSE(zelto::LinkMedia::fromJson(Json::parse(R"({"kind":"","play_url":"p"})")));
    // The second argument is the address that was asked for. It fills url when the reply has none,
    // and the last check shows that a url in the reply wins. The texts "1" and "1500" are read as
    // a flag and a number.
    const auto p = zelto::LinkPreview::fromJson(
        Json::parse(R"({"title":"T","site_name":"S","media":{"kind":"video","hls":"1","is_short":true,
                       "duration_ms":"1500","play_url":"pu"}})"),
        "https://asked");
    EXPECT_EQ(p.url, "https://asked");
    EXPECT_EQ(p.title, "T");
    ASSERT_TRUE(p.media);
    EXPECT_TRUE(p.media->hls);
    EXPECT_TRUE(p.media->isShort);
    EXPECT_EQ(p.media->durationMs, 1500);
    EXPECT_EQ(zelto::LinkPreview::fromJson(Json::parse(R"({"url":"u"})"), "x").url, "u");
}

TEST(MessageParts, AttachmentMedia) {
    EXPECT_FALSE(zelto::AttachmentMedia::fromJson(Json::object()));
    EXPECT_FALSE(zelto::AttachmentMedia::fromJson(Json::array()));
    const auto p = zelto::AttachmentMedia::fromJson(Json::parse(R"({"status":"processing"})"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->preparing());
    EXPECT_FALSE(p->ready());
    const auto w = zelto::AttachmentMedia::fromJson(
        Json::parse(R"({"status":"ready","waveform":[120,-3,45.7,"12",null,"x",1e300],"width":"640"})"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->ready());
    // Values are cut to whole numbers and limited to 0 to 100, so 120 gives 100, -3 gives 0 and
    // 45.7 gives 45. Unreadable entries become 0 instead of being dropped, which keeps the other
    // bars in place. 1e300 does not fit an integer and also gives 0, not 100.
    EXPECT_EQ(w->waveform, (QList<int>{100, 0, 45, 12, 0, 0, 0}));
    EXPECT_EQ(w->width, 640);
    // A waveform of the wrong type gives an empty list, but the media object itself is kept.
    EXPECT_TRUE(zelto::AttachmentMedia::fromJson(Json::parse(R"({"waveform":"1,2"})"))->waveform.isEmpty());
}

// The second argument of MediaItem::fromJson is a fallback kind, and a kind in the map wins over
// it. The id is trimmed.
TEST(MessageParts, MediaItemCategoryAndReader) {
    const auto item = zelto::MediaItem::fromJson(Json::parse(R"({"id":"  s1 ","alt":"cat","animated":"1"})"), "sticker");
    EXPECT_EQ(item.id, "s1");
    EXPECT_EQ(item.kind, "sticker");
    EXPECT_TRUE(item.animated);
    const auto fav = item.withFavorite(true);
    EXPECT_TRUE(fav.favorite);
    // withFavorite returns a changed copy and leaves the original alone. Switching the flag back
    // must give an item equal to the first.
    EXPECT_EQ(fav.withFavorite(false), item);
    EXPECT_EQ(zelto::MediaItem::fromJson(Json::parse(R"({"kind":"gif"})"), "sticker").kind, "gif");
    const auto cat = zelto::MediaCategory::fromJson(Json::parse(R"({"id":1,"icon":"smile","label":"Faces"})"));
    EXPECT_EQ(cat, (zelto::MediaCategory{"1", "smile", "Faces"}));
    // The message-reads reply has no alternative keys.
    const auto reader = zelto::MessageReader::fromJson(Json::parse(R"({"id":5,"user_name":"N","avatar_url":"a"})"));
    EXPECT_EQ(reader.userId, 0);
    EXPECT_EQ(reader.name, "");
    EXPECT_EQ(reader.avatarUrl, "a");
}
