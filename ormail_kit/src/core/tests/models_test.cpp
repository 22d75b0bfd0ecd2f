/*
 * Checks how the mail kit reads its records from JSON and how it groups, compares and labels mail
 * rows, using plain tests without a host or a service. Most tests pass a JSON literal through
 * parse() to a record's reader and compare the fields, often over a table whose case is printed on
 * failure. Two behaviours are held side by side: row fields of the wrong kind fall back to a
 * default, while some fields of pages, settings, messages and discovery throw FormatError. Local
 * times depend on the zone, so the date checks run under ScopedTz. Each test builds its own data
 * and needs nothing from the others.
 */
#include "ormail_kit/src/core/free.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/core/util.h"

#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>

namespace ormail_kit::test {
namespace {

// The text must be a whole JSON document, so a bare string needs its own quotes inside the raw
// literal: R"("not a map")" gives a JSON string, not a map.
Json parse(const char *text) { return Json::parse(text); }

// A bad field costs its own value and not the row: nothing here may throw, since one odd row would
// otherwise take its whole page with it.
TEST(MailRecords, RowsReadTolerantly) {
    struct Case {
        const char *name;
        const char *json;
        qint64 uid;
        bool unread;
        const char *subject;
    };
    // Numbers are read from text, but not rounded: "123" gives 123, while 12.5 gives 0 and not 12.
    // The unread mark is stricter and takes neither "true" nor 1 for true. A number where text is
    // expected keeps its digits, so 42 becomes "42".
    const Case cases[] = {
        {"whole row", R"({"uid": 12, "unread": true, "subject": "Hi"})", 12, true, "Hi"},
        {"uid as text", R"({"uid": "123"})", 123, false, ""},
        {"uid not a number", R"({"uid": "abc"})", 0, false, ""},
        {"uid a fraction", R"({"uid": 12.5})", 0, false, ""},
        {"unread as text", R"({"uid": 1, "unread": "true"})", 1, false, ""},
        {"unread as 1", R"({"uid": 1, "unread": 1})", 1, false, ""},
        {"no uid, nulls", R"({"subject": null, "unread": null})", 0, false, ""},
        {"subject a number", R"({"subject": 42})", 0, false, "42"},
    };
    for (const Case &c : cases) {
        const MailRow r = MailRow::fromJson(parse(c.json));
        EXPECT_EQ(r.uid, c.uid) << c.name;
        EXPECT_EQ(r.unread, c.unread) << c.name;
        EXPECT_EQ(r.subject, QString::fromUtf8(c.subject)) << c.name;
    }
    const MailRow sent = MailRow::fromJson(parse(R"({"__sent": true, "category": "x", "toCount": "3"})"));
    EXPECT_TRUE(sent.sent);
    EXPECT_EQ(sent.toCount, 3);
}

TEST(MailRecords, DatesBecomeLocalTime) {
    // Tokyo stands at UTC+9 all year, so the expected hours hold on a machine in any zone.
    testing_support::ScopedTz tokyo("Asia/Tokyo");
    // The Z marks UTC: 01:00 plus nine hours is 10:00 local.
    const auto utc = _d(Json("2024-03-03T01:00:00Z"));
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->time(), QTime(10, 0));
    EXPECT_EQ(utc->timeSpec(), Qt::LocalTime);
    // The offset is taken off first: 01:00 at +01:00 is 00:00 UTC, which is 09:00 in Tokyo.
    // Ignoring the offset would give 10:00 or 01:00.
    const auto offset = _d(Json("2024-03-03T01:00:00+01:00"));
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->time(), QTime(9, 0));
    // Without a zone the text is taken as local time already, so 10:00 stays 10:00. The Lisbon
    // block repeats this to show that it doesn't hang on Tokyo.
    const auto bare = _d(Json("2024-03-03T10:00:00"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->time(), QTime(10, 0));
    {
        // Lisbon is at UTC+0 in early March, so the Z time also keeps its hour. The block must
        // close before the ScheduledSend check below, which again expects Tokyo time.
        testing_support::ScopedTz lisbon("Europe/Lisbon");
        EXPECT_EQ(_d(Json("2024-03-03T10:00:00"))->time(), QTime(10, 0));
        EXPECT_EQ(_d(Json("2024-03-03T01:00:00Z"))->time(), QTime(1, 0));
    }
    // Unreadable dates give an empty optional, not an exception or an invalid date. That covers a
    // bare number such as 17 and a well-shaped text whose month and hour are out of range.
    for (const Json &bad : {Json(""), Json(), Json("yesterday"), Json(17), Json("2024-13-40T99:00:00")})
        EXPECT_FALSE(_d(bad)) << bad.dump();
    // Unlike the dates above, fireAt is a number: milliseconds since 1970 in UTC. 1709427600000 is
    // 01:00 UTC on 3 March 2024, so 10:00 in Tokyo.
    const ScheduledSend s = ScheduledSend::fromJson(parse(R"({"fireAt": 1709427600000})"));
    EXPECT_EQ(s.when(), QDateTime(QDate(2024, 3, 3), QTime(10, 0), Qt::LocalTime));
}

TEST(MailRecords, ThreadsGroupByKeyInFirstAppearance) {
    std::vector<MailRow> rows;
    for (const auto &[uid, key, unread] : std::vector<std::tuple<int, const char *, bool>>{
             {1, "a", false}, {2, "b", false}, {3, "a", true}, {7, "", false}, {8, "u7", false}}) {
        MailRow r;
        r.uid = uid;
        r.threadKey = QString::fromLatin1(key);
        r.unread = unread;
        rows.push_back(r);
    }
    const auto threads = MailThread::group(rows);
    // Five rows make three threads: uids 1 and 3 under "a", 2 under "b", 7 and 8 under "u7". This
    // is an ASSERT because the lines below index the threads, and an EXPECT would carry on past
    // the end.
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[0].count(), 2);
    EXPECT_EQ(threads[0].head().uid, 1);
    EXPECT_EQ(threads[0].rows[1].uid, 3);
    // One unread row is enough: the head, uid 1, is read, and the mark comes from uid 3.
    EXPECT_TRUE(threads[0].unread());
    EXPECT_EQ(threads[1].head().uid, 2);
    EXPECT_FALSE(threads[1].unread());
    // A keyless row stands under "u" and its uid, which a row keyed "u7" shares.
    EXPECT_EQ(threads[2].count(), 2);
    EXPECT_EQ(threads[2].head().uid, 7);
    EXPECT_TRUE(MailThread::group({}).empty());
}

// A large page, so that keys share table slots: the threads are those of a
// plain grouping by key text ("u" and the uid for a row without one).
TEST(MailRecords, ThreadsOfALargePageMatchAPlainGroupingByKey) {
    // The seed is fixed and the C++ standard defines this engine's output, so each run builds the
    // same page. Taking % of the raw value keeps that; the standard distributions may differ
    // between libraries.
    std::mt19937 random(97);
    std::vector<MailRow> rows;
    for (int i = 0; i < 3000; ++i) {
        MailRow r;
        // Uids run down from 100000 to 97001, without repeats.
        r.uid = 100000 - i;
        switch (random() % 6) {
        case 0: break;  // no key: a thread of its own unless a later row names it
        // Spells the key that a keyless row of this page would get, as 100000 - 0..2999 covers
        // exactly its uids. It may name a row before or after this one, or one that has another
        // key, so joins are tested in both directions.
        case 1: r.threadKey = QStringLiteral("u%1").arg(100000 - int(random() % 3000)); break;
        case 2: r.threadKey = QStringLiteral("u0%1").arg(random() % 50); break;  // not a uid's spelling
        // Takes 3, 4 and 5, so about half the rows: some 1500 over 700 keys, or roughly two to a
        // thread.
        default: r.threadKey = QStringLiteral("t%1").arg(random() % 700); break;
        }
        rows.push_back(r);
    }
    // The map sorts by key, so the order of first appearance, which the threads must follow, is
    // kept apart.
    std::vector<QString> order;
    std::map<QString, std::vector<qint64>> plain;
    for (const MailRow &r : rows) {
        const QString key = r.threadKey.isEmpty() ? QStringLiteral("u%1").arg(r.uid) : r.threadKey;
        if (!plain.count(key)) order.push_back(key);
        plain[key].push_back(r.uid);
    }
    const auto threads = MailThread::groupShared(std::make_shared<const std::vector<MailRow>>(rows));
    ASSERT_EQ(threads.size(), order.size());
    for (size_t t = 0; t < threads.size(); ++t) {
        std::vector<qint64> uids;
        for (const MailRow &r : threads[t].rows) uids.push_back(r.uid);
        // Comparing against order[t] checks two things at once: that thread t is the t-th key to
        // appear, and that its rows keep their page order.
        EXPECT_EQ(uids, plain[order[t]]) << order[t].toStdString();
    }
}

TEST(MailRecords, ThreadsShareTheirPageAndCompareByTheirRows) {
    std::vector<MailRow> rows;
    // Key "a" takes page indexes 0, 2 and 4, with other threads' rows between them, so a thread
    // can't be one unbroken stretch of the page. Index 3 has no key and forms the third thread.
    for (const auto &[uid, key] : std::vector<std::pair<int, const char *>>{{9, "a"}, {8, "b"}, {7, "a"}, {6, ""}, {5, "a"}}) {
        MailRow r;
        r.uid = uid;
        r.threadKey = QString::fromLatin1(key);
        r.subject = QStringLiteral("Mail %1").arg(uid);
        rows.push_back(r);
    }
    const auto page = std::make_shared<const std::vector<MailRow>>(rows);
    const auto threads = MailThread::groupShared(page);
    ASSERT_EQ(threads.size(), 3u);
    // Rows read in page order, by index and by iterator, from the page itself.
    std::vector<qint64> uids;
    for (const MailRow &r : threads[0].rows) uids.push_back(r.uid);
    EXPECT_EQ(uids, (std::vector<qint64>{9, 7, 5}));
    EXPECT_EQ(threads[0].rows[2].subject, QStringLiteral("Mail 5"));
    EXPECT_EQ(threads[0].rows.end() - threads[0].rows.begin(), 3);
    // Addresses are compared, not values: a thread's rows are the page's own objects and not
    // copies. The second row of "a" is page index 2, and the keyless thread's head is index 3.
    EXPECT_EQ(&threads[0].rows[1], &(*page)[2]);
    EXPECT_EQ(&threads[2].head(), &(*page)[3]);

    // Equal rows are equal threads, whatever page holds them; one changed mark is not.
    struct Case {
        const char *name;
        std::function<void(std::vector<MailRow> &)> change;
        bool equal;
    };
    // The comparison looks at thread "a", so indexes 2 and 4 matter to it, while index 1 belongs
    // to "b" and may change freely. The last case moves uid 5 to key "c", which leaves "a" with
    // two rows instead of three.
    const Case cases[] = {
        {"the same rows", [](std::vector<MailRow> &) {}, true},
        {"a later row read", [](std::vector<MailRow> &r) { r[4].unread = true; }, false},
        {"a later row renamed", [](std::vector<MailRow> &r) { r[2].subject = QStringLiteral("Renamed"); }, false},
        {"another thread changed", [](std::vector<MailRow> &r) { r[1].flagged = true; }, true},
        {"a row of its own added", [](std::vector<MailRow> &r) { r.back().threadKey = QStringLiteral("c"); }, false},
    };
    for (const Case &c : cases) {
        std::vector<MailRow> next = rows;
        c.change(next);
        // Groups a separate copy of the rows, so equality has to come from their contents and not
        // from a shared page or equal addresses.
        const auto again = MailThread::group(next);
        EXPECT_EQ(again[0] == threads[0], c.equal) << c.name;
    }
    EXPECT_EQ(MailThread::groupShared(page)[0], threads[0]) << "a second grouping of the same page";
    EXPECT_NE(MailThread::groupShared(page)[0], threads[1]);

    // Rows of its own, as a search hit is shown.
    const MailThread single{ThreadRows{rows[1]}};
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(single.head().uid, 8);
    // A thread built from one loose row equals the thread of the same row in a page: where the
    // rows are kept plays no part.
    EXPECT_EQ(single, threads[1]);
    // A null page counts as an empty one.
    EXPECT_TRUE(MailThread::groupShared(nullptr).empty());
}

// Here a wrong kind is refused with FormatError, in contrast to the rows above. Absent or null
// isn't a wrong kind: a null folderTotal and settings without appearance both pass.
TEST(MailRecords, StrictFieldsRefuseTheWrongKind) {
    struct Case {
        const char *name;
        std::function<void()> read;
        bool fails;
    };
    // Strict means no conversion either: "5" is refused as a total and 50.0 as a size, though both
    // could be read as whole numbers. Inside a contacts list, junk entries raise no error.
    const Case cases[] = {
        {"page total text", [] { MessagesPage::fromJson(parse(R"({"total": "5"})")); }, true},
        {"page size real", [] { MessagesPage::fromJson(parse(R"({"size": 50.0})")); }, true},
        {"page folderTotal null", [] { MessagesPage::fromJson(parse(R"({"folderTotal": null})")); }, false},
        {"page messages a map", [] { MessagesPage::fromJson(parse(R"({"messages": {}})")); }, true},
        {"settings ai a list", [] { Settings::fromJson(parse(R"({"ai": []})")); }, true},
        {"settings google text", [] { Settings::fromJson(parse(R"({"google": "yes"})")); }, true},
        {"settings appearance absent", [] { Settings::fromJson(parse(R"({})")); }, false},
        {"message attachments a number", [] { MailMessage::fromJson(parse(R"({"attachments": 3})")); }, true},
        {"discovery provider text", [] { FreeDiscovery(parse(R"({"provider": "gmail"})")); }, true},
        {"contacts list of junk", [] { ContactsAll::fromJson(parse(R"({"contacts": [1, "x", null]})")); }, false},
    };
    for (const Case &c : cases) {
        if (c.fails) EXPECT_THROW(c.read(), FormatError) << c.name;
        else EXPECT_NO_THROW(c.read()) << c.name;
    }
}

TEST(MailRecords, PagesFoldersAndCounts) {
    const MessagesPage page = MessagesPage::fromJson(
        parse(R"({"messages": [{"uid": 1}, 7, {"uid": 2}], "total": 120, "counts": {"principal": 3, "social": "x"},
                 "page": 1, "windowed": true})"),
        true);
    // The stray 7 between the two messages is dropped, so uid 2 moves up to index 1.
    ASSERT_EQ(page.messages.size(), 2u);
    EXPECT_EQ(page.messages[1].uid, 2);
    EXPECT_EQ(page.total, 120);
    EXPECT_EQ(page.counts.at(QStringLiteral("principal")), 3);
    // An unreadable count keeps its key with the value 0; at() would throw if the key were
    // dropped.
    EXPECT_EQ(page.counts.at(QStringLiteral("social")), 0);
    EXPECT_TRUE(page.fromCache);
    EXPECT_EQ(MessagesPage::fromJson(Json::object()).total, 0);

    // Something that isn't a map gives no count at all, which callers can tell apart from a count
    // of zero.
    EXPECT_FALSE(FolderCount::from(Json(5)));
    EXPECT_FALSE(FolderCount::from(Json()));
    EXPECT_EQ(FolderCount::from(parse(R"({"unread": "4", "total": 9})"))->unread, 4);

    // An empty delimiter is treated like a missing one and becomes ".".
    EXPECT_EQ(MailFolder::fromJson(parse(R"({"delimiter": ""})")).delimiter, QStringLiteral("."));
    EXPECT_EQ(MailFolder::fromJson(Json::object()).delimiter, QStringLiteral("."));
    EXPECT_EQ(MailFolder::fromJson(parse(R"({"delimiter": "/"})")).delimiter, QStringLiteral("/"));

    const Contact c = Contact::fromJson(parse(R"({"email": "a@x.com", "name": ""})"));
    EXPECT_EQ(c.shown(), QStringLiteral("a@x.com"));
    EXPECT_EQ(Contact::fromJson(parse(R"({"email": "a@x.com", "name": "Ana"})")).shown(), QStringLiteral("Ana"));
}

TEST(MailRecords, SettingsOfTheImagePolicyAndSignatures) {
    struct Case {
        const char *json;
        const char *remoteImages;
    };
    // The match is exact, case included: "ALWAYS" and the number 1 both end as "ask", so a value
    // that isn't understood doesn't turn on loading images without asking.
    for (const Case &c : {Case{R"({"remoteImages": "always"})", "always"}, Case{R"({"remoteImages": "ALWAYS"})", "ask"},
                          Case{R"({"remoteImages": "ask"})", "ask"}, Case{R"({})", "ask"}, Case{R"({"remoteImages": 1})", "ask"}})
        EXPECT_EQ(Settings::fromJson(parse(c.json)).remoteImages, QString::fromLatin1(c.remoteImages)) << c.json;
    const Settings s = Settings::fromJson(parse(
        R"({"imageSenders": ["Ana@X.com", "", null, " ", "@News.org"],
            "mailboxSignatures": {"Ana@X.com": "first", "ana@x.com": "later", "b@x.com": 5},
            "ai": {"hasKey": true, "provider": "own"}, "recovery": {"emails": ["r@x.com"]}})"));
    // Five entries leave three: the empty text and the null go, the rest are lowercased. Nothing
    // is trimmed, so the single space stays.
    EXPECT_EQ(s.imageSenders, (QStringList{QStringLiteral("ana@x.com"), QStringLiteral(" "), QStringLiteral("@news.org")}));
    // Both spellings of Ana's address fold to one lowercase key and the later signature replaces
    // the earlier, so three entries leave two.
    ASSERT_EQ(s.mailboxSignatures.size(), 2u);
    EXPECT_EQ(s.mailboxSignatures.at(QStringLiteral("ana@x.com")), QStringLiteral("later"));
    EXPECT_EQ(s.mailboxSignatures.at(QStringLiteral("b@x.com")), QStringLiteral("5"));
    EXPECT_TRUE(s.aiHasKey);
    EXPECT_EQ(s.aiProvider, QStringLiteral("own"));
    EXPECT_EQ(s.recoveryEmails, QStringList{QStringLiteral("r@x.com")});
    EXPECT_FALSE(s.googleConnected);
}

TEST(MailRecords, AiResultAndFreeAccountRecords) {
    // The text "false" isn't the JSON value false, so ok stays true, as it does when the field is
    // absent.
    EXPECT_TRUE(AiResult::fromJson(parse(R"({"ok": "false"})")).ok);
    EXPECT_FALSE(AiResult::fromJson(parse(R"({"ok": false, "error": "quota"})")).ok);
    const AiResult empty = AiResult::fromJson(Json::object());
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.text.isEmpty() && empty.engine.isEmpty() && empty.error.isEmpty());

    struct Case {
        const char *json;
        bool incoming;
        const char *security;
        qint64 port;
    };
    // Without a usable port, the default follows direction and security: 993 or 143 incoming, 465
    // or 587 outgoing, for ssl and starttls. Security is settled first and by exact case, so
    // "STARTTLS" becomes ssl and then gets 993. A readable port, even as text, wins over the
    // default: "2525" stays 2525 under starttls.
    const Case servers[] = {
        {R"({"security": "STARTTLS"})", true, "ssl", 993},
        {R"({"security": "starttls"})", true, "starttls", 143},
        {R"({})", false, "ssl", 465},
        {R"({"security": "starttls"})", false, "starttls", 587},
        {R"({"port": "2525", "security": "starttls"})", false, "starttls", 2525},
        {R"({"port": "x"})", true, "ssl", 993},
        {R"("not a map")", true, "ssl", 993},
    };
    for (const Case &c : servers) {
        const FreeServer s = FreeServer::fromJson(parse(c.json), c.incoming);
        EXPECT_EQ(s.security, QString::fromLatin1(c.security)) << c.json;
        EXPECT_EQ(s.port, c.port) << c.json;
    }
    FreeServer out;
    out.host = QStringLiteral("  imap.x.com ");
    out.port = 993;
    // Writing trims the host, and a server whose security was never set goes out as "ssl".
    EXPECT_EQ(out.toJson(), parse(R"({"host": "imap.x.com", "port": 993, "security": "ssl"})"));

    EXPECT_EQ(FreeAccount(Json::object()).maxMailboxes, 3);
    EXPECT_EQ(FreeAccount(parse(R"({"maxMailboxes": "5"})")).maxMailboxes, 5);
    const FreeAccount account(parse(R"({"mailboxes": [{"email": "a@x.com", "primary": true, "imap": {"host": "h"}}, 3]})"));
    ASSERT_EQ(account.mailboxes.size(), 1u);
    // Defaults reach nested servers too: imap has a host but no port, and smtp is missing
    // altogether, yet each gets the ssl port of its own direction.
    EXPECT_EQ(account.mailboxes[0].imap.port, 993);
    EXPECT_EQ(account.mailboxes[0].smtp.port, 465);

    const FreeDiscovery none(Json::object());
    EXPECT_TRUE(none.manual());
    EXPECT_FALSE(none.guess());
    const FreeDiscovery guess(parse(R"({"source": "guess", "provider": {"name": "Gmail"}, "appPassword": true})"));
    EXPECT_TRUE(guess.guess());
    EXPECT_EQ(guess.providerName, QStringLiteral("Gmail"));
    EXPECT_TRUE(guess.appPassword);
}

} // namespace
} // namespace ormail_kit::test

namespace {

// Folder names match whole and by case: "inbox.sent" and the subfolder "INBOX.Sent.2024" aren't on
// the sent side.
TEST(MailRowSides, WhoAndTheSentSideAsTables) {
    const struct {
        const char *folder;
        bool sentSide;
    } folders[] = {{"INBOX.Sent", true}, {"INBOX.Drafts", true}, {"INBOX", false},
                   {"inbox.sent", false}, {"INBOX.Sent.2024", false}, {"", false}};
    for (const auto &f : folders) EXPECT_EQ(ormail_kit::Folders::isSentSide(QString::fromLatin1(f.folder)), f.sentSide) << f.folder;

    auto rowOf = [](const char *fromName, const char *fromAddr, const char *toName, const char *toAddr) {
        ormail_kit::MailRow r;
        r.fromName = QString::fromUtf8(fromName);
        r.fromAddr = QString::fromUtf8(fromAddr);
        r.toName = QString::fromUtf8(toName);
        r.toAddr = QString::fromUtf8(toAddr);
        return r;
    };
    // who() names the other party: the sender normally, the recipient on the sent side, by name
    // first and by address if the name is empty. initialsSource() takes no side and stays with the
    // sender, so the second row shows "Bruno" over Ana's initials.
    const struct {
        ormail_kit::MailRow row;
        bool sent;
        const char *who;
        const char *initials;
    } cases[] = {
        {rowOf("Ana", "ana@x.test", "Bruno", "bruno@x.test"), false, "Ana", "Ana"},
        {rowOf("Ana", "ana@x.test", "Bruno", "bruno@x.test"), true, "Bruno", "Ana"},
        {rowOf("", "ana@x.test", "", "bruno@x.test"), false, "ana@x.test", "ana@x.test"},
        {rowOf("", "ana@x.test", "", "bruno@x.test"), true, "bruno@x.test", "ana@x.test"},
        // A draft without recipients names nobody; the tile then falls back to the sender's address.
        {rowOf("Me", "me@x.test", "", ""), true, "", "Me"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.row.who(c.sent), QString::fromUtf8(c.who)) << c.who;
        EXPECT_EQ(c.row.initialsSource(), QString::fromUtf8(c.initials)) << c.initials;
    }
}

TEST(MailRowSides, SplitViaAsATable) {
    // A split needs text on both sides of a separate "via", in any case, or of its Japanese form,
    // with or without brackets. Otherwise the whole text comes back unchanged: "Olivia" merely
    // contains the letters, and "Ana via " even keeps its trailing space. When it does split,
    // outer spaces are trimmed from both parts.
    const struct {
        const char *text;
        const char *person;
        const char *relay;  // nullptr: no relay
    } cases[] = {
        {"Ana Souza via Shopline", "Ana Souza", "Shopline"},
        {"Ana Souza (via Shopline)", "Ana Souza", "Shopline"},
        {"Ana Souza(via Shopline)", "Ana Souza", "Shopline"},
        {"  Ana VIA  Shopline News  ", "Ana", "Shopline News"},
        {"佐藤（経由 Shopline）", "佐藤", "Shopline"},
        {"佐藤 経由 Shopline", "佐藤", "Shopline"},
        {"via Shopline", "via Shopline", nullptr},
        {"Olivia Santos", "Olivia Santos", nullptr},
        {"Ana via ", "Ana via ", nullptr},
        {"", "", nullptr},
    };
    for (const auto &c : cases) {
        const ormail_kit::ViaSplit got = ormail_kit::splitVia(QString::fromUtf8(c.text));
        EXPECT_EQ(got.person, QString::fromUtf8(c.person)) << c.text;
        EXPECT_EQ(got.relay.has_value(), c.relay != nullptr) << c.text;
        // An EXPECT doesn't stop the test, so got.relay may still be empty here after a mismatch
        // and must be checked before it is dereferenced.
        if (c.relay && got.relay) {
            EXPECT_EQ(*got.relay, QString::fromUtf8(c.relay)) << c.text;
        }
    }
}

} // namespace
