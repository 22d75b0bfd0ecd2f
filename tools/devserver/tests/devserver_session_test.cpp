// What the devserver keeps across restarts (the session, the accounts made
// by sign-up, the ports), the back-office session cookie, the quotes of
// replies and the files sent with messages.

#include "tools/devserver/tests/devserver_client.h"

#include "framework/clock.h"
#include "tools/devserver/demo_room.h"
#include "testing/file_modes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

const QString kPassword = QStringLiteral("session-password");

// An empty path means no state file is set at all. When there is one, keepStateIn is called before
// start, so the servers know the file while starting. The check is EXPECT_TRUE because ASSERT_TRUE
// cannot be used in a function that returns a value. The caller owns the servers and ends the run
// by dropping the pointer.
std::unique_ptr<devserver::DemoServers> startServers(const QString &statePath, bool fresh) {
    auto servers = std::make_unique<devserver::DemoServers>();
    if (!statePath.isEmpty()) servers->keepStateIn(statePath, fresh);
    QString error;
    EXPECT_TRUE(servers->start(devserver_tests::workspacePath(), kPassword, false, error)) << error.toStdString();
    return servers;
}

// What `run` writes to stderr (the devserver prints the sign-up codes there).
QString stderrOf(const std::function<void()> &run) {
    // The capture works on file descriptor 2 itself, so it gets what is written through stdio as
    // well as what goes straight to the descriptor. The servers run in this same process, which is
    // why their output can be caught here.
    QTemporaryFile capture;
    EXPECT_TRUE(capture.open());
    // Text buffered earlier must reach the real stderr before the switch, or it would turn up in
    // the capture.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    run();
    // Flushed again while descriptor 2 still points at the capture; otherwise the last buffered
    // lines would go to the real stderr and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its file offset with the capture, so the writes have left
    // it at the end. Without going back to the start there would be nothing to read.
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

// Makes an account by sign-up, as the client's sign-up screen does.
void signUp(DevClient &client, const std::string &email, const std::string &password) {
    Json started;
    // Only the start request runs inside the capture, because the code is taken from what the
    // server prints while handling it.
    const QString log = stderrOf([&] {
        started = client.chatJson(QStringLiteral("api/public/zelto_account.php?action=signup_start"),
                                  Json{{"email", email}, {"password", password}, {"name", "New Person"}})
                      .json();
    });
    // An ASSERT here returns from signUp only. The calling test is marked as failed but carries on
    // with its next line.
    ASSERT_TRUE(started.is_object() && started.value("ok", false)) << started.dump();
    const auto code = QRegularExpression(QStringLiteral("sign-up code for \\S+: (\\d{6})")).match(log);
    ASSERT_TRUE(code.hasMatch()) << log.toStdString();
    // The confirmation sends back the ref of the start answer together with the six digits from
    // the log, so both halves must come from the same sign-up.
    const Json confirmed = client.chatJson(QStringLiteral("api/public/zelto_account.php?action=signup_confirm"),
                                           Json{{"ref", started["ref"]}, {"code", code.captured(1).toStdString()}})
                               .json();
    ASSERT_TRUE(confirmed.is_object() && confirmed.value("ok", false)) << confirmed.dump();
}

// Cuts the attributes off: "RIVUDAVAZARE=abc; Path=/; HttpOnly" becomes "RIVUDAVAZARE=abc", which
// can be assigned to client.cookie as it is. An answer without this cookie gives an empty array.
QByteArray cookieOf(const Answer &a) {
    for (const QByteArray &c : a.cookies)
        if (c.startsWith("RIVUDAVAZARE=")) return c.split(';').first().trimmed();
    return {};
}

} // namespace

// Two runs share one state file. What the first run handed out (token, cookie, ports) is copied
// out of the inner block and then tried against the second run.
TEST(DevserverState, KeepsTheSessionTheSignedUpAccountsAndThePortsAcrossARestart) {
    QTemporaryDir dir;
    // The data folder does not exist yet; the temporary directory is empty, so the server has to
    // make the folder as well as the file.
    const QString path = dir.filePath(QStringLiteral("data/state.json"));
    QByteArray token, cookie;
    std::map<QByteArray, QUrl> bases;
    {
        // The servers live only inside this block. They must be gone before the second start,
        // which needs their ports to be free again.
        auto first = startServers(path, false);
        DevClient client(*first);
        const Answer signedIn = client.signIn(first->services().email(), kPassword);
        ASSERT_EQ(signedIn.status, 200);
        token = client.token;
        cookie = cookieOf(signedIn);
        bases = client.bases;
        signUp(client, "new.person@example.com", "a long secret");
        EXPECT_EQ(client.chat(QStringLiteral("send_message"), {{"conversation_id", "101"}, {"body", "before"}, {"client_msg_id", "k-1"}}).status,
                  200);
    }
    // Mode 600 lets only the owner read or write the file, which matters because it keeps a
    // session that can be used again.
    EXPECT_EQ(testing_support::modeOf(path), "600");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("a long secret")) << "passwords are kept as hashes only";

    auto second = startServers(path, false);
    DevClient client(*second);
    // Each base address includes its port, so equal maps mean equal ports for all the servers.
    EXPECT_EQ(client.bases, bases) << "the same ports";
    // The token is put in by hand and no sign-in is made on this run, so a 200 can only come from
    // the session the state file brought back.
    client.token = token;
    EXPECT_EQ(client.chat(QStringLiteral("bootstrap")).status, 200) << "the token of the last run still signs in";
    // The session's cookie is still the one the client holds: nothing new is given with it.
    client.cookie = cookie;
    // The request carries the old token and the old cookie together. An empty cookie list shows
    // that the server recognised the cookie, since a signed-in request without it would be given
    // one.
    const Answer menu = client.get(client.bases["ZELTO_REVAVE_BASE"].resolved(QUrl(QStringLiteral("api/mobile/menu_badges.php"))));
    EXPECT_EQ(menu.status, 200);
    EXPECT_TRUE(menu.cookies.isEmpty()) << menu.cookies.join(' ').toStdString();
    // The account made by sign-up signs in again; with a wrong password it does not.
    EXPECT_EQ(client.signIn(QStringLiteral("new.person@example.com"), QStringLiteral("a long secret")).status, 200);
    EXPECT_EQ(client.signIn(QStringLiteral("new.person@example.com"), QStringLiteral("another secret")).status, 401);
    // Sends still work after the restart.
    EXPECT_EQ(client.chat(QStringLiteral("send_message"), {{"conversation_id", "101"}, {"body", "after"}, {"client_msg_id", "k-2"}}).status, 200);
}

// In all three cases the second run must know nothing of the first. The fresh case leaves a good
// file in place and ignores it by the flag; the other two replace its text, once with broken JSON
// and once with valid JSON that holds nothing but a token.
TEST(DevserverState, StartsCleanWhenFreshOrWhenTheFileIsNotItsOwn) {
    struct Case {
        const char *name;
        bool fresh;
        QByteArray fileText;  // empty: the file the first run wrote
    };
    const Case cases[] = {{"fresh", true, {}}, {"not JSON", false, "{not json"}, {"another kind of file", false, R"({"token":"x"})"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        QByteArray token;
        {
            // The first run is never started fresh, whatever the case says: it is there to write a
            // real state file with a session and a signed-up account.
            auto first = startServers(path, false);
            DevClient client(*first);
            ASSERT_EQ(client.signIn(first->services().email(), kPassword).status, 200);
            token = client.token;
            signUp(client, "fresh.person@example.com", "a long secret");
        }
        // The file is replaced only after the first servers are gone, so they cannot write their
        // own state over it.
        if (!c.fileText.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.fileText);
        }
        std::unique_ptr<devserver::DemoServers> second;
        // The capture is used here just to keep the start-up messages out of the test output; its
        // text is dropped.
        stderrOf([&] { second = startServers(path, c.fresh); });
        DevClient client(*second);
        client.token = token;
        // The old token and the signed-up account are tried separately, because losing the session
        // alone would not show that the accounts were dropped too.
        EXPECT_EQ(client.chat(QStringLiteral("bootstrap")).status, 401);
        EXPECT_EQ(client.signIn(QStringLiteral("fresh.person@example.com"), QStringLiteral("a long secret")).status, 401);
        ASSERT_EQ(client.signIn(second->services().email(), kPassword).status, 200);
        // A new sign-in must make a new token. If the old one came back, copies of it held by
        // clients would work again.
        EXPECT_NE(client.token, token);
        EXPECT_EQ(testing_support::modeOf(path), "600") << "written anew";
    }
}

TEST(DevserverState, TakesAnotherPortWhenTheKeptOneIsTaken) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    quint16 chatPort = 0;
    {
        auto first = startServers(path, false);
        // A temporary client is enough to read the port. The first servers close at the end of the
        // block, which frees the port for the squatter.
        chatPort = DevClient(*first).bases["ZELTO_CHAT_BASE"].port();
    }
    // Must be listening before the second start, and stays in scope until the end of the test so
    // that the port remains taken.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, chatPort));
    std::unique_ptr<devserver::DemoServers> second;
    const QString log = stderrOf([&] { second = startServers(path, false); });
    DevClient client(*second);
    // A taken port is not a start failure: the server moves to another one and says so on stderr.
    // The sign-in at the end shows that the new address really answers.
    EXPECT_NE(client.bases["ZELTO_CHAT_BASE"].port(), chatPort);
    EXPECT_TRUE(log.contains(QStringLiteral("is taken"))) << log.toStdString();
    EXPECT_EQ(client.signIn(second->services().email(), kPassword).status, 200);
}

TEST(DevserverCookie, SignInSetsTheBackOfficeCookieAndASignedInRequestWithoutItGetsItAgain) {
    auto servers = startServers({}, false);
    DevClient client(*servers);
    const QUrl badges = client.bases["ZELTO_REVAVE_BASE"].resolved(QUrl(QStringLiteral("api/mobile/menu_badges.php")));
    EXPECT_TRUE(client.get(badges).cookies.isEmpty()) << "nobody signed in";
    // A refused sign-in must not hand out the session cookie either.
    EXPECT_TRUE(client.signIn(servers->services().email(), QStringLiteral("wrong")).cookies.isEmpty());

    const Answer signedIn = client.signIn(servers->services().email(), kPassword);
    ASSERT_EQ(signedIn.status, 200);
    const QByteArray cookie = cookieOf(signedIn);
    // Compares the cookie on the wire with the value the servers report, so both sides are known
    // to mean the same session.
    EXPECT_EQ(cookie, "RIVUDAVAZARE=" + servers->cookie().toUtf8());
    // Guards the comparison above, which would also hold if both values were empty.
    EXPECT_GT(servers->cookie().size(), 20);
    // Asserted because the next lines index the first cookie. It also shows that the sign-in sets
    // this one cookie and no other.
    ASSERT_EQ(signedIn.cookies.size(), 1);
    // With Path=/ a client returns the cookie for every path of the host, not just for the folder
    // the sign-in was answered from. HttpOnly keeps it away from page scripts.
    EXPECT_TRUE(signedIn.cookies[0].contains("; Path=/")) << signedIn.cookies[0].toStdString();
    EXPECT_TRUE(signedIn.cookies[0].contains("HttpOnly"));

    // With the token but without the cookie (a client that ignored the sign-in's): given again.
    EXPECT_EQ(cookieOf(client.get(badges)), cookie);
    // Sent back among other cookies: nothing more.
    client.cookie = "other=1; " + cookie;
    // The server has to pick its own cookie out of a header that holds several. Comparing the
    // whole header with one value would make it send the cookie again here.
    EXPECT_TRUE(client.get(badges).cookies.isEmpty());
    // The chat server has no such cookie.
    EXPECT_TRUE(client.chat(QStringLiteral("bootstrap")).cookies.isEmpty());
}

TEST(DevserverReplies, TheServerCopyOfAReplyQuotesTheRepliedMessageInTheAnswerAndInHistory) {
    auto servers = startServers({}, false);
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), kPassword).status, 200);
    // Each match overwrites the one before, so the last message in the window that has an id and
    // some text wins. Text is required because an empty body would make the later comparison of
    // quote and original meaningless. If nothing matches, the empty object reads as id 0 and the
    // ASSERT_GT in the loop stops the test.
    const auto newest = [&](const char *room) {
        const Json opened = client.chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "50"}}).json();
        Json found = Json::object();
        for (const Json &m : opened.value("messages", Json::array()))
            if (m.value("id", 0LL) > 0 && !m.value("body", std::string()).empty()) found = m;
        return found;
    };
    // This is the first message of one page of five before the given time, not necessarily the
    // very first of the room. It serves as a target that comes from the older history rather than
    // from the opened window.
    const auto oldest = [&](const char *room) {
        const Json older = client.chat(QStringLiteral("load_older_messages"), {{"conversation_id", room}, {"before_message_id", "0"},
                                                                               {"before_ts", "2026-12-14 09:00:00"}, {"limit", "5"}})
                               .json();
        return older.value("messages", Json::array()).empty() ? Json::object() : older["messages"][0];
    };
    struct Case {
        const char *name;
        const char *room;
        // A function and not a value, so the message is fetched when its case runs, under that
        // case's trace.
        std::function<Json()> target;
    };
    const Case cases[] = {
        {"a colleague's message", "101", [&] { return newest("101"); }},
        {"a message of the older history", "102", [&] { return oldest("102"); }},
        {"in the assistant's conversation", "601", [&] { return newest("601"); }},
        {"in the room of replies and links", "9311", [&] { return newest("9311"); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json target = c.target();
        ASSERT_GT(target.value("id", 0LL), 0) << target.dump();
        // Each case gets its own client id, reply-1 to reply-4. The search through the history
        // below depends on it to find exactly this reply.
        const QString cid = QStringLiteral("reply-%1").arg(++n);
        const Answer sent = client.chat(QStringLiteral("send_message"),
                                        {{"conversation_id", c.room}, {"body", "my answer"}, {"reply_to_message_id", QString::number(target["id"].get<qint64>())},
                                         {"client_msg_id", cid}, {"chat_id", c.room}, {"message", "my answer"}});
        ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
        const Json copy = sent.json()["message"];
        // The id and the quote are checked apart, since an answer can carry the id without a
        // quote, as the last part of this test shows.
        EXPECT_EQ(copy.value("reply_to_message_id", 0LL), target["id"].get<qint64>());
        const Json quote = copy.value("reply_to", Json());
        ASSERT_TRUE(quote.is_object()) << copy.dump();
        EXPECT_EQ(quote.value("id", 0LL), target["id"].get<qint64>());
        EXPECT_EQ(quote.value("sender_name", std::string()), target.value("sender_name", std::string()));
        EXPECT_EQ(quote.value("body", std::string()), target.value("body", std::string()));
        // Only the presence of the key is checked, because the value depends on whether the quoted
        // message has a file.
        EXPECT_TRUE(quote.contains("attachment_name"));
        if (std::string(c.room) == "9311") continue;  // a fixed demo room: its history does not change
        const Json again = client.chat(QStringLiteral("open_conversation"), {{"conversation_id", c.room}, {"limit", "200"}}).json();
        bool inHistory = false;
        for (const Json &m : again.value("messages", Json::array()))
            if (m.value("client_msg_id", std::string()) == cid.toStdString()) {
                inHistory = true;
                // The whole quote object is compared, so the history must give the same quote as
                // the answer to the send, field by field.
                EXPECT_EQ(m.value("reply_to", Json()), quote);
            }
        // Without this flag a reply missing from the history would pass unnoticed, as the
        // comparison in the loop would simply never run.
        EXPECT_TRUE(inHistory);
    }
    // A reply to my own message just sent, and one to a message the client was never shown: no quote is made up.
    const Json own = client.chat(QStringLiteral("send_message"), {{"conversation_id", "101"}, {"body", "first"}, {"client_msg_id", "own-1"}}).json();
    // The reply needs the id the server gave to the first message; the client id own-1 is not what
    // replies refer to.
    const qint64 ownId = own["message"]["id"].get<qint64>();
    const Json toOwn = client.chat(QStringLiteral("send_message"), {{"conversation_id", "101"}, {"body", "second"}, {"client_msg_id", "own-2"},
                                                                    {"reply_to_message_id", QString::number(ownId)}})
                           .json();
    EXPECT_EQ(toOwn["message"].value("reply_to", Json()).value("body", std::string()), "first");
    const Json unknown = client.chat(QStringLiteral("send_message"), {{"conversation_id", "101"}, {"body", "third"}, {"client_msg_id", "own-3"},
                                                                      {"reply_to_message_id", "987654321"}})
                             .json();
    // The id sent by the client is kept even though no such message is found. The reply_to key
    // must be absent altogether, not present with a null or empty quote.
    EXPECT_EQ(unknown["message"].value("reply_to_message_id", 0LL), 987654321);
    EXPECT_FALSE(unknown["message"].contains("reply_to"));
}

TEST(DevserverFiles, AFileSentWithAMessageIsServedAtTheAddressItsMessageGives) {
    auto servers = startServers({}, false);
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), kPassword).status, 200);
    const QUrl chat = client.bases["ZELTO_CHAT_BASE"];
    QByteArray photo;
    {
        // A real PNG made in memory, so the test needs no picture file. The block closes the
        // buffer before the bytes are used.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // In one part, with a name that an address would misread.
    const Answer one = client.chatWithFile(QStringLiteral("send_attachment"),
                                           {{"conversation_id", "101"}, {"client_msg_id", "file-1"}, {"attachment_name", "my photo #1?.png"}},
                                           QStringLiteral("my photo #1?.png"), "image/png", photo);
    ASSERT_EQ(one.status, 200) << one.body.toStdString();
    const QString url = QString::fromStdString(one.json()["message"]["attachment_url"].get<std::string>());
    // The address is used exactly as the message gives it. If the name were not escaped,
    // everything from the # on would be read as a fragment and never sent, so a 200 with the same
    // bytes shows that the escaping works both ways.
    const Answer served = client.get(chat.resolved(QUrl(url)));
    EXPECT_EQ(served.status, 200) << url.toStdString();
    EXPECT_EQ(served.body, photo);
    EXPECT_EQ(served.contentType, "image/png");

    // In parts.
    const QByteArray big(3000, 'x');
    // The upload goes in three steps: begin declares the size and gives an upload id, chunk sends
    // bytes at an offset, and finish turns them into a message. Here a single chunk at offset 0
    // already holds all 3000 declared bytes.
    const Json begun = client.chat(QStringLiteral("upload_begin"), {{"conversation_id", "102"}, {"client_msg_id", "file-2"}, {"name", "big.bin"},
                                                                    {"size", "3000"}, {"mime", "application/octet-stream"}})
                           .json();
    const QString upload = QString::fromStdString(begun.value("upload_id", std::string()));
    ASSERT_FALSE(upload.isEmpty()) << begun.dump();
    ASSERT_EQ(client.chatWithFile(QStringLiteral("upload_chunk"), {{"upload_id", upload}, {"offset", "0"}}, QStringLiteral("part.bin"),
                                  "application/octet-stream", big, QStringLiteral("chunk"))
                  .status,
              200);
    const Json finished = client.chat(QStringLiteral("upload_finish"), {{"upload_id", upload}, {"body", ""}}).json();
    ASSERT_TRUE(finished.value("ok", false)) << finished.dump();
    const QString partsUrl = QString::fromStdString(finished["message"]["attachment_url"].get<std::string>());
    EXPECT_EQ(client.get(chat.resolved(QUrl(partsUrl))).body, big);
    // Anything else under /files/ is not found.
    EXPECT_EQ(client.get(chat.resolved(QUrl(QStringLiteral("files/file-1/other.png")))).status, 404);
    // The line before uses the client id of a real upload with a wrong file name, this one an id
    // nobody used. Both must give 404, so knowing half of an address is not enough.
    EXPECT_EQ(client.get(chat.resolved(QUrl(QStringLiteral("files/nobody/x")))).status, 404);
}

TEST(DevserverFiles, TheRoomOfEveryKindServesItsFilesAtSignedAddressesThatRenew) {
    auto servers = startServers({}, false);
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), kPassword).status, 200);
    const QUrl chat = client.bases["ZELTO_CHAT_BASE"];
    const Json opened = client.chat(QStringLiteral("open_conversation"), {{"conversation_id", "9301"}, {"limit", "50"}}).json();
    // Stays empty if the room has no quote.pdf, and the check for a signature below then stops the
    // test.
    QString quote;
    for (const Json &m : opened["messages"])
        if (m.value("attachment_name", std::string()) == "quote.pdf") quote = QString::fromStdString(m["attachment_url"].get<std::string>());
    ASSERT_TRUE(quote.contains(QStringLiteral("sig="))) << quote.toStdString();
    const QUrl signedUrl = chat.resolved(QUrl(quote));
    // The expires value is in seconds since the epoch. The margin of 5 covers the time between
    // signing and this check: signed at 1000 and checked at 1002, the two sides differ by 2.
    EXPECT_NEAR(QUrlQuery(signedUrl).queryItemValue(QStringLiteral("expires")).toLongLong(),
                QDateTime::currentSecsSinceEpoch() + devserver::DemoRoom::kSignedSeconds, 5);
    const Answer file = client.get(signedUrl);
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.body.startsWith("%PDF-"));
    // A forged signature is refused; the renewal gives a fresh address that works.
    QUrl forged = signedUrl;
    // Only the signature is exchanged while path and expiry stay as they were, so the 403 must
    // come from the signature and not from an expired address.
    QUrlQuery q(forged);
    q.removeQueryItem(QStringLiteral("sig"));
    q.addQueryItem(QStringLiteral("sig"), QStringLiteral("forged"));
    forged.setQuery(q);
    EXPECT_EQ(client.get(forged).status, 403);
    // The renewal is asked for without any signature and answers with JSON holding the new
    // address, not with the file. That address is absolute, which is why it is fetched below
    // without resolving it against the chat base.
    const Answer renewed = client.get(chat.resolved(QUrl(QStringLiteral("demo/room/quote.pdf?json=1"))));
    const QString fresh = QString::fromStdString(renewed.json().value("url", std::string()));
    ASSERT_TRUE(fresh.startsWith(QStringLiteral("http"))) << renewed.body.toStdString();
    EXPECT_EQ(client.get(QUrl(fresh)).body, file.body);
}

TEST(DevserverDeletions, AMessageTakenBackKeepsNothingOfItsFileOrMediaInHistory) {
    // The fake clock is installed before the servers are made and declared outside their block, so
    // it is in place for their whole life and outlives them.
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    {
        devserver::DemoServers servers;
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), kPassword, false, error, std::chrono::hours(1))) << error.toStdString();
        DevClient client(servers);
        ASSERT_EQ(client.signIn(servers.services().email(), kPassword).status, 200);
        // Gives an empty array when the answer is not an object, so the lookups that follow find
        // nothing instead of failing on the wrong JSON type.
        const auto history = [&] {
            const Answer opened = client.chat(QStringLiteral("open_conversation"), {{"conversation_id", "101"}, {"limit", "200"}});
            const Json body = opened.json();
            EXPECT_TRUE(body.is_object()) << opened.status << " " << opened.body.left(300).toStdString();
            return body.is_object() ? body.value("messages", Json::array()) : Json::array();
        };
        // Returns a JSON null when nothing matches. That lets the callers tell a message that left
        // the history from one that is still there and marked as deleted.
        const auto find = [](const Json &messages, const std::function<bool(const Json &)> &which) {
            for (const Json &m : messages)
                if (which(m)) return m;
            return Json();
        };
        const auto expectNothingLeft = [](const Json &m) {
            ASSERT_TRUE(m.is_object()) << "not in history";
            EXPECT_TRUE(m.value("deleted", false)) << m.dump();
            // The default "?" makes a missing body fail, so the key must be there and be empty.
            // For the attachment fields below, a missing key counts as empty.
            EXPECT_EQ(m.value("body", std::string("?")), "");
            EXPECT_EQ(m.value("attachment_url", std::string()), "");
            EXPECT_EQ(m.value("attachment_name", std::string()), "");
            EXPECT_TRUE(m.value("attachment_media", Json()).is_null()) << m.dump();
        };

        // Mine, with a file, taken back by me.
        const Answer sent = client.chatWithFile(QStringLiteral("send_attachment"),
                                                {{"conversation_id", "101"}, {"client_msg_id", "gone-1"}, {"attachment_name", "plan.pdf"}},
                                                QStringLiteral("plan.pdf"), "application/pdf", "%PDF-1.4");
        ASSERT_EQ(sent.status, 200);
        const qint64 mine = sent.json()["message"]["id"].get<qint64>();
        // Reads the history once while the file is still attached, so the deletion has to change a
        // message that was already served.
        history();
        // The ids travel as the text of a JSON array, for example [42], even when there is just
        // one.
        ASSERT_EQ(client.chat(QStringLiteral("delete_messages"), {{"conversation_id", "101"}, {"scope", "all"}, {"message_ids", QStringLiteral("[%1]").arg(mine)}})
                      .status,
                  200);
        expectNothingLeft(find(history(), [&](const Json &m) { return m.value("id", 0LL) == mine; }));

        // The colleague's voice note, taken back by the colleague as the demo goes on (newest first).
        const Json voice = find(history(), [](const Json &m) { return m.value("attachment_kind", std::string()) == "audio"; });
        ASSERT_FALSE(voice.is_null());
        // Starts as an empty object, not as null, so the ASSERT_TRUE in the loop holds until the
        // first lookup at the ninth step.
        Json note = Json::object();
        // Moves the fake clock on by at most 600 seconds, one at a time, and lets Qt handle
        // pending events after each step so that work due by then can run. The history is fetched
        // only on every ninth step, so the deletion may be noticed up to eight steps late.
        for (int s = 1; s <= 600 && !note.value("deleted", false); ++s) {
            clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
            if (s % 9 == 0) note = find(history(), [&](const Json &m) { return m.value("id", 0LL) == voice["id"].get<qint64>(); });
            ASSERT_TRUE(note.is_object()) << "the voice note left the history";
        }
        ASSERT_TRUE(note.value("deleted", false)) << "the colleague did not take the voice note back: " << note.dump();
        expectNothingLeft(note);
    }
    // Takes the fake clock out before it goes out of scope; by now the servers that used it are
    // destroyed.
    framework::Clock::install(nullptr);
}

// The client pages older history by id and keeps a conversation in id order,
// so ids must follow time across the demo past, the live messages and a send.
TEST(DevserverHistory, IdsFollowTimeFromTheOldestPastMessageToANewSend) {
    auto servers = startServers({}, false);
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), kPassword).status, 200);
    for (const char *room : {"101", "102", "201"}) {
        SCOPED_TRACE(room);
        // Sent before any paging, so that the finished list must end with this message.
        const Json sent = client.chat(QStringLiteral("send_message"), {{"conversation_id", room}, {"body", "newest"},
                                                                       {"client_msg_id", QStringLiteral("hist-%1").arg(room)}})
                              .json();
        const qint64 sentId = sent["message"].value("id", 0LL);
        Json page = client.chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "20"}}).json();
        std::vector<Json> all(page["messages"].begin(), page["messages"].end());
        // The limit of 50 pages keeps a server that always promises more from looping forever. In
        // that case the flag is still set after the loop and the check below it fails.
        for (int guard = 0; page.value("has_more_history", false) && guard < 50; ++guard) {
            // Checked before front() is used, which is undefined on an empty vector.
            ASSERT_FALSE(all.empty());
            // The cursor is the oldest message held so far, by id and by time. Each page is put in
            // front of the list, which keeps it ordered from oldest to newest.
            page = client.chat(QStringLiteral("load_older_messages"),
                               {{"conversation_id", room}, {"before_message_id", QString::number(all.front()["id"].get<qint64>())},
                                {"before_ts", QString::fromStdString(all.front().value("created_at", std::string()))}, {"limit", "20"}})
                       .json();
            const Json older = page.value("messages", Json::array());
            ASSERT_FALSE(older.empty()) << "more history was promised";
            all.insert(all.begin(), older.begin(), older.end());
        }
        EXPECT_FALSE(page.value("has_more_history", false));
        // With 20 messages asked for at a time, two pages give at most 40, so more than 45 shows
        // that paging went on past the second page.
        ASSERT_GT(all.size(), std::size_t(45));
        for (std::size_t i = 1; i < all.size(); ++i) {
            // Strictly less, so a message repeated at the edge of two pages fails as well. Times
            // may be equal, and comparing them as text works because the year comes first and the
            // parts have fixed widths.
            EXPECT_LT(all[i - 1]["id"].get<qint64>(), all[i]["id"].get<qint64>()) << all[i - 1].dump() << "\n" << all[i].dump();
            EXPECT_LE(all[i - 1].value("created_at", std::string()), all[i].value("created_at", std::string()));
        }
        EXPECT_EQ(all.back()["id"].get<qint64>(), sentId);
    }
}

// The client keeps the messages it was shown; a restarted server must give
// them the ids they had, or every message would show twice (its kept copy
// below the window and the new one), whichever conversations are opened first.
TEST(DevserverHistory, ARestartedServerGivesTheOpeningMessagesTheIdsTheyHadBefore) {
    // Each call is a complete run of a new server without a state file, so equal ids cannot have
    // been read back from disk; they have to come out the same by themselves.
    const auto windows = [](const std::vector<const char *> &order) {
        auto servers = startServers({}, false);
        DevClient client(*servers);
        EXPECT_EQ(client.signIn(servers->services().email(), kPassword).status, 200);
        std::map<std::string, std::vector<std::string>> seen;
        for (const char *room : order) {
            const Json opened = client.chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "50"}}).json();
            // Each message becomes one line of id, time, text and media type, so a changed time or
            // body shows up just like a changed id.
            for (const Json &m : opened.value("messages", Json::array()))
                seen[room].push_back(std::to_string(m.value("id", 0LL)) + " " + m.value("created_at", std::string()) + " " +
                                     m.value("body", std::string()) + " " + m.value("media_type", std::string()));
        }
        // A send after the opening takes a live id above all of them.
        const Json sent = client.chat(QStringLiteral("send_message"), {{"conversation_id", order.front()}, {"body", "live"},
                                                                       {"client_msg_id", "restart-live"}})
                              .json();
        EXPECT_GE(sent["message"].value("id", 0LL), devserver::kFirstLiveMessageId) << sent.dump();
        return seen;
    };
    const auto first = windows({"101", "102", "201"});
    // The same rooms in the opposite order. Ids handed out by a counter as rooms are opened would
    // differ between the two runs.
    const auto again = windows({"201", "102", "101"});
    // Without this check an empty map would let the loop below pass without comparing anything.
    ASSERT_EQ(first.size(), 3u);
    for (const auto &[room, messages] : first) {
        SCOPED_TRACE(room);
        EXPECT_GE(messages.size(), 6u);  // the opening lines, a voice note and the newest line (and 102's locations)
        EXPECT_EQ(again.at(room), messages);
    }
}

// The demo rooms with fixed contents still keep what is sent to them: a message
// sent there is in the room's newest window and moves its list entry.
TEST(DevserverHistory, AMessageSentToAFixedDemoRoomStaysInItsNewestWindow) {
    auto servers = startServers({}, false);
    DevClient client(*servers);
    ASSERT_EQ(client.signIn(servers->services().email(), kPassword).status, 200);
    for (const char *room : {"9301", "9311", "9321"}) {
        SCOPED_TRACE(room);
        const QString cid = QStringLiteral("fixed-%1").arg(room);
        const Json sent = client.chat(QStringLiteral("send_message"), {{"conversation_id", room}, {"body", "kept"}, {"client_msg_id", cid}}).json();
        ASSERT_TRUE(sent["message"].is_object()) << sent.dump();
        const Json opened = client.chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "50"}}).json();
        const Json window = opened.value("messages", Json::array());
        ASSERT_FALSE(window.empty());
        // The window runs from oldest to newest, so the sent message must be its last entry, found
        // by the client id it was sent with.
        EXPECT_EQ(window.back().value("client_msg_id", std::string()), cid.toStdString());
        // The added message must not push the window past the limit that was asked for.
        EXPECT_LE(window.size(), std::size_t(50));
        EXPECT_EQ(opened["conversation"].value("last_message_at", std::string()), sent["message"].value("created_at", std::string()));
    }
}

TEST(DevserverStories, TheFeedListsTheDemoUserAndThreeColleaguesAndRemembersWhatWasSeen) {
    auto servers = startServers({}, false);
    DevClient client(*servers);
    EXPECT_EQ(client.chat(QStringLiteral("stories_feed")).status, 401);
    ASSERT_EQ(client.signIn(servers->services().email(), kPassword).status, 200);
    // Fetches the feed anew on each call, so the second use at the end shows what the server
    // remembers and not the first copy.
    const auto feed = [&] { return client.chat(QStringLiteral("stories_feed"), {{"ui_lang", "en"}}).json(); };
    const Json first = feed();
    EXPECT_TRUE(first.value("enabled", false));
    const Json authors = first.value("authors", Json::array());
    // Asserted because the checks below index the authors up to position 3.
    ASSERT_EQ(authors.size(), 4u) << first.dump();
    EXPECT_TRUE(authors[0].value("mine", false));
    EXPECT_EQ(authors[0].value("user_id", 0LL), 1);
    const auto unseenOf = [](const Json &author) {
        int n = 0;
        // A story without a seen flag counts as seen, so the number comes only from stories the
        // server marks as unseen.
        for (const Json &s : author["stories"]) n += s.value("seen", true) ? 0 : 1;
        return n;
    };
    EXPECT_EQ(unseenOf(authors[1]), 2);
    EXPECT_EQ(unseenOf(authors[3]), 0);  // one colleague's stories are seen already

    // The photo of a story is a picture, and a view is remembered.
    const Json photo = authors[1]["stories"][1];
    ASSERT_EQ(photo.value("kind", std::string()), "image");
    const QUrl media = client.bases["ZELTO_CHAT_BASE"].resolved(QUrl(QString::fromStdString(photo.value("media_url", std::string()))));
    const Answer picture = client.get(media);
    ASSERT_EQ(picture.status, 200);
    // Decoding the bytes as JPEG shows that the address gives a real picture, which the status
    // alone would not.
    EXPECT_FALSE(QImage::fromData(picture.body, "JPEG").isNull());
    EXPECT_EQ(client.chat(QStringLiteral("story_view"), {{"story_id", QString::number(photo["id"].get<qint64>())}}).status, 200);
    // Two unseen stories less the one just viewed leaves 1. The other story of this colleague must
    // stay unseen, so a view counts for a single story and not for its author.
    EXPECT_EQ(unseenOf(feed()["authors"][1]), 1);
}
