#pragma once
// The kit's value-to-text helpers: the user text of a failure, list and
// full dates in the kit's language, byte counts, colours from hexadecimal
// text and HTML escaping.

#include "ormail_kit/src/l10n/l.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

class QWidget;

namespace ormail_kit {

// The offline text for no reply, the text of a known error code, else the
// service's message; the failure's reference in parentheses when it has one.
QString errText(const L &l, std::exception_ptr failure);
QString errText(const QWidget *context, std::exception_ptr failure);
// Today: "Hm"; this year: "MMMd"; older: "yMd" (dates are local already).
QString shortDate(const L &l, const std::optional<QDateTime> &date);
QString shortDate(const QWidget *context, const std::optional<QDateTime> &date);
// "yMMMEd" and "Hm" joined as the locale joins a date and a time.
QString longDate(const L &l, const std::optional<QDateTime> &date);
QString longDate(const QWidget *context, const std::optional<QDateTime> &date);
// "0 B", "1023 B", "1.5 KB", "100 KB" … up to TB.
QString humanBytes(qint64 bytes);
// Six hexadecimal digits (any "#" and blanks aside) as an opaque colour; none otherwise.
std::optional<QColor> hexColor(const QString &text);
// & < > " ' as entities, ampersands first.
QString escapeHtml(const QString &text);

} // namespace ormail_kit
