/*
 * Pins the rules between composing a message and sending it: message ids, splitting of long texts,
 * retry waits, upload offsets, and the class, size limit and MIME type of attachments. Most are
 * plain functions fed from tables. ClientIds and ChunkProgressGuard keep state, so their calls run
 * in a set order on one object and each result depends on the calls before it. The photo test
 * works on real files, and its later cases need the file that its first step wrote.
 */
#include "zelto/core/attachment_prep.h"
#include "zelto/core/client_ids.h"
#include "zelto/core/outbox.h"
#include "zelto/core/uploads.h"

#include "zelto/l10n/tests/language_fixture.h"
#include "testing/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// An id is "zlt-", 14 hex digits of microseconds and 16 more hex digits. The fixed width makes
// text order equal time order. When the clock stands still or goes back, the time part moves on
// from the last one used: the fourth call gets a clock five seconds back and still carries t + 3.
TEST(ClientIds, GrowInCreationOrderWithinAMicrosecondAndAfterTheClockWentBack) {
    ClientIds ids;
    const qint64 t = 1'765'000'000'000'000;
    QStringList made;
    for (qint64 now : {t, t, t, t - 5'000'000, t + 1, t + 10}) made << ids.next(now);
    QStringList sorted = made;
    sorted.sort();
    EXPECT_EQ(sorted, made);
    // Sorting would let two equal ids pass, so uniqueness is checked by itself.
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), made.size());
    // \z matches only at the very end, while $ would also accept a line feed after the id.
    static const QRegularExpression shape(QStringLiteral("^zlt-[0-9a-f]{14}[0-9a-f]{16}\\z"));
    for (const QString &id : made) {
        EXPECT_EQ(id.size(), ClientIds::kLength);
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    }
    // t needs 13 hex digits, so the fill adds one leading zero; position 4 skips the prefix.
    EXPECT_EQ(made[0].mid(4, 14), QStringLiteral("%1").arg(t, 14, 16, QLatin1Char('0')));
    EXPECT_EQ(made[3].mid(4, 14), QStringLiteral("%1").arg(t + 3, 14, 16, QLatin1Char('0')));
    EXPECT_NE(made[0].right(16), made[1].right(16));
    // Two digits keep the parts in order when sorted as text: p02 comes before p12, while p2 would
    // come after it.
    EXPECT_EQ(ClientIds::partId(QStringLiteral("X"), 1), QStringLiteral("X-p01"));
    EXPECT_EQ(ClientIds::partId(QStringLiteral("X"), 12), QStringLiteral("X-p12"));
}

// Japan is nine hours ahead of UTC with no summer time, so 23:30 on 31 December becomes 08:30 on 1
// January, and the year changes too.
TEST(ClientIds, LocalStampIsJapanTime) {
    EXPECT_EQ(japanStamp(QDateTime(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC)), QStringLiteral("2025-01-01 08:30:00"));
    EXPECT_EQ(japanStamp(QDateTime(QDate(2026, 3, 5), QTime(1, 2, 3), Qt::UTC)), QStringLiteral("2026-03-05 10:02:03"));
}

// A text within the limit stays whole, blanks included. Otherwise a separator is looked for inside
// the limit, and a paragraph break beats a later blank: "abcd\n\nefg hij" is cut after "abcd", not
// after "efg". In "ab cdefghijklm" with limit 10 the blank lies before the half, 5, so the cut
// falls at exactly 10 characters.
TEST(SplitMessageBody, CutsAfterTheBestSeparatorNeverBeforeHalfTheLimit) {
    struct Case {
        const char *name;
        QString text;
        qint64 limit;
        QStringList parts;
    };
    // Takes two UTF-16 units, so twelve of them are 24 units but 12 code points; no pair may be
    // cut apart.
    const QString emoji = QStringLiteral("😀");
    const std::vector<Case> cases = {
        {"within the limit", QStringLiteral("hello"), 10, {"hello"}},
        {"exactly the limit", QStringLiteral("0123456789"), 10, {"0123456789"}},
        {"blank", QStringLiteral("   "), 10, {"   "}},
        {"paragraph first", QStringLiteral("abcd\n\nefg hij"), 10, {"abcd", "efg hij"}},
        {"line feed", QStringLiteral("abcdef\nghijkl"), 10, {"abcdef", "ghijkl"}},
        {"sentence end", QStringLiteral("abc. defgh"), 8, {"abc.", "defgh"}},
        {"blank before half", QStringLiteral("ab cdefghijklm"), 10, {"ab cdefghi", "jklm"}},
        {"ideographic stop", QStringLiteral("あいうえお。かきくけこさしす"), 8, {"あいうえお。", "かきくけこさしす"}},
        {"no separator", QStringLiteral("abcdefghijklmnopqrstu"), 10, {"abcdefghij", "klmnopqrst", "u"}},
        {"code points, not UTF-16 units", emoji.repeated(12), 10, {emoji.repeated(10), emoji.repeated(2)}},
        {"trailing blanks go, leading line feeds go", QStringLiteral("abcdefg   \n\n\nxyz"), 10, {"abcdefg", "xyz"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitMessageBody(c.text, c.limit), c.parts);
    }
}

// Of the 4xx codes tried here, 401, 408 and 429 are not final, since a later attempt can succeed;
// 0 and the 5xx codes keep the message waiting as well.
TEST(OutboxRules, WhichFailuresStopTheOutboxAndHowLongItWaits) {
    for (int status : {400, 402, 403, 404, 407, 409, 422, 428, 430, 499}) EXPECT_TRUE(isPermanentRefusal(status)) << status;
    for (int status : {0, 200, 301, 401, 408, 429, 500, 503}) EXPECT_FALSE(isPermanentRefusal(status)) << status;
    std::vector<qint64> delays;
    // The delay counts milliseconds, hence the division. It starts at 15 seconds and doubles to a
    // cap of 120, where attempt 40 also stays; a negative attempt counts as 0.
    for (int attempt : {-1, 0, 1, 2, 3, 4, 40}) delays.push_back(outboxRetryDelay(attempt).count() / 1000);
    EXPECT_EQ(delays, (std::vector<qint64>{15, 15, 30, 60, 120, 120, 120}));
}

TEST(Uploads, OffsetsAndTheGuardAgainstAnUploadThatNeverAdvances) {
    struct Case {
        Json value;
        qint64 expected;
    };
    // The second argument is the fallback for values that are no number: a fraction is cut off and
    // a numeric text is read despite blanks, but true is not taken as 1.
    for (const Case &c : std::vector<Case>{{5000000, 5000000}, {12.9, 12}, {"700", 700}, {" 42 ", 42}, {"x", -1},
                                          {nullptr, -1}, {Json::object(), -1}, {true, -1}})
        EXPECT_EQ(readOffset(c.value, -1), c.expected) << c.value.dump();

    // The guard keeps the furthest offset and counts the answers that do not pass it; the third in
    // a row throws. After 1000, the answers 500 and 1000 make two, 1500 passes the mark and clears
    // the count, and the next three answers of 1500 reach three.
    ChunkProgressGuard guard(0);
    EXPECT_NO_THROW(guard.after(1000));
    EXPECT_NO_THROW(guard.after(500));   // a resync backwards
    EXPECT_NO_THROW(guard.after(1000));  // not yet beyond the furthest
    EXPECT_NO_THROW(guard.after(1500));  // moves on: the count starts again
    EXPECT_NO_THROW(guard.after(1500));
    EXPECT_NO_THROW(guard.after(1500));
    EXPECT_THROW(guard.after(1500), UploadStalled);
}

class AttachmentRules : public LanguageRestoringTest {};

TEST_F(AttachmentRules, ClassesLimitsTextsAndMimeCorrections) {
    struct Case {
        const char *name;
        const char *mime;
        const char *cls;
    };
    for (const Case &c : std::vector<Case>{{"clip.MOV", "", "video"},
                                          {"a.webm", "audio/webm", "video"},
                                          {"memo.m4a", "video/mp4", "audio"},
                                          {"noext", "video/x-foo", "video"},
                                          {"noext", "audio/x-foo", "audio"},
                                          {"app.APK", "application/vnd.android.package-archive", "apk"},
                                          {"shot.png", "image/png", "image"},
                                          {"doc.pdf", "application/pdf", "file"},
                                          {"x", "", "file"}})
        EXPECT_EQ(attachmentClassOf(QLatin1String(c.name), QLatin1String(c.mime)), QLatin1String(c.cls)) << c.name;

    // One MB is 1048576 bytes here, so the limits are 500 MB for video, 50 for audio, 60 for apk
    // and 10 for images and files.
    EXPECT_EQ(attachmentLimitBytes(QStringLiteral("video")), 524288000);
    // A limit passed in replaces the built-in 500 MB for video.
    EXPECT_EQ(attachmentLimitBytes(QStringLiteral("video"), 200 * 1048576), 200 * 1048576);
    EXPECT_EQ(attachmentLimitBytes(QStringLiteral("audio")), 52428800);
    EXPECT_EQ(attachmentLimitBytes(QStringLiteral("apk")), 62914560);
    EXPECT_EQ(attachmentLimitBytes(QStringLiteral("image")), 10485760);
    EXPECT_EQ(attachmentLimitBytes(QStringLiteral("file")), 10485760);

    // The text follows the language set at the time of the call, so each switch has to come before
    // the texts it covers. The number shown is the byte limit passed in, divided by 1048576.
    AppLang::code().set(QStringLiteral("en"));
    EXPECT_EQ(tooLargeText(QStringLiteral("file"), 10485760), QStringLiteral("File too large. Files can be up to 10 MB."));
    EXPECT_EQ(tooLargeText(QStringLiteral("audio"), 52428800), QStringLiteral("File too large. Audio files can be up to 50 MB."));
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(tooLargeText(QStringLiteral("video"), 524288000), QStringLiteral("Arquivo grande demais. Vídeos podem ter até 500 MB."));
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(tooLargeText(QStringLiteral("apk"), 62914560), QStringLiteral("ファイルが大きすぎます。ファイルは 60 MB までです。"));

    // The result has to agree with the class: video/mp4 on a file classed as audio becomes
    // audio/mp4. A .MOV gets its own type, while .mkv ends as video/mp4.
    EXPECT_EQ(correctedMime(QStringLiteral("video"), QStringLiteral("clip.MOV"), QStringLiteral("application/octet-stream")),
              QStringLiteral("video/quicktime"));
    EXPECT_EQ(correctedMime(QStringLiteral("video"), QStringLiteral("clip.mkv"), QStringLiteral("application/x-matroska")),
              QStringLiteral("video/mp4"));
    EXPECT_EQ(correctedMime(QStringLiteral("audio"), QStringLiteral("memo.m4a"), QStringLiteral("video/mp4")),
              QStringLiteral("audio/mp4"));
    EXPECT_EQ(correctedMime(QStringLiteral("video"), QStringLiteral("a.webm"), QStringLiteral("video/webm")),
              QStringLiteral("video/webm"));
    EXPECT_EQ(mimeForName(QStringLiteral("photo.JPG")), QStringLiteral("image/jpeg"));
    // An unknown or missing extension gives no value, not a general type, so the caller can tell
    // that nothing was found.
    EXPECT_EQ(mimeForName(QStringLiteral("file.zzqq")), std::nullopt);
    EXPECT_EQ(mimeForName(QStringLiteral("noext")), std::nullopt);
    EXPECT_EQ(attachmentKindOf(QStringLiteral("image/png")), QStringLiteral("image"));
    EXPECT_EQ(attachmentKindOf(QStringLiteral("application/pdf")), QStringLiteral("file"));
}

TEST(PhotoPolicy, ReducesOnlyLargeJpegsAndLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    {
        QImage image(3000, 2000, QImage::Format_RGB32);
        // Neighbouring pixels differ so that JPEG cannot pack the picture small; a plain colour
        // would stay below the threshold and never be reduced.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x ^ y) % 256));
        ASSERT_TRUE(image.save(big, "JPEG", 100));
    }
    // Without a file above the threshold, the checks below would say nothing about reducing.
    ASSERT_GT(QFileInfo(big).size(), kPhotoReduceAbove);
    const QString target = dir.filePath(QStringLiteral("out.jpg"));
    const auto reduced = testing_support::await(preparePhotoUpload(big, target, QStringLiteral("image/jpeg")));
    ASSERT_EQ(reduced, target);
    const QImage out(target);
    // The longer side, 3000 at first, is the one brought to the limit.
    EXPECT_EQ(std::max(out.width(), out.height()), kPhotoMaxSide);

    // Not a large JPEG, a HEIC, the source itself, an existing target, or no image at all.
    const QString small = dir.filePath(QStringLiteral("small.jpg"));
    QImage(10, 10, QImage::Format_RGB32).save(small, "JPEG");
    const QString notImage = dir.filePath(QStringLiteral("fake.jpg"));
    {
        QFile f(notImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Large enough and named and typed as JPEG, so it gets past those checks and fails only
        // when it is decoded.
        f.write(QByteArray(kPhotoReduceAbove + 10, 'x'));
    }
    struct Case {
        QString source, target, mime;
    };
    // big is a real JPEG in the HEIC and PNG rows too, so the MIME type passed in is what refuses
    // it. The row with target relies on out.jpg from the reduction above.
    for (const Case &c : std::vector<Case>{{small, dir.filePath("a.jpg"), "image/jpeg"},
                                          {big, dir.filePath("b.jpg"), "image/heic"},
                                          {big, dir.filePath("c.jpg"), "image/png"},
                                          {big, big, "image/jpeg"},
                                          {big, target, "image/jpeg"},
                                          {notImage, dir.filePath("d.jpg"), "image/jpeg"}}) {
        EXPECT_EQ(testing_support::await(preparePhotoUpload(c.source, c.target, c.mime)), std::nullopt) << c.target.toStdString();
        // big and target exist already, so only the other rows can show that a refusal leaves no
        // file.
        if (c.target != big && c.target != target) {
            EXPECT_FALSE(QFileInfo::exists(c.target));
        }
    }
}

} // namespace
} // namespace zelto::test
