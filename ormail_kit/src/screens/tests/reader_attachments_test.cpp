/*
 * Checks that a reader lists a message's attachments as tiles, and that a tile keeps its state
 * when the card around it is drawn again. The fake service supplies a message with two files, and
 * the scan and download requests of the first go through it. The wait for the scan comes before
 * the tap, so the busy state seen later belongs to the download alone.
 */
#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/widgets/attachment_tile.h"

namespace ormail_kit::test {
namespace {

class ReaderAttachmentsTest : public AttachmentViewTest {};

TEST_F(ReaderAttachmentsTest, TheOpenCardShowsItsFilesAndTheTilesOutliveARedraw) {
    Json row = FakeMailService::row(7, QStringLiteral("Plan"));
    service->setRows(QStringLiteral("INBOX"), {row});
    service->setMessage(QStringLiteral("INBOX"), 7,
                        Json{{"uid", 7}, {"subject", "Plan"}, {"fromAddr", "ana@x.com"}, {"text", "See the files."},
                             {"attachments", Json::array({Json{{"part", "2"}, {"filename", "plan.csv"}, {"size", 10}},
                                                          Json{{"part", "3"}, {"filename", "photo.png"}, {"mimeType", "image/png"}}})}});
    FakeMailAttachment csv;
    csv.bytes = "a,b";
    csv.scanReply = scanReply("safe");
    // The delay keeps the download unanswered long enough for the card to be redrawn in the middle
    // of it.
    csv.delay = 500ms;
    service->setAttachment(7, QStringLiteral("2"), csv);
    auto *reader = new ReaderScreen(MailRow::fromJson(row), QStringLiteral("INBOX"));
    framework::detach(nav->push(reader));
    ASSERT_TRUE(eventually([&] { return reader->findChild<AttachmentTile *>(QStringLiteral("ormail-att:2")) != nullptr; }));
    auto *box = reader->findChild<QWidget *>(QStringLiteral("ormail-attachments"));
    ASSERT_TRUE(box);
    EXPECT_EQ(child<QLabel>(box, QStringLiteral("ormail-attachments-count"))->text(), QStringLiteral("2 attachments"));
    // A QPointer turns null if the redraw deletes the tile, so the later check proves that the
    // same object lived on and was not replaced by a new one.
    QPointer<AttachmentTile> tile = reader->findChild<AttachmentTile *>(QStringLiteral("ormail-att:2"));
    // The message names no folder: the reader's own is used.
    ASSERT_TRUE(eventually([&] { return tile && tile->scan().has_value(); }));
    EXPECT_TRUE(attachmentRequests().contains(QStringLiteral("attachment/7/scan?folder=INBOX&part=2&filename=plan.csv")));
    // A download under way survives the card being drawn again.
    tap(tile);
    ASSERT_TRUE(pumpUntil([&] { return tile && tile->busy(); }));
    reader->controller().toggleDetails(*reader->controller().openKey());
    pumpEvents();
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->busy());
    ASSERT_TRUE(eventually([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_FALSE(tile->busy());
}

} // namespace
} // namespace ormail_kit::test
