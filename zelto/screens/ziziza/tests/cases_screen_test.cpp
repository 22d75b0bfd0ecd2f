// The cases list over a back office of 45 cases (three pages of 20): the
// query of each filter, search and page, one next page at a time (also in
// a window tall enough to need no scrolling), a late
// page dropped after a filter or search changed (both orders), the stage
// filter remembered across a reopening, and the table and slim rows on
// both sides of 900 px.

#include "zelto/core/tests/api_fixture.h"

#include "testing/fake_work_office.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/ziziza/cases_screen.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/app_bar.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

using Query = QList<QPair<QString, QString>>;

Json manyCases() {
    Json company = testing_support::FakeWorkOffice::sampleCompany();
    Json cases = Json::array();
    for (int i = 1; i <= 45; ++i) {
        Json c{{"id", 1000 + i}, {"title", "Case " + std::to_string(i)}, {"client", "Client"}, {"state", i % 3 ? "making" : "done"},
               {"state_label", i % 3 ? "Making" : "Done"}, {"section", i % 2 ? "mech" : "elec"}, {"due", i % 5 ? "2026-12-01" : ""}};
        if (i % 4) c["case_no"] = "C-" + std::to_string(i);
        cases.push_back(c);
    }
    company["cases"] = cases;
    company["stages"].push_back(Json{{"key", "making"}, {"label", "Making"}, {"pipeline", true}});
    return company;
}

class ZizizaCasesScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        office.install(revaveServer);
        signIn();
    }
    void TearDown() override {
        delete screen;
        pumpEvents();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    void open(int width = 700, int height = 700) {
        delete screen;
        screen = new ZizizaCasesScreen(QString());
        screen->resize(width, height);
        screen->show();
    }
    // Waits for `n` requests in all and their replies. A reload keeps its rows
    // (loading() stays false), so its reply is awaited through the pending page.
    bool settle(std::size_t n) {
        if (!revaveServer.waitForRequests(n)) return false;
        advance(office.delay);
        return drive([&] {
            const auto *state = screen->state();
            return !state->loading() && !state->loadingMore() && !state->firstPagePending();
        });
    }
    Query query(std::size_t i) const { return revaveServer.requests().at(i).query; }
    GyChip *chip(const QString &label) const {
        pumpEvents();  // rebuilt chips show on the next turn
        for (GyChip *c : screen->findChildren<GyChip *>())
            if (c->isVisible() && c->findChild<QLabel *>("gy-chip-label")->text() == label) return c;
        return nullptr;
    }
    void tap(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    void scrollToEnd() {
        pumpEvents();  // the list lays out appended rows on the next turn
        QScrollBar *bar = screen->rows()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }

    testing_support::FakeWorkOffice office{manyCases()};
    ZizizaCasesScreen *screen = nullptr;
    QString language;
};

TEST_F(ZizizaCasesScreenTest, EachFilterSearchAndPageSendsItsQuery) {
    open();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(query(0), (Query{{"ui_lang", "en"}, {"page", "1"}}));
    EXPECT_EQ(screen->model()->caseCount(), 20);
    EXPECT_EQ(screen->appBar()->subtitle(), QStringLiteral("20 of 45"));
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Cases"));

    tap(chip("Making"));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(query(1), (Query{{"ui_lang", "en"}, {"fstate", "making"}, {"page", "1"}}));
    tap(chip("Mech"));
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(query(2), (Query{{"ui_lang", "en"}, {"fstate", "making"}, {"section", "mech"}, {"page", "1"}}));
    tap(chip("Show internal cases"));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(query(3), (Query{{"ui_lang", "en"}, {"fstate", "making"}, {"section", "mech"}, {"show_internal", "1"}, {"page", "1"}}));
    // The chosen chips again: back to "all" each, and the section leaves the query.
    tap(chip("Making"));
    ASSERT_TRUE(settle(5));
    tap(chip("Mech"));
    ASSERT_TRUE(settle(6));
    EXPECT_EQ(query(5), (Query{{"ui_lang", "en"}, {"show_internal", "1"}, {"page", "1"}}));

    // Three letters in quick succession load once, 450 ms after the last.
    tap(screen->findChild<QWidget *>("cases-search-btn"));
    auto *field = screen->findChild<QLineEdit *>("cases-search");
    ASSERT_TRUE(field->isVisible());
    {
        // Along the field's middle line the search icon's ink starts inside the field's white face.
        const QImage shot = field->grab().toImage();
        const int y = shot.height() / 2;
        int face = -1, ink = -1;
        for (int x = 0; x < shot.width() / 2; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (face < 0 && c.red() >= 250 && c.green() >= 250 && c.blue() >= 250) face = x;
            if (ink < 0 && c.red() < 170 && c.green() < 170) ink = x;
        }
        ASSERT_GE(face, 0);
        ASSERT_GE(ink, 0);
        EXPECT_GT(ink, face) << "the search icon stands inside the field's border";
    }
    for (const char *typed : {"C", "Ca", "Cas"}) {
        field->setText(QString::fromUtf8(typed));
        emit field->textEdited(field->text());
        advance(300ms);
    }
    EXPECT_EQ(revaveServer.requests().size(), 6u);
    advance(150ms);
    ASSERT_TRUE(settle(7));
    EXPECT_EQ(query(6), (Query{{"ui_lang", "en"}, {"q", "Cas"}, {"show_internal", "1"}, {"page", "1"}}));
    // Closing the search with text clears it and loads; closing it empty loads nothing.
    tap(screen->findChild<QWidget *>("cases-search-btn"));
    ASSERT_TRUE(settle(8));
    EXPECT_EQ(query(7), (Query{{"ui_lang", "en"}, {"show_internal", "1"}, {"page", "1"}}));
    tap(screen->findChild<QWidget *>("cases-search-btn"));
    tap(screen->findChild<QWidget *>("cases-search-btn"));
    advance(1000ms);
    pumpEvents();
    EXPECT_EQ(revaveServer.requests().size(), 8u);
}

TEST_F(ZizizaCasesScreenTest, ScrollingLoadsOneNextPageAtATimeUntilTheLast) {
    office.delay = 500ms;
    open();
    ASSERT_TRUE(settle(1));
    scrollToEnd();
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    EXPECT_TRUE(screen->state()->loadingMore());
    screen->rows()->verticalScrollBar()->setValue(screen->rows()->verticalScrollBar()->maximum() - 1);
    scrollToEnd();
    pumpEvents();
    EXPECT_EQ(revaveServer.requests().size(), 2u);  // still one next page
    EXPECT_EQ(query(1), (Query{{"ui_lang", "en"}, {"page", "2"}}));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(screen->model()->caseCount(), 40);
    scrollToEnd();
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(query(2), (Query{{"ui_lang", "en"}, {"page", "3"}}));
    EXPECT_EQ(screen->model()->caseCount(), 45);
    EXPECT_EQ(screen->model()->rowCount(), 46);  // and the footer
    scrollToEnd();
    advance(1000ms);
    pumpEvents();
    EXPECT_EQ(revaveServer.requests().size(), 3u);  // no page after the last

    // A failed next page leaves no error behind and keeps the rows.
    office.delay = 0ms;
    open();
    ASSERT_TRUE(settle(4));
    revaveServer.on("GET", "/api/mobile/revave/v1/cases_page.php", FakeResponse::json(Json{{"ok", false}}, 500));
    scrollToEnd();
    ASSERT_TRUE(revaveServer.waitForRequests(5));
    ASSERT_TRUE(drive([&] { return !screen->state()->loadingMore(); }));
    pumpEvents();
    EXPECT_FALSE(screen->state()->error());
    EXPECT_EQ(screen->model()->caseCount(), 20);
    EXPECT_TRUE(screen->rows()->isVisible());
}

TEST_F(ZizizaCasesScreenTest, AListThatLeavesNothingToScrollLoadsItsNextPages) {
    // Twenty slim rows fill about 1200 px: a window of 3400 shows every page.
    open(700, 3400);
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(query(2), (Query{{"ui_lang", "en"}, {"page", "3"}}));
    EXPECT_EQ(screen->model()->caseCount(), 45);
    advance(1000ms);
    pumpEvents();
    EXPECT_EQ(revaveServer.requests().size(), 3u);

    // A failed next page is not asked for again on its own.
    revaveServer.setFallback([this](const RecordedRequest &r) {
        if (r.queryValue(QStringLiteral("page")) == u"2") return FakeResponse::json(Json{{"ok", false}}, 500);
        return *office.answer(r);
    });
    revaveServer.clearRequests();
    open(700, 3400);
    ASSERT_TRUE(settle(2));
    advance(1000ms);
    pumpEvents();
    EXPECT_EQ(revaveServer.requests().size(), 2u);
    EXPECT_EQ(screen->model()->caseCount(), 20);
    EXPECT_FALSE(screen->state()->error());
}

TEST_F(ZizizaCasesScreenTest, APageAskedForBeforeAFilterChangedIsDropped) {
    // The late next page answers after the new first page, or before it.
    for (const auto &[pageDelay, filterDelay] : {std::pair{900ms, 100ms}, std::pair{100ms, 900ms}}) {
        revaveServer.clearRequests();
        open();
        ASSERT_TRUE(settle(1));
        office.delay = pageDelay;
        scrollToEnd();
        ASSERT_TRUE(revaveServer.waitForRequests(2));
        office.delay = filterDelay;
        tap(chip("Done"));
        ASSERT_TRUE(revaveServer.waitForRequests(3));
        advance(1000ms);
        ASSERT_TRUE(drive([&] { return !screen->state()->loading() && screen->state()->fstate() == u"done" &&
                                       screen->model()->caseCount() == 15; }));
        advance(10ms);
        pumpEvents();
        EXPECT_EQ(screen->model()->caseCount(), 15) << pageDelay.count();
        for (int i = 0; i < screen->model()->caseCount(); ++i)
            EXPECT_EQ(screen->model()->row(i)["state"], "done") << pageDelay.count();
        EXPECT_FALSE(screen->state()->loadingMore());
        office.delay = 0ms;
        rememberFilter(ZizizaCasesState::kFstateKey, QStringLiteral("all"));
    }
}

TEST_F(ZizizaCasesScreenTest, TheStageFilterIsRememberedPerUserAcrossAReopening) {
    const std::pair<const char *, const char *> cases[] = {{"making", "making"}, {"bogus", "all"}, {"done", "done"}};
    for (const auto &[stored, read] : cases) {
        rememberFilter(ZizizaCasesState::kFstateKey, QString::fromUtf8(stored));
        revaveServer.clearRequests();
        open();
        ASSERT_TRUE(settle(1));
        EXPECT_EQ(screen->state()->fstate(), QString::fromUtf8(read));
        EXPECT_EQ(query(0).contains({"fstate", "making"}), QByteArray(read) == "making");
    }
    // A chip stores its stage; the section is not remembered.
    tap(chip("Making"));
    ASSERT_TRUE(settle(2));
    tap(chip("Elec"));
    ASSERT_TRUE(settle(3));
    revaveServer.clearRequests();
    open();
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(screen->state()->fstate(), QStringLiteral("making"));
    EXPECT_EQ(screen->state()->section(), QStringLiteral("all"));
}

TEST_F(ZizizaCasesScreenTest, TableFrom900SlimRowsBelowAndTheCountInEachLanguage) {
    const struct {
        int width;
        bool table;
        int rowHeight;
    } widths[] = {{899, false, ZizizaCaseRowDelegate::kSlimHeight}, {900, true, ZizizaCaseRowDelegate::kWideHeight}};
    for (const auto &w : widths) {
        open(w.width);
        ASSERT_TRUE(settle(revaveServer.requests().size() + 1));
        pumpEvents();
        EXPECT_EQ(screen->wide(), w.table) << w.width;
        EXPECT_EQ(screen->findChild<QWidget *>("cases-table-head")->isVisible(), w.table) << w.width;
        EXPECT_EQ(screen->rows()->visualRect(screen->model()->index(0)).height(), w.rowHeight) << w.width;
        EXPECT_EQ(screen->model()->index(20).data().toString(), QStringLiteral("20 of 45"));
    }
    const std::pair<const char *, const char *> langs[] = {{"en", "37 of 120"}, {"ja", "120件中 37件"}, {"pt", "37 de 120"}};
    for (const auto &[code, text] : langs) {
        AppLang::code().set(QString::fromUtf8(code));
        EXPECT_EQ(gyCountText(37, 120), QString::fromUtf8(text));
    }
    AppLang::code().set(QStringLiteral("en"));
    // Case numbers: case_no, else code, else "#" and the id.
    EXPECT_EQ(gyCaseNo(Json{{"case_no", "C-1"}, {"code", "X"}}), QStringLiteral("C-1"));
    EXPECT_EQ(gyCaseNo(Json{{"code", "X-2"}, {"id", 2}}), QStringLiteral("X-2"));
    EXPECT_EQ(gyCaseNo(Json{{"id", "44"}}), QStringLiteral("#44"));
    EXPECT_EQ(gyCaseNo(Json::object()), QStringLiteral("#0"));
    EXPECT_EQ(gyCaseMeta(Json{{"client_no", "K-1"}, {"client", "Kato"}, {"responsible", "Aiko"}}), QStringLiteral("K-1 Kato · Aiko"));
}

TEST_F(ZizizaCasesScreenTest, KeyFiguresAndAFailedFirstPage) {
    open();
    ASSERT_TRUE(settle(1));
    pumpEvents();
    QStringList kpis;
    for (auto *k : screen->findChild<QWidget *>("cases-kpis")->findChildren<QLabel *>("gy-kpi-label")) kpis << k->text();
    EXPECT_EQ(kpis, (QStringList{"Open cases", "On track"}));  // no case of the office is overdue

    revaveServer.on("GET", "/api/mobile/revave/v1/cases_page.php", FakeResponse::json(Json{{"ok", false}, {"error", "Down"}}, 500));
    open();
    ASSERT_TRUE(settle(2));
    pumpEvents();
    auto *error = screen->findChild<QWidget *>("cases-error");
    ASSERT_TRUE(error && error->isVisible());
    EXPECT_EQ(screen->appBar()->subtitle(), QString());
}

} // namespace
} // namespace zelto::test
