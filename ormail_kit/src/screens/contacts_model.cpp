/*
 * Turns loaded contacts into a sectioned, searchable list. The functions in `contacts` keep no
 * state of their own; they derive counts, search texts, letters, row keys and header offsets from
 * what they are given. `ContactsList` prepares one entry per contact on load, and `recompute()`
 * then filters those entries and narrows them by the query. Each narrowing step is kept in
 * `trail_`, whose lists point into `entries_`, so replacing the entries means dropping the trail
 * before it is used again.
 */
#include "ormail_kit/src/screens/contacts_model.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace ormail_kit {

// Compares the contact's fields as well as the key, so a row whose photo or phone changed under
// the same address counts as different.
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
    // Drops spaces, brackets and dashes, so "+49 (30) 12-3" becomes "+4930123". Only ASCII digits
    // count, and a "+" is kept wherever it stands.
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

// The prefix in the address field marks an entry without a mail address; the "email" and "noemail"
// chips both split on this test.
bool isTel(const Contact &c) { return c.email.startsWith(QLatin1String("tel:")); }

bool isDirectory(const Contact &c) { return c.sourceGroup == kRevave; }

// Gives the bare address when the name adds nothing. Otherwise the name goes before the address in
// angle brackets: Doe, "JD" is written as "Doe, \"JD\"" so that its comma does not split the
// recipient in two.
QString composeTarget(const QString &email, const QString &name) {
    if (name.isEmpty() || name == email) return email;
    QString shown = name;
    if (needsQuotes(name)) {
        QString escaped;
        for (const QChar c : name) {
            // The backslash needs escaping too, or one in the name would be read as escaping the
            // character after it.
            if (c == QLatin1Char('"') || c == QLatin1Char('\\')) escaped += QLatin1Char('\\');
            escaped += c;
        }
        shown = QLatin1Char('"') + escaped + QLatin1Char('"');
    }
    return shown + QStringLiteral(" <") + email + QLatin1Char('>');
}

// Replaces by position: the character at an index in `from` becomes the one at that index in `to`,
// so both need the same length and order. The assert counts only its own copy of `to`; a new pair
// means changing all three literals and the number. Characters outside the table stay as they are.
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

// Always gives exactly one character, which `sectionsOf()` relies on when it calls `front()`.
// "Émile" files under "E"; blank names, digits and other scripts go under "#". The size check
// matters because upper-casing can lengthen a text, as "ß" becomes "SS".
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
    // A count from the service wins even when it is 0; the local count steps in only when the key
    // is absent. With 10 contacts, 4 of them from the directory, "personal" falls back to 6.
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
    // "all" and any unknown key let every contact through.
    return true;
}

// The check for empty digits is needed because every text contains the empty one: without it a
// query such as "anna" would match every contact by phone.
bool matches(const Contact &c, const QString &dial, const QString &query, const QString &digits) {
    return c.name.contains(query, Qt::CaseInsensitive) || c.email.contains(query, Qt::CaseInsensitive) ||
           (!digits.isEmpty() && dial.contains(digits));
}

// matches() over an entry's folded texts with a folded query.
bool matchesFolded(const ContactsEntry &e, QStringView folded, QStringView digits) {
    return QStringView(e.foldedName).contains(folded) || QStringView(e.foldedEmail).contains(folded) ||
           (!digits.isEmpty() && QStringView(e.dial).contains(digits));
}
} // namespace

QString caseFolded(const QString &text) {
    // As the case-insensitive search folds: each UTF-16 unit on its own, a
    // surrogate pair as its code point (whose fold keeps the same length).
    QString out = text;
    // The non-const `data()` detaches `out` from `text`, so folding in place leaves the caller's
    // string alone.
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(d[i]) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(d[i], d[i + 1]));
            if (QChar::requiresSurrogates(folded)) {
                d[i] = QChar::highSurrogate(folded);
                d[i + 1] = QChar::lowSurrogate(folded);
            }
            ++i;
            continue;
        }
        d[i] = QChar::toCaseFolded(d[i]);
    }
    return out;
}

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

// Does the costly work per contact once, so that each keystroke only compares ready texts. The
// initialiser follows the field order of `ContactsEntry`.
std::vector<ContactsEntry> entries(const std::vector<Contact> &list) {
    std::vector<ContactsEntry> out;
    out.reserve(list.size());
    QSet<QString> keys;
    keys.reserve(qsizetype(list.size()));
    for (const Contact &c : list) {
        ContactsEntry e{{}, initialOf(c), dialDigits(c.phone), caseFolded(c.name), caseFolded(c.email)};
        e.row.contact = c;
        // Lower-casing makes addresses that differ only in case collide, and the loop below then
        // numbers them: "c:x", "c:x#2", "c:x#3". The numbers follow the order of the list passed
        // in.
        e.row.key = QStringLiteral("c:") + c.email.toLower();
        // The same address twice (the service's business) still gets a row of its own.
        for (int n = 2; keys.contains(e.row.key); ++n) e.row.key = QStringLiteral("c:%1#%2").arg(c.email.toLower()).arg(n);
        keys.insert(e.row.key);
        out.push_back(std::move(e));
    }
    return out;
}

// Starts a header whenever the letter differs from the row before, so the input should already be
// grouped by letter. Two contacts under A and one under B put A at 0 and B at `kHeaderHeight + 2 *
// kRowHeight`. If a letter comes back later, it gets a second header and its offset moves to that
// one.
ContactsSections sectionsOf(const std::vector<const ContactsEntry *> &list) {
    ContactsSections out;
    // 27 leaves room for the headers A to Z and "#".
    out.items.reserve(qsizetype(list.size() + 27));
    const QString *previous = nullptr;
    int offset = 0;
    for (const ContactsEntry *e : list) {
        if (!previous || e->letter.front() != previous->front()) {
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
        out.items.push_back(e->row);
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

// Maps a touch on the letter rail to a letter. With height 260 and 26 letters a slot is 10, so y
// 57 gives 5, while -3 and 400 clamp to 0 and 25.
std::optional<int> railIndex(double y, double height, int letters) {
    if (letters <= 0) return std::nullopt;
    const double slot = height / letters;
    // Written as a negation so that a NaN height is turned away along with zero and negative ones.
    if (!(slot > 0)) return std::nullopt;
    const int index = int(std::floor(y / slot));
    return std::clamp(index, 0, letters - 1);
}

} // namespace contacts

// Starts with one empty list, so there is a last element with valid sections before anything is
// loaded.
ContactsList::ContactsList() : trail_{Shown{{}, {}, {}, std::make_shared<const ContactsSections>()}} {}

void ContactsList::setLoaded(ContactsAll all) {
    all_ = std::move(all);
    counts_ = contacts::chipCounts(all_.contacts, all_.counts);
    entries_ = contacts::entries(all_.contacts);
    // The old lists point at entries that were just replaced. The query and filter stay and are
    // applied to the new contacts.
    trail_.clear();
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
    // Every kept list was built from the old filter's first list, so none can be reused.
    trail_.clear();
    recompute();
}

// Tells whether all matches of the new query are sure to be in the `wider` list. "ann" to "anna"
// qualifies. "ann" to "ann1" does not: the digit can now match phones of contacts that "ann" had
// left out.
bool ContactsList::narrows(const Shown &wider, const QString &folded, const QString &digits) {
    // A text holding the longer query holds the shorter one; a phone match
    // narrows only a query that could match phones already.
    if (wider.folded.isEmpty()) return true;
    return folded.contains(wider.folded) && (digits.isEmpty() || (!wider.digits.isEmpty() && digits.contains(wider.digits)));
}

void ContactsList::recompute() {
    if (trail_.empty()) {
        // The first list holds everything the filter lets through, for the empty query; later
        // lists are cut from it.
        Shown all;
        all.entries.reserve(entries_.size());
        for (const ContactsEntry &e : entries_)
            if (contacts::inFilter(e.row.contact, filter_)) all.entries.push_back(&e);
        all.sections = std::make_shared<const ContactsSections>(contacts::sectionsOf(all.entries));
        trail_.push_back(std::move(all));
    }
    const QString folded = contacts::caseFolded(query_);
    const QString digits = contacts::dialDigits(query_);
    // The last list this query narrows (the first, of the empty query, always does).
    size_t from = trail_.size() - 1;
    while (from > 0 && !narrows(trail_[from], folded, digits)) --from;
    // Drops the lists that do not contain this query's matches. Going from "anna" back to "ann"
    // removes the last one and finds "ann" ready.
    trail_.resize(from + 1);
    const Shown &wider = trail_.back();
    if (folded == wider.folded) return;  // back to a list already built
    Shown next{folded, digits, {}, {}};
    next.entries.reserve(wider.entries.size());
    for (const ContactsEntry *e : wider.entries)
        if (contacts::matchesFolded(*e, folded, digits)) next.entries.push_back(e);
    // Nothing left out: the same list, the same sections.
    next.sections = next.entries.size() == wider.entries.size()
                        ? wider.sections
                        : std::make_shared<const ContactsSections>(contacts::sectionsOf(next.entries));
    // Adding may move the vector's storage, so `wider` must not be used from here on.
    trail_.push_back(std::move(next));
    // A long query keeps the first list and the latest few.
    constexpr size_t kKept = 12;
    // At 13 lists this removes the second, leaving the first and the latest 11. The first must
    // stay, as it is the one any query can start from.
    if (trail_.size() > kKept) trail_.erase(trail_.begin() + 1, trail_.end() - (kKept - 1));
}

std::vector<Contact> ContactsList::visible() const {
    std::vector<Contact> out;
    for (const ContactsItem &i : sections().items)
        if (!i.header) out.push_back(i.contact);
    return out;
}

} // namespace ormail_kit
