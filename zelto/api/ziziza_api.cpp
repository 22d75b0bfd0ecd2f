/*
 * Builds the queries of the back office's work pages and sends them through the shared Api. Each
 * query starts from the language entry and gains its own keys, then goes with a path and an
 * optional time limit to one helper that awaits the reply. Nothing is kept between calls.
 */
#include "zelto/api/ziziza_api.h"

#include "zelto/core/api.h"

namespace zelto {

namespace {

const QString kCasesPath = QStringLiteral("api/mobile/revave/v1/cases_page.php");
const QString kQuotesPath = QStringLiteral("api/mobile/revave/v1/quotes_page.php");
const QString kCasePath = QStringLiteral("api/mobile/revave/v1/ziziza_case.php");
const QString kTicketPath = QStringLiteral("api/mobile/revave/v1/tickets.php");

void addSearch(Json &query, const QString &search) {
    // A search of spaces only sends no "q" at all.
    const QString q = search.trimmed();
    if (!q.isEmpty()) query["q"] = q.toStdString();
}

// The match is exact, so "All" would be sent as a filter.
bool chosen(const QString &filter) { return !filter.isEmpty() && filter != u"all"; }

// The parameters are taken by value because a coroutine can outlive its caller's variables;
// references could dangle once it suspends.
QCoro::Task<Json> get(QString path, Json query, std::optional<Duration> timeout) {
    Api::GetOptions options;
    options.query = std::move(query);
    options.timeout = timeout;
    auto request = Api::I().revaveGet(std::move(path), std::move(options));
    co_return co_await std::move(request);
}

Json withId(qint64 id) {
    Json query = Api::I().langQuery();
    query["id"] = QString::number(id).toStdString();
    return query;
}

} // namespace

Json ZizizaApi::casesQuery(const QString &state, int page, const QString &search, const QString &section,
                           bool showInternal) {
    Json query = Api::I().langQuery();
    addSearch(query, search);
    if (chosen(state)) query["fstate"] = state.toStdString();
    if (chosen(section)) query["section"] = section.toStdString();
    if (showInternal) query["show_internal"] = "1";
    // Sent even for the first page, as text and without a range check.
    query["page"] = QString::number(page).toStdString();
    return query;
}

QCoro::Task<Json> ZizizaApi::casesPage(QString state, int page, QString search, QString section, bool showInternal) {
    // Not a coroutine itself: the query is complete before get takes it over, so the arguments
    // need not last until the reply.
    return get(kCasesPath, casesQuery(state, page, search, section, showInternal), kPageTimeout);
}

QCoro::Task<Json> ZizizaApi::quotesPage(QString search) {
    Json query = Api::I().langQuery();
    addSearch(query, search);
    return get(kQuotesPath, std::move(query), kPageTimeout);
}

// Without a limit of its own, unlike the list pages with their 40 seconds.
QCoro::Task<Json> ZizizaApi::caseInfo(qint64 caseId) { return get(kCasePath, withId(caseId), std::nullopt); }

QCoro::Task<Json> ZizizaApi::ticket(qint64 caseId) { return get(kTicketPath, withId(caseId), std::nullopt); }

// Copies each map, so the result does not depend on the reply: [{…}, null, 5, {…}] gives two
// entries.
QList<Json> gyList(const Json &value) {
    QList<Json> out;
    for (const Json &item : asList(value))
        if (item.is_object()) out << item;
    return out;
}

} // namespace zelto
