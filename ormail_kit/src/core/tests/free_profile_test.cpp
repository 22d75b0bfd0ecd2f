// The profile transport of a free account against the fake mail service:
// where each request goes, with which token, and how failures reach the
// profile kit.

#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/free_profile.h"

#include "orvane_profile/views.h"

#include <QFile>

namespace ormail_kit::test {
namespace {

using orvane_profile::OrvaneProfileException;

// Signs in before each test and keeps the token, so a test can compare it with what went out on
// the wire.
class FreeProfileTransportTest : public MailKitTest {
protected:
    // The base set-up has to come first because signing in needs the fake service, and the token
    // can be read from the state only after the sign-in.
    void SetUp() override {
        MailKitTest::SetUp();
        signIn();
        token = *state().token();
    }
    // Gives the newest request to the path, or an empty record if there was none, so a missing
    // request shows up as failed comparisons instead of a read past the end of an empty list.
    RecordedRequest last(const QString &path) const {
        const auto sent = service->requestsTo(path);
        return sent.empty() ? RecordedRequest{} : sent.back();
    }
    QString token;
};

TEST_F(FreeProfileTransportTest, RequestsGoBelowTheApiRootWithTheToken) {
    const orvane_profile::OrvaneProfileClient client = freeProfileClient();
    EXPECT_EQ(client.basePath(), "free/profile");
    // Replies are scripted by method and path before any call is made, so each call below finds
    // its own answer waiting.
    service->script("GET", "free/profile", FakeResponse::json({{"ok", true}, {"profile", {{"status", "approved"}}}}));
    service->script("GET", "free/profile/postal", FakeResponse::json(Json::parse(R"({"ok": true, "results": [{"pref": "東京都"}]})")));
    service->script("POST", "free/profile/save", FakeResponse::json({{"ok", true}}));
    service->script("POST", "free/profile/document", FakeResponse::json({{"ok", true}, {"ocr", {{"number", "77"}}}}));
    service->script("GET", "free/profile/file/a.jpg", FakeResponse::text("JPEGDATA", 200, "image/jpeg"));

    EXPECT_EQ(finish(client.load()).status, orvane_profile::ProfileStatus::approved);
    EXPECT_EQ(finish(client.postal(QStringLiteral("100-0001"))).size(), 1u);
    finish(client.save({{"phone", "090"}}));
    QFile image(dir.filePath(QStringLiteral("side.jpg")));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    // The bytes begin with a JPEG signature. The last hex escape ends at the "s", which is not a
    // hex digit, so "side" stays plain text.
    image.write("\xFF\xD8\xFF\xE0side");
    image.close();
    EXPECT_EQ(finish(client.uploadDocument("drivers_license", "front", image.fileName())),
              (orvane_profile::TextMap{{"number", "77"}}));
    EXPECT_EQ(finish(client.file(QStringLiteral("free/profile/file/a.jpg"))), "JPEGDATA");

    const QByteArray bearer = "Bearer " + token.toUtf8();
    for (const char *path : {"free/profile", "free/profile/postal", "free/profile/save", "free/profile/document",
                             "free/profile/file/a.jpg"}) {
        const RecordedRequest r = last(QString::fromLatin1(path));
        // The client's paths are relative. What arrives must carry the service's prefix exactly
        // once, even for the file path, which the caller passes with "free/profile" already in it.
        EXPECT_EQ(r.path, FakeMailService::kPrefix + path);
        EXPECT_EQ(r.header("Authorization"), bearer) << path;
    }
    // The postal code was given as 100-0001 and goes out with digits alone.
    EXPECT_EQ(last("free/profile/postal").queryValue("zip"), "1000001");
    // The caller passes just the changed fields; the client puts them under "personal" and adds
    // the consent flag itself.
    EXPECT_EQ(*last("free/profile/save").json, Json::parse(R"({"personal": {"phone": "090"}, "consent": true})"));
    const RecordedRequest upload = last("free/profile/document");
    // The later checks index into the parts, so a wrong count has to stop the test here.
    ASSERT_EQ(upload.parts.size(), 3u);
    EXPECT_EQ(upload.parts[0].name + "=" + upload.parts[0].bytes, "side=front");
    EXPECT_EQ(upload.parts[1].name + "=" + upload.parts[1].bytes, "type=drivers_license");
    EXPECT_EQ(upload.parts[2].name, "file");
    // The file on disk is side.jpg, but the upload carries a fixed name, so the local name does
    // not reach the service.
    EXPECT_EQ(upload.parts[2].fileName, "photo.jpg");
    EXPECT_EQ(upload.parts[2].bytes, QByteArray("\xFF\xD8\xFF\xE0side"));
}

TEST_F(FreeProfileTransportTest, FailuresBecomeProfileFailuresExceptDownloads) {
    // Tested without the client on top, so that the exception seen is the one the transport itself
    // throws.
    FreeProfileTransport transport;
    struct Case {
        const char *name;
        FakeResponse reply;
        const char *code;
        // No value means the reply had no message to show, which is different from an empty one:
        // the 500 row has a code made from its status and nothing else.
        std::optional<QString> message;
    };
    FakeResponse dropped;
    dropped.dropConnection = true;
    const std::vector<Case> cases = {
        {"refused", FakeResponse::json({{"ok", false}, {"error", "locked"}, {"message", "Locked."}}), "locked", "Locked."},
        {"422", FakeResponse::json({{"error", "invalid"}, {"message", "Bad"}}, 422), "invalid", "Bad"},
        {"500", FakeResponse::json(Json::object(), 500), "http_500", std::nullopt},
        {"no connection", dropped, "network", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Three copies are queued so that a repeated request meets the same failure; clearScripts
        // then drops the leftovers, which would otherwise answer the next row.
        for (int i = 0; i < 3; ++i) service->script("GET", "free/profile", c.reply);
        auto running = testing_support::start(transport.getJson(QStringLiteral("free/profile")));
        settle(running);
        service->clearScripts();
        try {
            // If there is no error, control falls through to the failure below, so an unexpected
            // success is reported too.
            if (running.error()) std::rethrow_exception(running.error());
            ADD_FAILURE() << "succeeded";
        } catch (const OrvaneProfileException &e) {
            EXPECT_EQ(e.code, QString::fromUtf8(c.code));
            EXPECT_EQ(e.message, c.message);
        } catch (...) {
            ADD_FAILURE() << "another failure";
        }
    }
    service->script("GET", "free/profile/file/x", FakeResponse::text("gone", 404));
    auto download = testing_support::start(transport.getBytes(QStringLiteral("free/profile/file/x")));
    settle(download);
    // failureOf expects an ApiError, so this would not hold if downloads were turned into profile
    // exceptions as getJson failures are.
    const ApiError e = failureOf(download);
    EXPECT_EQ(e.status, 404);
    EXPECT_EQ(e.code, "http_404") << "the download's failure is the mail kit's own";
}

} // namespace
} // namespace ormail_kit::test

namespace ormail_kit::test {
namespace {

// Private images are cached under their path, outside the view that loaded them, so signing out
// has to clear them while the view is still alive.
TEST_F(FreeProfileTransportTest, SigningOutForgetsThePrivateImages) {
    const QString path = QStringLiteral("free/profile/file/card.jpg");
    service->script("GET", path, FakeResponse::text("not really a jpeg", 200, "image/jpeg"));
    orvane_profile::PrivateImage view(orvane_profile::ProfileCtx{freeProfileClient(), QStringLiteral("en"), {}}, path);
    // Creating the view starts the load, which ends later. Without this wait the final check could
    // pass simply because nothing had been cached yet. The body is not a real JPEG, so being
    // cached does not depend on decoding.
    ASSERT_TRUE(eventually([&] { return orvane_profile::PrivateImage::isCached(path); }));
    finish(state().signOut());
    EXPECT_FALSE(orvane_profile::PrivateImage::isCached(path));
}

} // namespace
} // namespace ormail_kit::test
