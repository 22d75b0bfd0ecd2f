/*
 * Follows a scan verdict from JSON to the screen: parsing, the questions asked of its status,
 * reason texts, chip colours and tips, fetching with its store of kept verdicts, and the
 * confirmation dialog. The tests at the top work on plain values and need no service. The fetch
 * tests give the fixture's service a reply per uid and part, then count the requests it received,
 * so a kept verdict shows as a request that was not made. The dialog tests go through ask(), which
 * opens the dialog, lets a callback act on it and returns the answer.
 */
#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/ormail_kit.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/l10n/l.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextDocument>

namespace ormail_kit::test {
namespace {

TEST(MailAttachmentScan, ParsesTheVerdictTolerantly) {
    // Good and malformed elements are mixed on purpose. List elements that are not objects ("junk"
    // and 7) are dropped, so three reasons leave two and three entries leave two, while an object
    // with odd fields stays in its list.
    const AttachmentScan full = AttachmentScan::fromJson(Json::parse(R"({
        "status": "danger", "engine": "clamav+rules",
        "reasons": [{"code": "exec_ext", "detail": ".exe", "where": "setup/a.zip"}, "junk", {"code": 5}],
        "entries": [{"name": "a.exe", "encrypted": true, "size": 12.9}, {"name": "b", "encrypted": "yes", "size": "3"}, 7],
        "entryCount": 45.7})"));
    EXPECT_EQ(full.status, QStringLiteral("danger"));
    EXPECT_EQ(full.engine, QStringLiteral("clamav+rules"));
    ASSERT_EQ(full.reasons.size(), 2u);
    EXPECT_EQ(full.reasons[0].where, QStringLiteral("setup/a.zip"));
    // A numeric code is turned into text, so 5 reads as "5", and a missing detail becomes an empty
    // string.
    EXPECT_EQ(full.reasons[1].code, QStringLiteral("5"));
    EXPECT_EQ(full.reasons[1].detail, QString());
    ASSERT_EQ(full.entries.size(), 2u);
    EXPECT_TRUE(full.entries[0].encrypted);
    // Fractions are cut off, not rounded: 12.9 gives 12, and the entryCount of 45.7 below gives
    // 45.
    EXPECT_EQ(full.entries[0].size, 12);
    // The string "yes" does not count as true, and the string "3" is not parsed as a size but
    // gives 0.
    EXPECT_FALSE(full.entries[1].encrypted);
    EXPECT_EQ(full.entries[1].size, 0);
    EXPECT_EQ(full.entryCount, 45);

    const AttachmentScan bare = AttachmentScan::fromJson(Json::object());
    // Without a status the verdict is a warning, so an incomplete reply cannot pass as a safe
    // file. A status of the wrong type, such as 3, is treated the same way and is not turned into
    // text like a reason's code.
    EXPECT_EQ(bare.status, QStringLiteral("warn"));
    EXPECT_TRUE(bare.reasons.empty());
    EXPECT_EQ(AttachmentScan::fromJson(Json{{"status", 3}}).status, QStringLiteral("warn"));
    // Tolerance ends at the containers: a "reasons" or "entries" value that is present but not a
    // list throws. The fetch tests below show scanAttachment turning such a reply into the
    // fallback verdict.
    EXPECT_THROW(AttachmentScan::fromJson(Json{{"reasons", "x"}}), FormatError);
    EXPECT_THROW(AttachmentScan::fromJson(Json{{"entries", Json::object()}}), FormatError);

    const AttachmentScan fallback = AttachmentScan::fallback();
    EXPECT_EQ(fallback.status, QStringLiteral("warn"));
    // This single scan_error reason is how the later tests tell the fallback from a warning sent
    // by the service.
    ASSERT_EQ(fallback.reasons.size(), 1u);
    EXPECT_EQ(fallback.reasons[0].code, QStringLiteral("scan_error"));
}

TEST(MailAttachmentScan, EveryStatusButSafeNeedsConfirmation) {
    struct Case {
        const char *status;
        bool confirm, danger, safe;
    };
    // "pending" and other unknown statuses are asked about like a warning.
    const Case cases[] = {{"safe", false, false, true}, {"warn", true, false, false}, {"danger", true, true, false},
                          {"pending", true, false, false}, {"", true, false, false}};
    for (const Case &c : cases) {
        // Only the status is set, so the three answers must follow from it alone, with no reasons
        // or entries present.
        AttachmentScan s;
        s.status = QString::fromLatin1(c.status);
        // In each row needsConfirm() is the opposite of isSafe(). Testing for the known bad
        // statuses instead would let "pending" and the empty status through without a question.
        EXPECT_EQ(s.needsConfirm(), c.confirm) << c.status;
        EXPECT_EQ(s.isDanger(), c.danger) << c.status;
        EXPECT_EQ(s.isSafe(), c.safe) << c.status;
    }
}

TEST(MailAttachmentScan, ReasonTextsAsATable) {
    struct Case {
        // An '@' in the expected text stands for the wording that the string table holds for the
        // row's code, so the scan_error row does not repeat that sentence here.
        const char *lang, *code, *detail, *where, *text;
    };
    // The detail goes into parentheses inside the wording and the place is appended after it.
    // Without a detail the parentheses must vanish too, as the first two rows show. An unknown
    // code comes out as its bare table key.
    const Case cases[] = {
        {"en", "exec_ext", "", "", "Program or script — runs code when opened"},
        {"en", "exec_ext", ".exe", "setup/a.zip", "Program or script (.exe) — runs code when opened — in: setup/a.zip"},
        {"en", "av_found", "Eicar-Test", "", "Antivirus detected: Eicar-Test"},
        {"en", "macro", "", "", "Office document with macros"},
        {"en", "scan_error", "", "setup/a.zip", "@ — in: setup/a.zip"},
        {"en", "no_such_code", "", "", "scanr_no_such_code"},
    };
    for (const Case &c : cases) {
        const ScanReason r{QString::fromLatin1(c.code), QString::fromLatin1(c.detail), QString::fromLatin1(c.where)};
        QString want = QString::fromUtf8(c.text);
        want.replace(QLatin1Char('@'), L().t(QStringLiteral("scanr_") + r.code));  // the table's own wording
        EXPECT_EQ(scanReasonText(L(QString::fromLatin1(c.lang)), r), want) << c.code << c.detail;
    }
    // Full-width parentheses go too.
    const QString ja = scanReasonText(L(QStringLiteral("ja")), ScanReason{QStringLiteral("exec_ext"), {}, {}});
    // The Japanese wording is checked for both widths of empty parentheses, because removing only
    // the ASCII pair would leave the full-width one behind.
    EXPECT_FALSE(ja.contains(QStringLiteral("（）"))) << ja.toStdString();
    EXPECT_FALSE(ja.contains(QStringLiteral("()"))) << ja.toStdString();
}

TEST(MailAttachmentScan, ChipLooksAndTips) {
    const QTokens light = QTokens::forBrand(kitThemeBrand(), false);
    const QTokens dark = QTokens::forBrand(kitThemeBrand(), true);
    const L en;
    auto scanOf = [](const char *status, const char *engine) {
        AttachmentScan s;
        s.status = QString::fromLatin1(status);
        s.engine = QString::fromLatin1(engine);
        return s;
    };
    struct Case {
        // No value means that the scan has not answered yet, which is a different state from a
        // warning.
        std::optional<AttachmentScan> scan;
        const char *label;
        QRgb ink, fill;
        // No value means that the chip has no outline, as while checking.
        std::optional<QRgb> outline;
        const char *tip;
    };
    // Two reasons, one with a detail and one without, show how a tip is put together: each reason
    // gets its own text and " / " joins them.
    AttachmentScan reasons = scanOf("warn", "");
    reasons.reasons = {{QStringLiteral("macro"), QStringLiteral("VBA"), {}}, {QStringLiteral("exec_ext"), {}, {}}};
    // The engine matters only to the tip of the safe rows: "clamav+rules" names the antivirus and
    // "rules" does not. "pending" looks like a warning, and a verdict without reasons that is not
    // safe has an empty tip. The '@' again stands for the table's scan_error wording.
    const Case cases[] = {
        {std::nullopt, "scan_checking", light.muted.rgba(), 0xFFF1F3F4, std::nullopt, "Checking…"},
        {scanOf("safe", "clamav+rules"), "scan_safe", 0xFF137333, 0xFFE6F4EA, 0xFFA8DAB5,
         "Checked by the antivirus (ClamAV) and OrMail safety rules."},
        {scanOf("safe", "rules"), "scan_safe", 0xFF137333, 0xFFE6F4EA, 0xFFA8DAB5,
         "Checked by OrMail safety rules (real file type, extension, macros, scripts, archive contents)."},
        {scanOf("danger", ""), "scan_danger", 0xFFB3261E, 0xFFFCE8E6, 0xFFF4B4AE, ""},
        {AttachmentScan::fallback(), "scan_warn", 0xFF8A5A00, 0xFFFEF7E0, 0xFFF6D77A, "@"},
        {scanOf("pending", ""), "scan_warn", 0xFF8A5A00, 0xFFFEF7E0, 0xFFF6D77A, ""},
        {reasons, "scan_warn", 0xFF8A5A00, 0xFFFEF7E0, 0xFFF6D77A, "Office document with macros (VBA) / Program or script — runs code when opened"},
    };
    for (const Case &c : cases) {
        const ScanChip::Look look = ScanChip::lookOf(c.scan, light);
        EXPECT_STREQ(look.labelKey, c.label);
        // Colours are compared as QRgb values, since comparing QColor objects would also compare
        // the colour model they are stored in.
        EXPECT_EQ(look.ink.rgba(), c.ink) << c.label;
        EXPECT_EQ(look.fill.rgba(), c.fill) << c.label;
        // The outline is converted inside its optional, so a missing outline equals only a missing
        // one and cannot be mistaken for some default colour.
        EXPECT_EQ(look.outline ? std::optional<QRgb>(look.outline->rgba()) : std::nullopt, c.outline) << c.label;
        QString tip = QString::fromUtf8(c.tip);
        tip.replace(QLatin1Char('@'), en.t("scanr_scan_error"));
        EXPECT_EQ(ScanChip::tipOf(en, c.scan), tip) << c.label;
    }
    EXPECT_EQ(ScanChip::lookOf(std::nullopt, dark).fill.rgba(), 0xFF2A2F36u);
}

// Adds nothing to the fixture; it only gives the fetch tests a suite name of their own.
class ScanFetchTest : public AttachmentViewTest {};

TEST_F(ScanFetchTest, OneRequestPerAttachmentSharedByConcurrentCallers) {
    const MailAttachment a = attachmentOf("2", "report.pdf");
    // The delay holds the reply back while the second call starts. The two calls then overlap, so
    // this tests sharing a request under way and not merely finding a verdict already kept.
    service->setAttachment(7, QStringLiteral("2"), {.scanReply = scanReply("safe", "clamav+rules"), .delay = 200ms});
    auto one = testing_support::start(scanAttachment(7, QStringLiteral("INBOX"), a));
    auto two = testing_support::start(scanAttachment(7, QStringLiteral("INBOX"), a));
    settle(one);
    settle(two);
    EXPECT_EQ(one.value().status, QStringLiteral("safe"));
    EXPECT_EQ(two.value().status, QStringLiteral("safe"));
    // Later callers use the kept verdict.
    EXPECT_EQ(finish(scanAttachment(7, QStringLiteral("INBOX"), a)).engine, QStringLiteral("clamav+rules"));
    // Three calls have been made by now, two overlapping and one later, and exactly one request
    // went out.
    EXPECT_EQ(attachmentRequests(), QStringList{QStringLiteral("attachment/7/scan?folder=INBOX&part=2&filename=report.pdf")});
    // Another folder is another message.
    finish(scanAttachment(7, QStringLiteral("INBOX.Sent"), a));
    EXPECT_EQ(service->count(QStringLiteral("attachment/7/scan")), 2);
}

TEST_F(ScanFetchTest, NoVerdictIsKeptAsTheFallbackAFailureIsAskedAgain) {
    const MailAttachment noScan = attachmentOf("2", "a.bin");
    const MailAttachment failing = attachmentOf("3", "b.bin");
    const MailAttachment broken = attachmentOf("4", "c.bin");
    // Three replies without a usable verdict: a successful one that has no "scan" member, an error
    // status, and a "scan" whose reasons are not a list. The last claims "safe", yet must still
    // end as a warning.
    service->setAttachment(7, QStringLiteral("2"), {.scanReply = Json{{"verdict", "safe"}}});
    service->setAttachment(7, QStringLiteral("3"), {.scanReply = Json{{"error", "boom"}}, .scanStatus = 500});
    service->setAttachment(7, QStringLiteral("4"), {.scanReply = Json{{"scan", Json{{"status", "safe"}, {"reasons", 3}}}}});
    for (const MailAttachment &a : {noScan, failing, broken}) {
        // Each attachment is asked about twice. The answers are the same both times, so only the
        // request count below can tell a kept fallback from a new attempt.
        for (int i = 0; i < 2; ++i) {
            const AttachmentScan s = finish(scanAttachment(7, QStringLiteral("INBOX"), a));
            EXPECT_EQ(s.status, QStringLiteral("warn")) << a.filename.toStdString();
            ASSERT_EQ(s.reasons.size(), 1u);
            EXPECT_EQ(s.reasons[0].code, QStringLiteral("scan_error"));
        }
    }
    EXPECT_EQ(service->requestsTo(QStringLiteral("attachment/7/scan")).size(), 5u);  // 1 + 2 + 2
    // The total of 5 would also fit another split, such as 2 + 1 + 2. Counting part 2 alone proves
    // that the reply without a verdict is the one that was kept.
    int askedNoScan = 0;
    for (const RecordedRequest &r : service->requestsTo(QStringLiteral("attachment/7/scan")))
        if (r.queryValue(QStringLiteral("part")) == QLatin1String("2")) ++askedNoScan;
    EXPECT_EQ(askedNoScan, 1);
}

TEST_F(ScanFetchTest, AVerdictOfOneMailboxNeverStandsForAnother) {
    // The same folder, uid and part in two mailboxes: after the switch the
    // second mailbox's dangerous file is asked about, not taken as safe.
    service->setMe(Json{{"email", "ana@mail.test"}, {"displayName", "Ana"},
                        {"accounts", Json::array({"ana@mail.test", "team@mail.test"})}, {"activeAccount", "ana@mail.test"}});
    finish(state().refreshMe());
    const MailAttachment a = attachmentOf("2", "tool.bin");
    service->setAttachment(7, QStringLiteral("2"), {.scanReply = scanReply("safe")});
    EXPECT_TRUE(finish(scanAttachment(7, QStringLiteral("INBOX"), a)).isSafe());

    // Folder, uid and part stay the same while the reply changes to danger. If verdicts were kept
    // without regard to the mailbox, the earlier safe one would come back here.
    service->setAttachment(7, QStringLiteral("2"), {.scanReply = scanReply("danger")});
    finish(MailApi(state()).switchAccount(QStringLiteral("team@mail.test")));
    // Stops the test if the switch did not happen, since the next check would then say nothing
    // about a second mailbox.
    ASSERT_EQ(state().me()->activeAccount, QStringLiteral("team@mail.test"));
    EXPECT_TRUE(finish(scanAttachment(7, QStringLiteral("INBOX"), a)).isDanger());

    // A new sign-in of the same mailbox forgets the verdicts as well.
    service->setAttachment(7, QStringLiteral("2"), {.scanReply = scanReply("warn")});
    // The service now answers "warn", which neither earlier request returned, so that status can
    // only come from a new request made after the sign-in.
    finish(OrmailKit::signOut());
    finish(OrmailKit::start(&host));
    ASSERT_TRUE(state().signedIn());
    EXPECT_EQ(finish(scanAttachment(7, QStringLiteral("INBOX"), a)).status, QStringLiteral("warn"));
    EXPECT_EQ(service->count(QStringLiteral("attachment/7/scan")), 3);
}

class ScanDialogTest : public AttachmentViewTest {
protected:
    // Opens the dialog and answers it with `act`; what it answered.
    bool ask(const AttachmentScan &scan, bool open, const std::function<void(QDialog *)> &act) {
        // The call is started and not waited for, because it ends only once the dialog is closed.
        // The callback therefore has to close the dialog itself.
        auto asking = testing_support::start(showScanDialog(first, attachmentOf("2", "setup.zip"), scan, open));
        EXPECT_TRUE(pumpUntil([] { return scanDialog() != nullptr; }));
        if (QDialog *d = scanDialog()) act(d);
        EXPECT_TRUE(pumpUntil([&] { return asking.done(); }));
        // The value is read only when the call has finished; a dialog left unanswered counts as a
        // no.
        return asking.done() && asking.value();
    }
};

TEST_F(ScanDialogTest, DangerNeedsTheAcknowledgementTicked) {
    AttachmentScan danger;
    danger.status = QStringLiteral("danger");
    danger.reasons = {{QStringLiteral("exec_ext"), QStringLiteral(".exe"), QStringLiteral("setup/a.exe")}};
    EXPECT_TRUE(ask(danger, false, [](QDialog *d) {
        auto *confirm = child<QPushButton>(d, QStringLiteral("scan-confirm"));
        auto *ack = child<QCheckBox>(d, QStringLiteral("ormail-scan-ack"));
        // A failed ASSERT leaves only this lambda, not the test. The dialog then stays unanswered
        // and ask() returns false, so the outer expectation fails as well.
        ASSERT_TRUE(confirm && ack);
        EXPECT_EQ(confirm->text(), QStringLiteral("Download anyway"));
        EXPECT_FALSE(ack->isChecked());
        EXPECT_FALSE(confirm->isEnabled());
        // Ticked, unticked and ticked again: the button has to follow the box in both directions,
        // not stay enabled after the first tick.
        ack->setChecked(true);
        EXPECT_TRUE(confirm->isEnabled());
        ack->setChecked(false);
        EXPECT_FALSE(confirm->isEnabled());
        ack->setChecked(true);
        auto *reason = child<QLabel>(d, QStringLiteral("ormail-scan-reason"));
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->text(), QStringLiteral("• Program or script (.exe) — runs code when opened — in: setup/a.exe"));
        confirm->click();
    }));
    // Escape (or any close without the button) is a no.
    EXPECT_FALSE(ask(danger, false, [](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }));
}

// Names from inside an attachment reach the tooltips as written: markup in
// them neither formats a tip nor makes it load an image.
TEST_F(ScanDialogTest, TooltipsShowNamesFromTheAttachmentAsWritten) {
    const QString name = QStringLiteral("<img src=\"file:///tmp/x.png\"><b>invoice</b>.exe");
    // Gives the text a user would see: a tip that Qt takes for rich text is laid out as HTML
    // first, any other is shown as it is. An escaped tip and a plain one both pass, as long as the
    // name reads the same.
    const auto shown = [](const QString &tip) {
        if (!Qt::mightBeRichText(tip)) return tip;
        QTextDocument doc;
        doc.setHtml(tip);
        return doc.toPlainText();
    };
    AttachmentScan warn;
    warn.status = QStringLiteral("warn");
    warn.reasons = {{QStringLiteral("exec_ext"), QStringLiteral(".exe"), name}};
    warn.entries.push_back({false, name, 10});
    // The chip is created without a verdict, so its tooltip has to be renewed by setScan().
    auto *chip = mount(new ScanChip(std::nullopt, {}));
    chip->setScan(warn);
    EXPECT_EQ(shown(chip->toolTip()), ScanChip::tipOf(L(), warn));
    EXPECT_TRUE(shown(chip->toolTip()).endsWith(QStringLiteral("in: ") + name)) << chip->toolTip().toStdString();
    EXPECT_TRUE(ask(warn, true, [&](QDialog *d) {
        const auto lines = d->findChildren<QLabel *>(QStringLiteral("ormail-scan-entry"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(shown(lines[0]->toolTip()), name);
        child<QPushButton>(d, QStringLiteral("scan-confirm"))->click();
    }));
}

TEST_F(ScanDialogTest, WarningWordingAndTheArchiveContents) {
    struct Case {
        int listed;
        qint64 count;
        int lines;
        const char *more;  // nullptr: no last line
    };
    // At most 30 entries get a line, and the last line counts from the lines shown, not the
    // entries listed: 40 listed of 45 give 30 lines and 45 - 30 = 15 more. A count of 0 adds no
    // last line, and with nothing listed even a count of 12 shows none.
    const Case cases[] = {{40, 45, 30, "and 15 more file(s)"}, {10, 45, 10, "and 35 more file(s)"}, {10, 0, 10, nullptr}, {0, 12, 0, nullptr}};
    for (const Case &c : cases) {
        AttachmentScan warn;
        // Only the first entry is encrypted, which is why the tooltip of the first line ends in
        // the password mark.
        for (int i = 0; i < c.listed; ++i) warn.entries.push_back({i == 0, QStringLiteral("f%1.txt").arg(i), 10});
        warn.entryCount = c.count;
        EXPECT_TRUE(ask(warn, true, [&](QDialog *d) {
            auto *confirm = child<QPushButton>(d, QStringLiteral("scan-confirm"));
            ASSERT_TRUE(confirm);
            EXPECT_EQ(confirm->text(), QStringLiteral("Open anyway"));
            EXPECT_TRUE(confirm->isEnabled());
            // A warning has no box to tick, so its button is enabled from the start.
            EXPECT_FALSE(child<QCheckBox>(d, QStringLiteral("ormail-scan-ack")));
            const auto lines = d->findChildren<QLabel *>(QStringLiteral("ormail-scan-entry"));
            EXPECT_EQ(int(lines.size()), c.lines) << c.listed << "/" << c.count;
            if (!lines.isEmpty()) EXPECT_EQ(lines[0]->toolTip(), QStringLiteral("f0.txt 🔒 password"));
            auto *more = child<QLabel>(d, QStringLiteral("ormail-scan-more"));
            // A missing label is read as empty text, so one comparison covers both the wording and
            // the absence of the line.
            EXPECT_EQ(more ? more->text() : QString(), c.more ? QString::fromLatin1(c.more) : QString()) << c.listed << "/" << c.count;
            EXPECT_EQ(child<QWidget>(d, QStringLiteral("ormail-scan-contents")) != nullptr, c.listed > 0);
            confirm->click();
        }));
    }
}

} // namespace
} // namespace ormail_kit::test
