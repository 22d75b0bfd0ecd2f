/*
 * Builds the pages of the case tabs directly from a CaseTabsInput, without a server or a case
 * screen, and reads them back through the object names of their widgets. The two helpers turn a
 * page into plain strings, so most checks compare a whole page with a list of texts. Input fields
 * left at their defaults stand for data that has not arrived or does not apply. Only the file test
 * needs a window and a navigator, because it follows a click to the viewer.
 */
#include "zelto/screens/ziziza/case_tabs.h"

#include "zelto/core/format.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/modules/document_viewer_screen.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/ziziza/gy_blocks.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zelto::test {
namespace {

// The texts of a page's blocks: "title: row, row, ...", a row being
// "label=value" for key-value rows and the labels' texts otherwise.
QStringList caseBlocksOf(QWidget *page) {
    QStringList out;
    for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("case-block"))) {
        const auto *title = card->findChild<QLabel *>(QStringLiteral("case-block-title"));
        QStringList rows;
        for (QWidget *kv : card->findChildren<QWidget *>(QStringLiteral("case-kv")))
            rows << kv->findChild<QLabel *>(QStringLiteral("case-kv-label"))->text() + u'=' +
                        kv->findChild<QLabel *>(QStringLiteral("case-kv-value"))->text();
        // A block without a title label appears as "?", so it still takes its place in the list.
        out << (title ? title->text() : QStringLiteral("?")) + QStringLiteral(": ") + rows.join(QStringLiteral(", "));
    }
    return out;
}

QStringList casePillsOf(QWidget *root) {
    QStringList out;
    for (QWidget *pill : root->findChildren<QWidget *>(QStringLiteral("case-pill")))
        out << pill->findChild<QLabel *>(QStringLiteral("gy-pill-label"))->text();
    return out;
}

// Holds the language at English, which the expected texts assume, and puts the former one back
// afterwards so that other tests are not affected.
class CaseTabsTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        lang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        AppLang::code().set(lang);
        FakeClockTest::TearDown();
    }
    // The second product has its id as a string, no files, and neither state, quantity nor due
    // date, so pages must cope with both id forms and leave out the missing pills.
    static Json twoProducts() {
        return Json::parse(R"({"products": [
            {"id": 11, "product_no": "P1", "title": "Steel frame", "state_label": "Cutting", "state_color": "#2563EB",
             "qty": "4", "due": "07/10", "file_count": 3, "web_url": "https://office.example/p/11"},
            {"id": "12", "product_no": "P2", "title": "Panel", "file_count": 0}]})");
    }
    QString lang;
};

// In the first case four pills come from the list row and "Cutting" from the first product; the
// second product has no state and adds none. A single product gets no line and no state pill, so
// "Done" does not appear in the second case. A description of blanks drops its block, while the
// comments block stays and shows a count of 0.
TEST_F(CaseTabsTest, TheBoardShowsListPillsProductLinesDescriptionAndComments) {
    struct Case {
        const char *name;
        Json listRow, caseData, ticket;
        QStringList pills;
        int productLines;
        QStringList blockTitles;
    } cases[] = {
        {"from the list, two products",
         Json::parse(R"({"state_label": "Open", "state_color": "#16A34A", "state_icon": "fa-folder", "section_label": "Sales",
                         "due": "07/12", "overdue": true, "responsible": "Aiko"})"),
         twoProducts(),
         Json::parse(R"({"description": "  Two frames  ", "comments": [{"author": "Ken", "created_at": "07/01", "body": "ok"}]})"),
         {"Open", "Sales", "Due 07/12", "Aiko", "Cutting"},
         2,
         {"Case status", "Description", "Comments (1)"}},
        {"opened another way, one product, blank description",
         Json::object(),
         Json::parse(R"({"products": [{"id": 1, "product_no": "P1", "title": "Only", "state_label": "Done"}]})"),
         Json::parse(R"({"description": "   "})"),
         {},
         0,
         {"Case status", "Comments (0)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaseTabsInput in;
        in.listRow = c.listRow;
        in.caseData = c.caseData;
        in.ticket = c.ticket;
        std::unique_ptr<QWidget> page(CaseTabs::board(in));
        EXPECT_EQ(casePillsOf(page.get()), c.pills);
        EXPECT_EQ(page->findChildren<QWidget *>(QStringLiteral("case-product-line")).size(), c.productLines);
        QStringList titles;
        for (auto *t : page->findChildren<QLabel *>(QStringLiteral("case-block-title"))) titles << t->text();
        EXPECT_EQ(titles, c.blockTitles);
    }
    // The overdue due date is red, else slate.
    CaseTabsInput in;
    in.listRow = Json::parse(R"({"due": "07/12", "overdue": false})");
    std::unique_ptr<QWidget> page(CaseTabs::board(in));
    auto *due = page->findChild<GyPill *>(QStringLiteral("case-pill"));
    ASSERT_NE(due, nullptr);
    // The expected background is taken from a pill built with the slate colour, so the test does
    // not depend on how GyPill derives one from the other.
    EXPECT_EQ(due->background(), GyPill(QString(), QColor(0x47, 0x55, 0x69)).background());
}

TEST_F(CaseTabsTest, BasicInformationHasTheQuoteBlockOnlyInQuoteMode) {
    CaseTabsInput in;
    // Unknown section and field keys serve as their own labels, the number 12 is shown as text,
    // and a row that is no object is skipped.
    in.ticket = Json::parse(R"({"sections": [{"key": "zz_custom", "rows": [{"key": "zz_field", "value": 12}, "skip me"]}]})");
    std::unique_ptr<QWidget> casePage(CaseTabs::basic(in));
    EXPECT_EQ(caseBlocksOf(casePage.get()), QStringList{QStringLiteral("zz_custom: zz_field=12")});

    // With "client" empty the number "C-9" is shown in its place. The empty "blocked" gives no row
    // at all, whereas the empty "due" and the absent "responsible" keep their rows with a dash.
    in.quoteRow = Json::parse(R"({"status_label": "Sent", "blocked": "", "client_no": "C-9", "client": "",
                                  "end_user": "Mori", "due": "", "created": "06/30"})");
    // A label that is present but empty still replaces the default, hence the bare "=C-9";
    // "created" becomes "Issued", and keys absent from the map keep their usual label.
    in.labels = Json::parse(R"({"client": "", "created": "Issued"})");
    std::unique_ptr<QWidget> quotePage(CaseTabs::basic(in));
    const QStringList blocks = caseBlocksOf(quotePage.get());
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0], QStringLiteral("Quote: Status=Sent, =C-9, %1=Mori, %2=—, %3=—, Issued=06/30")
                             .arg(gyFieldLabel(QStringLiteral("end_user")), gyFieldLabel(QStringLiteral("responsible")),
                                  gyFieldLabel(QStringLiteral("due_date"))));

    in.quoteRow = Json::parse(R"({"status_label": "Held", "blocked": "Waiting for drawings"})");
    std::unique_ptr<QWidget> blocked(CaseTabs::basic(in));
    EXPECT_TRUE(caseBlocksOf(blocked.get())[0].contains(QStringLiteral("Blocked by=Waiting for drawings")));
}

// The area is chosen from two maps keyed by product id: no entry in either means still loading, an
// error entry shows its message, and a list shows either the empty text or one row for each file.
TEST_F(CaseTabsTest, AProductsFileAreaFollowsItsListAndARowOpensTheViewer) {
    CaseTabsInput in;
    in.caseData = twoProducts();
    const Json p1 = in.caseData["products"][0];
    const Json p2 = in.caseData["products"][1];
    struct Case {
        const char *name;
        std::optional<QList<AttachmentEntry>> files;
        std::optional<QString> error;
        const char *shows;
    } cases[] = {
        {"not loaded yet", std::nullopt, std::nullopt, "case-files-spinner"},
        {"failed", std::nullopt, QStringLiteral("No connection"), "inline-error-message"},
        {"empty list", QList<AttachmentEntry>{}, std::nullopt, "case-files-empty"},
        {"rows", QList<AttachmentEntry>{{0, "plan.pdf", "pdf", "application/pdf", 1536, "pdf", {}},
                                        {1, "site.jpg", "jpg", "", 0, "image", {}},
                                        {2, "model.dwg", "", "", 10, "file", {}}},
         std::nullopt, "case-file-row"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        in.files.clear();
        in.fileErrors.clear();
        if (c.files) in.files.insert(11, *c.files);
        if (c.error) in.fileErrors.insert(11, *c.error);
        std::unique_ptr<QWidget> area(CaseTabs::fileList(in, p1));
        // The expected widget may be the area itself or lie inside it, and findChild() does not
        // look at the object it is called on.
        EXPECT_TRUE(area->objectName() == QLatin1String(c.shows) || area->findChild<QWidget *>(QLatin1String(c.shows)));
        // No files: the same text whatever is stored.
        std::unique_ptr<QWidget> none(CaseTabs::fileList(in, p2));
        EXPECT_EQ(none->objectName(), QStringLiteral("case-files-none"));
    }

    // The input still holds the three files of the last case.
    std::unique_ptr<QWidget> area(CaseTabs::fileList(in, p1));
    const auto rows = area->findChildren<QWidget *>(QStringLiteral("case-file-row"));
    ASSERT_EQ(rows.size(), 3);
    QStringList sizes, colours;
    for (QWidget *row : rows) {
        auto *size = row->findChild<QLabel *>(QStringLiteral("case-file-size"));
        sizes << (size ? size->text() : QStringLiteral("-"));
        colours << row->findChild<QLabel *>(QStringLiteral("case-file-icon"))->property("iconColor").value<QColor>().name();
    }
    // 1536 bytes are 1.5 KB, rounded to "2 KB"; a size of 0 gets no label, and below 1 KB the
    // bytes are shown as they are.
    EXPECT_EQ(sizes, (QStringList{"2 KB", "-", "10 B"}));
    // The colour differs for the pdf, the image and the plain file, in that order.
    EXPECT_EQ(colours, (QStringList{"#dc2626", "#059669", "#64748b"}));

    // A tap pushes the viewer for that file of the product, under "attachment".
    QWidget window;
    window.resize(800, 600);
    auto *nav = new framework::Navigator(&window);
    nav->setGeometry(0, 0, 800, 600);
    nav->makeRoot();
    auto *home = new QWidget;
    framework::detach(nav->push(home, QStringLiteral("home")));
    window.show();
    // setParent() below makes the home page the owner, so the unique_ptr has to let go first or
    // the area would be deleted twice. The rows found earlier stay valid, since the area is moved
    // and not rebuilt.
    QWidget *held = area.release();  // the page owns it now
    held->setParent(home);
    held->show();
    testing_support::pumpEvents();
    QTest::mouseClick(rows[0], Qt::LeftButton);
    testing_support::pumpEvents();
    auto *viewer = window.findChild<DocumentViewerScreen *>();
    ASSERT_NE(viewer, nullptr);
    // The address is formed from the product's id, 11, and the file's index in its list, 0.
    EXPECT_EQ(viewer->input().url, ModuleApi::attachmentUrl(ModuleKind::tickets, 11, 0));
    EXPECT_EQ(viewer->input().size, 1536);
    EXPECT_EQ(viewer->input().name, QStringLiteral("plan.pdf"));
    EXPECT_EQ(nav->currentRouteName(), QStringLiteral("attachment"));
}

// Covers the product blocks of the spec tab and then the amounts of a quote row, which appear
// under the label map's names.
TEST_F(CaseTabsTest, TheSpecTabHasOneBlockPerProductAndQuoteAmountsUseTheLabelMap) {
    CaseTabsInput in;
    in.caseData = twoProducts();
    in.files.insert(11, {});
    std::unique_ptr<QWidget> spec(CaseTabs::spec(in));
    QStringList titles;
    for (auto *t : spec->findChildren<QLabel *>(QStringLiteral("case-block-title"))) titles << t->text();
    EXPECT_EQ(titles, (QStringList{"P1  Steel frame", "P2  Panel"}));
    // Only the first product has a state, a quantity and a due date, so the second contributes no
    // pills.
    EXPECT_EQ(casePillsOf(spec.get()), (QStringList{"Cutting", "Qty 4", "Due 07/10"}));
    // Both products have the web widget, although only the first carries a web_url.
    EXPECT_EQ(spec->findChildren<QWidget *>(QStringLiteral("case-spec-web")).size(), 2);

    // The empty margin_rate still leaves its brackets, "¥30,000  ()". The unit price equals the
    // margin on purpose of the search below, which must tell the two rows apart by those brackets.
    in.quoteRow = Json::parse(R"({"amount": "¥120,000", "margin": "¥30,000", "margin_rate": "", "unit": "¥30,000",
                                  "qty": "4", "subtotal": "¥120,000", "due": "07/20", "margin_color": "#16A34A"})");
    in.labels = Json::parse(R"({"amount": "Total", "qty": ""})");
    int hints = 0;
    in.moneyHint = [&hints] {
        ++hints;
        return new QLabel(QStringLiteral("hint"));
    };
    std::unique_ptr<QWidget> money(CaseTabs::quoteMoney(in));
    EXPECT_EQ(caseBlocksOf(money.get()),
              QStringList{QStringLiteral("%1: Total=¥120,000, Est. margin=¥30,000  (), Unit price=¥30,000, =4, "
                                         "Subtotal=¥120,000, Due=07/20")
                              .arg(gyTabLabel(QStringLiteral("money")))});
    // The hint is made by a callback, which the page must call exactly once.
    EXPECT_EQ(hints, 1);
    QColor marginColour;
    for (auto *v : money->findChildren<QLabel *>(QStringLiteral("case-kv-value")))
        if (v->text().startsWith(QStringLiteral("¥30,000  ("))) marginColour = v->property("valueColor").value<QColor>();
    // The margin's value takes the colour given in the row's margin_color.
    EXPECT_EQ(marginColour, QColor(0x16, 0xA3, 0x4A));
}

} // namespace
} // namespace zelto::test
