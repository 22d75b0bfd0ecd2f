/*
 * Checks how consecutive messages with attachments are gathered into albums and how those albums
 * are worded. albumRuns() turns a message list into runs, each a single message or an album of
 * photos and videos or of documents; runShape() condenses the runs to a short text that the cases
 * compare. Days are local days while message times are Japan time, so the grouping tests fix the
 * time zone first. The wording tests switch the app language for each case.
 */
#include "zelto/core/album_runs.h"
#include "zelto/core/album_text.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tests/language_fixture.h"

#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// A message of the album tests: a photo of sender 3 at `time` unless `extra` says otherwise.
Message albumMsg(qint64 id, const char *time, Json extra = Json::object()) {
    // Keys in extra replace the defaults, so a case names only what makes its message differ.
    // Without changes the message has an empty body and is from the other side, both of which
    // matter for joining.
    Json m = {{"id", id}, {"conversation_id", 1}, {"sender_id", 3}, {"sender_name", "Aiko"}, {"body", ""},
              {"created_at", time}, {"attachment_url", "/f/" + std::to_string(id) + ".jpg"},
              {"attachment_name", std::to_string(id) + ".jpg"}, {"attachment_mime", "image/jpeg"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

Json pdfExtra() { return {{"attachment_name", "a.pdf"}, {"attachment_mime", "application/pdf"}, {"attachment_url", "/f/a.pdf"}}; }

// The runs as text: "M3" a media album of three, "D2" documents, "S" a single message.
QString runShape(const QList<AlbumRun> &runs) {
    // Also checks the sizes: a run without a mode holds exactly one message, an album at least
    // two. EXPECT is used because ASSERT cannot return from a function that yields a value.
    QStringList parts;
    for (const AlbumRun &r : runs) {
        if (!r.mode) {
            EXPECT_EQ(r.messages.size(), 1);
            parts << QStringLiteral("S");
        } else {
            EXPECT_GE(r.messages.size(), 2);
            parts << (*r.mode == AlbumMode::media ? QStringLiteral("M") : QStringLiteral("D")) + QString::number(r.messages.size());
        }
    }
    return parts.join(u' ');
}

TEST(AlbumRunsTest, GroupsAsTheRulesSay) {
    // The sign in a POSIX zone is reversed: "JST-9" is nine hours ahead of UTC. The object has to
    // live until the end of the test, as the zone is read while grouping.
    testing_support::ScopedTz japan("JST-9");  // the server's times are local times here
    struct Case {
        const char *name;
        QList<Message> messages;
        const char *shape;
    };
    // The gap is measured from the previous message, not from the first: three photos 100 s apart
    // span 200 s and still form one album. The limit includes 120 s, while 10:02:00 to 10:04:01 is
    // 121 and splits. A message that cannot join also ends the album before it, so photos on both
    // sides of it stay apart.
    const Case cases[] = {
        {"a chain of 100 s gaps is one album", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:01:40"), albumMsg(3, "2026-03-04 10:03:20")}, "M3"},
        {"120 s joins, 121 s splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:02:00"), albumMsg(3, "2026-03-04 10:04:01")}, "M2 S"},
        {"a photo then a pdf", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:30", pdfExtra())}, "S S"},
        {"documents form their own album", {albumMsg(1, "2026-03-04 10:00:00", pdfExtra()), albumMsg(2, "2026-03-04 10:00:30", pdfExtra())}, "D2"},
        {"another day", {albumMsg(1, "2026-03-04 23:59:30"), albumMsg(2, "2026-03-05 00:00:20")}, "S S"},
        {"another sender", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"sender_id", 4}})}, "S S"},
        {"another side", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"is_mine", true}})}, "S S"},
        {"a caption splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"body", " look "}}), albumMsg(3, "2026-03-04 10:00:20")}, "S S S"},
        {"a reply splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"reply_to_message_id", 9}}), albumMsg(3, "2026-03-04 10:00:20"), albumMsg(4, "2026-03-04 10:00:30")}, "S S M2"},
        {"an embedded reply splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"reply_to", {{"id", 9}, {"body", "x"}}}})}, "S S"},
        {"audio never groups", {albumMsg(1, "2026-03-04 10:00:00", {{"attachment_name", "a.m4a"}, {"attachment_mime", "audio/mp4"}}), albumMsg(2, "2026-03-04 10:00:10", {{"attachment_name", "b.m4a"}, {"attachment_mime", "audio/mp4"}})}, "S S"},
        {"a sticker splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"media_type", "sticker"}}), albumMsg(3, "2026-03-04 10:00:20")}, "S S S"},
        {"a gif splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"media_type", "gif"}})}, "S S"},
        {"pending and failed stay single", {albumMsg(1, "2026-03-04 10:00:00", {{"is_mine", true}}), albumMsg(2, "2026-03-04 10:00:10", {{"is_mine", true}, {"_send_state", "pending"}}), albumMsg(3, "2026-03-04 10:00:20", {{"is_mine", true}, {"_send_state", "failed"}})}, "S S S"},
        {"a notification splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"source", "notification_task"}})}, "S S"},
        {"an unreadable time starts but cannot be joined", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "soon"), albumMsg(3, "2026-03-04 10:00:20"), albumMsg(4, "2026-03-04 10:00:30")}, "S S M2"},
        {"two unreadable times of one day key", {albumMsg(1, "later"), albumMsg(2, "later")}, "S S"},
        {"a deleted one splits", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"deleted", true}}), albumMsg(3, "2026-03-04 10:00:20")}, "S S S"},
        {"videos join photos", {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:10", {{"attachment_name", "v.mp4"}, {"attachment_mime", "video/mp4"}})}, "M2"},
        {"empty", {}, ""},
    };
    for (const Case &c : cases) {
        const QList<AlbumRun> runs = albumRuns(c.messages);
        EXPECT_EQ(runShape(runs), QString::fromUtf8(c.shape)) << c.name;
        // Every message once, in order.
        QList<qint64> ids;
        for (const AlbumRun &r : runs)
            for (const Message &m : r.messages) ids << m.id;
        // The shape shows only sizes, so a lost, doubled or swapped message could go unnoticed;
        // comparing the ids in order catches that.
        QList<qint64> want;
        for (const Message &m : c.messages) want << m.id;
        EXPECT_EQ(ids, want) << c.name;
    }
    // The pending photo joins once it is sent.
    const QList<Message> sent = {albumMsg(1, "2026-03-04 10:00:00", {{"is_mine", true}}), albumMsg(2, "2026-03-04 10:00:10", {{"is_mine", true}})};
    EXPECT_EQ(runShape(albumRuns(sent)), QStringLiteral("M2"));
    // The key is built from the mode and the ids in message order, so it changes when a message
    // joins the album.
    EXPECT_EQ(albumKey(sent, AlbumMode::media), QStringLiteral("album-media-1,2"));
    // The same two photos that albumRuns() joins stay apart here.
    EXPECT_EQ(runShape(singleRuns(sent)), QStringLiteral("S S"));
}

// An album never spans the local midnight that the day labels show, and the
// server's midnight (Japan time) elsewhere splits nothing.
TEST(AlbumRunsTest, DaysAreTheLocalDaysOfTheShownTimes) {
    testing_support::ScopedTz utc("UTC");
    // 09:00 in Japan is midnight UTC, so the two photos fall on 23:59:30 and 00:00:20 local time:
    // only 50 s apart, yet on different days.
    EXPECT_EQ(runShape(albumRuns({albumMsg(1, "2026-03-05 08:59:30"), albumMsg(2, "2026-03-05 09:00:20")})), QStringLiteral("S S"))
        << "local midnight";
    // In UTC these are 14:59:30 and 15:00:20 of the same day, so the change of date in the text
    // sent by the server must not split them.
    EXPECT_EQ(runShape(albumRuns({albumMsg(1, "2026-03-04 23:59:30"), albumMsg(2, "2026-03-05 00:00:20")})), QStringLiteral("M2"))
        << "the server's midnight, local afternoon";
}

class AlbumTextTest : public LanguageRestoringTest {};

TEST_F(AlbumTextTest, TextsInThreeLanguages) {
    const QList<Message> photos = {albumMsg(1, "2026-03-04 10:00:00"), albumMsg(2, "2026-03-04 10:00:00"),
                                   albumMsg(3, "2026-03-04 10:00:00"), albumMsg(4, "2026-03-04 10:00:00")};
    // Changing the copy leaves photos as it was. One video among the four is enough to turn the
    // wording from photos to media.
    QList<Message> mixed = photos;
    mixed[2] = albumMsg(3, "2026-03-04 10:00:00", {{"attachment_name", "v.mp4"}, {"attachment_mime", "video/mp4"}});
    // Five copies of one message with the same id: the count goes by the length of the list, not
    // by distinct messages.
    const QList<Message> files(5, albumMsg(1, "2026-03-04 10:00:00", pdfExtra()));
    struct Case {
        const char *lang;
        const char *pos, *photos, *media, *files, *audio, *legacy;
    };
    const Case cases[] = {
        {"pt", "3 de 7", "4 fotos", "4 mídias", "5 arquivos", "Áudio", "Histórico do LINE WORKS"},
        {"ja", "3 / 7", "写真4枚", "メディア4件", "ファイル5件", "音声", "LINE WORKSの履歴"},
        {"en", "3 of 7", "4 photos", "4 media", "5 files", "Audio", "LINE WORKS history"},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(AlbumText::pos(3, 7), QString::fromUtf8(c.pos)) << c.lang;
        EXPECT_EQ(AlbumText::count(AlbumMode::media, photos), QString::fromUtf8(c.photos)) << c.lang;
        EXPECT_EQ(AlbumText::count(AlbumMode::media, mixed), QString::fromUtf8(c.media)) << c.lang;
        EXPECT_EQ(AlbumText::count(AlbumMode::doc, files), QString::fromUtf8(c.files)) << c.lang;
        EXPECT_EQ(AlbumText::kind(QStringLiteral("audio")), QString::fromUtf8(c.audio)) << c.lang;
        EXPECT_EQ(AlbumText::legacyTag(), QString::fromUtf8(c.legacy)) << c.lang;
    }
    // Spanish is not among the three languages of the cases above, so it is checked on its own
    // with a text that takes numbers and one that does not.
    AppLang::code().set(QStringLiteral("es"));
    EXPECT_EQ(AlbumText::pos(2, 5), QStringLiteral("2 de 5"));  // the extra languages through their tables
    EXPECT_EQ(AlbumText::downloadAll(), QStringLiteral("Descargar todo"));
}

} // namespace
} // namespace zelto::test
