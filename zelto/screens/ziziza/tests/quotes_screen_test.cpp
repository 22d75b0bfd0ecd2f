// The quotes list over a scripted quotes page: the status chips filtering
// the loaded rows, the margin, review and cell texts, the table from 1000 px
// with its head, the new-quote button, and a search reply overtaken by a
// newer one (both orders).

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/screens/ziziza/quotes_screen.h"
#include "zelto/widgets/app_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;

namespace zelto::test {
namespace {

// Drives the quotes screen against a scripted server and checks its chips, texts, layouts and
// search. Unless a test sets a page of its own, the server answers with the one built here, and
// the search text is appended to the first case number, so a row tells which request it came from.
// The page mixes in entries that are not maps, an id given as text and a count that is no number,
// which the screen has to get past. Tests steer the server through the fixture's page and delays,
// open a screen, wait until it has loaded, then tap or type.
Json quotesPage(const std::string &tag = "") {
    return Json{{"ok", true},
                {"items", Json::array({Json{{"id", 201}, {"case_no", "Q-201" + tag}, {"title", "Rails"}, {"status", "sent"}, {"status_label", "Sent"},
                                            {"amount", "¥128,700"}, {"margin", "¥14,300"}, {"margin_rate", "12.5%"},
                                            {"review", {{"ka2", true}, {"ka3", false}}}},
                                       Json{{"id", "202"}, {"case_no", "Q-202"}, {"status", "draft"}, {"draft_kept", true}, {"amount", "¥9"},
                                            {"review", "yes"}, {"due", ""}},
                                       "junk"})},
                {"statuses", Json::array({Json{{"key", "sent"}, {"label", "Sent"}, {"count", "1"}, {"color", "#0A58CA"}},
                                          Json{{"key", "lost"}, {"label", "Lost"}, {"count", "many"}}, 7})},
                {"labels", Json{{"search", "Search quotes"}, {"client", "Customer"}, {"empty", ""}}},
                {"can_edit", true},
                {"new_url", "https://office.example/quotes/new"}};
}

// Owns the screen under test and the script of the server's answers; at most one screen exists at
// a time.
class ZizizaQuotesScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        // The handler reads page and delays when a request arrives, so a test can change both
        // after SetUp, as long as it does so before the request it means to affect.
        revaveServer.setFallback([this](const RecordedRequest &r) {
            const QString q = r.queryValue(QStringLiteral("q"));
            FakeResponse a = FakeResponse::json(page.is_null() ? quotesPage(q.toStdString()) : page);
            // Delays are used up one per request, in order of arrival; once the list is empty,
            // answers keep their default delay.
            if (!delays.isEmpty()) a.delay = delays.takeFirst();
            return a;
        });
    }
    void TearDown() override {
        // The screen goes first, while the server and the language it was opened with are still in
        // place.
        delete screen;
        pumpEvents();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    void open(int width = 700) {
        delete screen;
        screen = new ZizizaQuotesScreen(QString());
        screen->resize(width, 700);
        screen->show();
    }
    // Waits for data as well as for the end of loading, so a load that ended without data does not
    // pass.
    bool loaded() { return drive([&] { return !screen->state()->loading() && screen->state()->data(); }); }
    GyChip *chip(const QString &label) const {
        pumpEvents();  // rebuilt chips show on the next turn
        // Hidden chips are skipped, so a label counts only when it can be seen; the result is null
        // when none matches.
        for (GyChip *c : screen->findChildren<GyChip *>())
            if (c->isVisible() && c->findChild<QLabel *>("gy-chip-label")->text() == label) return c;
        return nullptr;
    }
    void tap(QWidget *w) {
        // ASSERT_TRUE leaves only this helper: with a null widget the test is marked as failed,
        // but the caller carries on.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pumpEvents();
    }

    // Null means the built-in page; any other value is sent as it stands, whatever the search
    // text.
    Json page;
    QList<std::chrono::milliseconds> delays;
    ZizizaQuotesScreen *screen = nullptr;
    QString language;
};

TEST_F(ZizizaQuotesScreenTest, StatusChipsFilterTheLoadedRowsWithoutARequest) {
    open();
    ASSERT_TRUE(loaded());
    pumpEvents();
    EXPECT_EQ(screen->appBar()->title(), QStringLiteral("Quotes"));
    // The "junk" entry is neither shown nor counted, so three items make two rows.
    EXPECT_EQ(screen->appBar()->subtitle(), QStringLiteral("2 of 2"));
    const struct {
        const char *tap;
        QString statusKey;
        QString subtitle;
        bool empty;
    } steps[] = {
        {"Sent", "sent", "1 of 2", false},
        {"Sent", "", "2 of 2", false},   // the chosen chip again
        {"Lost", "lost", "0 of 2", true},  // no row has it: the empty block, the chips stay
        {"All", "", "2 of 2", false},
    };
    // The steps build on each other: the second tap on Sent clears the filter only because the
    // first one set it.
    for (const auto &s : steps) {
        tap(chip(QString::fromUtf8(s.tap)));
        EXPECT_EQ(screen->state()->statusKey(), s.statusKey) << s.tap;
        EXPECT_EQ(screen->appBar()->subtitle(), s.subtitle) << s.tap;
        auto *empty = screen->findChild<QWidget *>("quotes-empty");
        // The empty block may be absent or merely hidden; both count as not shown.
        EXPECT_EQ(empty && empty->isVisible(), s.empty) << s.tap;
        EXPECT_TRUE(chip("All")) << s.tap;
    }
    // Only the load on opening reached the server; four taps added no request.
    EXPECT_EQ(revaveServer.requests().size(), 1u);
    // Counts: "1" reads as one, "many" as 0; entries that are not maps have no chip.
    EXPECT_EQ(chip("Sent")->findChild<QLabel *>("gy-chip-count")->text(), QStringLiteral("1"));
    EXPECT_EQ(chip("Lost")->findChild<QLabel *>("gy-chip-count")->text(), QStringLiteral("0"));
    // All, Sent and Lost; the bare 7 among the statuses adds none.
    EXPECT_EQ(screen->findChildren<GyChip *>().size(), 3);
}

TEST_F(ZizizaQuotesScreenTest, MarginReviewAndCellTexts) {
    const struct {
        Json row;
        QString slimMargin, tableMargin;
        QStringList review;
        QString due, amount;
    } cases[] = {
        {Json{{"margin", "¥14,300"}, {"margin_rate", "12.5%"}, {"review", {{"ka2", true}, {"ka3", false}}}, {"due", "12/20"}},
         "¥14,300 (12.5%)", "¥14,300\n12.5%", {"✓ 2課", "○ 3課"}, "12/20", "—"},
        {Json{{"margin", "¥1"}, {"review", {{"ka2", 1}, {"ka3", "true"}}}, {"due", ""}, {"amount", "¥5"}},
         "¥1", "¥1", {"○ 2課", "○ 3課"}, "", "¥5"},
        {Json{{"margin_rate", "3%"}, {"review", "done"}, {"amount", nullptr}}, "—", "—", {}, "—", "—"},
    };
    // A rate without a margin gives just the dash. Only a JSON true earns the tick, so 1 and
    // "true" stay open, and a review that is not a map gives no entries. A missing or null cell
    // shows the dash, while an empty text stays empty.
    for (const auto &c : cases) {
        EXPECT_EQ(gyQuoteMargin(c.row, false), c.slimMargin) << c.row.dump();
        EXPECT_EQ(gyQuoteMargin(c.row, true), c.tableMargin) << c.row.dump();
        EXPECT_EQ(gyQuoteReview(c.row), c.review) << c.row.dump();
        EXPECT_EQ(gyQuoteCell(c.row, "due"), c.due) << c.row.dump();
        EXPECT_EQ(gyQuoteCell(c.row, "amount"), c.amount) << c.row.dump();
    }
    // Colours fall back to amber and slate when missing or unreadable.
    EXPECT_EQ(gyQuoteStatusColor(Json{{"status_color", "red"}}), QColor(0xB4, 0x53, 0x09));
    EXPECT_EQ(gyQuoteMarginColor(Json::object()), QColor(0x33, 0x41, 0x55));
    // A readable hex colour wins over the slate.
    EXPECT_EQ(gyQuoteMarginColor(Json{{"margin_color", "#16A34A"}}), QColor(0x16, 0xA3, 0x4A));
}

TEST_F(ZizizaQuotesScreenTest, TableWithItsHeadFrom1000AndTheNewQuoteButton) {
    const struct {
        int width;
        bool table;
    } widths[] = {{999, false}, {1000, true}};
    for (const auto &w : widths) {
        open(w.width);
        ASSERT_TRUE(loaded());
        pumpEvents();
        EXPECT_EQ(screen->wide(), w.table);
        // In the table the head is a row of the model: two quotes make three rows at 1000 px and
        // two at 999. Row numbers therefore shift by one between the layouts.
        EXPECT_EQ(screen->model()->rowCount(), w.table ? 3 : 2) << w.width;
        EXPECT_EQ(screen->model()->hasHead(), w.table);
        if (w.table) {
            EXPECT_EQ(screen->model()->heads().at(3), QStringLiteral("Customer"));
            EXPECT_EQ(screen->model()->heads().at(4), QString());  // no label: an empty head
        }
    }
    // The button needs both the right to edit and an address; either one alone keeps it hidden.
    const struct {
        bool canEdit;
        const char *url;
        bool shown;
    } buttons[] = {{true, "https://office.example/new", true}, {false, "https://office.example/new", false}, {true, "", false}};
    for (const auto &b : buttons) {
        // The page is replaced before open(), since the request sent on opening picks it up.
        page = quotesPage();
        page["can_edit"] = b.canEdit;
        page["new_url"] = b.url;
        open();
        ASSERT_TRUE(loaded());
        pumpEvents();
        EXPECT_EQ(screen->findChild<QPushButton *>("quotes-new")->isVisible(), b.shown) << b.canEdit << b.url;
    }
    // An empty `empty` label is the page's own text: it stays empty.
    page = quotesPage();
    page["items"] = Json::array();
    open();
    ASSERT_TRUE(loaded());
    pumpEvents();
    auto *empty = screen->findChild<QWidget *>("quotes-empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->findChild<QLabel *>("status-block-title")->text(), QString());
}

TEST_F(ZizizaQuotesScreenTest, OnlyTheNewestSearchIsShownWhicheverAnswersLast) {
    // Both orders are needed. With 900 and 100 ms the answer for "a" comes last and must not
    // replace the newer rows; with 100 and 900 ms it comes first and must give way to "ab".
    for (bool olderIsSlower : {true, false}) {
        revaveServer.clearRequests();
        delays.clear();
        open();
        ASSERT_TRUE(loaded());
        // Set only after the first load, which would otherwise use up the delay meant for "a".
        delays = olderIsSlower ? QList<std::chrono::milliseconds>{900ms, 100ms} : QList<std::chrono::milliseconds>{100ms, 900ms};
        tap(screen->findChild<QWidget *>("quotes-search-btn"));
        auto *field = screen->findChild<QLineEdit *>("quotes-search");
        field->setText(QStringLiteral("a"));
        // QLineEdit::setText does not emit textEdited, so the signal of real typing is sent by
        // hand.
        emit field->textEdited(field->text());
        // One millisecond short of the 450 ms pause nothing has been sent yet; the next
        // millisecond brings the second request.
        advance(449ms);
        EXPECT_EQ(revaveServer.requests().size(), 1u);
        advance(1ms);
        ASSERT_TRUE(revaveServer.waitForRequests(2));
        field->setText(QStringLiteral("ab"));
        // Return skips the pause, so the request for "ab" leaves while the one for "a" may still
        // be unanswered.
        emit field->returnPressed();  // at once
        ASSERT_TRUE(revaveServer.waitForRequests(3));
        advance(1000ms);
        // The check for emptiness comes first because first() must not be called on an empty list.
        ASSERT_TRUE(drive([&] { return !screen->state()->allRows().isEmpty() &&
                                       screen->state()->allRows().first()["case_no"] == "Q-201ab"; }));
        // Gives a late answer for "a" one more chance to overwrite the rows before they are
        // checked again.
        advance(10ms);
        pumpEvents();
        EXPECT_EQ(screen->state()->allRows().first()["case_no"], "Q-201ab") << olderIsSlower;
        EXPECT_EQ(revaveServer.requests().back().queryValue("q"), QStringLiteral("ab"));
    }
}

} // namespace
} // namespace zelto::test
