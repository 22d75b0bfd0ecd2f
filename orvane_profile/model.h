#pragma once
// The personal profile as the server sends it: the overall status, the
// personal details it asks for, the photos and the identity documents, read
// tolerantly from the reply. The records are only ever read, never changed;
// new values come with a new document. Also the failure value of the kit and
// the small helpers that the records and the screens share.

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane_profile {

using Json = nlohmann::ordered_json;
// Field key to text.
using TextMap = std::map<QString, QString>;

// A refusal of the server or a failure of the host's transport.
class OrvaneProfileException : public std::exception {
public:
    explicit OrvaneProfileException(QString code, std::optional<QString> message = std::nullopt);

    QString code;                    // "error" when the reply had none
    std::optional<QString> message;  // meant for the user
    // "OrvaneProfileException(code: message)", or without ": message".
    QString toString() const;
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// A reply member of the wrong kind (a list where a text belongs and so on).
class ProfileTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ProfileStatus { incomplete, inReview, approved, expired, rejected, missing };

// "incomplete", "in_review", "approved", "expired", "rejected", "missing".
QString wireName(ProfileStatus status);
// The status of a wire name; anything else, absence included, is incomplete.
ProfileStatus profileStatusFrom(const std::optional<QString> &name);

// The outline drawn over the camera preview.
enum class CaptureGuide { face, body, card };

struct PersonalField {
    QString key;
    bool required = false;
    bool editable = true;
    static PersonalField fromJson(const Json &j);
};

struct PhotoRecord {
    QString kind;  // "face" or "body"
    bool required = false;
    std::optional<QString> url;  // the stored photo's API-relative path
    static PhotoRecord fromJson(const Json &j);
};

struct DocField {
    QString key;
    QString kind = QStringLiteral("text");  // "text", "date" or "select"
    std::vector<QString> options;
    static DocField fromJson(const Json &j);
};

struct DocRecord {
    QString type;
    bool required = false;
    std::vector<QString> sides{QStringLiteral("front")};
    std::vector<DocField> fields;
    ProfileStatus status = ProfileStatus::incomplete;
    TextMap values;  // stored field values by key
    TextMap files;   // stored image path by side
    std::optional<QString> expiresOn;
    std::optional<int> daysLeft;
    std::optional<QString> reviewNote;
    static DocRecord fromJson(const Json &j);
};

struct ProfileData {
    ProfileStatus status = ProfileStatus::incomplete;
    std::vector<PersonalField> schema;
    TextMap personal;
    std::vector<PhotoRecord> photos;
    std::vector<DocRecord> documents;
    QString source = QStringLiteral("product");
    bool readOnly = false;
    std::optional<QString> purpose;
    bool consented = false;
    std::vector<QString> missing;
    bool canDecide = false;
    // The document, or its "profile" member when that is an object.
    static ProfileData fromJson(const Json &j);
};

// A JSON value as text: a string's content, the empty text for null, the
// JSON form of anything else.
QString asText(const Json &value);
// The value as text; none when absent or empty.
std::optional<QString> _s(const Json &value);
// Every member of an object that is not null, key and value as text; empty otherwise.
TextMap _strMap(const Json &value);

// The seven ASCII digits of a postal code as typed (full-width digits
// allowed, every other character dropped); none unless exactly seven remain.
std::optional<QString> normalizePostal(const QString &typed);
// Every run of twelve digits (single spaces or hyphens allowed between
// them, no digit right before or after) replaced by eight "●" and its last
// four digits.
QString maskMyNumber(const QString &text);

} // namespace orvane_profile
