/*
 * Keeps an address book as JSON records and answers the requests that list, look up, save, delete,
 * import and export them. The address, compared without case, is the key of a record, and
 * indexOf() is the lookup that saving, deleting and importing share. A contact with only a phone
 * number gets the key "tel:" plus the number, which import creates and export hides again. Records
 * stay in the order they were added; sorting is done on a copy for each listing. Records marked
 * "readonly" are left unchanged by every request.
 */
#include "testing/fake_mail_contacts.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace testing_support {

namespace {

FakeResponse contactsRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// A missing key and a value that is not text both read as empty.
QString contactsText(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool contactsAddress(const QString &email) {
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s.]+\\.[^@\\s]+\\z"));
    return shape.match(email).hasMatch();
}

// The sort key: the name, or the address for a contact without one, in lower case so that case
// does not split the order.
QString contactsShown(const Json &c) {
    const QString name = contactsText(c, "name");
    return (name.isEmpty() ? contactsText(c, "email") : name).toLower();
}

// A CSV line cut at commas outside double quotes ("" inside quotes is one quote).
QStringList contactsCsvFields(const QString &line) {
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // This test must come before the plain quote below, or a doubled quote would end the
        // quoted part. The line "Doe, ""Al""",x gives two fields: Doe, "Al" and x.
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            out << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here; a line without commas gives one
    // field.
    out << field.trimmed();
    return out;
}

// Writes what contactsCsvFields() reads back: always quoted, so commas in a name stay inside their
// field.
QString contactsCsvQuoted(const QString &v) {
    QString escaped = v;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

int FakeMailContacts::indexOf(const QString &email) const {
    for (size_t i = 0; i < contacts_.size(); ++i)
        if (contactsText(contacts_[i], "email").compare(email, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

std::optional<Json> FakeMailContacts::find(const QString &email) const {
    const int at = indexOf(email);
    if (at < 0) return std::nullopt;
    return contacts_[size_t(at)];
}

std::vector<Json> FakeMailContacts::sorted() const {
    std::vector<Json> list = contacts_;
    // Stable, so contacts shown under the same name keep their stored order.
    std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) { return contactsShown(a) < contactsShown(b); });
    return list;
}

Json FakeMailContacts::search(const QString &q) const {
    Json list = Json::array();
    for (const Json &c : sorted())
        if (q.isEmpty() || contactsText(c, "name").contains(q, Qt::CaseInsensitive) ||
            contactsText(c, "email").contains(q, Qt::CaseInsensitive))
            list.push_back(c);
    return list;
}

// Works in two steps: the text becomes a list of cards, then each card is merged into the book by
// its address. Returns how many contacts were added and how many updated.
std::pair<int, int> FakeMailContacts::import(const QString &content) {
    struct Card {
        QString name, email, phone;
    };
    std::vector<Card> cards;
    // One vCard marker anywhere decides the format; all other text is read as CSV.
    if (content.contains(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive)) {
        Card card;
        for (QString line : content.split(QRegularExpression(QStringLiteral("\r?\n")))) {
            line = line.trimmed();
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            const QString key = line.left(colon).section(QLatin1Char(';'), 0, 0).toUpper();
            const QString value = line.mid(colon + 1).trimmed();
            // BEGIN starts from an empty card and END stores it, so a card without END is not
            // imported. The first EMAIL and the first TEL win, while a later FN replaces an
            // earlier one.
            if (key == QLatin1String("BEGIN")) card = Card();
            else if (key == QLatin1String("FN")) card.name = value;
            else if (key == QLatin1String("EMAIL") && card.email.isEmpty()) card.email = value.toLower();
            else if (key == QLatin1String("TEL") && card.phone.isEmpty()) card.phone = value;
            else if (key == QLatin1String("END")) cards.push_back(card);
        }
    } else {
        const QStringList lines = content.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        if (!lines.isEmpty()) {
            const QStringList head = contactsCsvFields(lines.first().toLower());
            // Columns are found by their header, in any order. The header "Email,Name" gives email
            // 0, name 1 and phone -1, and value(-1) then yields an empty phone for each row.
            const qsizetype name = head.indexOf(QStringLiteral("name")), email = head.indexOf(QStringLiteral("email")),
                            phone = head.indexOf(QStringLiteral("phone"));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QStringList f = contactsCsvFields(lines[i]);
                cards.push_back(Card{f.value(name), f.value(email).toLower(), f.value(phone)});
            }
        }
    }
    int added = 0, updated = 0;
    for (const Card &card : cards) {
        QString email = card.email;
        // The number stands in as the key, so importing the same card again finds this record
        // instead of adding a second one.
        if (email.isEmpty() && !card.phone.isEmpty()) email = QStringLiteral("tel:") + card.phone;
        // Without an address or a phone there is no key; the card is skipped and not counted.
        if (email.isEmpty()) continue;
        // Looks at the book as it is now, with cards added earlier in this loop: an address that
        // is new but listed twice counts as one added and one updated.
        const int at = indexOf(email);
        if (at >= 0) {
            Json &c = contacts_[size_t(at)];
            if (c.value("readonly", false)) continue;
            // Only filled fields overwrite, so a card without a name or phone does not wipe what
            // is stored.
            if (!card.name.isEmpty()) c["name"] = card.name.toStdString();
            if (!card.phone.isEmpty()) c["phone"] = card.phone.toStdString();
            ++updated;
        } else {
            contacts_.push_back(Json{{"email", email.toStdString()}, {"name", card.name.toStdString()},
                                     {"phone", card.phone.toStdString()}, {"photo", ""}, {"sourceGroup", "personal"},
                                     {"saved", true}, {"readonly", false}});
            ++added;
        }
    }
    return {added, updated};
}

// Any format but "csv" is written as vCard. Both leave out a "tel:" key, since it is no address;
// an import builds it again from the phone.
QByteArray FakeMailContacts::exportAs(const QString &format) const {
    QString out;
    if (format == QLatin1String("csv")) {
        out = QStringLiteral("name,email,phone\r\n");
        for (const Json &c : sorted()) {
            const QString email = contactsText(c, "email");
            out += contactsCsvQuoted(contactsText(c, "name")) + QLatin1Char(',') +
                   contactsCsvQuoted(email.startsWith(QLatin1String("tel:")) ? QString() : email) + QLatin1Char(',') +
                   contactsCsvQuoted(contactsText(c, "phone")) + QStringLiteral("\r\n");
        }
    } else {
        for (const Json &c : sorted()) {
            const QString email = contactsText(c, "email");
            out += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + contactsText(c, "name") + QStringLiteral("\r\n");
            if (!email.startsWith(QLatin1String("tel:"))) out += QStringLiteral("EMAIL:") + email + QStringLiteral("\r\n");
            if (!contactsText(c, "phone").isEmpty()) out += QStringLiteral("TEL:") + contactsText(c, "phone") + QStringLiteral("\r\n");
            out += QStringLiteral("END:VCARD\r\n");
        }
    }
    return out.toUtf8();
}

std::optional<FakeResponse> FakeMailContacts::answer(const QString &path, const RecordedRequest &request) {
    if (!path.startsWith(QLatin1String("contacts/"))) return std::nullopt;
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (get && path == QLatin1String("contacts/all")) {
        const std::vector<Json> list = sorted();
        int revave = 0;
        // Every record that is not "revave" counts as personal: 5 records with 2 of "revave" give
        // all 5, personal 3.
        for (const Json &c : list) revave += contactsText(c, "sourceGroup") == QLatin1String("revave") ? 1 : 0;
        return FakeResponse::json(Json{{"ok", true},
                                       {"contacts", list},
                                       {"counts", Json{{"all", list.size()}, {"personal", int(list.size()) - revave}, {"revave", revave}}}});
    }
    if (get && path == QLatin1String("contacts/resolve")) {
        const std::optional<Json> c = find(request.queryValue(QStringLiteral("email")));
        if (!c) return contactsRefusal(404, "not_found", "No such contact.");
        Json reply = *c;
        reply["ok"] = true;
        return FakeResponse::json(reply);
    }
    if (post && path == QLatin1String("contacts/save")) {
        const QString email = contactsText(body, "email").trimmed().toLower();
        if (!contactsAddress(email)) return contactsRefusal(400, "invalid", "Not an address.");
        const QString old = contactsText(body, "old");
        // "old" is the address the record had before the edit. Without it the new address is
        // looked up, so saving a known address changes that record. When nothing is found, a new
        // record is made below.
        int at = indexOf(old.isEmpty() ? email : old);
        if (at >= 0 && contacts_[size_t(at)].value("readonly", false)) return contactsRefusal(403, "blocked", "A directory contact.");
        const int taken = indexOf(email);
        // The new address already belongs to a different record. That one must not be read-only
        // either, as it is about to be removed.
        if (taken >= 0 && taken != at) {
            if (contacts_[size_t(taken)].value("readonly", false)) return contactsRefusal(403, "blocked", "A directory contact.");
            contacts_.erase(contacts_.begin() + taken);  // the other record of that address merges into this one
            // Erasing moves later records down by one: with `at` 4 and `taken` 1, the edited
            // record is now at 3.
            if (at > taken) --at;
        }
        if (at < 0) {
            contacts_.push_back(Json{{"sourceGroup", "personal"}, {"readonly", false}, {"photo", ""}});
            at = int(contacts_.size()) - 1;
        }
        // Taken only after the possible push_back, which can move the records and leave an earlier
        // reference dangling.
        Json &c = contacts_[size_t(at)];
        c["email"] = email.toStdString();
        // These three are always written: one missing from the request becomes empty, unlike
        // "photo", which keeps its value.
        for (const char *key : {"name", "phone", "company"}) c[key] = contactsText(body, key).toStdString();
        c["emails"] = body.value("emails", Json::array());
        if (body.contains("photo")) c["photo"] = body["photo"];
        c["saved"] = true;
        return FakeResponse::json(Json{{"ok", true}, {"contact", c}});
    }
    if (post && path == QLatin1String("contacts/delete")) {
        const int at = indexOf(contactsText(body, "email"));
        if (at < 0) return contactsRefusal(404, "not_found", "No such contact.");
        if (contacts_[size_t(at)].value("readonly", false)) return contactsRefusal(403, "blocked", "A directory contact.");
        contacts_.erase(contacts_.begin() + at);
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (post && path == QLatin1String("contacts/import")) {
        const auto [added, updated] = import(contactsText(body, "content"));
        return FakeResponse::json(Json{{"ok", true}, {"added", added}, {"updated", updated}});
    }
    if (get && path == QLatin1String("contacts/export")) {
        const QString format = request.queryValue(QStringLiteral("format"));
        // Refused here because exportAs() would write vCard for an unknown format.
        if (format != QLatin1String("vcf") && format != QLatin1String("csv"))
            return contactsRefusal(400, "invalid", "Unknown format.");
        return FakeResponse::text(exportAs(format), 200, format == QLatin1String("csv") ? "text/csv" : "text/vcard");
    }
    return std::nullopt;
}

} // namespace testing_support
