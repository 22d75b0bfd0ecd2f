#pragma once
// What the contacts list shows, without a window: the five filters and
// their counts, the search over names, addresses and phone digits, the
// letter of each contact and the letter sections with the scroll offset of
// each header (headers and rows have fixed heights, so the offsets are
// known without laying the list out), and the compose target of a contact.
//
// ContactsList keeps the loaded contacts, the query and the filter; the
// visible list and its sections are recomputed once per change of any of
// them, never per paint.

#include "ormail_kit/src/core/mail_api.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ormail_kit {

// One item of the sectioned list: a letter header or a contact row.
struct ContactsItem {
    bool header = false;
    QString letter;   // of a header
    Contact contact;  // of a row
    QString key;      // unique within one list

    bool operator==(const ContactsItem &other) const;
};

// A loaded contact with what the list needs of it again and again, computed once per load.
struct ContactsEntry {
    ContactsItem row;  // its row: the contact and its key, unique within the load
    QString letter;    // initialOf, one letter
    QString dial;      // the phone's digits and "+"
    // The name and the address case-folded as a case-insensitive search
    // compares them, so a keystroke searches them as they are.
    QString foldedName;
    QString foldedEmail;
};

struct ContactsSections {
    QList<ContactsItem> items;
    // Letter -> scroll offset of its last header, in the order letters first appear.
    std::vector<std::pair<QString, int>> offsets;
};

namespace contacts {

inline constexpr int kHeaderHeight = 34;
inline constexpr int kRowHeight = 64;
// The rail shows from this many letters on.
inline constexpr int kRailMinLetters = 4;

// The filter keys, in the chips' order.
inline const QStringList &filterKeys() {
    static const QStringList keys{QStringLiteral("all"), QStringLiteral("email"), QStringLiteral("noemail"),
                                  QStringLiteral("personal"), QStringLiteral("revave")};
    return keys;
}

// A contact that has only a phone: its address is a "tel:" pseudo-address.
bool isTel(const Contact &c);
// A contact of the back-office directory.
bool isDirectory(const Contact &c);
// What a new mail to the contact is addressed to: the name and the address
// in angle brackets when the name is non-empty and differs from the address
// (quoted, with '"' and '\' escaped, when it holds a comma, a quote or an
// angle bracket, so the recipient field reads it back whole), else the address.
QString composeTarget(const QString &email, const QString &name);
// The accented Latin letters of the list's table turned into their plain letters; the rest kept.
QString stripDiacritics(const QString &text);
// "A".."Z" of the shown name's first character (accents stripped), else "#".
QString initialOf(const Contact &c);
// Count per filter key over all loaded contacts; the service's "personal"
// and "revave" counts win when it sends them.
std::map<QString, qint64> chipCounts(const std::vector<Contact> &all, const std::map<QString, qint64> &serviceCounts);
// The contacts of the filter, in their order.
std::vector<Contact> base(const std::vector<Contact> &all, const QString &filter);
// `list` narrowed by a trimmed, lower-cased query: name or address holding
// it, or the phone's digits and "+" holding the query's (when it has any).
std::vector<Contact> visible(const std::vector<Contact> &list, const QString &query);
ContactsSections sections(const std::vector<Contact> &list);
// `text` with each character case-folded on its own (the folding of Qt::CaseInsensitive).
QString caseFolded(const QString &text);
// The entries of a load, in its order (the same address twice gets keys of its own).
std::vector<ContactsEntry> entries(const std::vector<Contact> &list);
ContactsSections sectionsOf(const std::vector<const ContactsEntry *> &list);
// The index of the rail slot under `y` on a rail `height` high with `letters` slots; none when there is no slot.
std::optional<int> railIndex(double y, double height, int letters);

} // namespace contacts

class ContactsList {
public:
    ContactsList();
    // Moved, never copied: the lists shown point into the loaded entries.
    ContactsList(const ContactsList &) = delete;
    ContactsList &operator=(const ContactsList &) = delete;
    ContactsList(ContactsList &&) = default;
    ContactsList &operator=(ContactsList &&) = default;
    void setLoaded(ContactsAll all);
    // Sets the query from the field's text (trimmed and lower-cased).
    void setQuery(const QString &text);
    void setFilter(const QString &key);

    const std::vector<Contact> &contacts() const { return all_.contacts; }
    const QString &query() const { return query_; }
    const QString &filter() const { return filter_; }
    const std::map<QString, qint64> &chipCounts() const { return counts_; }
    // The contacts of the sections, in order (built on each call).
    std::vector<Contact> visible() const;
    const ContactsSections &sections() const { return *trail_.back().sections; }

private:
    // The list shown for one query: its entries and their sections.
    struct Shown {
        QString folded;  // the query, case-folded
        QString digits;  // its digits and "+"
        std::vector<const ContactsEntry *> entries;
        std::shared_ptr<const ContactsSections> sections;
    };
    // Whether the query `folded` (with its `digits`) leaves out at least every entry the query of `wider` leaves out.
    static bool narrows(const Shown &wider, const QString &folded, const QString &digits);
    void recompute();

    ContactsAll all_;
    QString query_;
    QString filter_ = QStringLiteral("all");
    std::map<QString, qint64> counts_;
    std::vector<ContactsEntry> entries_;
    // The lists of the filter for the empty query and then for each query
    // typed since, each narrowing the one before it: typing on searches only
    // the last list, and erasing a letter takes an earlier one back as it is.
    std::vector<Shown> trail_;
};

} // namespace ormail_kit
