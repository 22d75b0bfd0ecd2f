/*
 * Reads loosely typed JSON values into numbers, maps and texts, and formats values for display.
 * The functions keep no state between calls and can be used in any order. Some build on others:
 * compactNumber leaves numbers below ten thousand to fullNumber, which rounds through
 * roundHalfAway.
 */
#include "zelto/core/rich_values.h"

#include "zelto/core/format.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <cstdlib>

namespace zelto::rich {

std::optional<double> rnum(const Json &v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (!v.is_string()) return std::nullopt;
    const QString t = QString::fromStdString(v.get<std::string>()).trimmed();
    // sign, digits, optional fraction, optional exponent; nothing else
    static const QRegularExpression number(QStringLiteral(R"(\A[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\z)"));
    // The pattern decides what counts as a number, because strtod alone would also take "12abc",
    // "inf" or hexadecimal.
    if (!number.match(t).hasMatch()) return std::nullopt;
    const double d = std::strtod(t.toLatin1().constData(), nullptr);
    // A text such as "1e999" fits the pattern but overflows to infinity, so it is turned away
    // here.
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

Json rmap(const Json &v) { return v.is_object() ? v : Json::object(); }

QString rstr(const Json &v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(safeDump(v));
}

double roundHalfAway(double v) { return std::round(v); }

QString fullNumber(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    // Beyond 2^53 there are no hundredths left to round (and a hundred times the number may not exist).
    const bool small = std::fabs(v) < 9e15;
    // Rounding in whole hundredths lets the carry reach the integer part: 1.999 becomes 200, hence
    // whole 2 and cents 0.
    const double hundredths = small ? roundHalfAway(std::fabs(v) * 100) : 0;
    const double whole = small ? std::floor(hundredths / 100) : std::floor(std::fabs(v));
    const int cents = small ? static_cast<int>(hundredths - whole * 100) : 0;
    // The sign is decided after rounding, so -0.001 gives "0" and not "-0".
    const bool negative = v < 0 && (whole > 0 || cents > 0);
    QString digits = QString::number(whole, 'f', 0);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in "1234" that is before
        // the "2".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u',';
        grouped += digits[i];
    }
    if (cents > 0) {
        // Padded to two digits so that 5 cents read ".05"; 50 cents become ".5".
        QString frac = QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
        if (frac.endsWith(u'0')) frac.chop(1);
        grouped += u'.' + frac;
    }
    return negative ? u'-' + grouped : grouped;
}

namespace {

// Expects a number that is not negative. One decimal below 100, none from there on: 12.34 gives
// "12.3", 123.4 gives "123".
QString shortForm(double v) {
    QString t = v < 100 ? QString::number(std::floor(v * 10 + 0.5) / 10, 'f', 1) : QString::number(std::floor(v + 0.5), 'f', 0);
    if (t.endsWith(QLatin1String(".0"))) t.chop(2);
    return t;
}

} // namespace

QString compactNumber(double x) {
    const double a = std::fabs(x);
    // Kept apart so that shortForm rounds the magnitude: -12250 gives "-12.3k".
    const QString sign = x < 0 ? QStringLiteral("-") : QString();
    if (a >= 1e9) return sign + shortForm(a / 1e9) + u'B';
    if (a >= 1e6) return sign + shortForm(a / 1e6) + u'M';
    if (a >= 1e4) return sign + shortForm(a / 1e3) + u'k';
    return fullNumber(x);
}

QString withUnit(const QString &number, const QString &unit) {
    if (unit.isEmpty()) return number;
    if (unit == u"%") return number + unit;
    if (unit == u"¥" || unit == u"$" || unit == u"€") return unit + number;
    return number + u' ' + unit;
}

QString hms(const QDateTime &t) { return t.time().toString(QStringLiteral("HH:mm:ss")); }

QString bytesLabel(qint64 bytes) { return bytes < 1 ? QString() : formatBytes(bytes); }

QString nameFromUrl(const QString &address, const QString &fallback) {
    // Tolerant: a stray "%" stays in the name rather than losing it.
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid()) return fallback;
    // Split while still encoded, so an escaped slash does not divide a segment: "/x/a%2Fb" gives
    // "a/b".
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty()) return fallback;
    const QString last = segments.last();
    const QByteArray raw = QByteArray::fromPercentEncoding(last.toUtf8());
    const QString decoded = QString::fromUtf8(raw);
    // A malformed escape or bytes that are no UTF-8 leave the segment as it came.
    if (decoded.contains(QChar::ReplacementCharacter) && !last.contains(QChar::ReplacementCharacter)) return last;
    return decoded;
}

double etaProgress(double estimate, double now, double start) {
    // Written as negations so that NaN gives 0 as well.
    if (!(estimate > 0) || !(start > 0)) return 0;
    // A clock before the start counts as 0. With estimate 200 and start 1000, 1050 gives 25 and
    // 1300 is held at 95.
    const double p = std::max(0.0, (now - start) / estimate);
    return std::min(95.0, p * 100);
}

} // namespace zelto::rich
