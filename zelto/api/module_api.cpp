/*
 * Sends the requests for quotes, tickets and reports, and turns the JSON replies into plain value
 * records. Each request follows one path: build the query or body, await the reply through the
 * shared Api object, let a refusal throw, then hand the JSON to a reader or unpack it on the spot.
 * The refusal check comes before the search for expected members, so the server's own words win
 * over a complaint about a gap in the reply. The readers are static and hold no state, so a screen
 * can call them on a reply it already has. The functions at the end turn failures and numbers into
 * display text.
 */
#include "zelto/api/module_api.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/config.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

using json_fields::at;

// kFilePath is not requested here: attachmentUrl only builds an address from it. The other paths
// are passed to revaveGet or revavePost.
const QString kFilesPath = QStringLiteral("api/mobile/files.php");
const QString kFilePath = QStringLiteral("api/mobile/file.php");
const QString kCommentPath = QStringLiteral("api/mobile/ticket_comment.php");
const QString kReportsPath = QStringLiteral("api/mobile/reports.php");

// Amounts and quantities: a number as is, a text parsed, anything else 0.
double num(const Json &v) {
    // A JSON number skips the finiteness test below, which concerns parsed text only.
    if (v.is_number()) return v.get<double>();
    if (v.is_null()) return 0.0;
    bool ok = false;
    const double d = asStr(v).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

QString str(const Json &map, std::string_view key) { return asStr(at(map, key)); }

// A blank title would leave a list line with nothing to show, so the record's number stands in: id
// 12 gives "#12".
QString titleOr(const Json &map, std::string_view key) {
    const QString title = str(map, key).trimmed();
    return title.isEmpty() ? QStringLiteral("#%1").arg(asInt(at(map, "id"))) : title;
}

// Keeps the day of a timestamp: a ten-character year-month-day followed by a time loses the time.
// Ten characters or fewer pass unchanged, empty text included.
QString cut10(const QString &text) { return text.size() < 11 ? text : text.left(10); }

// Blank parts are left out before joining, so a lone client code gets no stray separator. Kept
// parts are joined as they came, not trimmed.
QString joinDots(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty()) kept << p;
    return kept.join(QStringLiteral(" · "));
}

// Entries that are not objects or have a blank label are dropped, which keeps the promise that a
// ModuleTag label is trimmed and not empty. Colours are passed on unchecked.
QList<ModuleTag> tagsOf(const Json &value) {
    QList<ModuleTag> out;
    for (const Json &t : asList(value)) {
        if (!t.is_object()) continue;
        const QString label = str(t, "label").trimmed();
        if (label.isEmpty()) continue;
        out << ModuleTag{label, Tone{str(t, "fg"), str(t, "bg")}};
    }
    return out;
}

// Appends a field only when it has something to show. The texts "null" and "0" count as no value,
// so an unset reference number does not appear as a field. The order of the calls is the order of
// the fields in the record.
void add(QList<ModuleField> &fields, ModuleFieldKey key, const Json &value) {
    const QString text = asStr(value).trimmed();
    if (text.isEmpty() || text == u"null" || text == u"0") return;
    fields << ModuleField{key, text};
}

// Whether a comment is the user's own is read from each entry's "mine" here, as no override is
// passed.
QList<ModuleComment> commentsOf(const Json &value) {
    QList<ModuleComment> out;
    for (const Json &c : asList(value))
        if (c.is_object()) out << ModuleComment::fromJson(c);
    return out;
}

// An index or size: an integer as is, a real truncated, a text parsed, else `fallback`.
qint64 wholeOr(const Json &v, qint64 fallback) {
    if (v.is_null()) return fallback;
    if (v.is_number_integer()) return v.get<qint64>();
    // The cast cuts towards zero: 2.9 becomes 2.
    if (v.is_number()) return static_cast<qint64>(v.get<double>());
    return parseIntText(asStr(v).trimmed()).value_or(fallback);
}

// The status is not 0 and the reply travels as the body, so moduleErrorText can still show a
// message the server put in it. A reply that is not an object is replaced by an empty one, which
// keeps the key lookups there valid.
ApiException missing(const QString &what, const Json &reply) {
    return ApiException(500, QStringLiteral("resposta sem \"%1\"").arg(what), reply.is_object() ? reply : Json::object());
}

// The callers add their own keys to the returned object, so it must be a fresh value for each
// request.
Json langQuery() { return Api::I().langQuery(); }

} // namespace

// ---- kinds and fields

std::optional<ModuleKind> ModuleKinds::fromKey(const QString &key) {
    QString k = key.trimmed().toLower();
    // Lower-casing comes first, so "Screen:Quotes" matches too. What follows the prefix is not
    // trimmed again: "screen: quotes" keeps its inner space and finds no kind.
    if (k.startsWith(QLatin1String("screen:"))) k = k.mid(7);
    for (ModuleKind kind : kAll)
        if (k == ModuleKinds::key(kind)) return kind;
    return std::nullopt;
}

// Endpoints, item keys, titles and names are all built from this text, so changing one key changes
// request paths and text lookups as well. The empty result is reached only by a value outside the
// enumerators.
QString ModuleKinds::key(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::quotes: return QStringLiteral("quotes");
    case ModuleKind::tickets: return QStringLiteral("tickets");
    case ModuleKind::reports: return QStringLiteral("reports");
    }
    return {};
}

// For quotes this gives "api/mobile/quotes.php". The list and the detail share it; the query
// decides which one is asked for.
QString ModuleKinds::endpoint(ModuleKind kind) { return QStringLiteral("api/mobile/%1.php").arg(key(kind)); }

// Drops the last letter to get the singular: "quotes" becomes "quote". A new kind whose key does
// not end in a plain plural "s" would need its own case.
QString ModuleKinds::itemKey(ModuleKind kind) { return key(kind).chopped(1); }

// Looks up "module_quotes_title" and its siblings, so a new kind needs a matching entry in the
// texts.
QString ModuleKinds::defaultTitle(ModuleKind kind) { return s(QStringLiteral("module_%1_title").arg(key(kind))); }

QString ModuleKinds::name(ModuleKind kind) { return QStringLiteral("ModuleKind.") + key(kind); }

// The two quote dates use the "quote_field_" prefix, unlike the other keys, so the key cannot be
// built from the enumerator's name. With no default branch, a compiler can warn when a new
// enumerator is left out.
QString moduleFieldLabelKey(ModuleFieldKey key) {
    switch (key) {
    case ModuleFieldKey::code: return QStringLiteral("field_code");
    case ModuleFieldKey::type: return QStringLiteral("field_type");
    case ModuleFieldKey::priority: return QStringLiteral("field_priority");
    case ModuleFieldKey::client: return QStringLiteral("field_client");
    case ModuleFieldKey::responsible: return QStringLiteral("field_responsible");
    case ModuleFieldKey::author: return QStringLiteral("field_author");
    case ModuleFieldKey::department: return QStringLiteral("field_department");
    case ModuleFieldKey::projectRef: return QStringLiteral("field_project_ref");
    case ModuleFieldKey::workOrderRef: return QStringLiteral("field_work_order_ref");
    case ModuleFieldKey::page: return QStringLiteral("field_page");
    case ModuleFieldKey::dueDate: return QStringLiteral("field_due_date");
    case ModuleFieldKey::quoteDate: return QStringLiteral("quote_field_quote_date");
    case ModuleFieldKey::deliveryDate: return QStringLiteral("quote_field_delivery_date");
    case ModuleFieldKey::createdAt: return QStringLiteral("field_created_at");
    case ModuleFieldKey::updatedAt: return QStringLiteral("field_updated_at");
    case ModuleFieldKey::resolvedAt: return QStringLiteral("field_resolved_at");
    case ModuleFieldKey::acceptedAt: return QStringLiteral("field_accepted_at");
    case ModuleFieldKey::contact: return QStringLiteral("field_contact");
    case ModuleFieldKey::margin: return QStringLiteral("field_margin");
    }
    return {};
}

QString moduleFieldLabel(ModuleFieldKey key) { return s(moduleFieldLabelKey(key)); }

// ---- records

Tone Tone::fromJson(const Json &value) {
    const Json &map = asMap(value);
    if (map.empty()) return {};
    return Tone{str(map, "fg"), str(map, "bg")};
}

// A given `mine` wins over the reply's own flag. postTicketComment passes true; without an
// argument the "mine" member decides.
ModuleComment ModuleComment::fromJson(const Json &map, std::optional<bool> mine) {
    return ModuleComment{str(map, "body"), str(map, "author"), str(map, "created_at"),
                         mine.value_or(asBool(at(map, "mine")))};
}

// The values are matched to the members by position. All eight are doubles, so a changed order
// here or in the struct would compile and silently swap amounts.
QuoteMoney QuoteMoney::fromJson(const Json &map) {
    return QuoteMoney{num(at(map, "material")), num(at(map, "margin_total")), num(at(map, "labor")),
                      num(at(map, "additional")), num(at(map, "subtotal")), num(at(map, "tax_percent")),
                      num(at(map, "tax")), num(at(map, "total"))};
}

// Filled by position too: five texts first, then four numbers, in the order the struct declares
// them.
QuoteItemLine QuoteItemLine::fromJson(const Json &map) {
    return QuoteItemLine{str(map, "name"), str(map, "sku"), str(map, "unit"), str(map, "dimensions"), str(map, "notes"),
                         num(at(map, "quantity")), num(at(map, "unit_price")), num(at(map, "total")),
                         num(at(map, "minutes"))};
}

// The comments are always replaced, even by an empty list, while the edit right and the address
// change only when given. fetchDetail needs this because those three stand beside the record in
// the reply, not inside it.
ModuleDetail ModuleDetail::copyWith(QList<ModuleComment> newComments, std::optional<bool> newCanEdit,
                                    std::optional<QString> newWebUrl) const {
    ModuleDetail copy = *this;
    copy.comments = std::move(newComments);
    if (newCanEdit) copy.canEdit = *newCanEdit;
    if (newWebUrl) copy.webUrl = *newWebUrl;
    return copy;
}

// ---- readers

ModuleRow ModuleApi::readRow(ModuleKind kind, const Json &m) {
    // The members common to all kinds come first; the switch then fills the rest, since each kind
    // has other source names for its title, person and date.
    ModuleRow row;
    row.id = asInt(at(m, "id"));
    row.statusLabel = str(m, "status_label");
    row.statusTone = Tone::fromJson(at(m, "status_tone"));
    row.tags = tagsOf(at(m, "tags"));
    row.fileCount = asInt(at(m, "file_count"));
    switch (kind) {
    case ModuleKind::quotes: {
        row.title = titleOr(m, "title");
        row.subtitle = joinDots({str(m, "client"), str(m, "client_code")});
        row.typeLabel = str(m, "type_label");
        const double total = num(at(asMap(at(m, "money")), "total"));
        // A zero, negative or unreadable total leaves the highlight empty instead of showing "¥0".
        if (total > 0) row.highlight = formatYen(total);
        row.person = str(m, "responsible");
        const QString quoteDate = str(m, "quote_date");
        // The creation time stands in when the quote has no date of its own.
        row.date = cut10(quoteDate.isEmpty() ? str(m, "created_at") : quoteDate);
        break;
    }
    case ModuleKind::tickets:
        row.title = titleOr(m, "title");
        row.subtitle = joinDots({str(m, "code"), str(m, "client")});
        row.highlight = cut10(str(m, "due_date"));
        row.person = str(m, "responsible");
        row.date = cut10(str(m, "updated_at"));
        break;
    case ModuleKind::reports:
        row.title = titleOr(m, "subject");
        row.subtitle = str(m, "page_title");
        // Reports have no amount or due date to highlight, so their number is shown. With a blank
        // subject, the title reads the same.
        row.highlight = QStringLiteral("#%1").arg(row.id);
        row.person = str(m, "author");
        row.date = cut10(str(m, "created_at"));
        break;
    }
    return row;
}

ModuleListPage ModuleApi::readList(ModuleKind kind, const Json &reply, int requestedPage) {
    ModuleListPage page;
    for (const Json &item : asList(at(reply, "items")))
        if (item.is_object()) page.items << readRow(kind, item);
    // Without a page number in the reply, the requested one is kept.
    page.page = asInt(at(reply, "page"), requestedPage);
    // The fallback counts the rows kept above, so entries skipped for not being objects are not
    // included.
    page.total = asInt(at(reply, "total"), page.items.size());
    page.hasMore = asBool(at(reply, "has_more"));
    page.canManageAll = asBool(at(reply, "can_manage_all"));
    page.canCreate = asBool(at(reply, "can_create"));
    return page;
}

// Comments, edit right and web address keep their defaults here; fetchDetail adds them afterwards.
// A screen calling this directly must do the same if it needs them.
ModuleDetail ModuleApi::readDetail(ModuleKind kind, const Json &r) {
    using K = ModuleFieldKey;
    ModuleDetail d;
    d.id = asInt(at(r, "id"));
    d.status = str(r, "status");
    d.statusLabel = str(r, "status_label");
    d.statusTone = Tone::fromJson(at(r, "status_tone"));
    d.tags = tagsOf(at(r, "tags"));
    QList<ModuleField> &f = d.fields;
    switch (kind) {
    case ModuleKind::reports:
        d.title = titleOr(r, "subject");
        add(f, K::type, at(r, "type_label"));
        add(f, K::author, at(r, "author"));
        add(f, K::page, at(r, "page_title"));
        add(f, K::createdAt, at(r, "created_at"));
        add(f, K::updatedAt, at(r, "updated_at"));
        add(f, K::resolvedAt, at(r, "resolved_at"));
        d.description = str(r, "description");
        break;
    case ModuleKind::tickets:
        d.title = titleOr(r, "title");
        add(f, K::code, at(r, "code"));
        add(f, K::priority, at(r, "priority_label"));
        add(f, K::client, at(r, "client"));
        add(f, K::responsible, at(r, "responsible"));
        add(f, K::author, at(r, "created_by"));
        add(f, K::department, at(r, "department"));
        add(f, K::projectRef, at(r, "project_ref"));
        add(f, K::workOrderRef, at(r, "work_order_ref"));
        add(f, K::dueDate, at(r, "due_date"));
        add(f, K::createdAt, at(r, "created_at"));
        add(f, K::updatedAt, at(r, "updated_at"));
        d.description = str(r, "description");
        break;
    case ModuleKind::quotes: {
        d.title = titleOr(r, "title");
        add(f, K::type, at(r, "type_label"));
        add(f, K::client, at(r, "client"));
        add(f, K::responsible, at(r, "responsible"));
        add(f, K::contact, at(r, "contact_name"));
        add(f, K::quoteDate, at(r, "quote_date"));
        add(f, K::deliveryDate, at(r, "delivery_date"));
        const double margin = num(at(r, "margin_percent"));
        // Bypasses add because of the percent sign: "0%" would slip past its test for "0", so the
        // check for a positive value is made here. One decimal at most: 12.5 gives "12.5%", 30
        // gives "30%".
        if (margin > 0) f << ModuleField{K::margin, trimNumber(margin, 1) + QLatin1Char('%')};
        add(f, K::acceptedAt, at(r, "accepted_at"));
        add(f, K::createdAt, at(r, "created_at"));
        add(f, K::updatedAt, at(r, "updated_at"));
        // Description and notes become one text with an empty line between them; if one is blank,
        // the other stands alone with no gap.
        QStringList text;
        for (const QString &part : {str(r, "description"), str(r, "notes")})
            if (!part.trimmed().isEmpty()) text << part;
        d.description = text.join(QStringLiteral("\n\n"));
        for (const Json &item : asList(at(r, "items")))
            if (item.is_object()) d.items << QuoteItemLine::fromJson(item);
        // Set only when the reply holds a money object, so a quote without amounts stays distinct
        // from one whose amounts are all 0.
        if (at(r, "money").is_object()) d.money = QuoteMoney::fromJson(at(r, "money"));
        break;
    }
    }
    return d;
}

QList<AttachmentEntry> ModuleApi::readFiles(const Json &reply) {
    QList<AttachmentEntry> out;
    qint64 position = 0;
    for (const Json &item : asList(at(reply, "items"))) {
        // Counted before the skip, so an entry that is not an object still uses up a number. If
        // the first of two entries is skipped, the second gets 1, its true place in the reply.
        const qint64 here = position++;
        if (!item.is_object()) continue;
        AttachmentEntry e;
        // This number goes back to the server as `att` through attachmentUrl, so a wrong value
        // would open another file. The place in the reply is used only when no readable index was
        // sent.
        e.index = wholeOr(at(item, "index"), here);
        e.name = str(item, "name");
        e.ext = str(item, "ext");
        e.mime = str(item, "mime");
        e.size = wholeOr(at(item, "size"), 0);
        e.viewer = asStr(at(item, "viewer"), QStringLiteral("file"));
        e.group = str(item, "group");
        out << e;
    }
    return out;
}

// ---- requests

namespace {

// A 2xx answer holding "ok": false refuses what was asked, with the server's
// words: its "error", else its "message", trimmed.
void throwIfRefused(const Json &reply) {
    checkRefusal(reply, {.first = "error", .second = "message", .text = RefusalReading::Text::firstNonBlank});
}

}  // namespace

// The parameters are taken by value so that they live in the coroutine frame: `kind` and `page`
// are still needed after the request has suspended, when a caller's own variables may be gone.
QCoro::Task<ModuleListPage> ModuleApi::fetchList(ModuleKind kind, int page, QString query, QString scope) {
    Api::GetOptions options;
    options.query = langQuery();
    options.query["page"] = QString::number(page).toStdString();
    options.query["per_page"] = QString::number(kPerPage).toStdString();
    if (!scope.isEmpty()) options.query["scope"] = scope.toStdString();
    const QString q = query.trimmed();
    if (!q.isEmpty()) options.query["q"] = q.toStdString();
    auto request = Api::I().revaveGet(ModuleKinds::endpoint(kind), options);
    const Json reply = co_await std::move(request);
    throwIfRefused(reply);
    co_return readList(kind, reply, page);
}

// Uses the same endpoint as fetchList; sending `id` in place of the page values asks for a single
// record.
QCoro::Task<ModuleDetail> ModuleApi::fetchDetail(ModuleKind kind, qint64 id) {
    Api::GetOptions options;
    options.query = langQuery();
    options.query["id"] = QString::number(id).toStdString();
    auto request = Api::I().revaveGet(ModuleKinds::endpoint(kind), options);
    const Json reply = co_await std::move(request);
    throwIfRefused(reply);
    const QString itemKey = ModuleKinds::itemKey(kind);
    // This reference points into `reply`, which stays in the coroutine frame until the result has
    // been built.
    const Json &record = at(reply, itemKey.toStdString());
    if (!record.is_object()) throw missing(itemKey, reply);
    co_return readDetail(kind, record).copyWith(commentsOf(at(reply, "comments")), asBool(at(reply, "can_edit")),
                                                str(reply, "web_url"));
}

QCoro::Task<QList<AttachmentEntry>> ModuleApi::fetchFiles(ModuleKind kind, qint64 id) {
    Api::GetOptions options;
    // The file requests name the kind in the singular, "quote" rather than "quotes", and carry no
    // language values.
    options.query = Json{{"kind", ModuleKinds::itemKey(kind).toStdString()}, {"id", QString::number(id).toStdString()}};
    auto request = Api::I().revaveGet(kFilesPath, options);
    const Json reply = co_await std::move(request);
    throwIfRefused(reply);
    co_return readFiles(reply);
}

QString ModuleApi::attachmentUrl(ModuleKind kind, qint64 id, qint64 index) {
    // The first arg call fills %1 and %2 together, the next two fill %3 and %4. Quote 12 with file
    // 0 ends in "?kind=quote&id=12&att=0". Nothing is requested here.
    return AppConfig::revave(QStringLiteral("%1?kind=%2&id=%3&att=%4").arg(kFilePath, ModuleKinds::itemKey(kind)).arg(id).arg(index));
}

QCoro::Task<ModuleComment> ModuleApi::postTicketComment(qint64 ticketId, QString body) {
    Api::PostOptions options;
    // The text is sent as typed, without trimming or a check for blank input, so a caller that
    // wants either must do it first.
    options.json = Json{{"ticket_id", ticketId}, {"body", body.toStdString()}};
    auto request = Api::I().revavePost(kCommentPath, options);
    const Json reply = co_await std::move(request);
    throwIfRefused(reply);
    const Json &comment = at(reply, "comment");
    if (!comment.is_object()) throw missing(QStringLiteral("comment"), reply);
    // The user has just written this comment, so it is marked as theirs whatever the reply says.
    co_return ModuleComment::fromJson(comment, true);
}

QCoro::Task<void> ModuleApi::confirmReport(qint64 reportId, QString reason, bool reopen) {
    Api::PostOptions options;
    Json body{{"action", reopen ? "reopen_report" : "confirm_resolution"}, {"id", reportId}};
    // The reason is sent only when reopening; on a confirmation the argument is ignored.
    if (reopen) body["reason"] = reason.trimmed().toStdString();
    options.json = std::move(body);
    options.timeout = kConfirmTimeout;
    auto request = Api::I().revavePost(kReportsPath, options);
    const Json reply = co_await std::move(request);
    // Nothing is read from an accepted reply: returning without an exception is the success
    // signal.
    throwIfRefused(reply);
}

// ---- new quotes

namespace {

// One path serves four operations, told apart by "action": "form" and "clients" are GET requests,
// "preview" and "create" are POST requests.
const QString kQuoteCreatePath = QStringLiteral("api/mobile/quote_create.php");

std::string quoteStd(const QString &text) { return text.toStdString(); }

}  // namespace

// An argument that is given replaces the field even when it is an empty text, which is how a field
// is cleared; only an absent one keeps the old value. `notes` is not carried over and keeps its
// empty default.
QuoteDraftItem QuoteDraftItem::copyWith(std::optional<QString> newName, std::optional<QString> newQuantity,
                                        std::optional<QString> newUnit, std::optional<QString> newUnitPrice,
                                        std::optional<QString> newMinutes) const {
    QuoteDraftItem item;
    item.name = newName.value_or(name);
    item.quantity = newQuantity.value_or(quantity);
    item.unit = newUnit.value_or(unit);
    item.unitPrice = newUnitPrice.value_or(unitPrice);
    item.minutes = newMinutes.value_or(minutes);
    return item;
}

// Numbers are passed on as text without being parsed or checked here, so an odd quantity reaches
// the server as typed. Building both bodies in one place makes a preview and the later create send
// the same items and rates.
Json ModuleApi::quotePayload(const QString &action, const QString &marginPercent, const QString &hourRate,
                             const QList<QuoteDraftItem> &items) {
    Json list = Json::array();
    for (const QuoteDraftItem &item : items) {
        // A line without a name is left out even if its other fields are filled, so the array can
        // be shorter than `items`, or empty.
        if (item.name.trimmed().isEmpty()) continue;
        list.push_back(Json{{"name", quoteStd(item.name.trimmed())},
                            {"quantity", quoteStd(item.quantity.trimmed())},
                            {"unit", quoteStd(item.unit.trimmed())},
                            {"unit_price", quoteStd(item.unitPrice.trimmed())},
                            {"minutes", quoteStd(item.minutes.trimmed())},
                            {"notes", ""}});
    }
    return Json{{"action", quoteStd(action)},
                {"ui_lang", quoteStd(AppLang::apiLang())},
                {"margin_percent", quoteStd(marginPercent.trimmed())},
                {"hour_rate", quoteStd(hourRate.trimmed())},
                {"items", std::move(list)}};
}

QuoteFormDefaults ModuleApi::readQuoteForm(const Json &reply) {
    QuoteFormDefaults d;
    const Json &rule = asMap(at(reply, "rule"));
    d.version = str(rule, "version");
    d.marginPercent = num(at(rule, "margin_percent"));
    // An object whose rate cannot be read still gives an entry, with a rate of 0.
    for (const Json &rate : asList(at(rule, "hour_rates")))
        if (rate.is_object()) d.ruleRates << QuoteRuleRate{num(at(rate, "hour_rate"))};
    const Json &labor = asMap(at(reply, "labor"));
    d.laborRate = num(at(labor, "hour_rate"));
    d.rateEditable = asBool(at(labor, "may_override"));
    for (const Json &unit : asList(at(reply, "units"))) {
        const QString name = asStr(unit);
        // The blank test uses a trimmed copy, but the unit name is stored as it was sent.
        if (!name.trimmed().isEmpty()) d.units << name;
    }
    return d;
}

QCoro::Task<QuoteFormDefaults> ModuleApi::fetchQuoteForm() {
    Api::GetOptions options;
    options.query = Json{{"action", "form"}, {"ui_lang", quoteStd(AppLang::apiLang())}};
    auto request = Api::I().revaveGet(kQuoteCreatePath, options);
    const Json reply = co_await std::move(request);
    throwIfRefused(reply);
    co_return readQuoteForm(reply);
}

QCoro::Task<QList<QuoteClient>> ModuleApi::searchQuoteClients(QString query) {
    Api::GetOptions options;
    options.query = Json{{"action", "clients"}};
    const QString q = query.trimmed();
    // `q` is left out for a blank search instead of being sent empty.
    if (!q.isEmpty()) options.query["q"] = quoteStd(q);
    auto request = Api::I().revaveGet(kQuoteCreatePath, options);
    const Json reply = co_await std::move(request);
    throwIfRefused(reply);
    QList<QuoteClient> out;
    for (const Json &c : asList(at(reply, "items")))
        if (c.is_object()) out << QuoteClient{asInt(at(c, "id")), str(c, "name"), str(c, "code"), str(c, "contact")};
    co_return out;
}

QCoro::Task<QuoteMoney> ModuleApi::previewQuote(QString hourRate, QList<QuoteDraftItem> items, QString marginPercent) {
    Api::PostOptions options;
    options.json = quotePayload(QStringLiteral("preview"), marginPercent, hourRate, items);
    auto request = Api::I().revavePost(kQuoteCreatePath, options);
    const Json reply = co_await std::move(request);
    throwIfRefused(reply);
    const Json &pricing = at(reply, "pricing");
    // An absent price is an error here: reading it anyway would show a draft that costs 0.
    if (!pricing.is_object()) throw missing(QStringLiteral("pricing"), reply);
    co_return QuoteMoney::fromJson(pricing);
}

QCoro::Task<QuoteCreated> ModuleApi::createQuote(qint64 clientId, QString clientName, QString deliveryDate, QString hourRate,
                                                 QList<QuoteDraftItem> items, QString marginPercent, QString notes,
                                                 QString title) {
    // Starts from the same body as the preview and adds what only a stored quote needs.
    Json body = quotePayload(QStringLiteral("create"), marginPercent, hourRate, items);
    body["title"] = quoteStd(title.trimmed());
    body["notes"] = quoteStd(notes.trimmed());
    body["delivery_date"] = quoteStd(deliveryDate.trimmed());
    // Only one of the two client members is sent. An id of 0 or below means no registered client
    // was chosen, so the typed name is used.
    if (clientId >= 1) body["client_id"] = clientId;
    else body["client_name"] = quoteStd(clientName.trimmed());
    // Must be read before the body is moved into the options below. It counts the lines really
    // sent: three drafts of which one has no name give 2.
    const auto sent = qint64(body["items"].size());
    Api::PostOptions options;
    options.json = std::move(body);
    options.timeout = kCreateQuoteTimeout;
    auto request = Api::I().revavePost(kQuoteCreatePath, options);
    const Json reply = co_await std::move(request);
    // A refusal in a 2xx answer stored nothing: never a quote numbered 0.
    throwIfRefused(reply);
    QuoteCreated created;
    created.id = asInt(at(reply, "id"));
    // Nor an answer that names no quote (a proxy's page, an object without an id).
    if (created.id <= 0) throw missing(QStringLiteral("id"), reply);
    created.title = str(reply, "title");
    // An absent or null count falls back to the number of lines sent, while a count of 0 from the
    // server is kept.
    created.itemCount = json_fields::has(reply, "item_count") && !at(reply, "item_count").is_null() ? asInt(at(reply, "item_count")) : sent;
    // Unlike in previewQuote, absent pricing gives zeros instead of an error: the quote has its
    // number by now, and a failure would suggest that it was not stored.
    created.pricing = QuoteMoney::fromJson(asMap(at(reply, "pricing")));
    created.webUrl = str(reply, "web_url");
    co_return created;
}

// ---- texts

QString moduleErrorText(const std::exception &error) {
    // Status 0 goes straight to the general text. For any other status the message members of the
    // body are tried first; the "error" member is not looked at here.
    if (const auto *api = dynamic_cast<const ApiException *>(&error); api && api->status != 0) {
        const QString base = AppLang::baseCode();
        // Japanese and English have members of their own; every other language reads the plain
        // "message".
        const char *key = base == u"ja" ? "message_jp" : base == u"en" ? "message_en" : "message";
        QString text = asStr(at(api->body, key)).trimmed();
        // When the text for the language is blank, the plain message is still preferred to the
        // general failure text.
        if (text.isEmpty()) text = asStr(at(api->body, "message"));
        if (!text.trimmed().isEmpty()) return text.trimmed();
    }
    return apiErrorText(error);
}

// Rethrowing recovers the real type, which the cast in the other overload needs. A null pointer
// cannot be rethrown and is handled first; anything not derived from std::exception gets the
// general text.
QString moduleErrorText(const std::exception_ptr &error) {
    if (!error) return apiErrorText(error);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return moduleErrorText(e);
    } catch (...) {
        return apiErrorText(std::current_exception());
    }
}

QString formatYen(double amount) {
    const double rounded = std::round(amount);  // halves away from zero
    if (!std::isfinite(rounded)) return QStringLiteral("¥0");
    // The sign is taken off first so that it does not count as a digit when grouping.
    const QString digits = QString::number(std::fabs(rounded), 'f', 0);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three, but not at the start. For
        // 1234.5, rounded to "1235", this holds at i = 1 with three digits left, giving "1,235".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    // The sign is taken from the rounded value, so -0.4, which rounds to negative zero, gives "¥0"
    // and not "¥-0". -1234.5 gives "¥-1,235".
    return (rounded < 0 ? QStringLiteral("¥-") : QStringLiteral("¥")) + grouped;
}

QString trimNumber(double value, int maxDecimals) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    // Whole values are printed without decimals, so no zeros need stripping.
    if (std::fmod(value, 1.0) == 0.0) return QString::number(value, 'f', 0);
    // A negative `maxDecimals` counts as 0. With two decimals, 2.5 becomes "2.50" and then "2.5";
    // 2.001 becomes "2.00", then "2." and finally "2".
    QString text = QString::number(value, 'f', std::max(0, maxDecimals));
    // Zeros may be stripped only after a decimal point: with 0 decimals 10.4 becomes "10", which
    // would otherwise shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

} // namespace zelto
