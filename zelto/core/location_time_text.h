#pragma once
// Short time texts of the location area, as lists of people and places show
// them next to a name. All read "now" from framework::Clock and show local
// time (a UTC time is converted first).

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelto {

// "HH:mm" for a time of today, else "M/d HH:mm" (no leading zeros on the
// date, never the year); empty for none.
QString whenText(const std::optional<QDateTime> &t);
// "HH:mm" in local time; empty for none.
QString hmText(const std::optional<QDateTime> &t);
// How long ago: "just now" under 5 s, then seconds, minutes, hours (no larger
// unit), in the current language; a future time reads "just now"; empty for none.
QString agoText(const std::optional<QDateTime> &t);

} // namespace zelto
