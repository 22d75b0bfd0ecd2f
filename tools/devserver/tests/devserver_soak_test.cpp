// The demo servers over a long run with the demo colleague active: sends with
// replies, history, uploads, albums and deletions over several minutes of
// fake-clock time, in a process without a GUI, as the devserver runs.

#include "tools/devserver/tests/devserver_client.h"

#include "framework/clock.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;
using devserver_tests::RealtimeListener;

namespace {

constexpr auto kColleagueEvery = std::chrono::seconds(25);

class DevserverSoak : public ::testing::Test {
protected:
    void SetUp() override {
        framework::Clock::install(&clock);
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("soak-password"), false, error,
                                  kColleagueEvery))
            << error.toStdString();
        client = std::make_unique<DevClient>(servers);
    }
    void TearDown() override {
        client.reset();
        framework::Clock::install(nullptr);
    }

    framework::FakeClock clock;
    devserver::DemoServers servers;
    std::unique_ptr<DevClient> client;
};

// The newest message of `messages` with a server id, or an empty object.
Json newestOf(const Json &messages) {
    if (!messages.is_array()) return Json::object();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->is_object() && it->value("id", 0LL) > 0) return *it;
    return Json::object();
}

} // namespace

TEST_F(DevserverSoak, ServesSendsHistoryUploadsAlbumsAndDeletionsForTenMinutesWithTheColleagueActive) {
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("soak-password")).status, 200);
    const Json boot = client->chat(QStringLiteral("bootstrap")).json();
    ASSERT_TRUE(boot.is_object());
    RealtimeListener live;
    live.open(QUrl(QString::fromStdString(boot["realtime"]["url"].get<std::string>())));
    ASSERT_EQ(live.socket.state(), QAbstractSocket::ConnectedState);

    const QStringList rooms = {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("201")};
    std::map<QString, qint64> repliedTo;  // client id -> the message it replied to
    int failures = 0, sends = 0, uploads = 0, pictures = 0, deletions = 0;
    const auto expectOk = [&](const Answer &a, const char *what) {
        if (a.status != 200) {
            ++failures;
            ADD_FAILURE() << what << " answered " << a.status << ": " << a.body.left(200).toStdString();
        }
    };
    const int seconds = 10 * 60;
    for (int s = 1; s <= seconds; ++s) {
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
        const QString room = rooms[(s / 30) % rooms.size()];
        if (s % 10 == 0) {
            // History of the open room (the colleague's live side follows it), then a reply to its newest message.
            const Answer opened = client->chat(QStringLiteral("open_conversation"),
                                               {{"conversation_id", room}, {"limit", "30"}, {"mark_read", "1"}});
            expectOk(opened, "open_conversation");
            const Json target = newestOf(opened.json().value("messages", Json::array()));
            const QString cid = QStringLiteral("soak-%1").arg(s);
            QList<QPair<QString, QString>> fields = {{"conversation_id", room}, {"body", QStringLiteral("reply %1").arg(s)},
                                                     {"client_msg_id", cid}, {"chat_id", room}, {"message", "reply"}};
            if (target.value("id", 0LL) > 0) {
                fields.append({"reply_to_message_id", QString::number(target["id"].get<qint64>())});
                repliedTo[cid] = target["id"].get<qint64>();
            }
            const Answer sent = client->chat(QStringLiteral("send_message"), fields);
            expectOk(sent, "send_message");
            ++sends;
        }
        if (s % 45 == 0) {
            const QByteArray bytes = "soak file " + QByteArray::number(s);
            const Answer up = client->chatWithFile(QStringLiteral("send_attachment"),
                                                   {{"conversation_id", room}, {"client_msg_id", QStringLiteral("soak-file-%1").arg(s)},
                                                    {"attachment_name", QStringLiteral("note %1.txt").arg(s)}},
                                                   QStringLiteral("note %1.txt").arg(s), "text/plain", bytes);
            expectOk(up, "send_attachment");
            const std::string url = up.json()["message"].value("attachment_url", std::string());
            const Answer file = client->get(client->bases["ZELTO_CHAT_BASE"].resolved(QUrl(QString::fromStdString(url))));
            expectOk(file, "the uploaded file");
            EXPECT_EQ(file.body, bytes);
            ++uploads;
        }
        if (s % 60 == 0) {
            // The album room and its pictures, and the back office's notification photo.
            expectOk(client->chat(QStringLiteral("open_conversation"), {{"conversation_id", "9321"}, {"limit", "50"}}), "albums");
            for (const char *name : {"photo-1.jpg", "photo-16.jpg", "layout-preview.png"}) {
                const Answer picture = client->get(client->bases["ZELTO_CHAT_BASE"].resolved(QUrl(QStringLiteral("demo/albums/") + name)));
                expectOk(picture, name);
                EXPECT_FALSE(QImage::fromData(picture.body).isNull()) << name;
                ++pictures;
            }
            const Answer photo = client->get(client->bases["ZELTO_REVAVE_BASE"].resolved(
                QUrl(QStringLiteral("system/api/mobile/chat_media.php?kind=notification_image&o=7"))));
            expectOk(photo, "notification photo");
            EXPECT_FALSE(QImage::fromData(photo.body).isNull());
            // Older history, and my newest message taken back for everyone.
            expectOk(client->chat(QStringLiteral("load_older_messages"), {{"conversation_id", room}, {"before_message_id", "0"},
                                                                           {"before_ts", "2026-12-14 09:00:00"}, {"limit", "20"}}),
                     "load_older_messages");
            const Json history = client->chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "50"}}).json();
            qint64 mine = 0;
            for (const Json &m : history.value("messages", Json::array()))
                if (m.value("is_mine", false) && !m.value("deleted", false) && m.value("id", 0LL) > 0) mine = m["id"].get<qint64>();
            if (mine) {
                const Answer gone = client->chat(QStringLiteral("delete_messages"),
                                                 {{"conversation_id", room}, {"scope", "all"}, {"message_ids", QStringLiteral("[%1]").arg(mine)}});
                expectOk(gone, "delete_messages");
                ++deletions;
            }
        }
        if (failures > 5) break;  // one fault is enough to see; no need for hundreds
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(sends, seconds / 10);
    EXPECT_EQ(uploads, seconds / 45);
    EXPECT_EQ(pictures, 3 * (seconds / 60));
    EXPECT_GT(deletions, 0);

    // The colleague wrote all along, and their live side (presence, typing, a message taken back) ran.
    EXPECT_GE(live.count("conversation_updated"), seconds / 25 - 1);
    EXPECT_GT(live.count("presence_updated"), 30);
    EXPECT_GT(live.count("user_typing"), 30);
    EXPECT_GT(live.count("message_deleted"), deletions);

    // The replies kept their quotes in the history the client reads again.
    int quoted = 0;
    for (const QString &room : rooms) {
        const Json history = client->chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "200"}}).json();
        for (const Json &m : history.value("messages", Json::array())) {
            const QString cid = QString::fromStdString(m.value("client_msg_id", std::string()));
            const auto replied = repliedTo.find(cid);
            if (replied == repliedTo.end() || m.value("deleted", false)) continue;
            ++quoted;
            EXPECT_EQ(m.value("reply_to_message_id", 0LL), replied->second) << cid.toStdString();
            ASSERT_TRUE(m.value("reply_to", Json()).is_object()) << cid.toStdString();
            EXPECT_EQ(m["reply_to"].value("id", 0LL), replied->second);
        }
    }
    EXPECT_GT(quoted, 20);
    // Still serving after the run.
    EXPECT_EQ(client->chat(QStringLiteral("bootstrap")).status, 200);
}

// A conversation's list entry follows its newest message when that message is
// taken back for everyone, by the colleague or by the demo user.
TEST_F(DevserverSoak, TakingBackTheNewestMessageChangesTheListPreview) {
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("soak-password")).status, 200);
    const Json boot = client->chat(QStringLiteral("bootstrap")).json();
    RealtimeListener live;
    live.open(QUrl(QString::fromStdString(boot["realtime"]["url"].get<std::string>())));
    const auto previewOf = [&](qint64 id) {
        for (const Json &c : client->chat(QStringLiteral("bootstrap")).json().value("conversations", Json::array()))
            if (c.value("id", 0LL) == id) return c.value("last_message_preview", std::string());
        return std::string("(not listed)");
    };
    const auto newest = [&](qint64 id) {
        return newestOf(client->chat(QStringLiteral("open_conversation"), {{"conversation_id", QString::number(id)}, {"limit", "30"}})
                            .json()
                            .value("messages", Json::array()));
    };
    const std::string deletedLine = "🚫 Mensagem apagada · メッセージは削除されました · Message deleted";
    const auto advanceUntil = [&](const std::function<bool()> &done) {
        for (int s = 0; s < 120 && !done(); ++s) {
            clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
        return done();
    };

    // The colleague writes somewhere; with that room open, they take the message back.
    ASSERT_TRUE(advanceUntil([&] { return live.count("message_created") > 0; }));
    qint64 room = 0;
    for (const Json &e : live.events)
        if (e.value("type", "") == "message_created") room = e.value("conversation_id", 0LL);
    ASSERT_GT(room, 0);
    const Json written = newest(room);
    ASSERT_FALSE(written.value("is_mine", false));
    EXPECT_EQ(previewOf(room), written.value("body", std::string()));
    const auto takenBack = [&] {
        for (const Json &e : live.events)
            if (e.value("type", "") == "message_deleted" && e.value("conversation_id", 0LL) == room) return true;
        return false;
    };
    ASSERT_TRUE(advanceUntil(takenBack));
    const Json after = newest(room);
    EXPECT_EQ(after.value("id", 0LL), written.value("id", 0LL));
    EXPECT_TRUE(after.value("deleted", false));
    EXPECT_EQ(previewOf(room), deletedLine);

    // The demo user's own newest message, deleted for everyone; a new one replaces the line.
    const auto send = [&](const QString &body) {
        return client->chat(QStringLiteral("send_message"),
                            {{"conversation_id", QString::number(room)}, {"body", body}, {"client_msg_id", body}, {"chat_id", QString::number(room)}});
    };
    ASSERT_EQ(send(QStringLiteral("see you soon")).status, 200);
    const Json mine = newest(room);
    ASSERT_TRUE(mine.value("is_mine", false));
    EXPECT_EQ(previewOf(room), "see you soon");
    ASSERT_EQ(client->chat(QStringLiteral("delete_messages"), {{"conversation_id", QString::number(room)}, {"scope", "all"},
                                                               {"message_ids", QStringLiteral("[%1]").arg(mine.value("id", 0LL))}})
                  .status,
              200);
    EXPECT_EQ(previewOf(room), deletedLine);
    ASSERT_EQ(send(QStringLiteral("one more thing")).status, 200);
    EXPECT_EQ(previewOf(room), "one more thing");
}
