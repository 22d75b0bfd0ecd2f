#pragma once
// How the location screens read one connection-location record of the chat
// server (a user's last record, a team member's device, a history entry) and
// how they name the apps and platforms that made it.

#include "zelto/core/models/json_read.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelto {

// An ISO 8601 date, optionally followed (after "T" or a blank) by a time with
// optional fractions and zone; without a zone the text is local time. None for
// anything else. The location screens read the server's times with it.
std::optional<QDateTime> parseLocationDateTime(const QString &text);

// A read-only view of one record: every getter reads the server map when called.
class LocationLogItem {
public:
    explicit LocationLogItem(Json map) : map_(map.is_object() ? std::move(map) : Json::object()) {}

    const Json &raw() const { return map_; }
    qint64 id() const;
    // "source" is "ip", or there is no latitude.
    bool isIpOnly() const;
    std::optional<qint64> accuracyM() const;
    std::optional<QDateTime> createdAt() const;
    double lat() const;   // 0 when missing or not a number
    double lng() const;
    // Taken under the company's connection-location policy.
    bool isCompany() const;
    // The place name for the current language ("unknown place" when none);
    // English names lose " Prefecture" and a trailing ", Japan".
    QString place() const;
    // "near <place>", or the approximate-position line of an IP-only record.
    QString nearText() const;

private:
    Json map_;
};

// The label of an app value ("zelto_app", "zelto_web", "revave_dock"); any other value as it is.
QString locAppLabel(const QString &app);
// "Android", "iOS", "Windows", "macOS", "Linux", else the browser text.
QString locPlatformLabel(const QString &platform);
// A Lucide glyph: a phone for android and ios, a computer for the desktop systems, else a browser.
char32_t locPlatformIcon(const QString &platform);

} // namespace zelto
