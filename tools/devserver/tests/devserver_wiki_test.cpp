// The demo's help wiki: the guide per language with the Japanese notice where
// a topic lacks its translation, entity tags and 304, the pictures, and the
// switch that takes the wiki down.

#include "tools/devserver/demo_wiki.h"
#include "tools/devserver/tests/devserver_client.h"

#include <QImage>

using devserver_tests::Answer;
using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

// Each test starts its own set of demo servers and reads the wiki through a client, as an
// application would, checking JSON, status codes and the entity tag. The wiki's down switch is
// static and so outlives a fixture, which is why teardown resets it. A test that stops at a failed
// ASSERT while the wiki is down therefore cannot spoil the next one.
class DevserverWikiTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("wiki-password"), false, error))
            << error.toStdString();
        // Built only after a successful start: a failed ASSERT above leaves SetUp early, and the
        // test body is then skipped with client still empty.
        client.emplace(servers);
    }
    void TearDown() override { devserver::DemoWiki::setDown(false); }
    QUrl wiki(const QString &query) const {
        QUrl url = client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl(QStringLiteral("api/wiki/v1.php")));
        // Callers pass their part without a leading ampersand: "ui_lang=pt&action=index" becomes
        // "product=zelto&ui_lang=pt&action=index".
        url.setQuery(QStringLiteral("product=zelto&") + query);
        return url;
    }

    devserver::DemoServers servers;
    // Declared after servers, so it is destroyed before them.
    std::optional<DevClient> client;
};

TEST_F(DevserverWikiTest, TheGuideIsServedPerLanguageWithItsJapaneseFallback) {
    const Json pt = client->get(wiki("ui_lang=pt&action=index")).json();
    EXPECT_EQ(pt["lang_fallback"], false);
    ASSERT_TRUE(pt["topics"].is_array());
    ASSERT_GE(pt["topics"].size(), 6u);
    EXPECT_EQ(pt["topics"][0]["title"], "Primeiros passos");
    EXPECT_GE(pt["news"].size(), 2u);

    const Json en = client->get(wiki("ui_lang=en&action=index")).json();
    // The flag speaks for the whole index: a single untranslated topic sets it, while Portuguese
    // above, with no gap, leaves it false.
    EXPECT_EQ(en["lang_fallback"], true) << "one topic lacks its English text";
    bool japanese = false;
    // Slug and title must match on the same topic, and |= keeps an earlier match when later topics
    // differ.
    for (const Json &t : en["topics"]) japanese |= t["slug"] == "calls" && t["title"] == "音声・ビデオ通話";
    EXPECT_TRUE(japanese);
    EXPECT_EQ(client->get(wiki("ui_lang=vi&action=index")).json()["lang_fallback"], true);

    const Json topic = client->get(wiki("ui_lang=en&action=topic&slug=first-steps")).json();
    ASSERT_TRUE(topic["topic"]["blocks"].is_array());
    std::string picture;
    for (const Json &b : topic["topic"]["blocks"])
        if (b["t"] == "img") picture = b["src"];
    ASSERT_FALSE(picture.empty());
    // The block's source is requested as it stands, without resolving it against a base, so it has
    // to be an absolute address.
    const Answer png = client->get(QUrl(QString::fromStdString(picture)));
    EXPECT_EQ(png.status, 200);
    EXPECT_FALSE(QImage::fromData(png.body, "PNG").isNull());
    EXPECT_EQ(client->get(wiki("ui_lang=en&action=topic&slug=nope")).status, 404);

    const Json found = client->get(wiki("ui_lang=en&action=search&q=SIGN")).json();
    ASSERT_FALSE(found["results"].empty());
    EXPECT_EQ(found["results"][0]["slug"], "first-steps");
}

TEST_F(DevserverWikiTest, AnUnchangedAnswerIs304AndTheSwitchTakesTheWikiDown) {
    QNetworkAccessManager net;
    QNetworkRequest first(wiki("ui_lang=ja&action=index"));
    const Answer a = client->run(net.get(first));
    ASSERT_EQ(a.status, 200);
    // Sent a second time by hand because the tag is read from the reply object, which must live
    // until the header has been copied.
    QNetworkReply *reply = net.get(first);
    devserver_tests::waitUntil([reply] { return reply->isFinished(); });
    const QByteArray tag = reply->rawHeader("ETag");
    reply->deleteLater();
    ASSERT_FALSE(tag.isEmpty());
    QNetworkRequest again(first);
    again.setRawHeader("If-None-Match", tag);
    EXPECT_EQ(client->run(net.get(again)).status, 304);

    // The switch request itself answers 200 in both directions. Only the index changes, from 200
    // to 503 and back, with the same servers running throughout.
    EXPECT_EQ(client->get(client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl("demo/wiki_down?on=1"))).status, 200);
    EXPECT_EQ(client->get(wiki("ui_lang=ja&action=index")).status, 503);
    EXPECT_EQ(client->get(client->bases.at("ZELTO_REVAVE_BASE").resolved(QUrl("demo/wiki_down?on=0"))).status, 200);
    EXPECT_EQ(client->get(wiki("ui_lang=ja&action=index")).status, 200);
}

} // namespace
