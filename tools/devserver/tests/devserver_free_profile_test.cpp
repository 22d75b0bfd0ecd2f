// The demo free account's personal profile: the document, a save, the
// postal lookup, a licence front read into fields, its submission and the
// stored images.

#include "tools/devserver/demo_free_profile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace {

using devserver::DemoFreeProfile;
using Json = nlohmann::ordered_json;
using testing_support::RecordedPart;
using testing_support::RecordedRequest;

// Runs DemoFreeProfile in process, passing it recorded requests and checking the JSON or image
// bytes it returns. The single test follows one profile through loading, a refused and an accepted
// save, a postal lookup, and a licence from upload to submission. All steps share one demo object,
// so their order matters: the confirmation needs the uploaded front, and the last checks read what
// it left behind.
RecordedRequest request(const char *method, const char *path, std::optional<Json> json = std::nullopt) {
    RecordedRequest r;
    r.method = QString::fromLatin1(method);
    r.path = QStringLiteral("/api/mobile/v1/") + QString::fromLatin1(path);
    r.json = std::move(json);
    return r;
}

Json answerJson(DemoFreeProfile &demo, const RecordedRequest &r) {
    // The first 15 characters are the prefix "/api/mobile/v1/" that request() adds, so
    // "free/profile" is what reaches the demo as the path.
    const auto answer = demo.answer(r.path.mid(15), r);
    EXPECT_TRUE(answer.has_value()) << r.path.toStdString();
    return answer ? Json::parse(answer->body.toStdString()) : Json();
}

// A real encoded picture is needed because the upload refuses bytes that do not decode as an
// image.
QByteArray jpeg() {
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

TEST(DevserverFreeProfile, TheDemoProfileRoundTrip) {
    DemoFreeProfile demo;
    // A path outside the free profile gives no answer at all, which is different from an error
    // answer.
    EXPECT_FALSE(demo.answer("messages", request("GET", "messages")).has_value());
    const Json loaded = answerJson(demo, request("GET", "free/profile"));
    EXPECT_EQ(loaded["profile"]["documents"].size(), 4u);
    // Called directly because the body is image data, which the JSON parse in answerJson would
    // throw on.
    const auto face = demo.answer("free/profile/file/face.jpg", request("GET", "free/profile/file/face.jpg"));
    ASSERT_TRUE(face.has_value());
    EXPECT_FALSE(QImage::fromData(face->body).isNull());

    EXPECT_EQ(answerJson(demo, request("POST", "free/profile/save", Json{{"personal", {{"phone", "090"}}}}))["error"],
              "consent_required");
    const Json saved = answerJson(demo, request("POST", "free/profile/save",
                                                Json{{"personal", {{"phone", "090"}, {"nationality", "X"}}}, {"consent", true}}));
    EXPECT_EQ(saved["profile"]["personal"]["phone"], "090");
    // The save as a whole succeeds, but the field sent as "X" keeps its stored value.
    EXPECT_EQ(saved["profile"]["personal"]["nationality"], "日本") << "not editable";
    EXPECT_TRUE(saved["profile"]["consented"].get<bool>());

    RecordedRequest postal = request("GET", "free/profile/postal");
    postal.query = {{"zip", "0600000"}};
    EXPECT_EQ(answerJson(demo, postal)["results"].size(), 2u);

    RecordedRequest upload = request("POST", "free/profile/document");
    // The order counts here: the bad image case below replaces the bytes of part 2, the file.
    upload.parts = {RecordedPart{"type", {}, {}, "drivers_license"}, RecordedPart{"side", {}, {}, "front"},
                    RecordedPart{"file", "photo.jpg", "image/jpeg", jpeg()}};
    const Json read = answerJson(demo, upload);
    // The picture is one plain colour, so the date cannot have been read from it; the demo
    // supplies the fields itself.
    EXPECT_EQ(read["ocr"]["fields"]["expires_on"], "2029-06-30");
    upload.parts[2].bytes = "not an image";
    EXPECT_EQ(answerJson(demo, upload)["error"], "bad_image");

    // The refused second upload does not undo the first, so the licence can still be submitted.
    EXPECT_TRUE(answerJson(demo, request("POST", "free/profile/document/confirm",
                                         Json{{"type", "drivers_license"}, {"values", {{"number", "1"}}}}))["ok"].get<bool>());
    const Json after = answerJson(demo, request("GET", "free/profile"));
    const Json &licence = after["profile"]["documents"][0];
    EXPECT_EQ(licence["status"], "in_review");
    // The stored value is a path without the API prefix, so it can be passed to answer() as it is.
    const std::string stored = licence["files"]["front"];
    EXPECT_TRUE(demo.answer(QString::fromStdString(stored), request("GET", stored.c_str())).has_value());
}

} // namespace
