// The demo mail service: the back office's demo ticket signs in once, the
// token reads and works the demo mailboxes, and signing out ends it.

#include "tools/devserver/tests/devserver_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

// One long run against a single set of servers: sign-in, reading, changes, mailbox switch,
// sign-out. Many checks count on what earlier steps left behind, such as totals after an archive
// or the number of linked accounts, so moving or inserting a step can shift later numbers.
TEST(DevserverMail, TheDemoTicketSignsInToTheDemoMailbox) {
    auto servers = std::make_unique<devserver::DemoServers>();
    QString error;
    ASSERT_TRUE(servers->start(devserver_tests::workspacePath(), QStringLiteral("mail-password"), false, error)) << error.toStdString();
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), QStringLiteral("mail-password")).status, 200);
    DevClient office(*servers);
    // The office borrows the token of the client that signed in, so it needs no sign-in of its
    // own.
    office.token = client.token;
    const QUrl revave = office.bases["ZELTO_REVAVE_BASE"];
    const QUrl mail = office.bases["ZELTO_MAIL_BASE"];
    ASSERT_TRUE(mail.isValid());

    const Answer ticket = office.postJson(revave.resolved(QUrl(QStringLiteral("api/mobile/zelto_mail.php"))), Json{{"action", "webmail_ticket"}});
    const std::string ott = ticket.json().value("ott", std::string());
    // rfind with position 0 tests for a prefix: it looks at the very start of the string and
    // nowhere else.
    ASSERT_EQ(ott.rfind("demo-ott-", 0), 0u) << ticket.body.toStdString();

    DevClient reader(*servers);
    const QUrl exchange = mail.resolved(QUrl(QStringLiteral("api/mobile/v1/auth/sso/exchange")));
    const Answer signedIn = reader.postJson(exchange, Json{{"ott", ott}, {"deviceId", "zelto-windows-00"}});
    const std::string token = signedIn.json().value("token", std::string());
    // Nearly all that follows needs this token, so the test stops here when the exchange fails.
    ASSERT_FALSE(token.empty()) << signedIn.body.toStdString();
    // A ticket works once; another kind of ticket never.
    EXPECT_EQ(reader.postJson(exchange, Json{{"ott", ott}}).status, 401);
    // This ticket lacks the "demo-ott-" prefix and is refused with the same 401 as a used one.
    EXPECT_EQ(reader.postJson(exchange, Json{{"ott", "ott-1"}}).status, 401);

    // The exchange itself ran without a token; from here on the reader is signed in.
    reader.token = QByteArray::fromStdString(token);
    const Answer me = reader.get(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/me"))));
    EXPECT_EQ(me.json().value("email", std::string()), "demo@zelto.test");
    const Answer meta = reader.get(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/meta"))));
    EXPECT_EQ(meta.json()["brand"].value("accent", std::string()), "#142a44");

    // The demo mailbox: pages of the inbox, a thread, a message, and actions that stay done.
    auto at = [&mail](const QString &pathAndQuery) { return mail.resolved(QUrl(QStringLiteral("api/mobile/v1/") + pathAndQuery)); };
    const Json page1 = reader.get(at(QStringLiteral("messages?folder=INBOX&page=1&size=50"))).json();
    ASSERT_EQ(page1["messages"].size(), 50u) << page1.dump();
    // More than 100 messages are required so that a third page of 50 exists.
    EXPECT_GT(page1["total"].get<int>(), 100);
    // Without a tab filter both totals must agree; the promotions tab below lowers "total".
    EXPECT_EQ(page1["folderTotal"], page1["total"]);
    EXPECT_TRUE(page1["counts"].contains("promocoes"));
    const Json page3 = reader.get(at(QStringLiteral("messages?folder=INBOX&page=3&size=50"))).json();
    // The last page holds the rest: a total of 120 would leave 20 rows. This works for totals from
    // 101 to 150, so seeding more inbox mail than that breaks the check.
    EXPECT_EQ(page3["messages"].size(), size_t(page1["total"].get<int>() - 100));
    const Json promotions = reader.get(at(QStringLiteral("messages?folder=INBOX&tab=promocoes&page=1&size=50"))).json();
    ASSERT_FALSE(promotions["messages"].empty());
    EXPECT_LT(promotions["total"].get<int>(), page1["total"].get<int>());
    // Rows of one conversation share a thread key; its thread holds the owner's replies from Sent.
    std::map<std::string, int> perThread;
    // Rows are counted per thread key; a key seen twice or more proves that a conversation has
    // several mails on this page.
    for (const Json &row : page1["messages"]) ++perThread[row["threadKey"].get<std::string>()];
    EXPECT_TRUE(std::any_of(perThread.begin(), perThread.end(), [](const auto &e) { return e.second > 1; }));
    const Json first = page1["messages"][0];
    const QString subject = QString::fromStdString(first["subject"].get<std::string>());
    // The thread is looked up by subject. Percent-encoding keeps spaces, "&" or accented letters
    // in it from breaking the query.
    const Json thread = reader.get(at(QStringLiteral("thread?folder=INBOX&subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)))).json();
    EXPECT_GE(thread["messages"].size(), 1u) << thread.dump();
    const QString uid = QString::number(first["uid"].get<qint64>());
    const Json message = reader.get(at(QStringLiteral("message/") + uid + QStringLiteral("?folder=INBOX"))).json();
    EXPECT_EQ(message["subject"], first["subject"]);
    EXPECT_FALSE(message.value("text", std::string()).empty());
    // A uid the folder does not have gives 404.
    EXPECT_EQ(reader.get(at(QStringLiteral("message/999999?folder=INBOX"))).status, 404);
    // The first row is archived by its uid, which it must keep in the Archive folder for the next
    // check to find it.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("action")), Json{{"uid", first["uid"]}, {"op", "archive"}, {"folder", "INBOX"}}).status, 200);
    const Json archive = reader.get(at(QStringLiteral("messages?folder=INBOX.Archive&page=1&size=50"))).json();
    EXPECT_TRUE(std::any_of(archive["messages"].begin(), archive["messages"].end(),
                            [&first](const Json &row) { return row["uid"] == first["uid"]; }));
    // page1 still holds the total from before the archive, so the fresh count must be exactly one
    // lower.
    EXPECT_EQ(reader.get(at(QStringLiteral("messages?folder=INBOX&page=1&size=50"))).json()["total"].get<int>(),
              page1["total"].get<int>() - 1);
    // Attachments: every file has a verdict; a dangerous one is sent only with the user's
    // acknowledgement, an office document also as a converted PDF.
    const Json found = reader.get(at(QStringLiteral("search?folder=INBOX&q=Contract%20renewal"))).json();
    // The search may also return mails without files, so the first row that has some is picked.
    const auto withFiles = std::find_if(found["messages"].begin(), found["messages"].end(),
                                        [](const Json &row) { return row.value("hasAttachments", false); });
    // This must stop the test when nothing matched, because the end iterator may not be
    // dereferenced below.
    ASSERT_NE(withFiles, found["messages"].end()) << found.dump();
    const QString fileUid = QString::number((*withFiles)["uid"].get<qint64>());
    const Json withAttachments = reader.get(at(QStringLiteral("message/") + fileUid + QStringLiteral("?folder=INBOX"))).json();
    std::map<std::string, std::string> verdicts;
    for (const Json &a : withAttachments["attachments"]) {
        // Scan, download and preview all name the file by the mail's uid plus this part.
        const QString query = QStringLiteral("?folder=INBOX&part=") + QString::fromStdString(a["part"].get<std::string>());
        const QString file = QStringLiteral("attachment/") + fileUid;
        const Json scan = reader.get(at(file + QStringLiteral("/scan") + query)).json();
        const std::string status = scan["scan"].value("status", std::string());
        verdicts[a["filename"].get<std::string>()] = status;
        if (status == "danger") {
            // Without ack=1 the download is refused; with it the file arrives, and "MZ" is the
            // signature at the start of a Windows executable.
            EXPECT_EQ(reader.get(at(file + query)).status, 403);
            const Answer acknowledged = reader.get(at(file + query + QStringLiteral("&ack=1")));
            EXPECT_EQ(acknowledged.status, 200);
            EXPECT_TRUE(acknowledged.body.startsWith("MZ"));
        } else {
            EXPECT_EQ(reader.get(at(file + query)).status, 200);
            // The preview is a PDF whatever the original format, recognised by its "%PDF" header.
            EXPECT_TRUE(reader.get(at(file + QStringLiteral("/preview") + query)).body.startsWith("%PDF"));
        }
    }
    // Comparing the whole map demands exactly these two files. As one is dangerous and the other
    // is not, it also proves that both branches above ran.
    EXPECT_EQ(verdicts, (std::map<std::string, std::string>{{"Contrato_2025.pdf.exe", "danger"}, {"Contrato_2025.docx", "safe"}}));
    // The other folders, the storage at its warning level, contacts with photos, the second mailbox.
    const Json counts = reader.get(at(QStringLiteral("counts"))).json()["counts"];
    for (const char *folder : {"INBOX", "INBOX.Sent", "INBOX.Drafts", "INBOX.spam", "INBOX.Trash"}) EXPECT_TRUE(counts.contains(folder)) << folder;
    // The tag folders change, and their mails follow them; a name with "/" or "." is refused.
    EXPECT_EQ(reader.get(at(QStringLiteral("folders"))).json()["tags"].size(), 4u);
    // The new name replaces the last part of the path: INBOX.Clientes becomes INBOX.Clients, the
    // path the next request uses.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("folders/rename")), Json{{"path", "INBOX.Clientes"}, {"name", "Clients"}}).status, 200);
    // The dot separates the levels of a folder path, so "a.b" would read as two levels.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("folders/rename")), Json{{"path", "INBOX.Clients"}, {"name", "a.b"}}).status, 400);
    std::map<std::string, int> tagCounts;
    const Json renamed = reader.get(at(QStringLiteral("folders"))).json();
    for (const Json &t : renamed["tags"]) tagCounts[t.value("path", std::string())] = t.value("count", 0);
    // count() is used because operator[] would add the missing path to the map and hide the
    // difference.
    EXPECT_EQ(tagCounts.count("INBOX.Clientes"), 0u);
    EXPECT_EQ(tagCounts["INBOX.Clients"], 2);
    // The folder below is listed under the renamed parent's path.
    EXPECT_EQ(tagCounts.count("INBOX.Clients.VIP"), 1u);
    // A scheduled send goes out into Sent once; the second try is refused.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("scheduled/send-now")), Json{{"id", "s1"}}).status, 200);
    EXPECT_EQ(reader.postJson(at(QStringLiteral("scheduled/send-now")), Json{{"id", "s1"}}).status, 404);
    // Two entries remain once s1 has left the list.
    EXPECT_EQ(reader.get(at(QStringLiteral("scheduled"))).json()["scheduled"].size(), 2u);
    const Json sentPage = reader.get(at(QStringLiteral("messages?folder=INBOX.Sent&page=1&size=50"))).json();
    // The mail sent from the schedule must now be among the Sent rows.
    EXPECT_TRUE(std::any_of(sentPage["messages"].begin(), sentPage["messages"].end(),
                            [](const Json &r) { return r.value("subject", std::string()) == "Weekly report"; }));
    const Json quota = reader.get(at(QStringLiteral("quota"))).json();
    // Reading both as double matters: with integers, 9 / 10 would be 0 and never exceed 0.8.
    EXPECT_GT(quota["used"].get<double>() / quota["limit"].get<double>(), 0.8);
    const Json plan = reader.get(at(QStringLiteral("saas/me"))).json();
    // The plan must agree with the usage above 80 percent by reporting the warning level.
    EXPECT_EQ(plan["quota"]["level"], "warn");
    EXPECT_EQ(plan["plan"]["name"]["en"], "Business 10 GB");
    EXPECT_EQ(plan["sendLimit"]["perDay"], 1000);
    // The contacts book: personal and directory contacts under many letters; a saved contact resolves,
    // an import adds, an export lists it, a directory contact cannot be deleted.
    const Json book = reader.get(at(QStringLiteral("contacts/all"))).json();
    EXPECT_GE(book["contacts"].size(), 25u);
    EXPECT_GT(book["counts"]["revave"].get<int>(), 0);
    EXPECT_EQ(reader.postJson(at(QStringLiteral("contacts/save")), Json{{"email", "new@demo.test"}, {"name", "New"}, {"emails", Json::array()}}).status, 200);
    // The contact saved just before must now be found by its address.
    EXPECT_EQ(reader.get(at(QStringLiteral("contacts/resolve?email=new@demo.test"))).json()["name"], "New");
    // The first line of the CSV names the columns and is not counted, so one contact is added.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("contacts/import")), Json{{"content", "name,email\nIris,iris@demo.test\n"}}).json()["added"], 1);
    // The export runs after the import, and must list the contact that came in with it.
    EXPECT_TRUE(reader.get(at(QStringLiteral("contacts/export?format=vcf"))).body.contains("EMAIL:iris@demo.test"));
    // The refusal matters further down too: the photo and the suggestion checks still need this
    // contact.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("contacts/delete")), Json{{"email", "daniel.park@zelto.test"}}).status, 403);
    const Answer photo = reader.get(at(QStringLiteral("avatar/by-email?email=daniel.park@zelto.test")));
    EXPECT_EQ(photo.status, 200);
    // These four bytes open every PNG file. The hex escape ends at "P", which is not a hex digit.
    EXPECT_TRUE(photo.body.startsWith("\x89PNG"));
    // Contact suggestions by a part of the name or address; the remote-image policy keeps its changes.
    const Json suggested = reader.get(at(QStringLiteral("contacts?q=park"))).json()["contacts"];
    // Exactly one contact may match "park"; a second seeded one with that text in its name or
    // address would fail this.
    ASSERT_EQ(suggested.size(), 1u);
    EXPECT_EQ(suggested[0].value("email", std::string()), "daniel.park@zelto.test");
    const Json patched = reader.postJson(at(QStringLiteral("settings")), Json{{"remoteImages", "always"}, {"imageSenders", {"@x.test"}}}).json();
    EXPECT_EQ(patched["remoteImages"], "always");
    const Json settings = reader.get(at(QStringLiteral("settings"))).json();
    // Loading the settings again shows that the list was stored and not merely echoed in the reply
    // to the post.
    EXPECT_EQ(settings["imageSenders"], Json{"@x.test"});
    // The display name was not in the posted change and must still be there.
    EXPECT_EQ(settings.value("displayName", std::string()).empty(), false);
    // The back office's mail notification preferences: a change stays, a locked one does not.
    const QUrl prefs = revave.resolved(QUrl(QStringLiteral("api/ormail/saas.php?action=notify_prefs&lang=en")));
    ASSERT_EQ(office.get(prefs).json()["categories"].size(), 4u);
    // One post changes two categories: new_mail may be switched off, security is locked. The
    // locked one is skipped while the other change in the same request still takes effect.
    const Json saved = office.postJson(revave.resolved(QUrl(QStringLiteral("api/ormail/saas.php?action=notify_prefs"))),
                                       Json{{"changes", {{"new_mail", {{"push", false}}}, {"security", {{"push", false}}}}}, {"lang", "en"}})
                           .json();
    // Categories are found by position, new_mail at 0 and security at 3, so their order is part of
    // what is tested.
    EXPECT_EQ(saved["categories"][0]["push"], false);
    EXPECT_EQ(saved["categories"][3]["push"], true);
    // A fresh load confirms that the change was kept.
    EXPECT_EQ(office.get(prefs).json()["categories"][0]["push"], false);
    EXPECT_FALSE(reader.get(at(QStringLiteral("scheduled"))).json()["scheduled"].empty());
    const Json calendar = reader.get(at(QStringLiteral("calendar/events"))).json();
    EXPECT_TRUE(calendar["audiences"]["canPublish"].get<bool>());
    // The count before the save is the baseline; the check after it expects exactly one more.
    const size_t eventCount = calendar["events"].size();
    ASSERT_GT(eventCount, 0u);
    // A saved event is kept for the next load; a read-only one cannot be deleted.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("calendar/events")), Json{{"title", "Demo"}, {"date", "2026-01-01"}}).status, 200);
    EXPECT_EQ(reader.get(at(QStringLiteral("calendar/events"))).json()["events"].size(), eventCount + 1);
    // The event e5 is read-only, hence 403 and not a missing event's answer.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("calendar/events/delete")), Json{{"id", "e5"}}).status, 403);
    // Three linked accounts are the starting point for the linking and unlinking below.
    ASSERT_EQ(reader.get(at(QStringLiteral("accounts"))).json()["accounts"].size(), 3u);
    // The shared archive is linked read-only.
    EXPECT_EQ(reader.get(at(QStringLiteral("me"))).json()["readOnlyAccounts"], Json::array({"archive@zelto.test"}));
    // The switch decides which mailbox later requests read: the same INBOX path now gives fewer
    // than 50 messages, where the first mailbox had over 100.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("accounts/switch")), Json{{"email", "support@zelto.test"}}).status, 200);
    EXPECT_EQ(reader.get(at(QStringLiteral("me"))).json().value("activeAccount", std::string()), "support@zelto.test");
    EXPECT_LT(reader.get(at(QStringLiteral("messages?folder=INBOX&page=1&size=50"))).json()["total"].get<int>(), 50);
    // A third mailbox is linked and unlinked; "me" follows.
    EXPECT_EQ(reader.postJson(at(QStringLiteral("accounts/add")), Json{{"email", "sales@zelto.test"}, {"password", "pw"}}).status, 200);
    // The account list and the profile must both show the new mailbox, four in each.
    EXPECT_EQ(reader.get(at(QStringLiteral("accounts"))).json()["accounts"].size(), 4u);
    EXPECT_EQ(reader.get(at(QStringLiteral("me"))).json()["accounts"].size(), 4u);
    EXPECT_EQ(reader.postJson(at(QStringLiteral("accounts/remove")), Json{{"email", "sales@zelto.test"}}).status, 200);
    // Back to the three accounts from before the link.
    EXPECT_EQ(reader.get(at(QStringLiteral("accounts"))).json()["accounts"].size(), 3u);
    // Without a token the mailbox stays shut; the provider lookup answers.
    DevClient stranger(*servers);
    // This client never had a token, so reading mail gives 401, while the provider lookup below
    // answers it with 200.
    EXPECT_EQ(stranger.get(at(QStringLiteral("messages?folder=INBOX&page=1&size=50"))).status, 401);
    const auto lookup = stranger.postJson(at(QStringLiteral("free/discover")), Json{{"email", "me@gmail.test"}, {"lang", "en"}});
    EXPECT_EQ(lookup.status, 200);
    // The provider is recognised from the address that was posted.
    EXPECT_EQ(lookup.json()["provider"]["name"], "Gmail");

    // Signing out comes last because it ends the token all the reader's requests depend on.
    EXPECT_EQ(reader.postJson(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/auth/logout"))), Json::object()).status, 200);
    // The test leaves reader.token as it was, so the 401 comes from the service no longer
    // accepting it.
    EXPECT_EQ(reader.get(mail.resolved(QUrl(QStringLiteral("api/mobile/v1/me")))).status, 401);
}

} // namespace
