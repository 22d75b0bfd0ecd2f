/*
 * Keeps a book of business cards in memory and serves it through the actions of one mobile
 * endpoint, next to a fixed card template that revave() serves. answer() checks method, path,
 * action and token in that order, then hands changes to change() and works out reads from the
 * array that book() builds on first use. Changes edit that same array, so later reads show them.
 * Uploaded pictures are held in images_ under "id/side", and a side that is flagged but has no
 * upload is drawn on request. A nullopt answer means the request does not belong here and another
 * handler may take it.
 */
#include "tools/devserver/demo_partners.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

namespace {

// The buffer writes straight into bytes and has to be open for writing before save() is called.
QByteArray pngBytes(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A demo card book of a few hundred cards over several companies, after the
// hand-made cards that show each marker of a row.
DemoPartners::Json demoBookCards() {
    // companies and categories are read with the same index, so they must stay equal in length and
    // order.
    static const char *companies[] = {"Kitsune Logistics", "Aoba Foods", "Costa & Filhos", "Hikari Electric",
                                      "Mori Design Studio", "Nagoya Steel", "Sakura Travel", "Umi Fisheries"};
    static const char *categories[] = {"Logistics", "Food", "Retail", "Industry", "Design", "Industry", "Travel", "Food"};
    static const char *first[] = {"Haruto", "Yui", "Sota", "Mei", "Ren", "Hina", "Lucas", "Ana", "Kaito", "Sara"};
    static const char *last[] = {"Sato", "Suzuki", "Takahashi", "Ito", "Silva", "Santos", "Kato", "Yamada"};
    static const char *titles[] = {"Sales", "Buyer", "Director", "", "Engineer", "Manager"};
    DemoPartners::Json out = DemoPartners::Json::array();
    // Ids run from 600 to 835. Card 23, for example, is first[3] and last[2], "Mei Takahashi", at
    // companies[7], "Umi Fisheries", with titles[5], "Manager". Names and companies repeat
    // together after 80 cards, so ids 600 and 680 are both Haruto Sato of Kitsune Logistics. The
    // remainders for favourite, private, draft and owner differ, which mixes the markers across
    // the list.
    for (int i = 0; i < 236; ++i) {
        const int c = i % 8;
        const std::string name = std::string(first[i % 10]) + " " + last[(i / 10) % 8];
        out.push_back({{"id", 600 + i},
                       {"name", name},
                       {"company", companies[c]},
                       {"title", titles[i % 6]},
                       {"category", categories[c]},
                       {"initial", name.substr(0, 1)},
                       {"has_card", i % 5 == 0},
                       {"favorite", i % 7 == 0},
                       {"visibility_state", i % 11 == 0 ? "private" : "team"},
                       {"status", i % 13 == 0 ? "draft" : "published"},
                       {"owner_name", i % 3 == 0 ? "Mina Sato" : "Ken Ito"},
                       {"is_owner", i % 3 == 0},
                       {"updated_at", "2026-11-" + std::to_string(10 + i % 18) + " 09:00:00"}});
    }
    return out;
}

// Each parameter can only reject a card, so those given are combined with "and". An empty
// parameter is skipped, and an unknown filter value lets every card pass this step. Missing fields
// fall back to defaults: a card without visibility_state counts as a team card. The four filter
// tests must stay equal to the counting in the bootstrap action, or the counts would differ from
// the lists they stand for.
bool demoCardMatches(const DemoPartners::Json &card, const RecordedRequest &request) {
    const QString filter = request.queryValue(QStringLiteral("filter"));
    if (filter == u"favorite" && !card.value("favorite", false)) return false;
    if (filter == u"mine" && card.value("owner_name", "") != "Mina Sato") return false;
    if (filter == u"private" && card.value("visibility_state", "team") == "team") return false;
    if (filter == u"draft" && card.value("status", "") != "draft") return false;
    const QString category = request.queryValue(QStringLiteral("category"));
    // Category and company are compared whole and with case, unlike the free search below.
    if (!category.isEmpty() && QString::fromStdString(card.value("category", "")) != category) return false;
    const QString company = request.queryValue(QStringLiteral("company"));
    if (!company.isEmpty() && QString::fromStdString(card.value("company", "")) != company) return false;
    const QString q = request.queryValue(QStringLiteral("q"));
    if (!q.isEmpty()) {
        // Name and company are joined by a space, so a search may span both: "sato aoba" finds Yui
        // Sato of Aoba Foods. Other fields, such as the title, are not searched.
        const QString hay = QString::fromStdString(card.value("name", "") + " " + card.value("company", ""));
        if (!hay.contains(q, Qt::CaseInsensitive)) return false;
    }
    return true;
}

// The facts of the demo companies; a company without an entry has none.
struct DemoCompany {
    // The rows below are filled by position, so a new field must go in at the same place in each
    // of them. An empty string means that the fact is not known, and logo decides whether the logo
    // action has a picture for the company.
    const char *name, *shortName, *color, *category, *representative, *founded, *capital, *employees, *business,
        *postal, *address, *tel, *fax, *website, *description;
    bool logo;
};
// The rows differ on purpose of display: postal codes with and without the mark, websites with and
// without a scheme, and Nagoya Steel with few facts.
const DemoCompany kDemoCompanies[] = {
    {"Kitsune Logistics", "Kitsune", "#0EA5A4", "Logistics", "Haruto Kitsune", "1987", "¥50,000,000", "320",
     "Freight forwarding and warehousing", "〒980-0021", "Miyagi, Sendai, Aoba-ku, Chuo 2-1-1", "022-555-0101",
     "022-555-0102", "kitsune-logistics.example", "Road and sea freight across the Tohoku region, with four "
     "warehouses and same-day delivery in Sendai.", true},
    {"Aoba Foods", "Aoba", "", "Food", "Yui Aoba", "2004", "¥10,000,000", "85", "Food wholesale", "980-0811",
     "Miyagi, Sendai, Aoba-ku, Ichibancho 4-3 (980-0811)", "022-555-0200", "", "https://aoba-foods.example", "", false},
    {"Costa & Filhos", "", "#F97316", "Retail", "Lucas Costa", "1979", "R$ 2.000.000", "40", "Household goods retail",
     "", "Rua Augusta 1200, São Paulo", "+55 11 5555-0300", "", "costaefilhos.example", "", true},
    {"Hikari Electric", "Hikari", "", "Industry", "Sota Hikari", "1962", "¥300,000,000", "1,200",
     "Industrial electrical equipment", "〒460-0008", "", "052-555-0400", "052-555-0401", "hikari-electric.example",
     "", true},
    {"Mori Design Studio", "Mori Design", "#8B5CF6", "Design", "Chie Mori", "2015", "", "12", "Brand and packaging design",
     "150-0001", "Tokyo, Shibuya-ku, Jingumae 3-4-5", "03-5555-0500", "", "mori.example", "", false},
    {"Nagoya Steel", "", "", "Industry", "", "", "", "", "Steel products", "", "Aichi, Nagoya, Minato-ku", "", "", "", "",
     false},
    {"Sakura Travel", "Sakura", "#EC4899", "Travel", "Mei Sakura", "1999", "¥20,000,000", "60", "Travel agency",
     "〒810-0001", "Fukuoka, Chuo-ku, Tenjin 1-1", "092-555-0700", "", "sakura-travel.example", "", false},
};

// The result points into the static table and stays valid for the whole run. It is null for a
// company without a row, such as Umi Fisheries, so callers must test it.
const DemoCompany *demoCompany(const QString &name) {
    for (const DemoCompany &c : kDemoCompanies)
        if (name == QString::fromUtf8(c.name)) return &c;
    return nullptr;
}

// The logo of a demo company: a coloured disc on white (no fonts here).
QByteArray demoLogo(const QString &name) {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue comes from the name, so a company keeps its colour from one request to the next. The
    // remainder keeps it within 0 to 359, the range that fromHsv accepts.
    const uint hash = qHash(name);
    p.setBrush(QColor::fromHsv(int(hash % 360), 170, 200));
    p.setPen(Qt::NoPen);
    // The disc leaves 14 pixels on each side of the 128, and the two bars span 44 to 84, so both
    // are centred on 64.
    p.drawEllipse(QRect(14, 14, 100, 100));
    p.setBrush(Qt::white);
    p.drawRect(QRect(44, 40, 12, 48));
    p.drawRect(QRect(72, 40, 12, 48));
    // Painting has to be finished before the image is encoded.
    p.end();
    return pngBytes(image);
}

// Links are built from the Host header, so they lead back to the address the client itself used to
// get here.
QString host(const RecordedRequest &request) {
    return QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
}

} // namespace

// The order matters: it is the default order of the card list, with the hand-made cards first, and
// the "old" sort is simply its reverse.
DemoPartners::Json DemoPartners::cards() {
    Json all = handCards();
    for (const Json &card : demoBookCards()) all.push_back(card);
    return all;
}

// These cards cover the uneven cases. 502 has blank fields, 503 is both private and a draft, and
// 504 has neither name nor company and lacks several keys, so readers must use value() with a
// default. None of them sets is_owner, so detail() treats them as another person's cards even
// where owner_name is Mina Sato.
DemoPartners::Json DemoPartners::handCards() {
    return Json::array({
        {{"id", 501}, {"name", "Aiko Tanaka"}, {"name_kana", "タナカ アイコ"}, {"company", "Kitsune Logistics"},
         {"title", "Sales manager"}, {"category", "Logistics"}, {"color", "#0EA5A4"}, {"initial", "A"},
         {"has_card", true}, {"favorite", true}, {"visibility_state", "team"}, {"status", "published"},
         {"owner_name", "Mina Sato"}, {"updated_at", "2026-12-01 10:00:00"}},
        {{"id", 502}, {"name", "Bruno Costa"}, {"name_kana", ""}, {"company", "Costa & Filhos"}, {"title", ""},
         {"category", "Retail"}, {"color", ""}, {"initial", "B"}, {"has_card", false}, {"favorite", false},
         {"visibility_state", "private"}, {"status", "published"}, {"owner_name", "Mina Sato"}},
        {{"id", 503}, {"name", "Chie Mori"}, {"name_kana", "モリ チエ"}, {"company", "Mori Design Studio"},
         {"title", "Art director"}, {"category", ""}, {"color", ""}, {"initial", "C"}, {"has_card", false},
         {"favorite", true}, {"visibility_state", "private"}, {"status", "draft"}, {"owner_name", "Ken Ito"}},
        {{"id", 504}, {"name", ""}, {"company", ""}, {"title", "Buyer"}, {"category", "Food"}, {"initial", ""},
         {"has_card", false}, {"owner_name", "Ken Ito"}},
    });
}

// The name bar grows with the id so that cards can be told apart: 501 % 5 is 1, which gives a
// width of 240 in a range of 220 to 300.
QByteArray DemoPartners::frontImage(qint64 id) {
    QImage image(474, 300, QImage::Format_RGB32);
    image.fill(QColor(0xF8, 0xFA, 0xFC));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 474, 64), QColor(0x0E, 0xA5, 0xA4));
    // Lines standing in for the printed name and details (no fonts: the devserver has no GUI).
    p.fillRect(QRect(28, 100, 220 + int(id % 5) * 20, 26), QColor(0x1E, 0x29, 0x3B));
    p.fillRect(QRect(28, 150, 300, 14), QColor(0x64, 0x74, 0x8B));
    p.fillRect(QRect(28, 176, 260, 14), QColor(0x64, 0x74, 0x8B));
    p.fillRect(QRect(28, 230, 180, 12), QColor(0x94, 0xA3, 0xB8));
    p.end();
    return pngBytes(image);
}

// The action is looked up before the token is checked, so a request for an action not listed here
// passes on as nullopt instead of ending in a 401.
std::optional<FakeResponse> DemoPartners::answer(const RecordedRequest &request) {
    if ((request.method != QLatin1String("GET") && request.method != QLatin1String("POST")) ||
        request.path != QLatin1String("/api/mobile.php"))
        return std::nullopt;
    const QString action = request.queryValue(QStringLiteral("action"));
    // An action has to be listed to be reached. "cards" is the one read without a branch of its
    // own and is handled by the code at the end, so a new name added here without a branch would
    // be answered with the card list.
    static const QSet<QString> reads{QStringLiteral("cards"), QStringLiteral("media"), QStringLiteral("bootstrap"),
                                     QStringLiteral("customers"), QStringLiteral("company"), QStringLiteral("logo"),
                                     QStringLiteral("card"), QStringLiteral("my_card")};
    // These go to change(), whose last step deletes the card. A name added here needs its own
    // branch there, or it would end in that step.
    static const QSet<QString> changes{QStringLiteral("favorite"), QStringLiteral("publish"),
                                       QStringLiteral("copy_private"), QStringLiteral("delete"), QStringLiteral("save"),
                                       QStringLiteral("image"), QStringLiteral("image_delete"), QStringLiteral("ocr")};
    if (!reads.contains(action) && !changes.contains(action)) return std::nullopt;
    // While no token is set, every action listed above is refused. Without the isEmpty test, a
    // header of "Bearer " and nothing more would match an empty token.
    if (token_.isEmpty() || request.header("Authorization") != "Bearer " + token_.toUtf8())
        return FakeResponse::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401);
    if (changes.contains(action)) return change(action, request);
    const Json &all = book();
    if (action == u"logo") {
        const DemoCompany *c = demoCompany(request.queryValue(QStringLiteral("company")));
        // A company without a row and one whose row has no logo, such as Aoba Foods, both get a
        // 404.
        if (!c || !c->logo) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
        return FakeResponse::text(demoLogo(QString::fromUtf8(c->name)), 200, "image/png");
    }
    if (action == u"card") {
        const Json *card = find(request.queryValue(QStringLiteral("id")).toLongLong());
        // An id that is not in the book still answers ok, with an empty card object, where media
        // and logo answer 404.
        if (!card) return FakeResponse::json(Json{{"ok", true}, {"card", Json::object()}});
        return FakeResponse::json(Json{{"ok", true}, {"card", detail(*card)}});
    }
    if (action == u"my_card") {
        // The card is looked up on each request, so saved edits show here. It can also be deleted
        // like any other, which leads to the 404.
        const Json *card = find(kMyCardId);
        if (!card) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
        // Some keys change their name on the way: job_title is the book's title and phone is its
        // mobile. The vcard below comes from detail(), so it is the same text as in the card's
        // detail.
        Json own{{"id", kMyCardId},
                 {"name", card->value("name", "")},
                 {"company", card->value("company", "")},
                 {"department", card->value("department", "")},
                 {"job_title", card->value("title", "")},
                 {"email", card->value("email", "")},
                 {"phone", card->value("mobile", "")},
                 {"public_profile_url", "https://cards.kitsune-logistics.example/p/mina-sato"}};
        return FakeResponse::json(Json{{"ok", true}, {"card", own}, {"vcard", detail(*card)["vcard"]}});
    }
    if (action == u"customers") return customers(all, request);
    if (action == u"company") return company(all, request);
    if (action == u"media") {
        const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
        // Any side other than "back", a missing one included, means the front.
        const bool back = request.queryValue(QStringLiteral("side")) == u"back";
        const Json *card = find(id);
        if (card && card->value(back ? "has_back" : "has_card", false)) {
            const QString key = QStringLiteral("%1/%2").arg(id).arg(back ? u"back" : u"front");
            if (images_.contains(key)) return FakeResponse::text(images_.value(key), 200, "image/jpeg");
            return FakeResponse::text(back ? backImage(id) : frontImage(id), 200, "image/png");
        }
        return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
    }
    if (action == u"bootstrap") {
        Json counts{{"all", 0}, {"favorite", 0}, {"mine", 0}, {"private", 0}, {"draft", 0},
                    {"customers", customerCount(all)}};
        // A card can raise several counts at once: 503 adds to all, favorite, private and draft.
        // Customers are counted apart, by distinct company name.
        for (const Json &card : all) {
            counts["all"] = counts["all"].get<int>() + 1;
            if (card.value("favorite", false)) counts["favorite"] = counts["favorite"].get<int>() + 1;
            if (card.value("owner_name", "") == "Mina Sato") counts["mine"] = counts["mine"].get<int>() + 1;
            if (card.value("visibility_state", "team") != "team") counts["private"] = counts["private"].get<int>() + 1;
            if (card.value("status", "") == "draft") counts["draft"] = counts["draft"].get<int>() + 1;
        }
        return FakeResponse::json(Json{{"ok", true},
                                       {"counts", counts},
                                       {"categories", Json::array({"Design", "Food", "Industry", "Logistics", "Retail", "Travel"})},
                                       {"user", {{"can_edit", true}}}});
    }
    Json matching = Json::array();
    for (const Json &card : all)
        if (demoCardMatches(card, request)) matching.push_back(card);
    const QString sort = request.queryValue(QStringLiteral("sort"));
    if (sort == u"name" || sort == u"company") {
        const std::string key = sort.toStdString();
        // The stable sort keeps book order among equal names. The comparison is by bytes, so blank
        // values such as the name of 504 come first and capitals come before small letters.
        std::stable_sort(matching.begin(), matching.end(),
                         [&key](const Json &a, const Json &b) { return a.value(key, "") < b.value(key, ""); });
    } else if (sort == u"old") {
        // No dates are compared. Saved and scanned cards go in at the front of the book, so the
        // reverse order puts them last.
        std::reverse(matching.begin(), matching.end());
    }
    // A missing or non-numeric page reads as 0 and becomes page 1.
    const qint64 page = std::max<qint64>(1, request.queryValue(QStringLiteral("page")).toLongLong());
    // The clamp also applies to a missing value, which reads as 0 and becomes one card per page.
    const qint64 perPage = std::clamp<qint64>(request.queryValue(QStringLiteral("per_page")).toLongLong(), 1, 100);
    Json items = Json::array();
    // With 241 matches and 100 per page, page 3 starts at index 200 and takes 41 cards; has_more
    // is then false, as 300 is not below 241. A page beyond the end gives an empty list, while
    // total still counts all matches.
    for (qint64 i = (page - 1) * perPage; i < qint64(matching.size()) && i < page * perPage; ++i)
        items.push_back(matching[std::size_t(i)]);
    return FakeResponse::json(Json{{"ok", true},
                                   {"items", items},
                                   {"page", page},
                                   {"total", matching.size()},
                                   {"has_more", page * perPage < qint64(matching.size())},
                                   {"can_edit", true}});
}

// Names are trimmed and blank ones skipped in the same way as in customers(), so this equals the
// number of rows listed there without a search. The book starts with 8.
int DemoPartners::customerCount(const Json &all) {
    QSet<QString> names;
    for (const Json &card : all) {
        const QString name = QString::fromStdString(card.value("company", "")).trimmed();
        if (!name.isEmpty()) names.insert(name);
    }
    return int(names.size());
}

FakeResponse DemoPartners::customers(const Json &all, const RecordedRequest &request) {
    const QString q = request.queryValue(QStringLiteral("q")).trimmed();
    QStringList order;
    QHash<QString, std::pair<int, int>> counts;  // cards, favourites
    for (const Json &card : all) {
        const QString name = QString::fromStdString(card.value("company", "")).trimmed();
        if (name.isEmpty()) continue;
        // This test has to come before counts[name], because that access inserts the entry and the
        // name would then never reach the order list.
        if (!counts.contains(name)) order << name;
        // The binding is a reference into the hash, so the additions are stored there. At the
        // start Kitsune Logistics reaches 32 cards, 30 generated ones plus those of Aiko and Mina,
        // with 6 favourites.
        auto &[cardsOf, favorites] = counts[name];
        ++cardsOf;
        favorites += card.value("favorite", false) ? 1 : 0;
    }
    // The names are sorted so that the list is alphabetical by character code and does not depend
    // on where a company first appears in the book.
    std::sort(order.begin(), order.end());
    Json items = Json::array();
    for (const QString &name : order) {
        const DemoCompany *c = demoCompany(name);
        // A company without a row gets empty strings, so the keys are present in every item and
        // such a company is found by its name alone.
        const QString business = c ? QString::fromUtf8(c->business) : QString();
        const QString address = c ? QString::fromUtf8(c->address) : QString();
        // The search also looks at the line of business: "freight" finds Kitsune Logistics through
        // "Freight forwarding and warehousing".
        if (!q.isEmpty() && !name.contains(q, Qt::CaseInsensitive) && !business.contains(q, Qt::CaseInsensitive))
            continue;
        items.push_back({{"company", name.toStdString()},
                         {"business", business.toStdString()},
                         {"address", address.toStdString()},
                         {"card_count", counts[name].first},
                         {"favorite_count", counts[name].second}});
    }
    return FakeResponse::json(Json{{"ok", true}, {"items", items}});
}

FakeResponse DemoPartners::company(const Json &all, const RecordedRequest &request) {
    const QString name = request.queryValue(QStringLiteral("company"));
    Json cardsOf = Json::array();
    for (const Json &card : all)
        if (QString::fromStdString(card.value("company", "")).trimmed() == name.trimmed()) cardsOf.push_back(card);
    // A company exists through its cards. Once the last one is deleted the answer is an empty
    // object, even if the facts table still has a row for the name.
    if (cardsOf.empty()) return FakeResponse::json(Json{{"ok", true}, {"company", Json::object()}});
    const DemoCompany *c = demoCompany(name.trimmed());
    Json info = Json::object();
    Json page{{"name", name.trimmed().toStdString()}, {"initial", name.trimmed().left(1).toStdString()},
              {"card_count", cardsOf.size()}, {"cards", cardsOf}};
    if (c) {
        const std::pair<const char *, const char *> facts[] = {
            {"category", c->category}, {"representative", c->representative}, {"founded", c->founded},
            {"capital", c->capital}, {"employees", c->employees}, {"business", c->business}, {"postal", c->postal},
            {"address", c->address}, {"tel", c->tel}, {"fax", c->fax}, {"website", c->website},
            {"description", c->description}};
        // Empty facts are left out, so Nagoya Steel sends just category, business and address. A
        // company without a row sends an empty info object.
        for (const auto &[key, value] : facts)
            if (*value) info[key] = value;
        // Unlike the facts, the short name and colour are sent even when they are empty.
        page["short_name"] = c->shortName;
        page["color"] = c->color;
        // The link is given just for companies that the logo action can serve. The name is
        // percent-encoded because the "&" in "Costa & Filhos" would otherwise end the company
        // parameter early.
        if (c->logo)
            page["logo_url"] = (host(request) + QStringLiteral("/api/mobile.php?action=logo&company=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(name.trimmed())))
                                   .toStdString();
    }
    page["info"] = info;
    return FakeResponse::json(Json{{"ok", true}, {"company", page}});
}

QByteArray DemoPartners::backImage(qint64 id) {
    QImage image(474, 300, QImage::Format_RGB32);
    image.fill(QColor(0x0B, 0x35, 0x65));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x23, 0xAE, 0xDD));
    p.setPen(Qt::NoPen);
    // The disc moves left with the id in steps of 10 pixels. For 501 the remainder is 0, which
    // puts its centre at 237, the middle of the 474 wide image.
    p.drawEllipse(QRect(197 - int(id % 3) * 10, 110, 80, 80));
    p.end();
    return pngBytes(image);
}

// Returns the live array, so a change made through the reference lasts beyond the request.
// Inserting or erasing a card can move the others, which leaves references and pointers into the
// array invalid.
DemoPartners::Json &DemoPartners::book() {
    if (!book_) {
        // book_ must be filled before find(501) is called below, because find() calls book() again
        // and would otherwise start building once more without end.
        book_ = cards();
        // The demo user's own card, which "my_card" shows and the detail edits.
        book_->push_back({{"id", kMyCardId}, {"name", "Mina Sato"}, {"name_kana", "サトウ ミナ"},
                          {"company", "Kitsune Logistics"}, {"title", "Sales manager"}, {"department", "Sales"},
                          {"category", "Logistics"}, {"initial", "M"}, {"has_card", false}, {"favorite", false},
                          {"visibility_state", "team"}, {"status", "published"}, {"owner_name", "Mina Sato"},
                          {"is_owner", true}, {"email", "mina.sato@kitsune-logistics.example"},
                          {"mobile", "090-5555-0123"}, {"tel", "022-555-0101"},
                          {"updated_at", "2026-12-01 09:00:00"}});
        // The hand-made cards carry every field of the detail.
        if (Json *aiko = find(501)) {
            (*aiko)["has_back"] = true;
            (*aiko)["department"] = "Sales, Tohoku branch";
            (*aiko)["tel"] = "022-555-0110";
            (*aiko)["mobile"] = "080-5555-0111";
            (*aiko)["fax"] = "022-555-0102";
            (*aiko)["email"] = "aiko.tanaka@kitsune-logistics.example";
            (*aiko)["website"] = "kitsune-logistics.example";
            (*aiko)["linkedin"] = "https://www.linkedin.com/in/aiko-tanaka-demo";
            (*aiko)["postal"] = "980-0021";
            (*aiko)["address"] = "Miyagi, Sendai, Aoba-ku, Chuo 2-1-1";
            (*aiko)["business"] = "Freight forwarding";
            (*aiko)["tags"] = "cold chain, ports、Tohoku";
            (*aiko)["note"] = "Met at the Sendai logistics fair; interested in the winter routes.";
            (*aiko)["met_at"] = "2026-10-14";
            (*aiko)["created_at"] = "2026-10-15 08:30";
            (*aiko)["public_profile_url"] = "https://cards.kitsune-logistics.example/p/aiko-tanaka";
            (*aiko)["revave_links"] = Json::array(
                {{{"title", "Quotes"},
                  {"items", {{{"label", "Q-2026-118 Winter routes"}, {"date", "2026-11-02"}, {"status", "Sent"},
                              {"url", "modules/quotes/view.php?id=118"}},
                             {{"label", "Q-2026-097 Port handling"}, {"date", "2026-09-20"}, {"status", "Won"},
                              {"url", ""}}}}},
                 {{"title", "Cases"},
                  {"items", {{{"label", "C-0411 Damaged pallet"}, {"date", "2026-11-28"}, {"status", "Open"},
                              {"url", "modules/cases/view.php?id=411"}}}}}});
        }
    }
    return *book_;
}

// Searches in book order and gives null when no card has the id. The pointer leads into the book
// itself, so it can be used for edits, but it must not be used after a card has been inserted or
// erased.
DemoPartners::Json *DemoPartners::find(qint64 id) {
    for (Json &card : book())
        if (card.value("id", 0LL) == id) return &card;
    return nullptr;
}

// Adds the derived fields to a copy, so they are worked out anew each time and are not stored in
// the book. It reads book_ directly, so the book has to be built before the call; a card obtained
// from find() guarantees that.
DemoPartners::Json DemoPartners::detail(const Json &card) const {
    Json d = card;
    const std::string company = card.value("company", "");
    int sameCompany = 0;
    // The card counts itself, so a company with a single card gives 1, while a card without a
    // company gives 0.
    for (const Json &other : *book_)
        if (!company.empty() && other.value("company", "") == company) ++sameCompany;
    d["company_count"] = sameCompany;
    d["can_edit"] = true;
    d["can_manage_image"] = true;
    // Copying is offered for team cards that are not marked as the user's own: 501 qualifies,
    // Mina's card and the private 502 do not.
    d["can_copy_private"] = card.value("visibility_state", "team") == "team" && !card.value("is_owner", false);
    // The vCard format wants CRLF at the end of each line. The name line is written even when it
    // is blank, and the lines after it appear just for fields that have a value.
    std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + card.value("name", "") + "\r\n";
    if (!company.empty()) vcard += "ORG:" + company + "\r\n";
    if (!card.value("title", "").empty()) vcard += "TITLE:" + card.value("title", "") + "\r\n";
    if (!card.value("tel", "").empty()) vcard += "TEL;TYPE=WORK:" + card.value("tel", "") + "\r\n";
    if (!card.value("mobile", "").empty()) vcard += "TEL;TYPE=CELL:" + card.value("mobile", "") + "\r\n";
    if (!card.value("email", "").empty()) vcard += "EMAIL:" + card.value("email", "") + "\r\n";
    vcard += "END:VCARD\r\n";
    // A card with neither name nor company, such as 504, gets an empty text in place of a vCard
    // that identifies nobody.
    d["vcard"] = card.value("name", "").empty() && company.empty() ? std::string() : vcard;
    return d;
}

// Pictures arrive as form parts, so image and ocr are dealt with before the JSON body is read.
// Then comes save, which may create a card; the remaining actions need one that exists, and
// whatever has not returned by the end is the delete action.
std::optional<FakeResponse> DemoPartners::change(const QString &action, const RecordedRequest &request) {
    const auto ok = [](Json extra = Json::object()) {
        Json reply{{"ok", true}};
        for (auto &[k, v] : extra.items()) reply[k] = v;
        return FakeResponse::json(reply);
    };
    const auto notFound = [] { return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404); };
    // The time is made up from a counter, not read from a clock. Adding 10 to a remainder of 0 to
    // 49 keeps the minutes at two digits: a counter of 49 gives 59, and 50 goes back to 10.
    const auto stamp = [this](Json &card) {
        card["updated_at"] = "2026-12-17 10:" + std::to_string(10 + (++version_ % 50)) + ":00";
    };
    // Gives the bytes of the first part with this name. A missing part and an empty one look the
    // same to the callers.
    const auto part = [&request](const char *name) {
        for (const auto &p : request.parts)
            if (p.name == QLatin1String(name)) return p.bytes;
        return QByteArray();
    };
    if (action == u"image" || action == u"ocr") {
        const QByteArray picture = part("image");
        // The picture is decoded as a test before any card is looked up, so unreadable bytes give
        // a 422 even when the id is unknown too.
        if (picture.isEmpty() || QImage::fromData(picture).isNull())
            return FakeResponse::json(Json{{"ok", false}, {"error", "invalid_image"}}, 422);
        if (action == u"ocr") {
            // Any picture reads as a draft card after a pause.
            const qint64 id = nextId_++;
            // The scanned card is private, a draft and owned by the demo user, so it shows up
            // under all three of those filters. has_card is set because the picture is stored as
            // its front just below.
            Json card{{"id", id}, {"name", "Kenji Watanabe"}, {"company", "Hikari Electric"}, {"title", "Engineer"},
                      {"tel", "052-555-0400"}, {"email", "kenji.watanabe@hikari-electric.example"},
                      {"initial", "K"}, {"has_card", true}, {"visibility_state", "private"}, {"status", "draft"},
                      {"owner_name", "Mina Sato"}, {"is_owner", true}};
            stamp(card);
            book().insert(book().begin(), card);
            images_.insert(QStringLiteral("%1/front").arg(id), picture);
            // The engine name is sent back as it came and has no influence on the card that was
            // read.
            FakeResponse answer = ok(Json{{"id", id}, {"engine", part("engine").toStdString()}});
            answer.delay = kOcrPause;
            return answer;
        }
        // A missing or non-numeric id becomes 0 and ends in the not-found answer.
        const qint64 id = part("id").toLongLong();
        Json *card = find(id);
        if (!card) return notFound();
        const bool back = part("side") == "back";
        // The bytes and the flag belong together: media looks at the flag first and then for bytes
        // under this same key, so the key must be built alike in both places.
        images_.insert(QStringLiteral("%1/%2").arg(id).arg(back ? u"back" : u"front"), picture);
        (*card)[back ? "has_back" : "has_card"] = true;
        stamp(*card);
        // The link leads to the media action with the same id and side, which then returns the
        // bytes just stored.
        return ok(Json{{"url", (host(request) + QStringLiteral("/api/mobile.php?action=media&id=%1&side=%2").arg(id).arg(back ? u"back" : u"front")).toStdString()}});
    }
    // Without a JSON body the id is 0. A save is then taken as a new card and refused for lack of
    // a name, and the other actions answer not found.
    const Json body = request.json.value_or(Json::object());
    const qint64 id = body.value("id", 0LL);
    if (action == u"save") {
        // Just these fields can be written by a save. Id, owner, status and visibility are not
        // among them, so saving an existing card leaves those as they were.
        static const char *keys[] = {"name", "company", "name_kana", "department", "title", "tel", "mobile", "fax",
                                     "email", "website", "linkedin", "instagram", "business", "category", "tags",
                                     "postal", "address", "note", "met_at"};
        // An id of 0 or below asks for a new card, while a positive id that is not in the book is
        // an error and does not create one.
        Json *card = id > 0 ? find(id) : nullptr;
        if (id > 0 && !card) return notFound();
        if (!card) {
            // Text made of spaces alone counts as blank, and a new card needs either a name or a
            // company, not both.
            const auto blank = [&body](const char *key) {
                return QString::fromStdString(body.value(key, "")).trimmed().isEmpty();
            };
            if (blank("name") && blank("company"))
                return FakeResponse::json(Json{{"ok", false}, {"error", "name_or_company_required"}}, 422);
            // Unless the body says otherwise, a new card is published but private. Its text fields
            // are filled by the loop that also serves existing cards.
            Json fresh{{"id", nextId_++}, {"has_card", false}, {"favorite", false}, {"owner_name", "Mina Sato"},
                       {"is_owner", true}, {"status", body.value("status", "published")},
                       {"visibility_state", body.value("visibility", "private")}};
            book().insert(book().begin(), fresh);
            // The pointer is taken after the insertion, since inserting may move the array; the
            // new card is at index 0.
            card = &book()[0];
        }
        // A key that is absent or not a string keeps its old value, so a partial save works. An
        // empty string does clear the field.
        for (const char *key : keys)
            if (body.contains(key) && body[key].is_string()) (*card)[key] = body[key];
        // This has to follow the loop so that it sees the new name. Cutting the QString takes a
        // whole character: "モリ" gives "モ", where the first byte of the UTF-8 text would be broken.
        const std::string name = card->value("name", "");
        (*card)["initial"] = name.empty() ? std::string() : QString::fromStdString(name).left(1).toStdString();
        stamp(*card);
        // The id is returned because the client of a new card does not know it yet.
        return ok(Json{{"id", card->value("id", 0LL)}});
    }
    Json *card = find(id);
    if (!card) return notFound();
    if (action == u"favorite") {
        (*card)["favorite"] = !card->value("favorite", false);
        // The action flips the stored value and takes no target state, so the answer tells the
        // client which state resulted. A repeated request undoes the first.
        return ok(Json{{"favorite", (*card)["favorite"]}});
    }
    // Both fields change together, so a private draft such as 503 leaves the draft and the private
    // lists in one step.
    if (action == u"publish") {
        (*card)["status"] = "published";
        (*card)["visibility_state"] = "team";
        return ok();
    }
    if (action == u"copy_private") {
        // The copy is taken by value first, as the push_back further down may move the array and
        // leave card pointing at nothing.
        Json copy = *card;
        const qint64 copyId = nextId_++;
        copy["id"] = copyId;
        copy["visibility_state"] = "private";
        copy["source_card_id"] = id;
        copy["owner_name"] = "Mina Sato";
        copy["is_owner"] = true;
        (*card)["private_copy_id"] = copyId;
        // If the original was copied before, it already held the id of that earlier copy, and the
        // new copy took it over. The link belongs on the original alone.
        copy.erase("private_copy_id");
        book().push_back(copy);
        return ok(Json{{"id", copyId}});
    }
    if (action == u"image_delete") {
        // Clearing the flag is what makes media answer 404, also for a drawn picture that has no
        // entry in images_. Removing the bytes alone would bring the drawn one back.
        const bool back = body.value("side", "front") == "back";
        (*card)[back ? "has_back" : "has_card"] = false;
        images_.remove(QStringLiteral("%1/%2").arg(id).arg(back ? u"back" : u"front"));
        stamp(*card);
        return ok();
    }
    // delete
    Json &all = book();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->value("id", 0LL) == id) {
            // Erasing makes the iterator invalid, so the loop has to stop here.
            all.erase(it);
            break;
        }
    return ok();
}

// Works from fixed data and leaves the book alone. The two pictures are served here because the
// template's own links point back to these paths; other paths, and methods other than GET, give
// nullopt.
std::optional<FakeResponse> DemoPartners::revave(const RecordedRequest &request) const {
    if (request.method != QLatin1String("GET")) return std::nullopt;
    const QString base = host(request);
    if (request.path == QLatin1String("/api/mobile/my_card_logo.png")) {
        // The emblem: a tilted mark on clear ground (no fonts here).
        QImage image(280, 280, QImage::Format_ARGB32);
        // A new QImage starts with undefined pixels, so it is filled before painting, and the
        // format with alpha keeps the ground clear in the PNG.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0E, 0xA5, 0xA4));
        p.drawPolygon(QPolygon({QPoint(20, 260), QPoint(120, 20), QPoint(200, 20), QPoint(100, 260)}));
        p.setBrush(QColor(0xF5, 0x9E, 0x0B));
        p.drawPolygon(QPolygon({QPoint(110, 170), QPoint(220, 250), QPoint(220, 280), QPoint(160, 280)}));
        p.end();
        return FakeResponse::text(pngBytes(image), 200, "image/png");
    }
    if (request.path == QLatin1String("/api/mobile/my_card_wordmark.png")) {
        QImage image(640, 120, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0B, 0x35, 0x65));
        // Seven blocks, 90 pixels apart, stand in for letters; the last one ends at 620 of 640.
        // Odd blocks start 10 lower and are 20 shorter, from 30 to 90 instead of 20 to 100, so all
        // are centred on 60.
        for (int i = 0; i < 7; ++i) p.drawRoundedRect(QRect(10 + i * 90, 20 + (i % 2) * 10, 70, 80 - (i % 2) * 20), 10, 10);
        p.end();
        return FakeResponse::text(pngBytes(image), 200, "image/png");
    }
    if (request.path != QLatin1String("/api/mobile/my_card.php")) return std::nullopt;
    // The person's details are written out here and not read from the book, so saving Mina's card
    // does not change this template. Just the two picture links depend on the request, through its
    // host.
    const Json cardTemplate{
        {"person",
         {{"name", "佐藤 美奈"},
          {"romaji_name", "Mina Sato"},
          {"department", "Sales"},
          {"title", "Sales manager"},
          {"phone", "090-5555-0123"},
          {"email", "mina.sato@kitsune-logistics.example"},
          {"linkedin_url", "https://www.linkedin.com/in/mina-sato-demo"},
          {"instagram_url", ""}}},
        {"company_name", "Kitsune Logistics Co., Ltd."},
        {"postal", "980-0021"},
        {"address", "Miyagi, Sendai, Aoba-ku, Chuo 2-1-1"},
        {"phone", "022-555-0101"},
        {"fax", "022-555-0102"},
        {"site_url", "https://kitsune-logistics.example"},
        {"tagline", "MOVING TOHOKU FORWARD"},
        {"slogan", "Freight · Warehousing · Same-day delivery"},
        {"logo_url", (base + QStringLiteral("/api/mobile/my_card_logo.png")).toStdString()},
        {"wordmark_url", (base + QStringLiteral("/api/mobile/my_card_wordmark.png")).toStdString()},
        {"divisions",
         {{{"label", "Logistics"}, {"icon", "truck"}},
          {{"label", "Engineering"}, {"icon", "gear"}},
          {{"label", "Marketing"}, {"icon", "bullhorn"}},
          {{"label", "Networks"}, {"icon", "network"}}}},
        {"pdf_url", "https://kitsune-logistics.example/cards/mina-sato.pdf"}};
    return FakeResponse::json(Json{{"ok", true}, {"template", cardTemplate}});
}

} // namespace devserver
