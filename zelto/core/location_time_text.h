#pragma once
// Short time texts of the location area, as lists of people and places show
// them next to a name.

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelto {

// "HH:mm" for a time of today, else "M/d HH:mm" (no leading zeros on the
// date); empty for none. In local time, against the clock's "now".
QString whenText(const std::optional<QDateTime> &t);

} // namespace zelto
