#pragma once
// The Japanese public holidays the mail calendar marks on its own, without
// asking the mail service: fixed days, the Monday rules, the equinoxes,
// the one-off days of 2019 to 2021, the sandwiched citizens' holidays and
// the substitute holidays. Years outside 2000 to 2099 have none. Each year
// is computed once and kept for the life of the process.

#include <QString>

#include <map>

namespace ormail_kit::cal {

// Day key (YYYY-MM-DD) -> holiday key ("ganjitsu", "furikae", ...).
using HolidayMap = std::map<QString, QString>;

// The holidays of `year`, computed on the first call and cached after.
const HolidayMap &_jpHolidays(int year);
// The computation behind _jpHolidays, uncached.
HolidayMap computeJpHolidays(int year);
// The name of the holiday on `dayKey` in `lang` (ja, pt, en, fil; any
// other language reads the Portuguese name); empty when it is no holiday.
QString _holName(const QString &dayKey, const QString &lang);
// The name of a holiday key in `lang` (Portuguese for other languages); empty for an unknown key.
QString holidayKeyName(const QString &key, const QString &lang);

} // namespace ormail_kit::cal
