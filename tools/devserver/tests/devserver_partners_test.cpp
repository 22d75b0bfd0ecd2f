// The demo's card book on the business-card service: the first page for the
// signed-in user only, and the front images of the cards that have one.

#include "tools/devserver/tests/devserver_client.h"

#include <QImage>

using devserver_tests::DevClient;
using devserver_tests::Json;

namespace {

// Reads the card book before and after signing in: the same address gives 401 first and the page
// afterwards. One walk over the page notes which kinds of card occur and picks a card with an
// image, whose id then builds the address of the front picture.
TEST(DevserverPartners, TheCardBookAndItsFrontImagesAreForTheSignedInUser) {
    devserver::DemoServers servers;
    QString error;
    ASSERT_TRUE(servers.start(devserver_tests::workspacePath(), QStringLiteral("partners-password"), false, error))
        << error.toStdString();
    DevClient client(servers);
    const auto address = [&](const QString &query) {
        QUrl url = client.bases.at("ZELTO_QUENDA_BASE").resolved(QUrl(QStringLiteral("api/mobile.php")));
        url.setQuery(query);
        return url;
    };
    EXPECT_EQ(client.get(address(QStringLiteral("action=cards&page=1&per_page=30&filter=all"))).status, 401);
    ASSERT_EQ(client.signIn(servers.services().email(), QStringLiteral("partners-password")).status, 200);

    const Json page = client.get(address(QStringLiteral("action=cards&page=1&per_page=30&filter=all"))).json();
    ASSERT_TRUE(page["items"].is_array());
    bool favourite = false, draft = false, hidden = false, blank = false;
    qint64 withCard = 0;
    for (const Json &card : page["items"]) {
        favourite |= card.value("favorite", false);
        draft |= card.value("status", "") == "draft";
        // Drafts are left out, so a draft that is not visible to the team counts only as a draft.
        // A card without a visibility state is taken as visible to the team.
        hidden |= card.value("status", "") != "draft" && card.value("visibility_state", "team") != "team";
        blank |= card.value("name", "").empty() && card.value("company", "").empty();
        // The last card with an image wins; 0 means that none was found, which the ASSERT_NE below
        // catches before the id is used.
        if (card.value("has_card", false)) withCard = card.value("id", 0LL);
    }
    EXPECT_TRUE(favourite && draft && hidden && blank) << "every marker of the row has a demo card";
    ASSERT_NE(withCard, 0);

    const auto front = client.get(address(QStringLiteral("action=media&id=%1&side=front").arg(withCard)));
    EXPECT_EQ(front.status, 200);
    EXPECT_FALSE(QImage::fromData(front.body).isNull());
    // A card that has no front image to give is answered with 404, even for the signed-in user.
    EXPECT_EQ(client.get(address(QStringLiteral("action=media&id=502&side=front"))).status, 404);
}

} // namespace
