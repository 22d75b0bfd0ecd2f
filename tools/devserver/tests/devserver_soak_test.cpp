// The demo servers over a long run with the demo colleague active: sends with
// replies, history, uploads, albums and deletions over several minutes of
// fake-clock time, in a process without a GUI, as the devserver runs.

#include "tools/devserver/tests/devserver_client.h"

#include "framework/clock.h"
#include "tools/devserver/demo_header.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>

#include <functional>
#include <set>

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

// The rooms with fixed contents take the colleague's lines as any room does:
// after their fixed messages, in id order, and reading there clears the count.
TEST_F(DevserverSoak, TheColleaguesLineInAFixedRoomIsInItsHistoryAndReadingThereClearsItsCount) {
    clock.setWall(QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC));  // some days after the workspace's day
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("soak-password")).status, 200);
    RealtimeListener live;
    live.open(QUrl(QString::fromStdString(client->chat(QStringLiteral("bootstrap")).json()["realtime"]["url"].get<std::string>())));
    const auto entry = [&](const QString &room) {
        for (const Json &c : client->chat(QStringLiteral("bootstrap")).json().value("conversations", Json::array()))
            if (c.value("id", 0LL) == room.toLongLong()) return c;
        return Json::object();
    };
    const int rooms = int(client->chat(QStringLiteral("bootstrap")).json()["conversations"].size());
    struct Case {
        const char *name;
        const char *room;
    };
    const Case cases[] = {{"every kind of message", "9301"}, {"ten thousand messages", "9302"}, {"replies, links and notes", "9311"},
                          {"albums and cards", "9321"},      {"rich messages", "9331"},         {"back office", "9341"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString room = QString::fromLatin1(c.room);
        // The colleague writes in one room after another.
        for (int turn = 0; turn < rooms && entry(room).value("unread_count", 0) == 0; ++turn) servers.services().colleagueWrites();
        const Json listed = entry(room);
        ASSERT_EQ(listed.value("unread_count", 0), 1) << listed.dump();

        const Json opened = client->chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "50"}}).json();
        const Json window = opened.value("messages", Json::array());
        const Json line = newestOf(window);
        EXPECT_FALSE(line.value("is_mine", true)) << line.dump();
        EXPECT_EQ(line.value("body", std::string()), listed.value("last_message_preview", std::string("?")));
        EXPECT_EQ(line.value("created_at", std::string()), listed.value("last_message_at", std::string("?")));
        // The client orders a room by time, then id: both must agree with the window's order.
        for (std::size_t i = 1; i < window.size(); ++i)
            if (window[i].value("id", 0LL) > 0 && window[i - 1].value("id", 0LL) > 0) {
                EXPECT_LT(window[i - 1]["id"].get<qint64>(), window[i]["id"].get<qint64>()) << "at " << i;
                EXPECT_LE(window[i - 1].value("created_at", std::string()), window[i].value("created_at", std::string())) << "at " << i;
            }
        EXPECT_EQ(entry(room).value("unread_count", 0), 1) << "asked for, not read";

        const auto readEvents = live.count("conversation_read");
        client->chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "50"}, {"mark_read", "1"}});
        EXPECT_EQ(entry(room).value("unread_count", -1), 0);
        ASSERT_TRUE(devserver_tests::waitUntil([&] { return live.count("conversation_read") > readEvents; }));
        EXPECT_EQ(live.events.back().value("conversation_id", 0LL), room.toLongLong());
        EXPECT_EQ(live.events.back().value("message_id", 0LL), line.value("id", 0LL));
    }
}

// The conversation list shows a line for every room from the start, made from
// the room's newest message: its text, else its file's name, else its card's
// title or the name of the file it lost.
TEST_F(DevserverSoak, EveryRoomIsListedWithThePreviewOfItsNewestMessage) {
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("soak-password")).status, 200);
    const Json list = client->chat(QStringLiteral("bootstrap")).json().value("conversations", Json::array());
    ASSERT_GT(list.size(), 20u);
    for (const Json &c : list) {
        const qint64 id = c.value("id", 0LL);
        SCOPED_TRACE(c.value("name", std::string()) + " (" + std::to_string(id) + ")");
        ASSERT_TRUE(c.contains("last_message_preview"));
        const std::string preview = c["last_message_preview"].get<std::string>();
        EXPECT_FALSE(preview.empty());
        const Json newest =
            newestOf(client->chat(QStringLiteral("open_conversation"), {{"conversation_id", QString::number(id)}, {"limit", "50"}})
                         .json()
                         .value("messages", Json::array()));
        if (newest.empty()) continue;  // a room served elsewhere (the visitors' chats)
        // The first of the message's texts that is not empty.
        std::string expected;
        for (const char *where : {"/body", "/attachment_name", "/notification/title", "/legacy_attachment/name", "/media_alt"})
            if (const Json::json_pointer at(where); expected.empty() && newest.contains(at) && newest[at].is_string()) expected = newest[at];
        EXPECT_EQ(preview, expected) << newest.dump().substr(0, 400);
    }
}

// The colleague types and takes messages back in the room the user has open:
// the one read there or typed in, not the rooms the list warms up or syncs.
TEST_F(DevserverSoak, TheColleagueIsActiveInTheRoomTheUserReadsNotInTheRoomsTheListWarmsUp) {
    ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("soak-password")).status, 200);
    RealtimeListener live;
    live.open(QUrl(QString::fromStdString(client->chat(QStringLiteral("bootstrap")).json()["realtime"]["url"].get<std::string>())));
    const auto warmUp = [&](std::initializer_list<const char *> rooms) {
        for (const char *room : rooms)
            client->chat(QStringLiteral("open_conversation"), {{"conversation_id", room}, {"limit", "30"}, {"mark_read", "0"}});
    };
    // The rooms the colleague next starts typing in (the header rooms have a show of their own).
    const auto typedIn = [&] {
        const std::size_t from = live.events.size();
        std::set<qint64> rooms;
        for (int s = 0; s < 30; ++s) {
            clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
        for (std::size_t i = from; i < live.events.size(); ++i)
            if (const qint64 room = live.events[i].value("conversation_id", 0LL);
                live.events[i].value("type", "") == "user_typing" && live.events[i]["data"].value("state", "") == "start" &&
                room != devserver::DemoHeader::kGroupId && room != devserver::DemoHeader::kBotId)
                rooms.insert(room);
        return rooms;
    };
    // Nothing read yet: the last room asked for.
    warmUp({"101", "102"});
    EXPECT_EQ(typedIn(), std::set<qint64>{102});
    // The room read, then the list warms up others.
    client->chat(QStringLiteral("open_conversation"), {{"conversation_id", "9101"}, {"limit", "30"}, {"mark_read", "1"}});
    warmUp({"101", "102"});
    EXPECT_EQ(typedIn(), std::set<qint64>{9101});
    // Typing in a room; the stop of a room being left does not move the colleague.
    client->chat(QStringLiteral("typing"), {{"conversation_id", "101"}, {"state", "start"}});
    client->chat(QStringLiteral("typing"), {{"conversation_id", "9101"}, {"state", "stop"}});
    warmUp({"102"});
    EXPECT_EQ(typedIn(), std::set<qint64>{101});
}
