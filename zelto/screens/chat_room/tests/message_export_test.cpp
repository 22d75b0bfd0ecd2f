// The message menu's entries as a function of message, state and context,
// the scan dialog (and the sender's names it and the cards show), and the
// export of a message (save, share, open with) against the fake chat server,
// share sheet, save dialog and runner channel.
#include "zelto/screens/chat_room/tests/room_actions_fixture.h"

#include "zelto/core/attachment_download.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/widgets/cad_card.h"

#include "framework/method_channel.h"
#include "framework/toast_host.h"
#include "platform/app_paths.h"
#include "testing/fake_file_dialog.h"
#include "testing/fake_share.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

namespace zelto::test {
namespace {

// Flattens a menu to its keys in menu order, so comparing with a list checks which entries are
// there and in what order.
QStringList keysOf(const QList<MenuEntry> &entries) {
    QStringList out;
    for (const MenuEntry &e : entries) out << e.value;
    return out;
}

// A state that grants pin and forward. With the default confirmed = true the star entry is offered
// too; a default-built state, written {} in the cases below, gives none of the three.
MessageActionState allowed(bool confirmed = true) {
    MessageActionState s;
    s.canPin = s.canForward = true;
    s.confirmed = confirmed;
    return s;
}

// Each case names the whole expected menu, so an entry added to messageContextEntries or moved in
// it must be changed here in every row it touches.
TEST(MessageContextEntries, FollowTheMessageTheStateAndTheContext) {
    // The empty body matters: the image rows expect neither "copy" nor "translate", as there is no
    // text to act on. The GIF below has the caption "look" and gets both.
    const Json photo = {{"attachment_url", "/f/p.jpg"}, {"attachment_name", "p.jpg"}, {"attachment_mime", "image/jpeg"}, {"body", ""}};
    Json gifCaption = {{"attachment_url", "/f/a.gif"}, {"media_type", "gif"}, {"body", "look"}};
    struct Case {
        const char *name;
        Message m;
        MessageActionState state;
        // The number of images shown together. With 1 the photo stands alone; with 3 the menu
        // gains "download_album" and its label shows the count.
        int album;
        // Without canWrite the "reply" entry goes. In a self conversation "info" goes, while reply
        // stays.
        bool canWrite, self;
        QStringList keys;
    };
    // The state and the message both decide. The failed message has id 0 and a _send_state, so it
    // offers only retry, discard and copy; the last case is starred but not confirmed, so no star
    // entry appears at all.
    const Case cases[] = {
        {"text", roomMessage(11), allowed(), 1, true, false,
         {"info", "reply", "copy", "forward", "pin", "star", "select", "saveMemory", "share", "translate", "delete", "report"}},
        {"pending and failed", roomMessage(0, {{"client_msg_id", "c"}, {"_send_state", "failed"}, {"is_mine", true}}), {}, 1, true, false,
         {"retry", "discard", "copy"}},
        {"deleted", roomMessage(11, {{"deleted", true}}), allowed(), 1, true, false, {"select", "delete"}},
        {"lone image", roomMessage(11, photo), allowed(), 1, true, false,
         {"info", "reply", "forward", "pin", "star", "select", "makeSticker", "saveMemory", "save", "share", "openWith", "delete", "report"}},
        {"image of an album", roomMessage(11, photo), {}, 3, false, false,
         {"info", "select", "saveMemory", "save", "share", "openWith", "download_album", "delete", "report"}},
        {"gif with a caption", roomMessage(11, gifCaption), {}, 1, true, false,
         {"info", "reply", "copy", "select", "saveMemory", "share", "translate", "delete", "report"}},
        {"someone's sticker", roomMessage(11, {{"media_type", "sticker"}, {"media_id", "mine:1"}, {"body", ""}}), {}, 1, true, false,
         {"info", "reply", "select", "saveSticker", "delete", "report"}},
        {"own sticker", roomMessage(11, {{"media_type", "sticker"}, {"media_id", "mine:1"}, {"body", ""}, {"is_mine", true}}), {}, 1, true, false,
         {"info", "reply", "select", "delete"}},
        {"notification", roomMessage(11, {{"source", "notification_task"}}), {}, 1, true, false, {"info", "reply", "copy", "select", "share", "delete"}},
        {"location", roomMessage(11, {{"media_type", "location"}}), {}, 1, true, false,
         {"info", "reply", "copy", "select", "saveMemory", "share", "delete", "report"}},
        {"self conversation", roomMessage(11, {{"is_mine", true}}), {}, 1, true, true, {"reply", "copy", "select", "saveMemory", "share", "translate", "delete"}},
        {"starred without ok", roomMessage(11, {{"is_mine", true}}), [] { MessageActionState s; s.starred = true; return s; }(), 1, true, false,
         {"info", "reply", "copy", "select", "saveMemory", "share", "translate", "delete"}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one failed.
    for (const Case &c : cases) EXPECT_EQ(keysOf(messageContextEntries(c.m, c.state, c.album, c.canWrite, c.self)), c.keys) << c.name;

    // Labels, flags and the album count.
    const QList<MenuEntry> album = messageContextEntries(roomMessage(11, photo), {}, 3, true, false);
    // Looks an entry up by key, so the label checks do not depend on positions. An absent key
    // gives a blank entry, which fails the label comparison instead of reading past the list.
    const auto find = [&](const QList<MenuEntry> &list, const char *key) {
        for (const MenuEntry &e : list)
            if (e.value == QLatin1String(key)) return e;
        return MenuEntry{};
    };
    EXPECT_EQ(find(album, "download_album").label, QStringLiteral("Download all (.zip) · 3"));
    EXPECT_TRUE(find(album, "download_album").separator);
    EXPECT_TRUE(find(album, "delete").separator && find(album, "delete").danger);
    EXPECT_EQ(find(album, "save").label, QStringLiteral("Save as…"));
    MessageActionState pinned = allowed();
    pinned.pinned = pinned.starred = true;
    const QList<MenuEntry> marks = messageContextEntries(roomMessage(11), pinned, 1, true, false);
    EXPECT_EQ(find(marks, "pin").label, QStringLiteral("Unpin"));
    // Index 4 is "pin" in the plain text menu: info 0, reply 1, copy 2, forward 3, pin 4. An entry
    // put before it shifts this index. Only the pinned flag should make the two icons differ.
    EXPECT_NE(find(marks, "pin").icon, messageContextEntries(roomMessage(11), allowed(), 1, true, false)[4].icon);
    EXPECT_EQ(find(marks, "star").label, QStringLiteral("Unstar"));
    EXPECT_EQ(quickReactions().last(), QStringLiteral("🎉"));
    // The heart must keep U+FE0F, the variation selector that asks for the colour emoji. The bare
    // U+2764 is a different string and would not compare equal.
    EXPECT_EQ(quickReactions()[1], QStringLiteral("\u2764\uFE0F"));
}

TEST(MessageActionStateTest, OnlyABooleanOkConfirms) {
    EXPECT_TRUE(MessageActionState::fromJson(Json{{"ok", true}}).confirmed);
    // The number 1 is not enough for "ok", which has to be a JSON true. The other flags are read
    // more loosely: the next lines take the strings "TRUE" and "1" as set.
    EXPECT_FALSE(MessageActionState::fromJson(Json{{"ok", 1}, {"starred", "TRUE"}}).confirmed);
    EXPECT_TRUE(MessageActionState::fromJson(Json{{"ok", 1}, {"starred", "TRUE"}}).starred);
    EXPECT_TRUE(MessageActionState::fromJson(Json{{"can_pin", 2}, {"can_forward", "1"}}).canForward);
}

// Builds a scan with one reason and the given number of archive members. Only member 0 has its
// flag set, which the dialog shows as a lock after the name. With no members the dialog has no
// list at all.
AttachmentScan scanOf(const char *status, int entries = 0) {
    AttachmentScan s;
    s.status = QLatin1String(status);
    s.reasons = {{QStringLiteral("exec_ext"), QStringLiteral(".exe"), QString()}};
    for (int i = 0; i < entries; ++i) s.entries << ScanEntry{QStringLiteral("member-%1.txt").arg(i), i == 0};
    return s;
}

// A "danger" scan keeps the confirm button disabled until the box is ticked, while a "warn" scan
// has no box and can be confirmed at once. Both dialogs are built without being run, so their
// widgets can be driven directly.
TEST(ScanDialogTest, TheDangerBoxGatesTheButton) {
    // The 45 members give the dialog a long list; it has to draw exactly kScanDialogMaxEntries
    // labels from it.
    std::unique_ptr<QWidget> danger(buildScanDialog(QStringLiteral("setup.exe"), scanOf("danger", 45)));
    auto *confirm = danger->findChild<QPushButton *>(QStringLiteral("scan-confirm"));
    auto *ack = danger->findChild<QCheckBox *>(QStringLiteral("scan-dialog-ack"));
    ASSERT_TRUE(confirm && ack);
    EXPECT_FALSE(confirm->isEnabled());
    ack->click();
    EXPECT_TRUE(confirm->isEnabled());
    // Unticking has to disable the button again, so its state follows the box both ways and does
    // not stay on after the first tick. This also leaves the box clear for the click on the text
    // below.
    ack->click();
    EXPECT_FALSE(confirm->isEnabled());
    // Its text toggles it too.
    auto *ackText = danger->findChild<QLabel *>(QStringLiteral("scan-dialog-ack-text"));
    ASSERT_TRUE(ackText);
    QTest::mouseClick(ackText, Qt::LeftButton);
    EXPECT_TRUE(confirm->isEnabled());
    auto *entries = danger->findChild<QWidget *>(QStringLiteral("scan-dialog-entries"));
    ASSERT_TRUE(entries);
    const QList<QLabel *> lines = entries->findChildren<QLabel *>();
    // ASSERT, since lines[0] is read next and an empty list would be indexed out of range.
    ASSERT_EQ(lines.size(), kScanDialogMaxEntries);
    EXPECT_EQ(lines[0]->text(), QStringLiteral("member-0.txt 🔒"));
    EXPECT_EQ(danger->findChild<QLabel *>(QStringLiteral("scan-dialog-reasons"))->text(),
              QStringLiteral("• ") + scanReasonText(scanOf("danger").reasons[0]));

    std::unique_ptr<QWidget> warn(buildScanDialog(QStringLiteral("a.zip"), scanOf("warn")));
    EXPECT_FALSE(warn->findChild<QCheckBox *>());
    EXPECT_TRUE(warn->findChild<QPushButton *>(QStringLiteral("scan-confirm"))->isEnabled());
    EXPECT_FALSE(warn->findChild<QWidget *>(QStringLiteral("scan-dialog-entries")));
}

// What Qt draws for a label's or a tooltip's text: markup when the format says
// so, or when it is left to Qt and the text looks like markup.
QString drawnText(const QString &text, Qt::TextFormat format = Qt::AutoText) {
    // Plain text comes back unchanged. Under AutoText Qt guesses from the content, and
    // mightBeRichText is that guess, so a string with a known tag takes the HTML path below.
    // Tooltips have no format of their own and use the default argument.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))) return text;
    QTextDocument doc;
    // Going through a document drops the tags as drawing would: "<b>run</b>.exe" comes back as
    // "run.exe", which no longer equals the text as sent.
    doc.setHtml(text);
    return doc.toPlainText();
}

// A name or an archive member the sender chose is shown as written, never as
// markup that could hide part of it.
TEST(ScanDialogTest, NamesTheSenderChoseAreShownAsWritten) {
    // Read as markup, this name would draw its last part in white and come out of drawnText as
    // "invoice.pdf.exe". The comparison passes only if the whole string, tags included, is shown.
    const QString name = QStringLiteral("invoice.pdf<span style=\"color:white\">.exe</span>");
    AttachmentScan scan = scanOf("danger");
    // Replaces the helper's reason with one that carries a member name, so the markup reaches both
    // the reasons label and the chip's tooltip.
    scan.reasons = {{QStringLiteral("archive_exec"), QString(), QStringLiteral("<b>run</b>.exe")}};
    std::unique_ptr<QWidget> dialog(buildScanDialog(name, scan));
    auto *file = dialog->findChild<QLabel *>(QStringLiteral("scan-dialog-file"));
    auto *reasons = dialog->findChild<QLabel *>(QStringLiteral("scan-dialog-reasons"));
    auto *chip = dialog->findChild<QWidget *>(QStringLiteral("scan-chip-danger"));
    ASSERT_TRUE(file && reasons && chip);
    CadAttachmentCard::Config cad;
    cad.kind = QStringLiteral("dxf");
    cad.url = QStringLiteral("http://127.0.0.1:9/f/plan.dxf");
    cad.previewUrl = QStringLiteral("http://127.0.0.1:9/p/plan.png");
    cad.name = name;
    CadAttachmentCard card(cad);
    auto *cadName = card.findChild<QLabel *>(QStringLiteral("cad-name"));
    ASSERT_TRUE(cadName);
    const QString reason = QStringLiteral("• ") + scanReasonText(scan.reasons[0]);
    struct Case {
        const char *what;
        QString drawn, written;
    } const cases[] = {
        {"the dialog's file name", drawnText(file->text(), file->textFormat()), name},
        {"the dialog's reasons", drawnText(reasons->text(), reasons->textFormat()), reason},
        {"the chip's tooltip", drawnText(chip->toolTip()), scanReasonText(scan.reasons[0])},
        {"the drawing card's name", drawnText(cadName->text(), cadName->textFormat()), name},
    };
    // Converted to std::string so that a mismatch is printed as readable text.
    for (const Case &c : cases) EXPECT_EQ(c.drawn.toStdString(), c.written.toStdString()) << c.what;
}

// Runs exportMessage on an open room page with each way out replaced by a fake: the share sheet,
// the save dialog and the platform channel. A test sets the fakes' answers first, runs an export,
// then reads what they recorded and which toast is up.
class MessageExportTest : public RoomActionsFixture {
protected:
    void SetUp() override {
        RoomActionsFixture::SetUp();
        // The root is set through a static call and would outlast the test, so TearDown sets it
        // again.
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        signIn();
        openRoomPage();
        // The body "REPORT" is six bytes long, which is the file size the tests look for after an
        // export.
        chatServer.on("GET", "/f/report.pdf", FakeResponse::text("REPORT", 200, "application/pdf"));
    }
    void TearDown() override {
        // Handlers may capture a test's local variables by reference, as the one that records into
        // calls does. Clearing the handler here keeps it from being called once those are gone.
        channel.setMethodCallHandler({});
        platform::AppPaths::setRoot(QString());
        RoomActionsFixture::TearDown();
    }
    // Without a status the message has no scan at all and is exported straight away. With "danger"
    // the export stops at the scan dialog first.
    Message fileMessage(const char *status = nullptr) {
        Json extra = {{"attachment_url", "/f/report.pdf"}, {"attachment_name", "report.pdf"}, {"attachment_mime", "application/pdf"},
                      {"body", "see this"}};
        if (status) extra["attachment"] = Json{{"scan", Json{{"status", status}}}};
        return roomMessage(11, extra);
    }
    // The shown one (a closed dialog may linger hidden until it is deleted).
    template <typename W = QPushButton>
    W *shown(const char *name) const {
        for (W *b : window->findChildren<W *>(QLatin1String(name)))
            if (b->isVisible()) return b;
        // Null means not visible yet, which is what the waiting loops poll for.
        return nullptr;
    }
    QPushButton *button(const char *name) const { return shown<QPushButton>(name); }

    framework::MethodChannel channel{QStringLiteral("zelto/desktop")};
    testing_support::FakeShare share{true};
    testing_support::ScriptedFileDialog dialog;
};

// Sends the same file out three ways after a plain text message. The single request counted at the
// end shows that save and open with reuse what the share fetched, and that sharing text fetches
// nothing.
TEST_F(MessageExportTest, ShareSaveAndOpenWith) {
    // A message without an attachment is shared as text and lands in share.shared; a message with
    // a file lands in share.files, with its body as the accompanying text.
    settle(exportMessage(page, roomMessage(12), QStringLiteral("share")));
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(share.shared[0].first, QStringLiteral("text 12"));

    settle(exportMessage(page, fileMessage(), QStringLiteral("share")));
    ASSERT_EQ(share.files.size(), 1);
    EXPECT_EQ(share.files[0].text, QStringLiteral("see this"));
    EXPECT_EQ(share.files[0].name, QStringLiteral("report.pdf"));
    EXPECT_EQ(QFile(share.files[0].path).size(), 6);

    // The path the scripted dialog gives back as the user's choice. It has to be set before the
    // export asks for one.
    dialog.savePaths = {dir.filePath(QStringLiteral("kept.pdf"))};
    settle(exportMessage(page, fileMessage(), QStringLiteral("save")));
    EXPECT_EQ(QFile(dir.filePath(QStringLiteral("kept.pdf"))).size(), 6);

    QStringList calls;
    channel.setMethodCallHandler([&calls](const QString &method, const QVariant &args) -> QCoro::Task<QVariant> {
        calls << method + u' ' + args.toString();
        co_return QVariant(true);
    });
    settle(exportMessage(page, fileMessage(), QStringLiteral("openWith")));
    ASSERT_EQ(calls.size(), 1);
    // The argument starts with a slash, so the channel is given a local absolute path and not the
    // attachment's address.
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("openWith /"))) << calls[0].toStdString();
    // One transfer for the three exports.
    EXPECT_EQ(chatServer.requests().size(), 1u);
}

// An export that cannot be finished has to show the failure toast. The first call finds no handler
// on the channel, the second gets a PlatformException from it.
TEST_F(MessageExportTest, OpenWithFailsVisiblyUntilTheRunnerAnswers) {
    settle(exportMessage(page, fileMessage(), QStringLiteral("openWith")));
    EXPECT_EQ(toasts->currentText(), exportFailedText());
    // Takes the first toast down, so that the check after the second export sees a new one and not
    // the one left over.
    toasts->hideCurrent();
    channel.setMethodCallHandler([](const QString &, const QVariant &) -> QCoro::Task<QVariant> {
        throw framework::PlatformException(QStringLiteral("invalid_path"), QStringLiteral("Invalid file path"));
        // Not reached, but a co_return in the body makes the lambda a coroutine. The exception
        // then travels through the returned task to whoever awaits it, instead of leaving the call
        // itself.
        co_return QVariant();
    });
    settle(exportMessage(page, fileMessage(), QStringLiteral("openWith")));
    EXPECT_EQ(toasts->currentText(), exportFailedText());
    // No share sheet on this system: the same failure, never a pretended success.
    testing_support::FakeShare none(false);
    settle(exportMessage(page, fileMessage(), QStringLiteral("share")));
    EXPECT_EQ(toasts->currentText(), exportFailedText());
}

TEST_F(MessageExportTest, AFlaggedFilePassesTheScanDialogFirst) {
    chatServer.on("GET", "/f/report.pdf", FakeResponse::text("REPORT", 200, "application/pdf"));
    // Cancelled: nothing fetched, nothing shared, nothing shown.
    auto cancelled = testing_support::start(exportMessage(page, fileMessage("danger"), QStringLiteral("share")));
    // The export started above is suspended until the dialog is answered, so it cannot be settled
    // in one go. The test pumps events until the button is visible and then clicks it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return button("scan-dialog-cancel") != nullptr; }));
    button("scan-dialog-cancel")->click();
    // The checks below are about things that did not happen, so they mean something only once the
    // export has finished.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return cancelled.done(); }));
    EXPECT_TRUE(chatServer.requests().empty());
    EXPECT_TRUE(share.files.isEmpty());
    EXPECT_FALSE(toasts->isShowing());

    // Confirmed with the box ticked: the acknowledged address.
    auto confirmed = testing_support::start(exportMessage(page, fileMessage("danger"), QStringLiteral("share")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return button("scan-confirm") != nullptr; }));
    // The box comes first: a click on the disabled confirm button does nothing, and the export
    // would go on waiting.
    shown<QCheckBox>("scan-dialog-ack")->click();
    button("scan-confirm")->click();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return confirmed.done(); }));
    // One request for both exports together, so the cancelled one made none. ASSERT also guards
    // the index on the next line.
    ASSERT_EQ(chatServer.requests().size(), 1u);
    EXPECT_EQ(chatServer.requests()[0].queryValue(QStringLiteral("ack")), QStringLiteral("1"));
    EXPECT_EQ(share.files.size(), 1);
}

} // namespace
} // namespace zelto::test
