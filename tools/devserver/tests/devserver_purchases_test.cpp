// The demo purchase board and announcements on the devserver: the board's
// pages of five per tab, its stage, case, search and date filters with the
// stage counts, a detail (one in US dollars, one the server no longer has)
// and the photos (one on another port); the announcements with their read, scope and search
// filters, and "mark_read", which turns one read for the rest of the run.

#include "tools/devserver/demo_announcements.h"
#include "tools/devserver/demo_purchases.h"
#include "tools/devserver/tests/devserver_client.h"

#include <QImage>

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

class DevserverPurchasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("purchases-password"), false, error))
            << error.toStdString();
        client.emplace(servers);
        ASSERT_EQ(client->signIn(servers.services().email(), QStringLiteral("purchases-password")).status, 200);
    }
    QUrl at(const QString &pathAndQuery) const { return client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(pathAndQuery)); }
    Json purchases(const QString &query) {
        return client->get(at(QStringLiteral("api/mobile/v1/my_purchases.php?ui_lang=en&") + query)).json();
    }
    Json announcements(const QString &query = {}) {
        return client->get(at(QStringLiteral("api/mobile/revave/v1/announcements_page.php?ui_lang=en&") + query)).json();
    }
    static QList<qint64> ids(const Json &page) {
        QList<qint64> out;
        for (const Json &item : page["items"]) out << item["id"].get<qint64>();
        return out;
    }

    devserver::DemoServers servers;
    std::optional<DevClient> client;
};

TEST_F(DevserverPurchasesTest, TheBoardPagesFiltersAndCountsEachTab) {
    const Json first = purchases(QStringLiteral("tab=mine&page=1"));
    ASSERT_EQ(first["items"].size(), std::size_t(devserver::DemoPurchases::kPageSize));
    EXPECT_EQ(first["pagination"], (Json{{"page", 1}, {"pages", 2}, {"total", 6}, {"has_more", true}}));
    EXPECT_FALSE(first["requires_badge"].get<bool>());
    EXPECT_TRUE(first["capabilities"]["team"].get<bool>());
    // A summary carries the row's keys, not the detail's.
    for (const char *key : {"id", "title", "quantity", "unit", "requester", "stage_label", "stage_color"})
        EXPECT_TRUE(first["items"][0].contains(key)) << key;
    EXPECT_FALSE(first["items"][0].contains("timeline"));
    int counted = 0;
    for (const Json &stage : first["stages"]) counted += stage["count"].get<int>();
    EXPECT_EQ(counted, 6);
    std::vector<qint64> caseIds;
    for (const Json &c : first["cases"]) caseIds.push_back(c["id"]);
    EXPECT_EQ(caseIds, (std::vector<qint64>{41, 42, 0}));  // the client offers only ids of at least 1

    const Json last = purchases(QStringLiteral("tab=mine&page=2"));
    EXPECT_EQ(last["items"].size(), 1u);
    EXPECT_FALSE(last["pagination"]["has_more"].get<bool>());
    EXPECT_EQ(purchases(QStringLiteral("tab=mine&page=9"))["pagination"]["page"], 2);  // past the end: the last page

    // The tabs hold different requests.
    const Json team = purchases(QStringLiteral("tab=team&page=1"));
    for (qint64 id : ids(team)) EXPECT_FALSE(ids(first).contains(id) || ids(last).contains(id)) << id;
    EXPECT_EQ(team["pagination"]["total"], 6);

    struct Filter {
        const char *query;
        QList<qint64> ids;
    };
    for (const Filter &f : {Filter{"tab=mine&stage=rejected", {1205}},
                            {"tab=mine&case=none", {1201, 1207}},
                            {"tab=mine&case=41", {1205, 1211}},
                            {"tab=team&q=drill", {1202}},
                            {"tab=team&q=1204", {1204}},
                            {"tab=mine&from=2026-11-05&to=2026-11-07", {1205, 1207}},
                            {"tab=mine&stage=received&case=none", {}}}) {
        const Json page = purchases(QString::fromLatin1(f.query));
        EXPECT_EQ(ids(page), f.ids) << f.query;
        EXPECT_EQ(page["pagination"]["total"], f.ids.size()) << f.query;
    }
    // The stage counts follow the other filters, not the stage itself.
    const Json rejected = purchases(QStringLiteral("tab=mine&stage=rejected"));
    int all = 0;
    for (const Json &stage : rejected["stages"]) all += stage["count"].get<int>();
    EXPECT_EQ(all, 6);
}

TEST_F(DevserverPurchasesTest, ADetailAndItsPhotoOrANotFound) {
    const Json dollars = purchases(QStringLiteral("tab=mine&id=1203"));
    ASSERT_TRUE(dollars["item"].is_object());
    EXPECT_EQ(dollars["item"]["id"], 1203);
    EXPECT_EQ(dollars["item"]["currency"], "usd");
    EXPECT_EQ(dollars["item"]["unit_price"], 12.5);
    EXPECT_TRUE(dollars["item"]["timeline"].is_array());
    EXPECT_TRUE(dollars["labels"].is_object());

    const Json received = purchases(QStringLiteral("tab=team&id=1204"))["item"];
    EXPECT_EQ(received["stage_label"], "Received");
    EXPECT_EQ(received["withdrawals"].size(), 1u);
    EXPECT_EQ(received["decided_by"], received["buyer"]);  // decided by the buyer

    const Answer gone = client->get(at(QStringLiteral("api/mobile/v1/my_purchases.php?ui_lang=en&tab=team&id=1212")));
    EXPECT_EQ(gone.status, 404);
    EXPECT_FALSE(gone.json().contains("item"));
    EXPECT_EQ(client->get(at(QStringLiteral("api/mobile/v1/my_purchases.php?tab=mine&id=99"))).status, 404);

    // The photo is a path on the back office itself and is a picture.
    const std::string photo = dollars["item"]["photo"];
    EXPECT_EQ(photo.rfind("api/mobile/v1/purchase_photo.php", 0), 0u);
    const Answer picture = client->get(at(QString::fromStdString(photo)));
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    EXPECT_EQ(QImage::fromData(picture.body).size(), QSize(320, 240));
    const Json noPhoto = purchases(QStringLiteral("tab=mine&id=1205"))["item"];
    EXPECT_FALSE(noPhoto.contains("photo"));

    // One photo lives on another port of the same host, in the row and in the detail alike.
    const QUrl own = client->bases.at("ZELTO_REVAVE_BASE");
    const Json team = purchases(QStringLiteral("tab=team&page=1"));
    std::string rowPhoto;
    for (const Json &row : team["items"])
        if (row["id"] == devserver::DemoPurchases::kOtherPortPhoto) rowPhoto = row["photo"];
    const QUrl elsewhere(QString::fromStdString(rowPhoto));
    ASSERT_TRUE(elsewhere.isValid()) << rowPhoto;
    EXPECT_EQ(elsewhere.scheme(), own.scheme());
    EXPECT_EQ(elsewhere.host(), own.host());
    EXPECT_NE(elsewhere.port(), own.port());
    EXPECT_EQ(purchases(QStringLiteral("tab=team&id=%1").arg(devserver::DemoPurchases::kOtherPortPhoto))["item"]["photo"], rowPhoto);
    const Answer there = client->get(elsewhere);
    EXPECT_EQ(there.status, 200);
    EXPECT_FALSE(QImage::fromData(there.body).isNull());
}

TEST_F(DevserverPurchasesTest, TheAnnouncementsFilterAndMarkingReadSticks) {
    const Json page = announcements();
    EXPECT_EQ(ids(page), (QList<qint64>{501, 502, 503, 504, 505}));
    EXPECT_EQ(page["filters"]["read"].size(), 4u);  // one entry is no chip
    EXPECT_EQ(page["labels"]["seen_by_summary"], "%1$d of %2$d");
    const Json &closing = page["items"][0];
    EXPECT_EQ(closing["translations"].size(), 3u);
    EXPECT_TRUE(closing["read_by_me"].get<bool>());
    const Json &gloves = page["items"][1];
    EXPECT_EQ(gloves["blocks"][1]["type"], "image");
    // The picture is a full address that the server itself answers.
    const QUrl picture(QString::fromStdString(gloves["blocks"][1]["url"].get<std::string>()));
    ASSERT_TRUE(picture.isValid() && !picture.isRelative()) << gloves["blocks"][1]["url"];
    const Answer shown = client->get(picture);
    EXPECT_EQ(shown.status, 200);
    EXPECT_FALSE(QImage::fromData(shown.body).isNull());
    EXPECT_EQ(gloves["attachment_name"], "gloves-manual.pdf");
    EXPECT_FALSE(gloves["attachment_is_image"].get<bool>());
    EXPECT_EQ(gloves["audience"], "12");  // a count as text

    struct Filter {
        const char *query;
        QList<qint64> ids;
    };
    for (const Filter &f : {Filter{"read=read", {501, 503}},
                            {"scope=me", {503}},
                            {"scope=team&read=unread", {502, 505}},
                            {"q=FIRE", {504}},
                            {"q=nothing-like-it", {}}})
        EXPECT_EQ(ids(announcements(QString::fromLatin1(f.query))), f.ids) << f.query;

    const QUrl post = at(QStringLiteral("api/mobile/revave/v1/announcements_page.php?ui_lang=en"));
    const Answer refused = client->postJson(post, Json{{"action", "archive"}, {"id", 505}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["ok"], false);
    EXPECT_EQ(client->postJson(post, Json{{"action", "mark_read"}, {"id", 999}}).json()["ok"], false);

    const qint64 readersBefore = announcements(QStringLiteral("scope=team"))["items"][1]["readers"];
    const Answer marked = client->postJson(post, Json{{"action", "mark_read"}, {"id", 505}});
    EXPECT_EQ(marked.status, 200);
    EXPECT_EQ(marked.json()["ok"], true);
    const Json after = announcements(QStringLiteral("scope=team"));
    ASSERT_EQ(ids(after), (QList<qint64>{502, 505}));
    EXPECT_TRUE(after["items"][1]["read_by_me"].get<bool>());
    EXPECT_EQ(after["items"][1]["readers"], readersBefore + 1);  // as the card counted it
    EXPECT_FALSE(ids(announcements(QStringLiteral("read=unread"))).contains(505));
}

} // namespace
