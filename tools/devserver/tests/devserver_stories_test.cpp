// The demo's story uploads: a photo is "processing" for three status polls
// and then "ready" in the demo user's entry, its bytes served back; under the
// flaky switch every fifth upload is refused; delete takes a story out.

#include "tools/devserver/demo_stories.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;
using testing_support::RecordedPart;
using testing_support::RecordedRequest;

// Builds the request object by hand and leaves parts or form fields to the caller. The tests pass
// it straight to demoStoriesAnswer, so no server has to run. The action goes in the query, not in
// the form.
RecordedRequest chatAction(const QString &action) {
    RecordedRequest r;
    r.method = QStringLiteral("POST");
    r.path = QStringLiteral("/modules/chat/api");
    r.query = {{QStringLiteral("action"), action}};
    return r;
}

// A missing answer is recorded as a failure but does not stop the test, and the caller then gets a
// null value. Parsing runs with exceptions off, so a malformed body gives a discarded value
// instead of throwing.
Json answerOf(const RecordedRequest &r) {
    const auto answer = devserver::demoStoriesAnswer(r, true);
    EXPECT_TRUE(answer);
    return answer ? Json::parse(answer->body.toStdString(), nullptr, false) : Json();
}

// Asks for the feed anew on each call, so creations and deletions show up at once. Callers that
// use back() need a list that is not empty.
Json myStories() {
    const Json feed = devserver::demoStoriesFeed();
    for (const Json &a : feed["authors"])
        if (a.value("mine", false)) return a["stories"];
    return Json::array();
}

TEST(DevserverStories, AnUploadedPhotoIsPreparedThenReadyAndCanBeDeleted) {
    RecordedRequest create = chatAction(QStringLiteral("story_create"));
    create.parts = {RecordedPart{QStringLiteral("text"), {}, {}, "hello"},
                    RecordedPart{QStringLiteral("audience"), {}, {}, "all"},
                    RecordedPart{QStringLiteral("file"), QStringLiteral("story_1.jpg"), QStringLiteral("image/jpeg"), "JPEGBYTES"}};
    const Json created = answerOf(create);
    const qint64 id = created["story"].value("id", 0LL);
    ASSERT_GT(id, 0);
    EXPECT_EQ(created["story"]["status"], "processing");
    EXPECT_EQ(myStories().back()["id"], id);

    RecordedRequest status = chatAction(QStringLiteral("story_status"));
    status.form = {{QStringLiteral("ids"), QString::number(id)}};
    // No clock is advanced between these identical requests: polls one and two still say
    // processing and the third says ready. One more status request before them would shift the
    // results.
    EXPECT_EQ(answerOf(status)["stories"][0]["status"], "processing");
    EXPECT_EQ(answerOf(status)["stories"][0]["status"], "processing");
    EXPECT_EQ(answerOf(status)["stories"][0]["status"], "ready");

    RecordedRequest media;
    media.method = QStringLiteral("GET");
    // The story's media_url has no leading slash, while the request path needs one.
    media.path = QStringLiteral("/") + QString::fromStdString(created["story"]["media_url"].get<std::string>());
    const auto bytes = devserver::demoStoriesAnswer(media, true);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->body, "JPEGBYTES");

    EXPECT_EQ(answerOf(chatAction(QStringLiteral("story_viewers")))["viewers"].size(), 2u);
    RecordedRequest remove = chatAction(QStringLiteral("story_delete"));
    remove.form = {{QStringLiteral("story_id"), QString::number(id)}};
    EXPECT_EQ(answerOf(remove)["ok"], true);
    // Comparing with the last entry relies on the demo user still having another story after the
    // deletion.
    EXPECT_NE(myStories().back()["id"], id);
}

// Ten uploads in a row contain exactly two fifth ones wherever the count starts: after one earlier
// upload these would be numbers 2 to 11, with 5 and 10 refused.
TEST(DevserverStories, TheFlakySwitchRefusesEveryFifthUpload) {
    devserver::setFlakyStoryUploads(true);
    int refused = 0;
    for (int i = 0; i < 10; ++i) {
        RecordedRequest create = chatAction(QStringLiteral("story_create"));
        create.parts = {RecordedPart{QStringLiteral("text"), {}, {}, "t"}};
        const auto answer = devserver::demoStoriesAnswer(create, true);
        ASSERT_TRUE(answer);
        refused += answer->status == 503 ? 1 : 0;
        // Leave the demo feed as it was for the other tests.
        const Json body = Json::parse(answer->body.toStdString(), nullptr, false);
        // A refused upload leaves no story id to delete, so only accepted ones are cleaned up.
        if (answer->status == 200) {
            RecordedRequest remove = chatAction(QStringLiteral("story_delete"));
            remove.form = {{QStringLiteral("story_id"), QString::number(body["story"].value("id", 0LL))}};
            answerOf(remove);
        }
    }
    devserver::setFlakyStoryUploads(false);
    EXPECT_EQ(refused, 2);
}

} // namespace
