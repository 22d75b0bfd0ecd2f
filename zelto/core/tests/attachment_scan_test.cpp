// The texts of a scan verdict: every reason code, the empty-detail rule, the
// place of a reason, the chip's labels and tooltips.
#include "zelto/core/attachment_scan.h"

#include "zelto/core/tests/english_texts_fixture.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using ScanTextsTest = EnglishTextsTest;

// Takes the code, detail and place of a reason through scanReasonText() under English texts. A
// detail that is set goes in brackets or after a colon, as the code's text has it, and a place is
// added at the end after "— in: ".
TEST_F(ScanTextsTest, EveryReasonCodeHasItsText) {
    struct Case {
        const char *code, *detail, *where, *text;
    };
    // The two exec_ext rows show that an empty detail takes its brackets and the space before them
    // away. A code with no text of its own, like "what", reads "Check failed". The last row has
    // place markers inside the detail: they must come out as they went in, which chained
    // QString::arg() calls would break by filling the markers of the inserted text.
    const Case cases[] = {
        {"eicar", "", "", "Antivirus test file (EICAR) detected"},
        {"av_found", "Win.Trojan", "", "Antivirus detected: Win.Trojan"},
        {"exec_type", "", "", "The content is an executable program"},
        {"exec_ext", ".exe", "", "Program or script (.exe) — runs code when opened"},
        {"exec_ext", "", "", "Program or script — runs code when opened"},
        {"double_ext", ".pdf.exe", "", "Name disguised with a double extension (.pdf.exe)"},
        {"rtlo", "", "", "Name uses an invisible character that reverses text"},
        {"type_mismatch", "PE", "", "The name says one type but the content is a program (PE)"},
        {"macro", "", "b.docm", "Office document with macros — in: b.docm"},
        {"pdf_js", "", "", "PDF with JavaScript"},
        {"pdf_launch", "", "", "PDF tries to launch another program"},
        {"pdf_embedded", "", "", "PDF contains an embedded file"},
        {"archive_exec", "", "x/run.bat", "Archive contains a program or script — in: x/run.bat"},
        {"archive_encrypted", "", "", "Password-protected archive — contents can’t be checked"},
        {"archive_unreadable", "", "", "Damaged or unreadable archive"},
        {"archive_uninspected", "", "", "Format only the antivirus can open (antivirus unavailable)"},
        {"archive_too_large", "", "", "Inner file too large to check"},
        {"archive_nested", "", "", "Archive inside an archive"},
        {"too_large", "", "", "File too large to check"},
        {"disk_image", "", "", "Disk image (ISO/IMG) — can hide programs"},
        {"office_encrypted", "", "", "Password-protected Office document"},
        {"office_embedded", "", "", "Office document with embedded object"},
        {"what", "", "", "Check failed"},
        {"av_found", "%1 (%2)", "", "Antivirus detected: %1 (%2)"},
    };
    // The tables hold dashes and curly quotes as UTF-8 bytes, so they are decoded with fromUtf8;
    // fromLatin1 would turn one such character into several.
    for (const Case &c : cases)
        EXPECT_EQ(scanReasonText({QString::fromUtf8(c.code), QString::fromUtf8(c.detail), QString::fromUtf8(c.where)}),
                  QString::fromUtf8(c.text))
            << c.code << " " << c.detail;
    // Full-width brackets of the Japanese texts go the same way.
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(scanReasonText({QStringLiteral("macro"), QString(), QString()}), QStringLiteral("マクロ付きのOffice文書"));
    // With both parts set the detail comes before the place, as in English.
    EXPECT_EQ(scanReasonText({QStringLiteral("macro"), QStringLiteral("x"), QStringLiteral("a")}), QStringLiteral("マクロ付きのOffice文書（x） — 場所: a"));
}

TEST_F(ScanTextsTest, ChipLabelsAndTooltips) {
    EXPECT_EQ(scanLabel(QStringLiteral("safe")), QStringLiteral("Verified"));
    EXPECT_EQ(scanLabel(QStringLiteral("danger")), QStringLiteral("Possibly dangerous"));
    EXPECT_EQ(scanLabel(QStringLiteral("warn")), QStringLiteral("Can’t verify"));
    // For a "safe" status the engine string picks the sentence: "clamav+rules" names both checks,
    // and an empty engine names the rules alone.
    AttachmentScan scan{QStringLiteral("safe"), QStringLiteral("clamav+rules"), {}, {}};
    EXPECT_EQ(scanTooltip(scan), QStringLiteral("Checked by the antivirus (ClamAV) and safety rules."));
    scan.engine.clear();
    EXPECT_EQ(scanTooltip(scan), QStringLiteral("Checked by safety rules (real file type, extension, macros, scripts, archive contents)."));
    // Any other sentence has to come from the reasons. "warn" without reasons therefore gives an
    // empty tooltip, and two reasons are joined by " / " in list order.
    scan.status = QStringLiteral("warn");
    EXPECT_EQ(scanTooltip(scan), QString());
    scan.reasons = {{QStringLiteral("pdf_js"), {}, {}}, {QStringLiteral("too_large"), {}, {}}};
    EXPECT_EQ(scanTooltip(scan), QStringLiteral("PDF with JavaScript / File too large to check"));
}

} // namespace
} // namespace zelto::test
