#include "ormail_kit/src/screens/contacts_model.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace ormail_kit {

bool ContactsItem::operator==(const ContactsItem &other) const {
    return header == other.header && letter == other.letter && key == other.key && contact.email == other.contact.email &&
           contact.name == other.contact.name && contact.phone == other.contact.phone &&
           contact.photo == other.contact.photo && contact.sourceGroup == other.contact.sourceGroup &&
           contact.readonly == other.contact.readonly;
}

namespace contacts {

namespace {

const QString kRevave = QStringLiteral("revave");

// The digits and "+" of a text.
QString dialDigits(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) out += c;
    return out;
}

// Whether a display name must be quoted to be read back as one name.
bool needsQuotes(const QString &name) {
    for (const QChar c : name)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char(';'))
            return true;
    return false;
}

} // namespace

bool isTel(const Contact &c) { return c.email.startsWith(QLatin1String("tel:")); }

bool isDirectory(const Contact &c) { return c.sourceGroup == kRevave; }

QString composeTarget(const QString &email, const QString &name) {
    if (name.isEmpty() || name == email) return email;
    QString shown = name;
    if (needsQuotes(name)) {
        QString escaped;
        for (const QChar c : name) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\')) escaped += QLatin1Char('\\');
            escaped += c;
        }
        shown = QLatin1Char('"') + escaped + QLatin1Char('"');
    }
    return shown + QStringLiteral(" <") + email + QLatin1Char('>');
}

QString stripDiacritics(const QString &text) {
    static const QString from = QStringLiteral("ÀÁÂÃÄÅàáâãäåÈÉÊËèéêëÌÍÎÏìíîïÒÓÔÕÖòóôõöÙÚÛÜùúûüÇçÑñÝýÿ");
    static const QString to = QStringLiteral("AAAAAAaaaaaaEEEEeeeeIIIIiiiiOOOOOoooooUUUUuuuuCcNnYyy");
    static_assert(sizeof(u"AAAAAAaaaaaaEEEEeeeeIIIIiiiiOOOOOoooooUUUUuuuuCcNnYyy") / sizeof(char16_t) - 1 == 53);
    QString out = text;
    for (QChar &c : out) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0) c = to[at];
    }
    return out;
}

QString initialOf(const Contact &c) {
    const QString shown = c.shown().trimmed();
    if (shown.isEmpty()) return QStringLiteral("#");
    const QString letter = stripDiacritics(shown.left(1)).toUpper();
    if (letter.size() == 1 && letter[0] >= QLatin1Char('A') && letter[0] <= QLatin1Char('Z')) return letter;
    return QStringLiteral("#");
}

std::map<QString, qint64> chipCounts(const std::vector<Contact> &all, const std::map<QString, qint64> &serviceCounts) {
    qint64 tel = 0, directory = 0;
    for (const Contact &c : all) {
        tel += isTel(c) ? 1 : 0;
        directory += isDirectory(c) ? 1 : 0;
    }
    const qint64 n = qint64(all.size());
    const auto given = [&](const char *key, qint64 fallback) {
        const auto it = serviceCounts.find(QString::fromLatin1(key));
        return it == serviceCounts.end() ? fallback : it->second;
    };
    return {{QStringLiteral("all"), n},
            {QStringLiteral("email"), n - tel},
            {QStringLiteral("noemail"), tel},
            {QStringLiteral("personal"), given("personal", n - directory)},
            {QStringLiteral("revave"), given("revave", directory)}};
}

namespace {
bool inFilter(const Contact &c, const QString &filter) {
    if (filter == QLatin1String("email")) return !isTel(c);
    if (filter == QLatin1String("noemail")) return isTel(c);
    if (filter == QLatin1String("personal")) return !isDirectory(c);
    if (filter == QLatin1String("revave")) return isDirectory(c);
    return true;
}

bool matches(const Contact &c, const QString &dial, const QString &query, const QString &digits) {
    return c.name.contains(query, Qt::CaseInsensitive) || c.email.contains(query, Qt::CaseInsensitive) ||
           (!digits.isEmpty() && dial.contains(digits));
}
} // namespace

std::vector<Contact> base(const std::vector<Contact> &all, const QString &filter) {
    std::vector<Contact> out;
    out.reserve(all.size());
    for (const Contact &c : all)
        if (inFilter(c, filter)) out.push_back(c);
    return out;
}

std::vector<Contact> visible(const std::vector<Contact> &list, const QString &query) {
    if (query.isEmpty()) return list;
    const QString digits = dialDigits(query);
    std::vector<Contact> out;
    for (const Contact &c : list)
        if (matches(c, dialDigits(c.phone), query, digits)) out.push_back(c);
    return out;
}

std::vector<ContactsEntry> entries(const std::vector<Contact> &list) {
    std::vector<ContactsEntry> out;
    out.reserve(list.size());
    QSet<QString> keys;
    keys.reserve(qsizetype(list.size()));
    for (const Contact &c : list) {
        ContactsEntry e{c, initialOf(c), QStringLiteral("c:") + c.email.toLower(), dialDigits(c.phone)};
        // The same address twice (the service's business) still gets a row of its own.
        for (int n = 2; keys.contains(e.key); ++n) e.key = QStringLiteral("c:%1#%2").arg(c.email.toLower()).arg(n);
        keys.insert(e.key);
        out.push_back(std::move(e));
    }
    return out;
}

ContactsSections sectionsOf(const std::vector<const ContactsEntry *> &list) {
    ContactsSections out;
    out.items.reserve(qsizetype(list.size() + 27));
    const QString *previous = nullptr;
    int offset = 0;
    for (const ContactsEntry *e : list) {
        if (!previous || e->letter != *previous) {
            auto it = std::find_if(out.offsets.begin(), out.offsets.end(), [&](const auto &o) { return o.first == e->letter; });
            if (it == out.offsets.end()) out.offsets.emplace_back(e->letter, offset);
            else it->second = offset;
            ContactsItem h;
            h.header = true;
            h.letter = e->letter;
            h.key = QStringLiteral("h:") + QString::number(offset);
            out.items.push_back(std::move(h));
            previous = &e->letter;
            offset += kHeaderHeight;
        }
        ContactsItem row;
        row.contact = e->contact;
        row.key = e->key;
        out.items.push_back(std::move(row));
        offset += kRowHeight;
    }
    return out;
}

ContactsSections sections(const std::vector<Contact> &list) {
    const std::vector<ContactsEntry> all = entries(list);
    std::vector<const ContactsEntry *> refs;
    refs.reserve(all.size());
    for (const ContactsEntry &e : all) refs.push_back(&e);
    return sectionsOf(refs);
}

std::optional<int> railIndex(double y, double height, int letters) {
    if (letters <= 0) return std::nullopt;
    const double slot = height / letters;
    if (!(slot > 0)) return std::nullopt;
    const int index = int(std::floor(y / slot));
    return std::clamp(index, 0, letters - 1);
}

} // namespace contacts

void ContactsList::setLoaded(ContactsAll all) {
    all_ = std::move(all);
    counts_ = contacts::chipCounts(all_.contacts, all_.counts);
    entries_ = contacts::entries(all_.contacts);
    recompute();
}

void ContactsList::setQuery(const QString &text) {
    const QString q = text.trimmed().toLower();
    if (q == query_) return;
    query_ = q;
    recompute();
}

void ContactsList::setFilter(const QString &key) {
    if (key == filter_) return;
    filter_ = key;
    recompute();
}

void ContactsList::recompute() {
    const QString digits = contacts::dialDigits(query_);
    std::vector<const ContactsEntry *> shown;
    shown.reserve(entries_.size());
    for (const ContactsEntry &e : entries_)
        if (contacts::inFilter(e.contact, filter_) && (query_.isEmpty() || contacts::matches(e.contact, e.dial, query_, digits)))
            shown.push_back(&e);
    sections_ = contacts::sectionsOf(shown);
}

std::vector<Contact> ContactsList::visible() const {
    std::vector<Contact> out;
    for (const ContactsItem &i : sections_.items)
        if (!i.header) out.push_back(i.contact);
    return out;
}

} // namespace ormail_kit
