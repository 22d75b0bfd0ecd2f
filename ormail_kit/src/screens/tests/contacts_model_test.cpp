/*
 * Checks how a contact list is filtered, searched, counted, grouped under letters and turned into
 * recipient text. Free functions in contacts are fed small literal tables, and the stateful
 * ContactsList is driven through setLoaded, setQuery and setFilter. The two meet in the typing
 * test, where the list's sections after each step must equal those built from scratch by chaining
 * base, visible and sections. Failure messages in the table loops stream the case's input, so a
 * broken row can be found without a debugger.
 */
#include "ormail_kit/src/screens/contacts_model.h"

#include <gtest/gtest.h>

#include <QSet>

namespace ormail_kit::test {
namespace {

// Defaults let a row name just the fields it is about; the group falls back to "personal", which
// the chip and filter expectations count on. Text goes through fromUtf8 because the tables hold
// non-ASCII names.
Contact person(const char *email, const char *name = "", const char *phone = "", const char *group = "personal") {
    Contact c;
    c.email = QString::fromUtf8(email);
    c.name = QString::fromUtf8(name);
    c.phone = QString::fromUtf8(phone);
    c.sourceGroup = QString::fromUtf8(group);
    return c;
}

TEST(MailContactsModel, SectionLettersAsATable) {
    struct Case {
        const char *email, *name, *letter;
    };
    const Case cases[] = {
        {"e@x.test", "Élodie", "E"},        {"n@x.test", "ñandú", "N"},        {"a@x.test", "  ana ", "A"},
        {"1@x.test", "1Password", "#"},     {"s@x.test", "ßeta", "#"},         {"j@x.test", "佐藤", "#"},
        {"9lives@x.test", "", "#"},         {"bo@x.test", "", "B"},            {"tel:+8190", "", "T"},
        {"m@x.test", "\u0301\u0308", "#"},  {"blank@x.test", " ", "#"},             {"z@x.test", "ÿ", "Y"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(contacts::initialOf(person(c.email, c.name)), QString::fromUtf8(c.letter)) << c.name;
    }
    EXPECT_EQ(contacts::initialOf(person("", "")), QStringLiteral("#"));
}

TEST(MailContactsModel, StripDiacriticsKeepsEverythingOutsideItsTable) {
    EXPECT_EQ(contacts::stripDiacritics(QStringLiteral("ÀÁÂÃÄÅàáâãäåÈÉÊËèéêëÌÍÎÏìíîïÒÓÔÕÖòóôõöÙÚÛÜùúûüÇçÑñÝýÿ")),
              QStringLiteral("AAAAAAaaaaaaEEEEeeeeIIIIiiiiOOOOOoooooUUUUuuuuCcNnYyy"));
    // One word shows the table's limits: in "Łódź" the ó becomes o, but Ł and ź stay as they are.
    EXPECT_EQ(contacts::stripDiacritics(QStringLiteral("Łódź ß 東京 Ø")), QStringLiteral("Łodź ß 東京 Ø"));
}

TEST(MailContactsModel, ComposeTargetsQuoteNamesTheRecipientFieldWouldSplit) {
    struct Case {
        const char *email, *name, *target;
    };
    // An empty name, or one equal to the address, yields the bare address. Commas, semicolons,
    // angle brackets and quotes force quoting, since unquoted "Souza, Ana" would read as two
    // recipients; inner quotes also get a backslash.
    const Case cases[] = {
        {"a@x.test", "", "a@x.test"},
        {"a@x.test", "a@x.test", "a@x.test"},
        {"a@x.test", "Ana Souza", "Ana Souza <a@x.test>"},
        {"a@x.test", "Souza, Ana", "\"Souza, Ana\" <a@x.test>"},
        {"a@x.test", "Ana \"The Boss\"", "\"Ana \\\"The Boss\\\"\" <a@x.test>"},
        {"a@x.test", "A <b>", "\"A <b>\" <a@x.test>"},
        {"a@x.test", "Ana; Bo", "\"Ana; Bo\" <a@x.test>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(contacts::composeTarget(QString::fromUtf8(c.email), QString::fromUtf8(c.name)), QString::fromUtf8(c.target))
            << c.name;
}

TEST(MailContactsModel, SectionsGiveEachHeaderItsScrollOffset) {
    // Two runs of "A" (the service's order): two headers; the rail keeps A's first place and the later offset.
    const std::vector<Contact> list = {person("a1@x.test", "Ana"), person("a2@x.test", "Alba"), person("b@x.test", "Bo"),
                                       person("a3@x.test", "Ari"), person("c@x.test", "Caio")};
    const ContactsSections s = contacts::sections(list);
    QStringList shape;
    // Flattens headers and rows into one string, so a misplaced header shows up directly in the
    // failure text.
    for (const ContactsItem &i : s.items) shape << (i.header ? QStringLiteral("[") + i.letter + QLatin1Char(']') : i.contact.name);
    EXPECT_EQ(shape.join(QLatin1Char(' ')), QStringLiteral("[A] Ana Alba [B] Bo [A] Ari [C] Caio"));
    // Offsets add 34 per header and 64 per contact above the target. B sits at 34 + 128 = 162, the
    // second A header at 162 + 34 + 64 = 260, and C at 358. A change to either height must be made
    // here too.
    const std::vector<std::pair<QString, int>> offsets = {
        {QStringLiteral("A"), 34 + 64 * 2 + 34 + 64}, {QStringLiteral("B"), 34 + 64 * 2}, {QStringLiteral("C"), 34 * 3 + 64 * 4}};
    EXPECT_EQ(s.offsets, offsets);
    QSet<QString> keys;
    for (const ContactsItem &i : s.items) keys.insert(i.key);
    // The letter alone can't serve as a header's key, because A heads two runs here; a duplicate
    // would make the set smaller than the item list.
    EXPECT_EQ(keys.size(), s.items.size());
    EXPECT_TRUE(contacts::sections({}).items.isEmpty());
}

TEST(MailContactsModel, SearchMatchesNamesAddressesAndPhoneDigits) {
    const std::vector<Contact> all = {person("x@farm.test", "Banana Farm"), person("q@a.test", "ANALYTICS"),
                                      person("diana@x.test", "Di"), person("p@x.test", "Pat", "090-1234-5678"),
                                      person("tel:+1555", "", "+1 (555) abc"), person("o@x.test", "Otto", "")};
    struct Case {
        const char *query;
        QStringList emails;
    };
    // Phone matching drops letters and punctuation from the query but keeps the plus. So "a1"
    // searches phones for "1" and finds two, while "+1" skips 090-1234-5678 even though it
    // contains a 1. "abc" leaves nothing to look for, which must count as no match rather than
    // match everyone. Results keep the input order.
    const Case cases[] = {
        {"", {"x@farm.test", "q@a.test", "diana@x.test", "p@x.test", "tel:+1555", "o@x.test"}},
        {"ana", {"x@farm.test", "q@a.test", "diana@x.test"}},
        {"090", {"p@x.test"}},
        {"a1", {"p@x.test", "tel:+1555"}},
        {"abc", {}},  // letters never match by phone
        {"+1", {"tel:+1555"}},
        {"élo", {}},  // accents are not folded
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const Contact &x : contacts::visible(all, QString::fromUtf8(c.query))) got << x.email;
        EXPECT_EQ(got, c.emails) << c.query;
    }
}

TEST(MailContactsModel, ChipCountsFollowTheServiceCountsAndIgnoreTheQuery) {
    const std::vector<Contact> all = {person("a@x.test", "A"), person("tel:+1", "", "+1"),
                                      person("d@x.test", "D", "", "revave"), person("e@x.test", "E", "", "")};
    struct Case {
        const char *name;
        std::map<QString, qint64> service;
        std::map<QString, qint64> counts;
    };
    // Service numbers replace the group counts only; all, email and noemail still come from the
    // contacts themselves. The contact with an empty group counts as personal, giving 3 in the
    // first row.
    const Case cases[] = {
        {"own counts", {}, {{"all", 4}, {"email", 3}, {"noemail", 1}, {"personal", 3}, {"revave", 1}}},
        {"service counts", {{"personal", 10}, {"revave", 7}}, {{"all", 4}, {"email", 3}, {"noemail", 1}, {"personal", 10}, {"revave", 7}}},
    };
    for (const Case &c : cases) EXPECT_EQ(contacts::chipCounts(all, c.service), c.counts) << c.name;

    ContactsList list;
    list.setLoaded(ContactsAll{all, {}});
    const auto before = list.chipCounts();
    list.setQuery(QStringLiteral("  A "));
    // The stored query is trimmed and lowercased, so callers read back the normalized form, not
    // what was typed.
    EXPECT_EQ(list.query(), QStringLiteral("a"));
    EXPECT_EQ(list.chipCounts(), before);
    struct Filter {
        const char *key;
        QStringList emails;
    };
    // The query must be cleared first, or "a" would still narrow every filter's result below.
    list.setQuery({});
    const Filter filters[] = {{"all", {"a@x.test", "tel:+1", "d@x.test", "e@x.test"}},
                              {"email", {"a@x.test", "d@x.test", "e@x.test"}},
                              {"noemail", {"tel:+1"}},
                              {"personal", {"a@x.test", "tel:+1", "e@x.test"}},
                              {"revave", {"d@x.test"}}};
    for (const Filter &f : filters) {
        list.setFilter(QString::fromLatin1(f.key));
        QStringList got;
        for (const Contact &x : list.visible()) got << x.email;
        EXPECT_EQ(got, f.emails) << f.key;
    }
}

TEST(MailContactsModel, TypingAndErasingGiveTheListOfAFreshSearch) {
    // Letters that fold to others (long s, Kelvin sign, final sigma, a
    // letter beyond the BMP), phones, an address-only match and the filters.
    std::vector<Contact> all = {person("sam@x.test", "ſam Reyes", "090-1234"), person("k@x.test", "\u212Aenji Ito"),
                                person("s1@x.test", "Σίσυφος", "+1 555"),    person("d@x.test", "\U00010400ana"),
                                person("tel:+15551234", "", "+1 555 1234"),  person("anna@kasa.test", "", "", "revave"),
                                person("b@x.test", "Straße Bo"),             person("o@x.test", "Otto Sams", "12-34", "revave")};
    // Every third contact gets a phone, from "+81 1000" up, so digit queries hit some of the bulk
    // rows. The temporary byte arrays last until the whole push_back expression ends, and person
    // has copied their text by then.
    for (int i = 0; i < 40; ++i)
        all.push_back(person(QStringLiteral("p%1@co%2.test").arg(i).arg(i % 7).toUtf8().constData(),
                             QStringLiteral("Person %1 Sampaio").arg(i).toUtf8().constData(),
                             i % 3 ? "" : QStringLiteral("+81 %1").arg(1000 + i).toUtf8().constData()));
    ContactsList list;
    list.setLoaded(ContactsAll{all, {}});
    const auto fresh = [&](const QString &filter, const QString &query) {
        return contacts::sections(contacts::visible(contacts::base(all, filter), query));
    };
    // Each step: a filter change (when the text starts with '='), else the field's text.
    const char *const steps[] = {"s", "sa", "sam", "sa", "s", "", "k", "ke", "1", "12", "123", "12", "a", "a1", "a12",
                                 "+", "+1", "+15", "σ", "σί", "\U00010428", "\U00010428a", "Σ", "ss", "xyz", "am",
                                 "=revave", "a", "an", "ann", "=noemail", "5", "55", "=all", "person 1 sampaio",
                                 "person 1 sampai", "person 1 samp", "person 1 sa", "person 1", "p", ""};
    QString filter = QStringLiteral("all");
    for (const char *step : steps) {
        const QString text = QString::fromUtf8(step);
        if (text.startsWith(QLatin1Char('='))) {
            filter = text.mid(1);
            list.setFilter(filter);
        } else {
            list.setQuery(text);
        }
        // Uses list.query() instead of the step's text, so both sides search the same normalized
        // string; after a filter step it is the query still in force.
        const ContactsSections want = fresh(filter, list.query());
        EXPECT_EQ(list.sections().items, want.items) << filter.toStdString() << " / " << step;
        EXPECT_EQ(list.sections().offsets, want.offsets) << filter.toStdString() << " / " << step;
    }
    // The long query, typed letter by letter and erased again.
    const QString longQuery = QStringLiteral("person 1 sampaio");
    for (qsizetype n = 0; n <= 2 * longQuery.size(); ++n) {
        // Grows the prefix to all 16 characters, then shrinks it: n = 17 gives 15 characters and n
        // = 32 gives none. The filter is back to "all" by this point.
        const QString text = longQuery.left(n <= longQuery.size() ? n : 2 * longQuery.size() - n);
        list.setQuery(text);
        EXPECT_EQ(list.sections().items, fresh(filter, list.query()).items) << text.toStdString();
    }
}

TEST(MailContactsModel, RailSlotsClampToTheLetters) {
    // With height 100 and 4 letters each slot is 25 high, and a boundary belongs to the next slot:
    // 24.9 is slot 0, 25 is slot 1. Positions past either end clamp to the first or last letter.
    EXPECT_EQ(contacts::railIndex(0, 100, 4), 0);
    EXPECT_EQ(contacts::railIndex(24.9, 100, 4), 0);
    EXPECT_EQ(contacts::railIndex(25, 100, 4), 1);
    EXPECT_EQ(contacts::railIndex(250, 100, 4), 3);
    EXPECT_EQ(contacts::railIndex(-5, 100, 4), 0);
    // Zero height or zero letters leaves no slot to choose, so the result is empty rather than
    // index 0.
    EXPECT_EQ(contacts::railIndex(10, 0, 4), std::nullopt);
    EXPECT_EQ(contacts::railIndex(10, 100, 0), std::nullopt);
}

} // namespace
} // namespace ormail_kit::test
