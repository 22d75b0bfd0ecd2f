/*
 * Answers the requests below "free/profile" from state held in memory: one JSON profile document,
 * a map from request path to image bytes, and an upload counter. answer() tries the GET routes
 * first, then the POST ones, and returns none when no route fits. A document goes through two
 * calls: the upload stores the image and returns the fields read from it, and the confirm call
 * then writes the values and moves the status to "in_review". The profile's "missing" list is kept
 * up to date by both saving and confirming, each in its own way.
 */
#include "tools/devserver/demo_free_profile.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedPart;
using testing_support::RecordedRequest;
using Json = DemoFreeProfile::Json;

namespace {

// Paths carry no leading slash, and answer() compares them as whole strings.
const QString kBase = QStringLiteral("free/profile");
// Keys of files_ are full request paths with this prefix, so a url written into the profile can be
// requested and looked up unchanged.
const QString kFiles = QStringLiteral("free/profile/file/");

// A drawn picture standing in for a photographed card or person (shapes
// only: the devserver runs without fonts).
QByteArray picture(const QColor &color, QSize size = QSize(640, 404)) {
    // RGB32 has no alpha channel, which suits JPEG, as that format can't store transparency.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(color.lighter(150));
    p.drawRect(QRect(size.width() / 12, size.height() / 6, size.width() / 4, size.height() / 3));
    p.setBrush(color.darker(130));
    // Four bars like lines of print. At the default 640x404 they start at x 266, are 320 wide and
    // 20 high, and sit at y 67, 117, 168 and 218.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRect(size.width() * 5 / 12, size.height() / 6 + i * size.height() / 8, size.width() / 2, size.height() / 20));
    // The painter has to finish before the image is saved and before either goes out of scope.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// An error answer with a code for the client to test and a text to show. Status is 400 unless the
// caller passes another.
FakeResponse refused(const char *error, const char *message, int status = 400) {
    return FakeResponse::json(nlohmann::ordered_json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

// The text of the first form part with this name. Parts with a file name are skipped, so an
// uploaded file can't be taken for a text field; an absent field gives an empty string.
QString partText(const RecordedRequest &r, const char *name) {
    for (const auto &part : r.parts)
        if (part.name == QLatin1String(name) && part.fileName.isEmpty()) return QString::fromUtf8(part.bytes);
    return {};
}

} // namespace

// The two image keys must match the urls in the JSON below, or those pictures answer 404. The
// starting "missing" list is what a save would compute for this data: three personal fields
// without a value, and the one required document whose status is "missing".
DemoFreeProfile::DemoFreeProfile() {
    files_[kFiles + "face.jpg"] = picture(QColor(0x5B, 0x7D, 0xB1), QSize(400, 500));
    files_[kFiles + "residence_front.jpg"] = picture(QColor(0x2E, 0x7D, 0x32));
    profile_ = Json::parse(R"({
        "status": "incomplete", "source": "product", "read_only": false, "consented": false, "can_decide": true,
        "purpose": null,
        "schema": [
            {"key": "name_kanji", "required": true}, {"key": "name_kana", "required": true},
            {"key": "birth_date", "required": true}, {"key": "phone", "required": true},
            {"key": "postal_code"}, {"key": "address", "required": true},
            {"key": "emergency_name"}, {"key": "emergency_phone"}, {"key": "emergency_relation"},
            {"key": "nationality", "editable": false}],
        "personal": {"name_kanji": "山田 花子", "name_kana": "ヤマダ ハナコ", "nationality": "日本"},
        "photos": [{"kind": "face", "required": true, "url": "free/profile/file/face.jpg"}, {"kind": "body"}],
        "documents": [
            {"type": "drivers_license", "required": true, "sides": ["front", "back"], "status": "missing",
             "fields": [{"key": "number"}, {"key": "name"}, {"key": "expires_on", "kind": "date"},
                        {"key": "license_class", "kind": "select", "options": ["普通", "準中型", "中型", "大型"]},
                        {"key": "conditions"}]},
            {"type": "residence_card", "required": true, "sides": ["front", "back"], "status": "rejected",
             "review_note": "裏面の写真がぼやけています。もう一度撮影してください。",
             "fields": [{"key": "number"}, {"key": "status_of_residence"}, {"key": "expires_on", "kind": "date"},
                        {"key": "work_restriction"}],
             "values": {"number": "AB12345678CD", "status_of_residence": "永住者"},
             "files": {"front": "free/profile/file/residence_front.jpg"}, "expires_on": "2027-03-31", "days_to_expire": 21},
            {"type": "my_number_card", "sides": ["front"], "status": "incomplete",
             "fields": [{"key": "name"}, {"key": "my_number_masked"}]},
            {"type": "bank_account", "required": true, "status": "approved",
             "fields": [{"key": "bank_name"}, {"key": "branch_name"},
                        {"key": "account_type", "kind": "select", "options": ["普通", "当座"]},
                        {"key": "account_number"}, {"key": "account_holder"}],
             "values": {"bank_name": "みずほ銀行", "branch_name": "渋谷支店", "account_type": "普通",
                        "account_number": "1234567", "account_holder": "ヤマダ ハナコ"}}],
        "missing": ["birth_date", "phone", "address", "drivers_license"]})");
}

Json DemoFreeProfile::reply() const { return Json{{"ok", true}, {"profile", profile_}}; }

// Returns a pointer into profile_, so changes through it are kept. It holds as long as the
// documents array isn't resized; an unknown type gives null, which callers must check.
Json *DemoFreeProfile::document(const std::string &type) {
    for (Json &d : profile_["documents"])
        if (d.value("type", std::string()) == type) return &d;
    return nullptr;
}

std::optional<FakeResponse> DemoFreeProfile::answer(const QString &path, const RecordedRequest &request) {
    // The slash is part of the test so that a longer name such as "free/profiles" isn't taken as
    // ours.
    if (path != kBase && !path.startsWith(kBase + QLatin1Char('/'))) return std::nullopt;
    if (path == kBase && request.method == QLatin1String("GET")) return FakeResponse::json(reply());
    if (path.startsWith(kFiles) && request.method == QLatin1String("GET")) {
        const auto it = files_.find(path);
        if (it == files_.end()) return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}}, 404);
        return FakeResponse::text(it->second, 200, "image/jpeg");
    }
    if (path == kBase + "/postal" && request.method == QLatin1String("GET")) {
        const QString zip = request.queryValue(QStringLiteral("zip"));
        // An unknown code is a success with an empty list, not an error. 0600000 gives two
        // results, the first with an empty town, so a client must cope with both a choice and a
        // gap.
        Json results = Json::array();
        if (zip == QLatin1String("1000001")) results.push_back({{"pref", "東京都"}, {"city", "千代田区"}, {"town", "千代田"}});
        if (zip == QLatin1String("1500002")) results.push_back({{"pref", "東京都"}, {"city", "渋谷区"}, {"town", "渋谷"}});
        if (zip == QLatin1String("0600000")) {
            results.push_back({{"pref", "北海道"}, {"city", "札幌市中央区"}, {"town", ""}});
            results.push_back({{"pref", "北海道"}, {"city", "札幌市中央区"}, {"town", "大通西"}});
        }
        return FakeResponse::json(Json{{"ok", true}, {"results", results}});
    }
    // Everything below changes state and needs POST; other methods on these paths get no answer
    // here.
    if (request.method != QLatin1String("POST")) return std::nullopt;
    if (path == kBase + "/save") {
        // A request without JSON counts as an empty object and so ends in the consent refusal.
        const Json body = request.json.value_or(Json::object());
        // Checked before anything is written, so a refused save leaves the profile as it was.
        if (body.value("consent", false) != true) return refused("consent_required", "利用目的への同意が必要です。");
        const auto personal = body.find("personal");
        if (personal != body.end() && personal->is_object())
            for (const auto &[key, value] : personal->items())
                if (key != "nationality" && value.is_string()) profile_["personal"][key] = value;
        profile_["consented"] = true;
        // Built anew from the current data, not edited. Once birth_date, phone and address are
        // filled in, only "drivers_license" remains; a field saved as an empty string counts as
        // missing again.
        Json missing = Json::array();
        for (const char *key : {"birth_date", "phone", "address"})
            if (profile_["personal"].value(key, std::string()).empty()) missing.push_back(key);
        // Only the status "missing" counts here. The rejected residence card is required too, but
        // isn't listed.
        for (const Json &d : profile_["documents"])
            if (d.value("required", false) && d.value("status", std::string()) == "missing") missing.push_back(d["type"]);
        profile_["missing"] = missing;
        return FakeResponse::json(reply());
    }
    // Points into the request's own parts and stays null when no file was sent. With several
    // "file" parts the last one wins.
    const RecordedPart *file = nullptr;
    for (const auto &part : request.parts)
        if (part.name == QLatin1String("file") && !part.fileName.isEmpty()) file = &part;
    if (path == kBase + "/photo") {
        const QString kind = partText(request, "kind");
        // The bytes are decoded to decide whether this is an image; the file name and declared
        // type play no part.
        if (!file || QImage::fromData(file->bytes).isNull()) return refused("bad_image", "画像を読み取れませんでした。");
        // The counter is shared with document uploads and rises each time, so a retaken photo gets
        // a new url and the earlier one still works. A first upload of kind "face" becomes
        // photo_face_1.jpg.
        const QString stored = kFiles + QStringLiteral("photo_%1_%2.jpg").arg(kind).arg(++uploads_);
        files_[stored] = file->bytes;
        for (Json &photo : profile_["photos"])
            if (photo.value("kind", std::string()) == kind.toStdString()) photo["url"] = stored.toStdString();
        return FakeResponse::json(Json{{"ok", true}});
    }
    if (path == kBase + "/document") {
        const std::string type = partText(request, "type").toStdString();
        const QString side = partText(request, "side");
        // The type is checked before the image, so an unknown type is reported even when the
        // picture is unreadable too.
        Json *doc = document(type);
        if (!doc) return refused("unknown_type", "この書類は登録できません。");
        if (!file || QImage::fromData(file->bytes).isNull()) return refused("bad_image", "画像を読み取れませんでした。");
        // The same naming as for photos: a first upload of the licence's front becomes
        // drivers_license_front_1.jpg.
        const QString stored = kFiles + QStringLiteral("%1_%2_%3.jpg").arg(QString::fromStdString(type), side).arg(++uploads_);
        files_[stored] = file->bytes;
        (*doc)["files"][side.toStdString()] = stored.toStdString();
        // Fixed sample readings, whatever the picture shows; types and sides not named below
        // return an empty object. The front's "colour" is not among the licence's declared fields,
        // so a client meets a key it has no field for.
        Json ocr = Json::object();
        if (type == "drivers_license" && side == QLatin1String("front"))
            ocr = {{"number", "第 123456789012 号"}, {"name", "山田 花子"}, {"expires_on", "2029-06-30"}, {"license_class", "普通"},
                   {"colour", "blue"}};
        if (type == "drivers_license" && side == QLatin1String("back")) ocr = {{"conditions", "眼鏡等"}};
        if (type == "my_number_card") ocr = {{"name", "山田 花子"}, {"my_number_masked", "1234 5678 9012"}};
        // The readings are only returned, not stored, and the document's status stays as it was
        // until the confirm call sends the values back.
        return FakeResponse::json(Json{{"ok", true}, {"ocr", {{"fields", ocr}}}});
    }
    if (path == kBase + "/document/confirm") {
        const Json body = request.json.value_or(Json::object());
        Json *doc = document(body.value("type", std::string()));
        if (!doc) return refused("unknown_type", "この書類は登録できません。");
        (*doc)["values"] = body.value("values", Json::object());
        (*doc)["status"] = "in_review";
        // The note belonged to the earlier rejection and would contradict the new "in_review"
        // status.
        doc->erase("review_note");
        // Drops just this type and keeps the other entries in order. A later save won't bring it
        // back, because the status is no longer "missing".
        Json missing = Json::array();
        for (const Json &m : profile_["missing"])
            if (m != (*doc)["type"]) missing.push_back(m);
        profile_["missing"] = missing;
        // The reply holds no profile; a client sees the new status by fetching the profile again.
        return FakeResponse::json(Json{{"ok", true}});
    }
    return std::nullopt;
}

} // namespace devserver
