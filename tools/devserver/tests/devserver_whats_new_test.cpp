// The demo's release notes carry a picture the devserver itself serves, so
// the notes' picture viewer can be tried in the demo.

#include "tools/devserver/demo_whats_new.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QUrl>

namespace {

using Json = nlohmann::ordered_json;

// Calls the demo handler directly, without a network, for the release notes and then for the
// picture whose address those notes contain. The Host value set here is the same one the picture
// address is checked against, so the notes have to build that address from the request.
testing_support::RecordedRequest get(const QString &path) {
    testing_support::RecordedRequest r;
    r.method = QStringLiteral("GET");
    r.path = path;
    r.headers = {{"Host", "127.0.0.1:4242"}};
    return r;
}

TEST(DevserverWhatsNewTest, TheNotesPointAtAPictureServedHere) {
    const auto notes = devserver::demoWhatsNew(get(QStringLiteral("/api/whats_new")));
    ASSERT_TRUE(notes);
    const Json doc = Json::parse(notes->body.toStdString());
    std::vector<std::string> pictures;
    for (const Json &release : doc["releases"])
        for (const Json &item : release["items"])
            if (item.contains("image")) pictures.push_back(item["image"]);
    ASSERT_EQ(pictures.size(), 1u);
    // The notes hold an absolute address, while a recorded request takes only the path, so the two
    // parts are checked and used separately below.
    const QUrl url(QString::fromStdString(pictures[0]));
    EXPECT_EQ(url.scheme(), "http");
    EXPECT_EQ(url.authority(), "127.0.0.1:4242") << "the address the client reached";
    const auto picture = devserver::demoWhatsNew(get(url.path()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    const QImage image = QImage::fromData(picture->body, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1200) << "large enough to zoom into";
    // An unknown name under the pictures path gives no response at all, not one with an error
    // status.
    EXPECT_FALSE(devserver::demoWhatsNew(get(QStringLiteral("/api/whats_new/pictures/other.png"))));
}

} // namespace
