/*
 * Turns typed calls into requests to the card service and its JSON replies into plain value
 * structs. Reads go through get with the action in the query, and a fromJson function then builds
 * the result. JSON changes go through post, image uploads and scans send a multipart form straight
 * to the shared Api, and both kinds are wrapped in changed. That wrapper throws when the reply is
 * a refusal and otherwise raises the one shared revision counter, so a new changing call has to
 * pass through it too. Downloading a card image stands apart: it builds its own HTTP request and
 * leaves the counter alone.
 */
#include "zelto/api/partners_api.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/config.h"

#include <QFileInfo>
#include <QUrl>

namespace zelto {

namespace {

// The entry count must stay equal to the modulus in quendaColorValue. Reordering the entries gives
// existing seeds other colours.
constexpr QRgb kQuendaPalette[10] = {0xFF0EA5A4, 0xFF6366F1, 0xFFF59E0B, 0xFFEF4444, 0xFF10B981,
                                     0xFF3B82F6, 0xFF8B5CF6, 0xFFEC4899, 0xFF14B8A6, 0xFFF97316};
// Most bytes of one card image read into memory.
constexpr qint64 kMaxCardImageBytes = 32LL * 1024 * 1024;

QString quendaText(const Json &m, std::string_view key) { return asStr(json_fields::at(m, key)); }
qint64 quendaInt(const Json &m, std::string_view key) { return asInt(json_fields::at(m, key)); }
bool quendaFlag(const Json &m, std::string_view key) { return asBool(json_fields::at(m, key)); }

// Only cardPhotoUrl builds on this address; the JSON and form calls leave theirs to
// Api::quendaRequest.
QString quendaEndpoint() { return AppConfig::quenda(QStringLiteral("api/mobile.php")); }

// The same two words serve the upload form, the image_delete body and the media address.
QString sideOf(bool back) { return back ? QStringLiteral("back") : QStringLiteral("front"); }

// The form keys of the edit screens that the service names otherwise.
QString serviceKey(const QString &formKey) {
    // Matching is exact and case-sensitive. Two form keys can land on one service key: "area"
    // becomes "address", and "address" itself passes unchanged, so in save the later of the two
    // wins.
    static const QList<QPair<QString, QString>> renames{
        {QStringLiteral("contact_person"), QStringLiteral("name")},
        {QStringLiteral("company_name"), QStringLiteral("company")},
        {QStringLiteral("job_title"), QStringLiteral("title")},
        {QStringLiteral("phone"), QStringLiteral("tel")},
        {QStringLiteral("observations"), QStringLiteral("note")},
        {QStringLiteral("area"), QStringLiteral("address")},
    };
    for (const auto &[from, to] : renames)
        if (formKey == from) return to;
    // Keys outside the list are sent as they are, "email" for example.
    return formKey;
}

// A reply whose JSON object came after other text (a warning line, say):
// the object starting at the first `{"ok"`, when that reads as one.
Json salvagedScanReply(const Json &reply) {
    // A non-zero id means the scan's answer was read normally, so the raw text is not searched.
    if (quendaInt(reply, "id") != 0) return reply;
    const std::string raw = asStdStr(json_fields::at(reply, "_raw"));
    // The match needs the brace and the key side by side, without a space. For the raw text
    // `Warning: x {"ok":true,"id":7}` it is found at index 11, and the object parsed from there
    // has id 7.
    const auto at = raw.find(R"({"ok")");
    if (at == std::string::npos) return reply;
    try {
        // The parse covers everything up to the end of the text, so further text after the object
        // makes it throw. The catch below then leads to the unsalvaged reply being returned.
        Json inner = Json::parse(raw.substr(at));
        if (inner.is_object()) return inner;
    } catch (...) {
    }
    return reply;
}

// The scan's reply as it is read: a refusal that came after a warning line
// is a refusal too.
QCoro::Task<Json> salvagedScan(QCoro::Task<Json> request) { co_return salvagedScanReply(co_await std::move(request)); }

} // namespace

QString partnersFilterValue(PartnersFilter filter) {
    switch (filter) {
    case PartnersFilter::all: return QStringLiteral("all");
    case PartnersFilter::favorite: return QStringLiteral("favorite");
    case PartnersFilter::mine: return QStringLiteral("mine");
    case PartnersFilter::private_: return QStringLiteral("private");
    case PartnersFilter::draft: return QStringLiteral("draft");
    }
    // Reached only by a value outside the enum. With no default label in the switch, compilers can
    // warn when a new member has no case.
    return QStringLiteral("all");
}

QString partnersSortValue(PartnersSort sort) {
    switch (sort) {
    // The empty text makes fetchPage leave "sort" out of the query.
    case PartnersSort::recommended: return QString();
    case PartnersSort::newest: return QStringLiteral("new");
    case PartnersSort::oldest: return QStringLiteral("old");
    case PartnersSort::name: return QStringLiteral("name");
    case PartnersSort::company: return QStringLiteral("company");
    case PartnersSort::favorite: return QStringLiteral("favorite");
    }
    return QString();
}

// Every engine other than tivraGpu is sent as "cascade", so a new enum member needs its own branch
// here.
QString ocrEngineValue(OcrEngine engine) {
    return engine == OcrEngine::tivraGpu ? QStringLiteral("tivra_ocr") : QStringLiteral("cascade");
}

// Shared by list pages, company pages and the card part of a detail, so a change here reaches all
// three.
PartnerRow PartnerRow::fromJson(const Json &json) {
    const Json &m = asMap(json);
    PartnerRow row;
    row.id = quendaInt(m, "id");
    row.name = quendaText(m, "name");
    row.nameKana = quendaText(m, "name_kana");
    row.company = quendaText(m, "company");
    row.title = quendaText(m, "title");
    row.business = quendaText(m, "business");
    row.category = quendaText(m, "category");
    row.tags = quendaText(m, "tags");
    row.color = quendaText(m, "color");
    row.initial = quendaText(m, "initial").trimmed();
    // Trimming comes first so that an initial of blanks also becomes "?". The fallback is repeated
    // here because the assignment above has overwritten the struct's default.
    if (row.initial.isEmpty()) row.initial = QStringLiteral("?");
    row.hasCard = quendaFlag(m, "has_card");
    row.hasBack = quendaFlag(m, "has_back");
    row.favorite = quendaFlag(m, "favorite");
    row.visibilityState = quendaText(m, "visibility_state");
    // Restores the default after the assignment. Unlike the initial, this value and the status
    // below are not trimmed, so a text of blanks would be kept.
    if (row.visibilityState.isEmpty()) row.visibilityState = QStringLiteral("team");
    row.status = quendaText(m, "status");
    if (row.status.isEmpty()) row.status = QStringLiteral("published");
    row.ownerName = quendaText(m, "owner_name");
    row.isOwner = quendaFlag(m, "is_owner");
    row.sourceCardId = quendaInt(m, "source_card_id");
    row.updatedAt = quendaText(m, "updated_at");
    // Has to come after id, hasCard and updatedAt are read. With id 12 and updatedAt "v3" the
    // address ends in "?action=media&id=12&side=front&v=v3".
    if (row.hasCard) row.frontUrl = PartnersApi::cardPhotoUrl(row.id, false, row.updatedAt);
    return row;
}

// Cards with the same company share a seed whatever their names are. A company of blanks counts as
// none, so the name decides.
QString PartnerRow::colorSeed() const {
    const QString c = company.trimmed();
    return c.isEmpty() ? name.trimmed() : c;
}

QList<RevaveLinkGroup> RevaveLinkGroup::listFromJson(const Json &value) {
    QList<RevaveLinkGroup> groups;
    for (const Json &element : asList(value)) {
        if (!element.is_object() || element.empty()) continue;
        RevaveLinkGroup group;
        const QString label = quendaText(element, "label");
        // The label is trimmed only for the test; a label with text keeps its outer spaces.
        group.title = label.trimmed().isEmpty() ? quendaText(element, "key") : label;
        for (const Json &item : asList(json_fields::at(element, "items"))) {
            const Json &m = asMap(item);
            group.items << RevaveLinkItem{quendaText(m, "label"), quendaText(m, "date"), quendaText(m, "status"),
                                          quendaText(m, "url")};
        }
        // A group is kept even when it has no items; only the group element itself is checked
        // above.
        groups << group;
    }
    return groups;
}

// The row is read from the same object, so name, hasBack and updatedAt exist both in the row and
// in the detail and agree after parsing.
PartnerDetail PartnerDetail::fromJson(const Json &card, qint64 id) {
    const Json &m = asMap(card);
    PartnerDetail d;
    d.row = PartnerRow::fromJson(m);
    d.name = quendaText(m, "name");
    d.nameKana = quendaText(m, "name_kana");
    d.department = quendaText(m, "department");
    d.tel = quendaText(m, "tel");
    d.mobile = quendaText(m, "mobile");
    d.fax = quendaText(m, "fax");
    d.email = quendaText(m, "email");
    d.website = quendaText(m, "website");
    d.address = quendaText(m, "address");
    d.postal = quendaText(m, "postal");
    d.linkedin = quendaText(m, "linkedin");
    d.instagram = quendaText(m, "instagram");
    d.metAt = quendaText(m, "met_at");
    d.createdAt = quendaText(m, "created_at");
    d.note = quendaText(m, "note");
    d.hasBack = quendaFlag(m, "has_back");
    d.updatedAt = quendaText(m, "updated_at");
    d.canEdit = quendaFlag(m, "can_edit");
    d.canManageImage = quendaFlag(m, "can_manage_image");
    // Uses the id that was asked for, while row.id and the row's image address use the id in the
    // reply.
    d.webUrl = AppConfig::quenda(QStringLiteral("index.php")) + QStringLiteral("?p=card_view&id=%1").arg(id);
    d.companyCount = quendaInt(m, "company_count");
    d.privateCopyId = quendaInt(m, "private_copy_id");
    d.canCopyPrivate = quendaFlag(m, "can_copy_private");
    d.publicProfileUrl = quendaText(m, "public_profile_url");
    d.vcard = quendaText(m, "vcard");
    d.visibilityUntil = quendaText(m, "visibility_until");
    d.revaveLinks = RevaveLinkGroup::listFromJson(json_fields::at(m, "revave_links"));
    return d;
}

PartnerCompany PartnerCompany::fromJson(const Json &company) {
    const Json &m = asMap(company);
    PartnerCompany c;
    c.name = quendaText(m, "name");
    c.shortName = quendaText(m, "short_name");
    c.color = quendaText(m, "color");
    c.initial = quendaText(m, "initial").trimmed();
    if (c.initial.isEmpty()) c.initial = QStringLiteral("?");
    c.logoUrl = quendaText(m, "logo_url");
    c.cardCount = quendaInt(m, "card_count");
    // QMap sorts by key, so the order in which the service listed the facts is lost. Values are
    // stored untrimmed; field trims them when read.
    for (const auto &[key, value] : asMap(json_fields::at(m, "info")).items())
        c.info.insert(QString::fromStdString(key), asStr(value));
    for (const Json &item : asList(json_fields::at(m, "cards"))) c.cards << PartnerRow::fromJson(item);
    return c;
}

// QMap::value gives an empty string for an unknown key and does not insert it.
QString PartnerCompany::field(const QString &key) const { return info.value(key).trimmed(); }

PartnerCustomer PartnerCustomer::fromJson(const Json &json) {
    const Json &m = asMap(json);
    // Filled by position, so the order must follow the struct's members. Swapping two of the texts
    // would still compile and put them in the wrong fields.
    return PartnerCustomer{quendaText(m, "company"), quendaText(m, "address"), quendaText(m, "business"),
                           quendaInt(m, "card_count"), quendaInt(m, "favorite_count")};
}

PartnersPage PartnersPage::fromJson(const Json &reply, qint64 requestedPage) {
    const Json &m = asMap(reply);
    PartnersPage page;
    for (const Json &item : asList(json_fields::at(m, "items"))) page.items << PartnerRow::fromJson(item);
    // When the reply gives no page number, the requested one stands in: asking for page 3 then
    // yields page 3, not the struct's default of 1.
    page.page = asInt(json_fields::at(m, "page"), requestedPage);
    page.total = quendaInt(m, "total");
    page.hasMore = quendaFlag(m, "has_more");
    page.canEdit = quendaFlag(m, "can_edit");
    return page;
}

PartnersBootstrap PartnersBootstrap::fromJson(const Json &reply) {
    const Json &m = asMap(reply);
    PartnersBootstrap b;
    for (const auto &[key, value] : asMap(json_fields::at(m, "counts")).items())
        b.counts.insert(QString::fromStdString(key), asInt(value));
    for (const Json &category : asList(json_fields::at(m, "categories"))) {
        const QString text = asStr(category).trimmed();
        if (!text.isEmpty()) b.categories << text;
    }
    // This flag sits in the nested "user" object, whereas PartnersPage reads its own from the top
    // level of the reply.
    b.canEdit = quendaFlag(json_fields::at(m, "user"), "can_edit");
    return b;
}

MyCard MyCard::fromJson(const Json &reply) {
    const Json &card = asMap(json_fields::at(reply, "card"));
    MyCard c;
    c.id = quendaInt(card, "id");
    c.name = quendaText(card, "name");
    c.company = quendaText(card, "company");
    c.department = quendaText(card, "department");
    c.jobTitle = quendaText(card, "job_title");
    c.email = quendaText(card, "email");
    c.phone = quendaText(card, "phone");
    // The vCard lies beside the "card" object in the reply, not inside it, unlike the other values
    // here.
    c.vcard = quendaText(reply, "vcard");
    c.publicProfileUrl = quendaText(card, "public_profile_url");
    return c;
}

// fetchMyCard does not throw when the reply holds no card, so this is the test for a card worth
// showing. The marker is matched case-sensitively and may stand anywhere in the text.
bool MyCard::isUsable() const { return !name.trimmed().isEmpty() && vcard.contains(u"BEGIN:VCARD"); }

QRgb quendaColorValue(const QString &seed) {
    quint32 h = 0;
    // The cast keeps bytes from 0x80 up positive where char is signed; without it non-ASCII seeds
    // would get different colours on different platforms. The unsigned product may wrap at 32
    // bits, which leaves the 31 bits kept by the mask correct. "AB" gives 65, then 65 * 31 + 66 =
    // 2081, and 2081 % 10 picks entry 1. An empty seed picks entry 0.
    for (const char byte : seed.toUtf8()) h = (h * 31u + static_cast<unsigned char>(byte)) & 0x7FFFFFFFu;
    return kQuendaPalette[h % 10u];
}

// The counter is created on the first call and shared by the whole program, so it does not depend
// on the initialisation order of other statics.
framework::Observable<int> &PartnersApi::revision() {
    static framework::Observable<int> value(0);
    return value;
}

// The query is taken by value so that it lives in the coroutine's frame; a reference to a caller's
// temporary could dangle after a suspension.
QCoro::Task<Json> PartnersApi::get(Json query) {
    auto request = Api::I().quendaRequest(QStringLiteral("GET"), std::move(query));
    co_return co_await std::move(request);
}

QCoro::Task<Json> PartnersApi::post(QString action, Json fields) {
    Json body{{"action", utf8(action)}};
    // The fields are copied over the action, so a field named "action" would replace it in the
    // body, while the query below still carries the original.
    for (auto &[key, value] : asMap(fields).items()) body[key] = value;
    Api::QuendaOptions options;
    options.json = std::move(body);
    auto request = Api::I().quendaRequest(QStringLiteral("POST"), Json{{"action", utf8(action)}}, std::move(options));
    co_return co_await std::move(request);
}

// Awaits the request, checks the answer and only then counts it. An exception from the request
// itself passes straight through, so a failed change leaves the revision as it was.
QCoro::Task<Json> PartnersApi::changed(QCoro::Task<Json> request) {
    Json reply = co_await std::move(request);
    // A refusal that came with a 2xx status changed nothing: it fails like
    // one with an error status, so that no caller reports it as done.
    if (answerRefused(reply)) {
        QString message = quendaText(reply, "message").trimmed();
        if (message.isEmpty()) message = quendaText(reply, "error").trimmed();
        // The status is always given as 200, whichever 2xx code came. The whole reply goes along,
        // so a handler can read more than the message.
        throw ApiException(200, message, reply);
    }
    // The revision moves before the caller gets the reply, so a caller that resumes already sees
    // the new value.
    revision().set(revision().value() + 1);
    co_return reply;
}

QCoro::Task<PartnersPage> PartnersApi::fetchPage(QString category, QString company, PartnersFilter filter,
                                                 qint64 page, QString query, PartnersSort sort) {
    Json q{{"action", "cards"},
           {"page", utf8(QString::number(page))},
           {"per_page", utf8(QString::number(kPerPage))},
           {"filter", utf8(partnersFilterValue(filter))}};
    // A search of blanks counts as no search. Category and company are tested without trimming, so
    // they must arrive exactly as the service knows them.
    if (!query.trimmed().isEmpty()) q["q"] = utf8(query.trimmed());
    if (!category.isEmpty()) q["category"] = utf8(category);
    if (!company.isEmpty()) q["company"] = utf8(company);
    if (const QString s = partnersSortValue(sort); !s.isEmpty()) q["sort"] = utf8(s);
    const Json reply = co_await get(std::move(q));
    // The requested page is passed on as the fallback for a reply that does not name its page.
    co_return PartnersPage::fromJson(reply, page);
}

QCoro::Task<PartnerDetail> PartnersApi::fetchDetail(qint64 id) {
    const Json reply = co_await get(Json{{"action", "card"}, {"id", utf8(QString::number(id))}});
    const Json &card = json_fields::at(reply, "card");
    // An empty object counts as missing too. The 404 is made here for a reply that came without an
    // error status, so callers can treat it like a card that is not found.
    if (!card.is_object() || card.empty()) throw ApiException(404, QStringLiteral("card"));
    co_return PartnerDetail::fromJson(card, id);
}

QCoro::Task<PartnerCompany> PartnersApi::fetchCompany(QString company) {
    const Json reply = co_await get(Json{{"action", "company"}, {"company", utf8(company)}});
    const Json &page = json_fields::at(reply, "company");
    if (!page.is_object() || page.empty()) throw ApiException(404, QStringLiteral("company"));
    co_return PartnerCompany::fromJson(page);
}

QCoro::Task<PartnersBootstrap> PartnersApi::fetchBootstrap() {
    const Json reply = co_await get(Json{{"action", "bootstrap"}});
    co_return PartnersBootstrap::fromJson(reply);
}

// Asks once and returns all the items of that reply; unlike fetchPage, it sends no page number and
// reports no total.
QCoro::Task<QList<PartnerCustomer>> PartnersApi::fetchCustomers(QString query) {
    Json q{{"action", "customers"}};
    if (!query.trimmed().isEmpty()) q["q"] = utf8(query.trimmed());
    const Json reply = co_await get(std::move(q));
    QList<PartnerCustomer> out;
    for (const Json &item : asList(json_fields::at(reply, "items"))) out << PartnerCustomer::fromJson(item);
    co_return out;
}

QCoro::Task<MyCard> PartnersApi::fetchMyCard() {
    const Json reply = co_await get(Json{{"action", "my_card"}});
    co_return MyCard::fromJson(reply);
}

QCoro::Task<qint64> PartnersApi::save(Fields fields, qint64 id, std::optional<QString> status,
                                      std::optional<QString> visibility) {
    Json body = Json::object();
    // Leaving the id out is what marks a new card.
    if (id > 0) body["id"] = id;
    // Writes by key, so of two fields with the same service key the later one wins. With
    // "contact_person" followed by "name", the text of "name" is sent.
    for (const auto &[key, value] : fields) body[utf8(serviceKey(key))] = utf8(value);
    // Written after the fields, so a given status or visibility overrides a field of that name.
    // Without a value the key is left out, whereas an empty text is sent as such.
    if (status) body["status"] = utf8(*status);
    if (visibility) body["visibility"] = utf8(*visibility);
    const Json reply = co_await changed(post(QStringLiteral("save"), std::move(body)));
    // If the reply names no id, the one passed in is returned, which for a new card is still 0 or
    // less.
    co_return asInt(json_fields::at(reply, "id"), id);
}

QCoro::Task<void> PartnersApi::remove(qint64 id) {
    co_await changed(post(QStringLiteral("delete"), Json{{"id", id}}));
}

QCoro::Task<void> PartnersApi::publish(qint64 id) {
    co_await changed(post(QStringLiteral("publish"), Json{{"id", id}}));
}

QCoro::Task<qint64> PartnersApi::copyPrivate(qint64 id) {
    const Json reply = co_await changed(post(QStringLiteral("copy_private"), Json{{"id", id}}));
    co_return quendaInt(reply, "id");
}

// The request does not say which state is wanted, so sending it twice is not the same as sending
// it once. The result is the state the reply reports.
QCoro::Task<bool> PartnersApi::toggleFavorite(qint64 id) {
    const Json reply = co_await changed(post(QStringLiteral("favorite"), Json{{"id", id}}));
    co_return quendaFlag(reply, "favorite");
}

QCoro::Task<QString> PartnersApi::uploadImage(qint64 id, QString filePath, bool back) {
    MultipartForm form;
    form.addField(QStringLiteral("id"), QString::number(id));
    form.addField(QStringLiteral("side"), sideOf(back));
    // The file goes out as card.jpg with a JPEG type whatever its path says, so the caller has to
    // supply JPEG data.
    form.addFilePath(QStringLiteral("image"), filePath, QStringLiteral("card.jpg"), QStringLiteral("image/jpeg"));
    Api::QuendaOptions options;
    options.form = std::move(form);
    options.timeout = kImageUploadTimeout;
    // post would build a JSON body, so the form goes to quendaRequest directly, with the action in
    // the query. It still has to pass through changed, or the revision would not move.
    const Json reply = co_await changed(
        Api::I().quendaRequest(QStringLiteral("POST"), Json{{"action", "image"}}, std::move(options)));
    co_return quendaText(reply, "url");
}

QCoro::Task<void> PartnersApi::deleteImage(qint64 id, bool back) {
    co_await changed(post(QStringLiteral("image_delete"), Json{{"id", id}, {"side", utf8(sideOf(back))}}));
}

QCoro::Task<PartnerOcrResult> PartnersApi::scanCard(QString filePath, OcrEngine engine) {
    MultipartForm form;
    form.addField(QStringLiteral("engine"), ocrEngineValue(engine));
    form.addFilePath(QStringLiteral("image"), filePath, QStringLiteral("card.jpg"), QStringLiteral("image/jpeg"));
    Api::QuendaOptions options;
    options.form = std::move(form);
    options.timeout = kScanTimeout;
    // The order of the wrappers matters: salvagedScan must run inside changed, so that a refusal
    // buried in the raw text is seen by the check and throws instead of raising the revision.
    const Json reply = co_await changed(
        salvagedScan(Api::I().quendaRequest(QStringLiteral("POST"), Json{{"action", "ocr"}}, std::move(options))));
    co_return PartnerOcrResult{quendaInt(reply, "id")};
}

QString PartnersApi::cardPhotoUrl(qint64 id, bool back, const QString &version) {
    QString url = quendaEndpoint() + QStringLiteral("?action=media&id=%1&side=%2").arg(id).arg(sideOf(back));
    // Percent-encoding keeps characters such as "&" from ending the parameter early: "a b&c"
    // becomes "a%20b%26c". The encoded form is pure ASCII, so reading it as Latin-1 loses nothing.
    if (!version.isEmpty()) url += QStringLiteral("&v=") + QString::fromLatin1(QUrl::toPercentEncoding(version));
    return url;
}

QCoro::Task<QByteArray> PartnersApi::downloadCardImage(qint64 id) {
    HttpRequest req;
    req.url = QUrl(cardPhotoUrl(id));
    // This request bypasses quendaRequest, so the shared headers are added by hand.
    req.headers = Api::I().headers();
    req.receiveTimeout = kImageDownloadTimeout;
    // Limits the body to 32 * 1024 * 1024 = 33554432 bytes.
    req.maxResponseBytes = kMaxCardImageBytes;
    HttpResponse response;
    try {
        auto sending = Api::I().send(std::move(req));
        response = co_await std::move(sending);
    } catch (const HttpFailure &failure) {
        // Turns the transport's exception into the type the other calls fail with, keeping its
        // status and message.
        throw ApiException(failure.status(), failure.message());
    }
    // An empty body fails even with a good status, in which case the message reads "HTTP 200". A
    // returned image therefore has at least one byte.
    if (response.status < 200 || response.status > 299 || response.body.isEmpty())
        throw ApiException(response.status, QStringLiteral("HTTP %1").arg(response.status));
    co_return response.body;
}

} // namespace zelto
