/*
 * Answers back-office requests from one JSON company kept in memory. install() hooks answer() in
 * as the server's fallback; answer() checks the path, then the token, then picks a branch by path
 * and method. List branches filter and page copies of the records, while report actions and
 * comments edit the company itself, so later answers show the change. File contents are never
 * stored: they are generated from a file's record on each request, and sampleCompany() uses the
 * same generator to fill in the sizes. Refusals and successes leave through one exit, which sets
 * the delay.
 */
#include "testing/fake_work_office.h"

#include "testing/pdf_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace testing_support {

namespace {

// A picture of the demo: a blueprint-like grid with a mark, as PNG or JPEG.
QByteArray workDemoPicture(const char *format, const QString &label) {
    // RGB32 needs no GUI application, so the picture can be painted with only the core of Qt
    // running.
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(0x1E, 0x3A, 0x8A));
    QPainter painter(&image);
    painter.setPen(QColor(0x93, 0xC5, 0xFD));
    for (int x = 0; x < image.width(); x += 50) painter.drawLine(x, 0, x, image.height());
    for (int y = 0; y < image.height(); y += 50) painter.drawLine(0, y, image.width(), y);
    // A mark per file, drawn without fonts (the devserver has no GUI application).
    painter.setBrush(QColor(0xF5, 0x9E, 0x0B));
    // The hash picks a centre from x = 200 to 1399, so with a radius of 120 the mark spans at most
    // 80 to 1519 and stays inside the 1600 pixel width. Two names usually give two places, which
    // tells the pictures apart.
    painter.drawEllipse(QPoint(200 + int(qHash(label) % 1200), 500), 120, 120);
    // Painting ends before the image is encoded, since an active painter still holds the image as
    // its device.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes straight into bytes, so the encoded picture is there once save() returns.
    image.save(&buffer, format, 85);
    return bytes;
}

// The bytes and type of one demo file, by its viewer kind and extension.
std::pair<QByteArray, QByteArray> workDemoFile(const Json &f) {
    // A record without "ext", "viewer" or "name" falls back to the defaults given here, so an
    // incomplete record still yields some content.
    const std::string ext = f.value("ext", "");
    const QString name = QString::fromStdString(f.value("name", "file"));
    // The viewer kind is tested before the extension, so a record marked "pdf" gets a PDF whatever
    // its name ends in.
    if (f.value("viewer", "") == "pdf") return {makePdf(4), "application/pdf"};
    if (ext == "png") return {workDemoPicture("PNG", name), "image/png"};
    if (ext == "jpg" || ext == "jpeg") return {workDemoPicture("JPEG", name), "image/jpeg"};
    if (ext == "dxf")
        return {QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n11\n100.0\n21\n50.0\n0\nENDSEC\n0\nEOF\n"),
                "application/dxf"};
    // Any other file consists of its own name in UTF-8: "a.txt" is 5 bytes long. The content is
    // small but differs between files.
    return {name.toUtf8(), "application/octet-stream"};
}

// The whole file (200), or the asked range of it (206; 416 past its end).
FakeResponse workFileAnswer(const QByteArray &bytes, const QByteArray &type, const QByteArray &range) {
    static const QByteArray prefix("bytes=");
    if (range.startsWith(prefix) && range.endsWith('-')) {
        bool ok = false;
        // Cuts the number out between the prefix and the final "-": "bytes=200-" has 10
        // characters, so 10 - 6 - 1 = 3 are read, "200". If they are no number, ok stays false and
        // the whole file is sent.
        const qint64 from = range.mid(prefix.size(), range.size() - prefix.size() - 1).toLongLong(&ok);
        // This test comes before the one for a partial answer, so mid() below is never asked for a
        // start past the end. An empty file answers 416 even to "bytes=0-", since 0 >= 0.
        if (ok && from >= bytes.size())
            return FakeResponse::text({}, 416).withHeader("Content-Range", "bytes */" + QByteArray::number(bytes.size()));
        // A start of 0 asks for everything and falls through to the plain 200 answer.
        if (ok && from > 0)
            return FakeResponse::text(bytes.mid(from), 206, type)
                .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                 QByteArray::number(bytes.size() - 1) + '/' + QByteArray::number(bytes.size()))
                .withHeader("Accept-Ranges", "bytes");
    }
    return FakeResponse::text(bytes, 200, type).withHeader("Accept-Ranges", "bytes");
}

// These are compared with the request path exactly, including the leading "/" and letter case. A
// new one must also go into paths(), or answer() turns it away before reaching its branch.
const QString kCasesPage = QStringLiteral("/api/mobile/revave/v1/cases_page.php");
const QString kQuotesPage = QStringLiteral("/api/mobile/revave/v1/quotes_page.php");
const QString kCase = QStringLiteral("/api/mobile/revave/v1/ziziza_case.php");
const QString kCaseTicket = QStringLiteral("/api/mobile/revave/v1/tickets.php");
const QString kQuotes = QStringLiteral("/api/mobile/quotes.php");
const QString kTickets = QStringLiteral("/api/mobile/tickets.php");
const QString kReports = QStringLiteral("/api/mobile/reports.php");
const QString kFiles = QStringLiteral("/api/mobile/files.php");
const QString kFile = QStringLiteral("/api/mobile/file.php");
const QString kComment = QStringLiteral("/api/mobile/ticket_comment.php");
// The cases page has a fixed page size; the module lists take theirs from the per_page query value
// instead.
constexpr std::size_t kCasesPerPage = 20;

std::string text(const QString &s) { return s.toStdString(); }
// Anything but a string, including null for a missing key, reads as empty text. Filters can
// therefore look at optional fields without testing for them first.
QString qtext(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// The common shape of a refusal: "ok" is false, "error" holds a short code, and the HTTP status
// says the same.
FakeResponse refusal(const char *error, int status) { return FakeResponse::json(Json{{"ok", false}, {"error", error}}, status); }

// A record matches when any one of the keys contains the search text, ignoring case: "kato" finds
// the client "Kato Steel". An empty search matches every record. A missing key counts as empty
// text and so cannot match a search that is not empty.
bool matches(const Json &record, const QString &q, std::initializer_list<const char *> keys) {
    if (q.isEmpty()) return true;
    for (const char *key : keys)
        if (qtext(record.value(key, Json())).contains(q, Qt::CaseInsensitive)) return true;
    return false;
}

// The result points into the list, so a caller can edit the record in place; it must not be kept
// across a change to the list. A record without an id counts as id 0, and the first match wins.
Json *byId(Json &list, qint64 id) {
    for (Json &r : list)
        if (r.value("id", qint64(0)) == id) return &r;
    return nullptr;
}

// The company's list of a module ("quotes", "tickets", "reports").
QString moduleOf(const QString &path) {
    // The result is used three ways: as the key of the list in the company, as a part of the web
    // address and, without its last letter, as the key of a single record. An empty result means
    // the path is no module.
    if (path == kQuotes) return QStringLiteral("quotes");
    if (path == kTickets) return QStringLiteral("tickets");
    if (path == kReports) return QStringLiteral("reports");
    return {};
}

// Copies each stage and adds the number of cases whose "state" equals the stage's "key". Stages
// without cases stay in the row with a count of 0, and a case in an unknown state is counted
// nowhere.
Json stageChips(const Json &cases, const Json &stages) {
    Json flow = Json::array();
    for (const Json &stage : stages) {
        Json chip = stage;
        chip["count"] = std::count_if(cases.begin(), cases.end(), [&](const Json &c) { return c.value("state", "") == stage.value("key", ""); });
        flow.push_back(std::move(chip));
    }
    return flow;
}

} // namespace

// The gate of answer(): a path that is not listed here goes to the other handler or gets a 404,
// even if a branch below would know it.
const QStringList &FakeWorkOffice::paths() {
    static const QStringList all{kCasesPage, kQuotesPage, kCase, kCaseTicket, kQuotes, kTickets, kReports, kFiles, kFile, kComment};
    return all;
}

// The records refer to each other by id and key, so change them together: a case's "state" must be
// a stage's "key" to be counted, and files are found under "ticket:1" for the ticket with id 1.
Json FakeWorkOffice::sampleCompany() {
    Json stages = Json::array({Json{{"key", "todo"}, {"label", "To do"}, {"color", "#64748B"}, {"icon", "fa-inbox"}, {"pipeline", false}},
                               Json{{"key", "purchasing"}, {"label", "Purchasing"}, {"color", "#2563EB"}, {"icon", "fa-cart-shopping"}, {"pipeline", true}},
                               Json{{"key", "done"}, {"label", "Done"}, {"color", "#16A34A"}, {"icon", "fa-circle-check"}, {"pipeline", false}}});
    // Case 102 is internal, so the cases page lists it only with show_internal=1. It has no
    // section and no ticket, and carries "code" where case 101 has "case_no", so the search looks
    // at both keys.
    Json cases = Json::array(
        {Json{{"id", 101}, {"case_no", "C-101"}, {"product_no", "P-1"}, {"title", "Conveyor frame"}, {"client", "Kato Steel"},
              {"client_no", "K-01"}, {"end_user", "Kato Plant 2"}, {"responsible", "Aiko"}, {"state", "purchasing"},
              {"state_label", "Purchasing"}, {"state_color", "#2563EB"}, {"state_icon", "fa-cart-shopping"}, {"section", "mech"},
              {"section_label", "Mech"}, {"section_color", "#7C3AED"}, {"due", "2026-12-20"}, {"overdue", true}, {"internal", false},
              {"products", Json::array({Json{{"id", 1}, {"name", "Frame"}, {"file_count", 2}}})},
              {"ticket", Json{{"id", 1}, {"code", "T-1"}, {"title", "Conveyor frame"}, {"status_label", "Open"}}}},
         Json{{"id", 102}, {"code", "X-102"}, {"title", "Test rig"}, {"client", "Internal"}, {"responsible", "Ren"},
              {"state", "done"}, {"state_label", "Done"}, {"state_color", "#16A34A"}, {"state_icon", "fa-circle-check"},
              {"due", "2026-11-02"}, {"overdue", false}, {"internal", true}, {"products", Json::array()}}});
    // The money of quote 201 adds up: 4 rails at 25000 make 100000, plus 12500 margin and 4500
    // labor is 117000, plus 10 % tax of 11700 is 128700. Quote 202 has an empty title and no money
    // or items. The quote ids differ from the case ids because the case page looks both up by the
    // same id.
    Json quotes = Json::array(
        {Json{{"id", 201}, {"case_no", "Q-201"}, {"title", "Guard rails"}, {"client", "Kato Steel"}, {"client_code", "K-01"},
              {"type_label", "Parts"}, {"responsible", "Aiko"}, {"status", "sent"}, {"status_label", "Sent"},
              {"status_tone", Json{{"fg", "#0A58CA"}, {"bg", "#EFF6FF"}}}, {"quote_date", "2026-12-01 10:00:00"},
              {"margin_percent", 12.5}, {"amount", "¥128,700"}, {"margin", "¥14,300"}, {"margin_rate", "12.5%"},
              {"review", Json{{"ka2", true}, {"ka3", false}}},
              {"money", Json{{"material", 100000}, {"margin_total", 12500}, {"labor", 4500}, {"additional", 0}, {"subtotal", 117000},
                             {"tax_percent", 10}, {"tax", 11700}, {"total", 128700}}},
              {"items", Json::array({Json{{"name", "Rail 2 m"}, {"quantity", 4}, {"unit_price", 25000}, {"total", 100000}, {"minutes", 90}}})},
              {"tags", Json::array({Json{{"label", "Urgent"}, {"fg", "#B91C1C"}, {"bg", "#FEF2F2"}}})}},
         Json{{"id", 202}, {"title", ""}, {"client", "Mori Foods"}, {"status", "draft"}, {"status_label", "Draft"},
              {"created_at", "2026-12-05 09:00:00"}, {"draft_kept", true}}});
    // This ticket is a separate record from the short "ticket" inside case 101. A comment posted
    // to it does not appear in the case.
    Json tickets = Json::array({Json{{"id", 1}, {"code", "T-1"}, {"title", "Conveyor frame"}, {"client", "Kato Steel"},
                                     {"priority_label", "High"}, {"responsible", "Aiko"}, {"due_date", "2026-12-20"},
                                     {"updated_at", "2026-12-10 08:30:00"}, {"status_label", "Open"}, {"file_count", 2},
                                     {"comments", Json::array({Json{{"body", "Material ordered."}, {"author", "Ren"},
                                                                    {"created_at", "2026-12-09 17:00:00"}, {"mine", false}}})}}});
    // Only report 301 can be confirmed or reopened, since the report actions demand the status
    // "awaiting_confirmation". Report 302 serves for the refusal.
    Json reports = Json::array({Json{{"id", 301}, {"subject", "Login page freezes"}, {"page_title", "Login"}, {"author", "Aiko"},
                                     {"status", "awaiting_confirmation"}, {"status_label", "Awaiting confirmation"},
                                     {"created_at", "2026-12-03 11:00:00"}, {"description", "The page stops after the password."}},
                                Json{{"id", 302}, {"subject", "Typo on invoice"}, {"page_title", "Invoices"}, {"author", "Ren"},
                                     {"status", "open"}, {"status_label", "Open"}, {"created_at", "2026-12-08 15:20:00"}}});
    // Keys are the kind and the id joined by ":", the form the file branch builds from the query.
    // A file is then picked by its "index" value, not by its place in the array. The sizes written
    // here are placeholders that the loop below replaces.
    Json files = Json{{"ticket:1", Json::array({Json{{"index", 0}, {"name", "frame.pdf"}, {"ext", "pdf"}, {"mime", "application/pdf"},
                                                     {"size", 2048}, {"viewer", "pdf"}, {"group", "Drawings"}},
                                                Json{{"index", 1}, {"name", "photo.jpg"}, {"ext", "jpg"}, {"mime", "image/jpeg"},
                                                     {"size", 0}, {"viewer", "image"}},
                                                Json{{"index", 2}, {"name", "layout.png"}, {"ext", "png"}, {"mime", "image/png"},
                                                     {"size", 0}, {"viewer", "image"}},
                                                Json{{"index", 3}, {"name", "frame.dxf"}, {"ext", "dxf"}, {"mime", ""},
                                                     {"size", 0}, {"viewer", ""}}})}};
    // The sizes the file answers really have.
    for (auto &entry : files.items())
        for (Json &f : entry.value()) f["size"] = workDemoFile(f).first.size();
    // "me" is the name put as author on comments posted during the run.
    return Json{{"stages", stages}, {"cases", cases}, {"quotes", quotes}, {"tickets", tickets},
                {"reports", reports}, {"files", files}, {"me", "Aiko"}};
}

// The handler keeps a pointer to this office, so the office must outlive the server's use of it.
// "other" is read at each request, so it may be set or changed after installing.
void FakeWorkOffice::install(FakeServer &server) {
    server.setFallback([this](const RecordedRequest &r) {
        if (auto a = answer(r)) return *a;
        return other ? other(r) : FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
    });
}

// Returning none, rather than a 404, lets the caller pass a foreign path on to another handler.
std::optional<FakeResponse> FakeWorkOffice::answer(const RecordedRequest &r) {
    if (!paths().contains(r.path)) return std::nullopt;
    // The branches sit in a lambda called at once, so that each of their returns, refusals
    // included, comes back here and gets the delay set below.
    FakeResponse out = [&]() -> FakeResponse {
        // The token is checked before anything is looked up, so a request without it learns
        // nothing about the records and changes none. The header must match in full, including the
        // word "Bearer" and one space.
        if (!token.isEmpty() && r.header("Authorization") != "Bearer " + token.toUtf8()) return refusal("unauthorized", 401);
        const bool get = r.method == QLatin1String("GET");
        // A missing or unreadable id becomes 0, which finds nothing as long as every record has an
        // id of its own.
        const qint64 id = r.queryValue(QStringLiteral("id")).toLongLong();
        // Trimming makes a search of blanks only the same as no search.
        const QString q = r.queryValue(QStringLiteral("q")).trimmed();
        // A reference, not a copy: the report and comment branches below write through it into the
        // company.
        Json &c = company_;
        if (get && r.path == kCasesPage) {
            const QString state = r.queryValue(QStringLiteral("fstate"));
            const QString section = r.queryValue(QStringLiteral("section"));
            const bool internal = r.queryValue(QStringLiteral("show_internal")) == u"1";
            // Filtering goes in two steps. "visible" only leaves out internal cases and feeds the
            // stage chips and their total; "rows" also applies stage, section and search, and
            // feeds the items, the page count and the KPIs. The chip counts therefore stay the
            // same while the user picks a stage or types a search.
            Json visible = Json::array();
            for (const Json &k : c["cases"])
                if (internal || !k.value("internal", false)) visible.push_back(k);
            Json rows = Json::array();
            for (const Json &k : visible)
                if ((state.isEmpty() || qtext(k.value("state", Json())) == state) &&
                    (section.isEmpty() || qtext(k.value("section", Json())) == section) &&
                    matches(k, q, {"title", "client", "case_no", "code", "end_user"}))
                    rows.push_back(k);
            // Rounds up: 20 rows give 39 / 20 = 1 page and 21 rows give 40 / 20 = 2. With no rows
            // the division gives 0, and max() keeps one empty page so that the clamp below has a
            // valid range.
            const int pages = std::max(1, static_cast<int>((rows.size() + kCasesPerPage - 1) / kCasesPerPage));
            // A missing page reads as 0 and becomes 1; a page past the end becomes the last one.
            // The answer reports the page really served.
            const int page = std::clamp(r.queryValue(QStringLiteral("page")).toInt(), 1, pages);
            Json items = Json::array();
            // Page 2 starts at row 20. The loop stops at the end of the rows or at a full page,
            // whichever comes first.
            for (std::size_t i = std::size_t(page - 1) * kCasesPerPage; i < rows.size() && items.size() < kCasesPerPage; ++i)
                items.push_back(rows[i]);
            // Counted over all matching rows, not only those on the served page.
            const auto overdue = std::count_if(rows.begin(), rows.end(), [](const Json &k) { return k.value("overdue", false); });
            return FakeResponse::json(Json{
                {"ok", true}, {"items", items}, {"page", page}, {"total_pages", pages}, {"total", rows.size()},
                {"labels", Json{{"search", "Search cases"}, {"col_state", "Status"}, {"client", "Customer"}, {"end_user", "End user"}, {"due", "Due"}}},
                {"kpis", Json::array({Json{{"key", "open"}, {"label", "Open cases"}, {"value", rows.size()}, {"tone", "blue"}},
                                      Json{{"key", "overdue"}, {"label", "Overdue"}, {"value", overdue}, {"tone", "red"}}})},
                {"all_label", "All"}, {"flow_total", visible.size()}, {"flow", stageChips(visible, c["stages"])},
                {"sections", Json::array({Json{{"value", "all"}, {"label", "All"}}, Json{{"value", "mech"}, {"label", "Mech"}, {"color", "#7C3AED"}},
                                          Json{{"value", "elec"}, {"label", "Elec"}, {"color", "#0891B2"}}})},
                {"web_url", "https://revave.example/cases"}});
        }
        if (get && r.path == kQuotesPage) {
            Json items = Json::array();
            // Both counts cover only the quotes that match the search, so unlike the stage chips
            // of the cases page they change with it. This page has no paging: all matches are sent
            // at once.
            int sent = 0, draft = 0;
            for (const Json &k : c["quotes"])
                if (matches(k, q, {"title", "client", "case_no"})) {
                    items.push_back(k);
                    (k.value("status", "") == "sent" ? sent : draft) += 1;
                }
            return FakeResponse::json(Json{{"ok", true}, {"items", items},
                                           {"statuses", Json::array({Json{{"key", "sent"}, {"label", "Sent"}, {"count", sent}, {"color", "#0A58CA"}, {"icon", "fa-paper-plane"}},
                                                                     Json{{"key", "draft"}, {"label", "Draft"}, {"count", draft}, {"icon", "fa-pen"}}})},
                                           {"labels", Json{{"search", "Search quotes"}, {"client", "Customer"}, {"end_user", "End user"}, {"due", "Due"},
                                                           {"amount", "Amount"}, {"margin", "Margin"}, {"subtotal", "Subtotal"}, {"created", "Created"}}}, {"can_edit", true},
                                           {"new_url", "https://revave.example/quotes/new"}});
        }
        if (get && (r.path == kCase || r.path == kCaseTicket)) {
            // Cases are searched first, so a quote with the same id as a case could not be opened
            // here.
            Json *k = byId(c["cases"], id);
            if (!k) k = byId(c["quotes"], id);  // a quote opens as its case
            if (!k) return refusal("not_found", 404);
            if (r.path == kCase) {
                // The case's own keys at the top, as the case screen reads them, and under "case" as well.
                Json reply = *k;
                // The ticket is taken out of the top level only; the copy under "case" still has
                // it. The next keys are set after copying the record, so they win over keys of the
                // same name in it.
                reply.erase("ticket");
                reply["ok"] = true;
                reply["case"] = *k;
                reply["web_url"] = "https://revave.example/cases/" + std::to_string(id);
                return FakeResponse::json(reply);
            }
            // A quote, or a case without a ticket such as 102, answers with an empty object and
            // not with a 404.
            return FakeResponse::json(Json{{"ok", true}, {"ticket", k->value("ticket", Json::object())}});
        }
        // Only GET is handled here. A POST to the reports path goes on to the report actions
        // below, and a POST to quotes or tickets ends in the 405.
        if (const QString module = moduleOf(r.path); !module.isEmpty() && get) {
            Json &list = c[text(module)];
            // Dropping the last letter gives the key of a single record: "tickets" becomes
            // "ticket".
            const std::string item = text(module.chopped(1));
            // The raw text decides between record and list, not the parsed number. So "id=abc"
            // asks for record 0 and gets a 404 instead of the list.
            if (!r.queryValue(QStringLiteral("id")).isEmpty()) {
                Json *rec = byId(list, id);
                if (!rec) return refusal("not_found", 404);
                // Comments are sent twice, inside the record and beside it; a record without any
                // gives an empty array.
                return FakeResponse::json(Json{{"ok", true}, {item, *rec}, {"comments", rec->value("comments", Json::array())},
                                               {"can_edit", module == u"tickets"},
                                               {"web_url", "https://revave.example/" + text(module) + "/" + std::to_string(id)}});
            }
            // Both "awaiting" scopes keep only records with the status "awaiting_confirmation";
            // any other scope filters nothing.
            const QString scope = r.queryValue(QStringLiteral("scope"));
            Json rows = Json::array();
            for (const Json &k : list)
                if (matches(k, q, {"title", "subject", "client", "code"}) &&
                    ((scope != u"awaiting_me" && scope != u"awaiting") || k.value("status", "") == "awaiting_confirmation"))
                    rows.push_back(k);
            // The floor of 1 keeps the page size positive, so a missing per_page gives one row per
            // page.
            const int per = std::max(1, r.queryValue(QStringLiteral("per_page")).toInt());
            // There is no upper limit, unlike on the cases page: a page past the end gives an
            // empty list.
            const int page = std::max(1, r.queryValue(QStringLiteral("page")).toInt());
            Json items = Json::array();
            for (std::size_t i = std::size_t(page - 1) * per; i < rows.size() && items.size() < std::size_t(per); ++i) items.push_back(rows[i]);
            // "has_more" compares the total with the rows up to this page: with 5 rows and 2 per
            // page, page 2 has more (5 > 4) and page 3 does not (5 > 6 is false).
            return FakeResponse::json(Json{{"ok", true}, {"items", items}, {"page", page}, {"total", rows.size()},
                                           {"has_more", rows.size() > std::size_t(page) * std::size_t(per)}, {"can_manage_all", module == u"reports"},
                                           {"can_create", module == u"quotes"}});
        }
        if (r.method == QLatin1String("POST") && r.path == kReports) {
            // A request without a JSON body is treated as an empty object, so it looks for id 0
            // and gets the 404.
            const Json body = r.json.value_or(Json::object());
            Json *rec = byId(c["reports"], body.value("id", qint64(0)));
            if (!rec) return refusal("not_found", 404);
            const std::string action = body.value("action", "");
            // The status is tested before the action. Once a report is confirmed or reopened, a
            // second action gets this message, even if its name is unknown.
            if (rec->value("status", "") != "awaiting_confirmation")
                return FakeResponse::json(Json{{"ok", false}, {"error", "This report is not waiting for a confirmation."}});
            if (action == "confirm_resolution") {
                (*rec)["status"] = "confirmed";
                (*rec)["status_label"] = "Confirmed";
            } else if (action == "reopen_report") {
                // This returns before the status is touched, so the report goes on waiting. The
                // reason only has to be non-empty; it is not stored.
                if (body.value("reason", "").empty()) return FakeResponse::json(Json{{"ok", false}, {"error", "A reason is needed to reopen."}});
                (*rec)["status"] = "reopened";
                (*rec)["status_label"] = "Reopened";
            } else {
                return refusal("unknown_action", 400);
            }
            return FakeResponse::json(Json{{"ok", true}});
        }
        if (r.method == QLatin1String("POST") && r.path == kComment) {
            // The ticket is named by "ticket_id" here, while the report actions use "id".
            const Json body = r.json.value_or(Json::object());
            Json *rec = byId(c["tickets"], body.value("ticket_id", qint64(0)));
            if (!rec) return refusal("not_found", 404);
            // The fixed time keeps answers the same from run to run, so a test can compare them in
            // full.
            const Json comment{{"body", body.value("body", "")}, {"author", c.value("me", "")}, {"created_at", "2026-12-16 12:00:00"}, {"mine", true}};
            // A ticket without a list of comments, such as one a demo added, gets an empty one
            // first, so that the push below always has an array.
            if (!rec->contains("comments") || !(*rec)["comments"].is_array()) (*rec)["comments"] = Json::array();
            (*rec)["comments"].push_back(comment);
            // Sends back the comment as it was stored, so the client can show it without loading
            // the ticket again.
            return FakeResponse::json(Json{{"ok", true}, {"comment", comment}});
        }
        if (get && (r.path == kFiles || r.path == kFile)) {
            // For example "kind=ticket&id=1" gives "ticket:1". A missing id gives 0 and so
            // "ticket:0".
            const std::string key = text(r.queryValue(QStringLiteral("kind"))) + ":" + std::to_string(id);
            // An unknown key gives an empty list, so asking for the files of a record without any
            // succeeds. The company needs a "files" object, since value() throws on anything else.
            const Json files = c["files"].value(key, Json::array());
            if (r.path == kFiles) return FakeResponse::json(Json{{"ok", true}, {"items", files}});
            // A missing "att" reads as 0 and so picks the file with index 0.
            const qint64 att = r.queryValue(QStringLiteral("att")).toLongLong();
            for (const Json &f : files)
                if (f.value("index", qint64(-1)) == att) {
                    // The whole content is made again for each request, and a range is cut from it
                    // afterwards. Resuming works because the same record gives the same bytes.
                    const auto [bytes, type] = workDemoFile(f);
                    return workFileAnswer(bytes, type, r.header("Range"));
                }
            return refusal("not_found", 404);
        }
        // Reached when the path is known but no branch takes the method, such as a POST to the
        // cases page.
        return refusal("method_not_allowed", 405);
    }();
    // Read when the answer is made, so a test can change the delay between requests and let a
    // later answer overtake an earlier one.
    out.delay = delay;
    return out;
}

} // namespace testing_support
