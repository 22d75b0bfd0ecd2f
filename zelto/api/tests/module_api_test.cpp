// Transcripts of the business-module client against a scripted back office:
// what each call sends (path, query in order, JSON body, time limit), how
// replies of every shape are read, the failures and their texts, and the
// kind, money and number helpers.

#include "zelto/core/tests/api_fixture.h"

#include "testing/fake_work_office.h"
#include "zelto/api/module_api.h"
#include "zelto/l10n/app_lang.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using Query = QList<QPair<QString, QString>>;

// The office answers a path until a test registers its own reply with revaveServer.on() for the
// same method and path; that reply is then used in its place. A test can so mix one scripted path
// with the office's records on the others.
class ModuleApiTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language is shared state that outlives the test, so the value found here is kept and
        // TearDown puts it back. Without that, a test that sets another language would change the
        // texts seen by those that run after it.
        language = AppLang::current();
        // English is fixed because "ui_lang" in the expected queries and the built-in error texts
        // depend on it.
        AppLang::code().set(QStringLiteral("en"));
        office.install(revaveServer);
        signIn();
    }
    void TearDown() override {
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    template <typename T>
    T await(QCoro::Task<T> &&task) {
        return settle(std::move(task));
    }
    // The failure of a task that must fail.
    template <typename T>
    ApiException failure(QCoro::Task<T> &&task) {
        // An exception of another type is not caught here and fails the test by itself. If the
        // task succeeds, ADD_FAILURE records that but does not stop the test, so a value must
        // still be returned; status -1 matches no expectation in these tests.
        try {
            settle(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        ADD_FAILURE() << "the call did not fail";
        return ApiException(-1, QString());
    }
    // Needs at least one recorded request, as back() on an empty list is undefined. Call it again
    // after each request instead of keeping the reference.
    const RecordedRequest &last() const { return revaveServer.requests().back(); }

    testing_support::FakeWorkOffice office;
    QString language;
};

// A key is matched after trimming and without regard to case, with at most one "screen:" prefix
// taken off. " Screen:Tickets" becomes "tickets" and matches, while "screen:screen:quotes" still
// has a prefix left and gives no kind. Near misses such as "quote" give nullopt, not a default
// kind.
TEST(ModuleKindsTest, KeysNameTheKindsInMemberOrder) {
    const struct {
        const char *key;
        std::optional<ModuleKind> kind;
    } cases[] = {{"quotes", ModuleKind::quotes},   {"QUOTES", ModuleKind::quotes},       {"  quotes ", ModuleKind::quotes},
                 {"screen:quotes", ModuleKind::quotes}, {" Screen:Tickets", ModuleKind::tickets}, {"reports", ModuleKind::reports},
                 {"quote", std::nullopt},          {"", std::nullopt},                  {"screen:", std::nullopt},
                 {"screen:screen:quotes", std::nullopt}};
    for (const auto &c : cases) EXPECT_EQ(ModuleKinds::fromKey(QString::fromUtf8(c.key)), c.kind) << c.key;
    // The endpoint has no leading slash and uses the plural. The item key is the singular: a
    // detail reply holds its record under it, and file requests send it as "kind".
    EXPECT_EQ(ModuleKinds::endpoint(ModuleKind::tickets), "api/mobile/tickets.php");
    EXPECT_EQ(ModuleKinds::itemKey(ModuleKind::reports), "report");
    EXPECT_EQ(ModuleKinds::name(ModuleKind::quotes), "ModuleKind.quotes");
}

TEST(ModuleFormatTest, YenAndTrimmedNumbers) {
    // Halves round away from zero, so 1234.5 gives 1,235 and -2.5 gives -3. The minus sign stands
    // after the yen sign, and an amount that rounds to zero loses it: -0.4 reads "¥0", not "¥-0".
    const std::pair<double, const char *> yen[] = {{1234.5, "¥1,235"}, {0, "¥0"}, {-1234, "¥-1,234"}, {-0.4, "¥0"},
                                                   {-2.5, "¥-3"},     {999, "¥999"}, {1000000, "¥1,000,000"}, {12345678.49, "¥12,345,678"}};
    for (const auto &[amount, text] : yen) EXPECT_EQ(formatYen(amount), QString::fromUtf8(text)) << amount;
    // The value is rounded to the given number of decimals, then trailing zeros and a bare point
    // go: 3.0 becomes "3.00" and then "3". Zeros of the whole part must stay, as in "20", and
    // 0.001 at two decimals is left as "0".
    const std::tuple<double, int, const char *> numbers[] = {{3.0, 2, "3"},   {2.5, 2, "2.5"}, {1.10, 2, "1.1"},  {0.333, 2, "0.33"},
                                                             {12.5, 1, "12.5"}, {20, 1, "20"}, {10.55, 1, "10.6"}, {0.001, 2, "0"}};
    for (const auto &[value, decimals, text] : numbers) EXPECT_EQ(trimNumber(value, decimals), QLatin1String(text)) << value;
}

TEST_F(ModuleApiTest, ListSendsItsQueryInOrderAndReadsRowsOfEachKind) {
    // The reply mixes types on purpose: the id, the file count and "has_more" are text, and
    // "can_manage_all" is a number. They must read as numbers and flags all the same, and the
    // entries that are not objects must drop out without failing the page.
    revaveServer.on("GET", "/api/mobile/tickets.php",
                    FakeResponse::json(Json{{"items", Json::array({Json{{"id", "5"}, {"title", " "}, {"code", "T-5"}, {"client", "  "},
                                                                        {"due_date", "2026-12-20 18:00:00"}, {"updated_at", "2026-12-01"},
                                                                        {"tags", Json::array({Json{{"label", "null"}}, Json{{"label", "  hot "}, {"fg", "#f00"}}, 3})},
                                                                        {"file_count", "2"}},
                                                                   "junk", nullptr})},
                                            {"has_more", "1"}, {"can_manage_all", 0}}));
    const ModuleListPage page = await(ModuleApi::fetchList(ModuleKind::tickets, 3, QStringLiteral("  frame "), QString()));
    EXPECT_EQ(last().path, "/api/mobile/tickets.php");
    // Query is a list of pairs, not a map, so this also compares the order of the parameters. The
    // search text goes out trimmed, and the empty scope adds no parameter.
    EXPECT_EQ(last().query, (Query{{"ui_lang", "en"}, {"page", "3"}, {"per_page", "20"}, {"q", "frame"}}));
    ASSERT_EQ(page.items.size(), 1);
    const ModuleRow &row = page.items[0];
    EXPECT_EQ(row.id, 5);
    // A blank title counts as missing, and the row shows "#" and its id instead.
    EXPECT_EQ(row.title, "#5");
    EXPECT_EQ(row.subtitle, "T-5");  // the blank client adds no separator
    // For a ticket the highlight is the due date, cut down to its day.
    EXPECT_EQ(row.highlight, "2026-12-20");
    EXPECT_EQ(row.date, "2026-12-01");
    // One of three tags survives: the text "null" counts as no label, and 3 is not an object. The
    // label that is kept loses its outer blanks.
    ASSERT_EQ(row.tags.size(), 1);
    EXPECT_EQ(row.tags[0].label, "hot");
    EXPECT_EQ(row.tags[0].tone.fg, "#f00");
    EXPECT_EQ(row.fileCount, 2);
    EXPECT_EQ(page.page, 3);   // no "page": the one asked for
    EXPECT_EQ(page.total, 1);  // no "total": the rows read
    EXPECT_TRUE(page.hasMore);
    EXPECT_FALSE(page.canManageAll);

    // A blank query sends no "q", a scope is sent as it is; rows of the office's quotes and reports.
    const ModuleListPage quotes = await(ModuleApi::fetchList(ModuleKind::quotes, 1, QStringLiteral("   "), QStringLiteral("open")));
    EXPECT_EQ(last().query, (Query{{"ui_lang", "en"}, {"page", "1"}, {"per_page", "20"}, {"scope", "open"}}));
    ASSERT_EQ(quotes.items.size(), 2);
    EXPECT_EQ(quotes.items[0].subtitle, "Kato Steel · K-01");
    // What fills the highlight depends on the kind: a due date for tickets, an amount in yen for
    // quotes and the number for reports.
    EXPECT_EQ(quotes.items[0].highlight, "¥128,700");
    EXPECT_EQ(quotes.items[0].date, "2026-12-01");
    EXPECT_EQ(quotes.items[0].statusTone, (Tone{"#0A58CA", "#EFF6FF"}));
    EXPECT_EQ(quotes.items[1].title, "#202");
    EXPECT_EQ(quotes.items[1].highlight, "");  // no money
    EXPECT_EQ(quotes.items[1].date, "2026-12-05");  // created_at when there is no quote date
    EXPECT_TRUE(quotes.canCreate);
    const ModuleListPage reports = await(ModuleApi::fetchList(ModuleKind::reports, 1, QString(), QStringLiteral("awaiting_me")));
    ASSERT_EQ(reports.items.size(), 1);
    EXPECT_EQ(reports.items[0].title, "Login page freezes");
    EXPECT_EQ(reports.items[0].highlight, "#301");
    EXPECT_EQ(reports.items[0].person, "Aiko");
}

TEST_F(ModuleApiTest, RepliesOfAnyShapeReadAsAnEmptyPageAndFailuresPassThrough) {
    // The int is the expected total. It is 0 where the reply holds no usable object, but "total"
    // is still read, also from text, when "items" is not a list: the third reply has no rows and a
    // total of 7.
    const std::pair<FakeResponse, int> odd[] = {{FakeResponse::text("<html>busy</html>", 200, "text/html"), 0},
                                                {FakeResponse::json(Json::array({1, 2})), 0},
                                                {FakeResponse::json(Json{{"items", "none"}, {"total", "7"}}), 7}};
    for (const auto &[reply, total] : odd) {
        revaveServer.on("GET", "/api/mobile/reports.php", reply);
        const ModuleListPage page = await(ModuleApi::fetchList(ModuleKind::reports, 2, QString(), QString()));
        EXPECT_TRUE(page.items.isEmpty());
        EXPECT_EQ(page.total, total);
        // None of these replies names a page, so the requested 2 stays.
        EXPECT_EQ(page.page, 2);
    }
    // The HTTP status must reach the caller unchanged, 401 included, since moduleErrorText chooses
    // its texts by it.
    for (int status : {403, 404, 500, 401}) {
        revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(Json{{"message", "nope"}}, status));
        EXPECT_EQ(failure(ModuleApi::fetchList(ModuleKind::reports, 1, QString(), QString())).status, status);
    }
    // A refusal inside a 2xx answer is an error to show, never an empty page or list.
    const Json refused{{"ok", false}, {"error", "No access to reports."}, {"items", Json::array()}};
    revaveServer.on("GET", "/api/mobile/reports.php", FakeResponse::json(refused));
    const ApiException list = failure(ModuleApi::fetchList(ModuleKind::reports, 1, QString(), QString()));
    // The exception keeps the status of the HTTP answer, so a caller cannot tell a refusal by
    // looking for 4xx or 5xx.
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(moduleErrorText(list), "No access to reports.");
    revaveServer.on("GET", "/api/mobile/files.php", FakeResponse::json(refused));
    EXPECT_EQ(failure(ModuleApi::fetchFiles(ModuleKind::reports, 5)).message, "No access to reports.");
}

TEST_F(ModuleApiTest, DetailReadsTheRecordAndTheReplysTopLevel) {
    // The record lies under "quote", while the comments, the edit right and the web address lie
    // beside it at the top level. Both places have to be read to fill one ModuleDetail.
    revaveServer.on("GET", "/api/mobile/quotes.php",
                    FakeResponse::json(Json{{"quote", Json{{"id", 9}, {"title", "Rails"}, {"status", "sent"}, {"client", "Kato"},
                                                           {"responsible", "0"}, {"contact_name", "null"}, {"quote_date", "0.0"},
                                                           {"delivery_date", "00"}, {"accepted_at", "  "}, {"margin_percent", "12.5"},
                                                           {"description", "  "}, {"notes", "Bring the drawings."},
                                                           {"money", Json{{"material", "100"}, {"tax_percent", 8}, {"total", "x"}}},
                                                           {"items", Json::array({Json{{"name", "Rail"}, {"quantity", "4"}}, 5})}}},
                                            {"comments", Json::array({Json{{"body", "Hi"}, {"author", "Ren"}, {"mine", "1"}}})},
                                            {"can_edit", true}, {"web_url", "https://revave.example/q/9"}}));
    const ModuleDetail d = await(ModuleApi::fetchDetail(ModuleKind::quotes, 9));
    EXPECT_EQ(last().query, (Query{{"ui_lang", "en"}, {"id", "9"}}));
    using K = ModuleFieldKey;
    // A field is left out when its text is blank, "null" or exactly "0", which drops the
    // responsible person, the contact and the acceptance date. "0.0" and "00" are not that exact
    // text and stay as they are. The margin gets its percent sign here.
    EXPECT_EQ(d.fields, (QList<ModuleField>{{K::client, "Kato"}, {K::quoteDate, "0.0"}, {K::deliveryDate, "00"}, {K::margin, "12.5%"}}));
    // The description is blank, so the notes take its place.
    EXPECT_EQ(d.description, "Bring the drawings.");
    ASSERT_TRUE(d.money);
    EXPECT_EQ(d.money->material, 100);
    EXPECT_EQ(d.money->taxPercent, 8);
    // An amount that is not a number reads as 0 and does not fail the whole detail.
    EXPECT_EQ(d.money->total, 0);
    // The bare 5 among the items is skipped, so one item is left.
    ASSERT_EQ(d.items.size(), 1);
    EXPECT_EQ(d.items[0].quantity, 4);
    ASSERT_EQ(d.comments.size(), 1);
    EXPECT_TRUE(d.comments[0].mine);
    EXPECT_TRUE(d.canEdit);
    EXPECT_EQ(d.webUrl, "https://revave.example/q/9");

    // Ticket fields in their order, from the office.
    const ModuleDetail t = await(ModuleApi::fetchDetail(ModuleKind::tickets, 1));
    EXPECT_EQ(t.fields.first().key, K::code);
    EXPECT_EQ(t.fields.last().key, K::updatedAt);
    // For a ticket the optional stays empty, which differs from a quote whose total reads as 0.
    EXPECT_FALSE(t.money);
    EXPECT_EQ(t.comments.size(), 1);

    // A reply without its record: a 500 that says so, with the reply as body.
    for (const Json &reply : {Json{{"ticket", Json::array()}, {"message", "Ticket closed"}}, Json{{"ok", true}}}) {
        // An empty array in place of the record counts the same as no record at all, even when the
        // reply says "ok": true.
        revaveServer.on("GET", "/api/mobile/tickets.php", FakeResponse::json(reply));
        const ApiException e = failure(ModuleApi::fetchDetail(ModuleKind::tickets, 1));
        EXPECT_EQ(e.status, 500);
        EXPECT_EQ(e.message, "resposta sem \"ticket\"");
        EXPECT_EQ(e.body, reply);
        // The exception's own message names the missing key, but the text for the user prefers
        // "message" from the body. That works because the whole reply is kept in e.body.
        EXPECT_EQ(moduleErrorText(e), reply.contains("message") ? "Ticket closed" : "resposta sem \"ticket\"");
    }
}

TEST_F(ModuleApiTest, FilesCountEveryPositionAndTheirAddress) {
    revaveServer.on("GET", "/api/mobile/files.php",
                    FakeResponse::json(Json{{"items", Json::array({"text", Json{{"name", "a.pdf"}},
                                                                   Json{{"index", "4"}, {"size", 2.9}, {"viewer", "pdf"}, {"mime", "null"}},
                                                                   Json{{"index", "x"}, {"size", "big"}}})}}));
    const QList<AttachmentEntry> files = await(ModuleApi::fetchFiles(ModuleKind::tickets, 12));
    // Unlike the list and detail reads, this request carries no "ui_lang".
    EXPECT_EQ(last().query, (Query{{"kind", "ticket"}, {"id", "12"}}));
    ASSERT_EQ(files.size(), 3);
    // An entry without a readable index takes its position, counted from 0 with the skipped
    // entries included. "text" holds position 0 and is dropped, so a.pdf gets 1; the last entry
    // has index "x" and gets 3. Counting the kept files instead would give a.pdf 0 and address
    // another attachment.
    EXPECT_EQ(files[0].index, 1);
    EXPECT_EQ(files[0].name, "a.pdf");
    EXPECT_EQ(files[0].viewer, "file");
    EXPECT_EQ(files[0].size, 0);
    EXPECT_EQ(files[1].index, 4);
    // A fractional size is cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(files[1].size, 2);
    EXPECT_EQ(files[1].mime, "");
    EXPECT_EQ(files[2].index, 3);
    EXPECT_EQ(files[2].size, 0);
    EXPECT_EQ(ModuleApi::attachmentUrl(ModuleKind::reports, 301, 2),
              QStringLiteral("http://127.0.0.1:%1/api/mobile/file.php?kind=report&id=301&att=2").arg(revaveServer.port()));
}

TEST_F(ModuleApiTest, ACommentIsPostedAsJsonAndMarkedMine) {
    const ModuleComment c = await(ModuleApi::postTicketComment(1, QStringLiteral("  on it \n")));
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().path, "/api/mobile/ticket_comment.php");
    ASSERT_TRUE(last().json);
    // The comment goes out with its blanks and line break, unlike the search text of a list, which
    // is trimmed. Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(last().json->dump(), R"({"ticket_id":1,"body":"  on it \n"})");
    EXPECT_EQ(c.body, "  on it \n");
    EXPECT_TRUE(c.mine);
    // The office stored the comment too: the ticket starts with one, and the post makes two.
    EXPECT_EQ(office.company()["tickets"][0]["comments"].size(), 2u);

    // "ok": true is not enough. The caller needs the stored comment as an object, so a text in its
    // place fails like a missing record.
    revaveServer.on("POST", "/api/mobile/ticket_comment.php", FakeResponse::json(Json{{"ok", true}, {"comment", "saved"}}));
    const ApiException e = failure(ModuleApi::postTicketComment(1, QStringLiteral("x")));
    EXPECT_EQ(e.status, 500);
    EXPECT_EQ(e.message, "resposta sem \"comment\"");
}

TEST_F(ModuleApiTest, AReportActionIsRefusedWhenTheReplySaysOkFalse) {
    // Reopening without a reason: the office answers 200 with "ok": false.
    ApiException refused = failure(ModuleApi::confirmReport(301, QStringLiteral("   "), true));
    // The client trims the reason but still sends an empty one. The office decides that it is
    // needed, and the client has to read the refusal from the 200 answer.
    EXPECT_EQ(last().json->dump(), R"({"action":"reopen_report","id":301,"reason":""})");
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.message, "A reason is needed to reopen.");
    EXPECT_EQ(moduleErrorText(refused), "A reason is needed to reopen.");
    EXPECT_EQ(office.company()["reports"][0]["status"], "awaiting_confirmation");

    settle(ModuleApi::confirmReport(301, QStringLiteral("ignored"), false));
    // A plain confirmation leaves the given reason out of the body.
    EXPECT_EQ(last().json->dump(), R"({"action":"confirm_resolution","id":301})");
    EXPECT_EQ(office.company()["reports"][0]["status"], "confirmed");

    // Already confirmed: refused again; a refusal that names nothing still fails.
    EXPECT_EQ(failure(ModuleApi::confirmReport(301, QString(), false)).status, 200);
    // "ok" sent as the text "false" must count as a refusal too. With no message in the reply, the
    // exception can show no more than its status.
    revaveServer.on("POST", "/api/mobile/reports.php", FakeResponse::json(Json{{"ok", "false"}}));
    EXPECT_EQ(failure(ModuleApi::confirmReport(302, QString(), false)).toString(), "HTTP 200");
}

TEST_F(ModuleApiTest, TheReportActionWaitsThirtySeconds) {
    FakeResponse silent;
    silent.neverAnswer = true;
    revaveServer.on("POST", "/api/mobile/reports.php", silent);
    // The task is started without being awaited, because the server stays silent and the test
    // itself has to move the time.
    auto pending = testing_support::start(ModuleApi::confirmReport(301, QStringLiteral(" still broken "), true));
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    // The clock may move once the request has arrived and the client is waiting for the reply with
    // this limit. Advancing earlier would pass the time before that wait has begun, and the call
    // would then stay pending.
    ASSERT_TRUE(waitUntilReceiving(ModuleApi::kConfirmTimeout));
    EXPECT_EQ(last().json->dump(), R"({"action":"reopen_report","id":301,"reason":"still broken"})");
    advance(ModuleApi::kConfirmTimeout);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pending.done(); }));
}

TEST_F(ModuleApiTest, ErrorTextsPreferTheServersMessageInTheLanguage) {
    const Json body{{"message", " Geral "}, {"message_jp", "日本語"}, {"message_en", ""}};
    // The message in the user's language comes first, then "message", then a fixed text for the
    // status, and at last "HTTP" with the number. Blank messages count as missing: for "ja" with
    // 404 and "message" of two blanks, the fixed Japanese text is used.
    const struct {
        const char *lang;
        int status;
        Json body;
        const char *text;
    } cases[] = {
        {"ja", 403, body, "日本語"},
        {"en", 403, body, "Geral"},  // an empty English message falls back to "message"
        {"pt", 500, body, "Geral"},
        {"tl", 500, Json{{"message", "x"}, {"message_en", "Engl"}}, "Engl"},  // an extra language reads English
        {"en", 403, Json::object(), "You do not have permission to view this."},
        {"ja", 404, Json{{"message", "  "}}, "見つかりません。"},
        {"en", 500, Json::object(), "HTTP 500"},
        {"en", 0, body, "No connection to the server."},  // no reply: the body is not read
    };
    for (const auto &c : cases) {
        AppLang::code().set(QLatin1String(c.lang));
        // The exception's own message is left empty here, so that it cannot hide a wrong choice
        // among the body's messages.
        EXPECT_EQ(moduleErrorText(ApiException(c.status, QString(), c.body)), QString::fromUtf8(c.text)) << c.lang << c.status;
    }
    AppLang::code().set(QStringLiteral("en"));
    EXPECT_EQ(moduleErrorText(std::runtime_error("broken")), "broken");
    // The exception pointer must be unwrapped to find the status. Status 0 then wins over the
    // exception's own text "down".
    EXPECT_EQ(moduleErrorText(std::make_exception_ptr(ApiException(0, QStringLiteral("down")))), "No connection to the server.");
}

} // namespace
} // namespace zelto::test
