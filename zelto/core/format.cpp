#include "zelto/core/format.h"

#include "zelto/core/app_lang.h"
#include "zelto/core/tr.h"

#include "framework/clock.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>

#include <cmath>
#include <memory>

namespace zelto {

namespace {

constexpr qint64 kFormatDaySeconds = 86400;

// Formatters by "locale|p|pattern" or "locale|s|skeleton". Each thread keeps
// its own: an ICU formatter may not be used by two threads at once. A
// formatter that ICU cannot build is remembered as missing.
class FormatterCache {
public:
    const icu::SimpleDateFormat *pattern(const QString &locale, const QString &pattern) {
        return find(locale, pattern, false);
    }
    const icu::SimpleDateFormat *skeleton(const QString &locale, const QString &skeleton) {
        return find(locale, skeleton, true);
    }

private:
    static icu::UnicodeString toIcu(const QString &s) {
        return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), static_cast<int32_t>(s.size()));
    }

    const icu::SimpleDateFormat *find(const QString &locale, const QString &text, bool isSkeleton) {
        QString key;
        key.reserve(locale.size() + text.size() + 3);
        key += locale;
        key += isSkeleton ? QLatin1String("|s|") : QLatin1String("|p|");
        key += text;
        if (auto it = formatters_.constFind(key); it != formatters_.constEnd()) return it->get();
        auto made = build(locale, text, isSkeleton);
        const icu::SimpleDateFormat *result = made.get();
        formatters_.insert(key, std::move(made));
        return result;
    }

    static std::unique_ptr<icu::SimpleDateFormat> build(const QString &locale, const QString &text, bool isSkeleton) {
        const icu::Locale loc(locale.toLatin1().constData());
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString pattern = toIcu(text);
        if (isSkeleton) {
            std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(loc, status));
            if (U_FAILURE(status) || !gen) return nullptr;
            pattern = gen->getBestPattern(pattern, status);
            if (U_FAILURE(status)) return nullptr;
        }
        auto fmt = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
        if (U_FAILURE(status)) return nullptr;
        // Dates reach ICU as their local wall-clock fields written as UTC, so
        // the formatter works in UTC and never consults its own zone data.
        fmt->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
        return fmt;
    }

    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters_;
};

FormatterCache &dateFormatters() {
    thread_local FormatterCache cache;
    return cache;
}

// The local wall-clock fields of `t` as an ICU date in UTC.
UDate wallDate(const QDateTime &local) {
    static const QDate epoch(1970, 1, 1);
    return static_cast<UDate>(epoch.daysTo(local.date())) * 86400000.0 + local.time().msecsSinceStartOfDay();
}

QString formatWith(const icu::SimpleDateFormat *fmt, const QDateTime &t) {
    if (!fmt || !t.isValid()) return {};
    icu::UnicodeString out;
    fmt->format(wallDate(t.toLocalTime()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QDateTime localWallNow() { return framework::Clock::I().wallNow().toLocalTime(); }

std::optional<QDateTime> parsedTime(const Json &v) { return parseTs(v); }

QString fourDigitYear(int year) { return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')); }

} // namespace

QString _pad(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

QString formatPattern(const QDateTime &t, const QString &locale, const QString &pattern) {
    return formatWith(dateFormatters().pattern(locale, pattern), t);
}

QString formatSkeleton(const QDateTime &t, const QString &locale, const QString &skeleton) {
    return formatWith(dateFormatters().skeleton(locale, skeleton), t);
}

QString formatTime(const QDateTime &t) {
    if (!t.isValid()) return {};
    const QTime time = t.toLocalTime().time();
    return _pad(time.hour()) + QLatin1Char(':') + _pad(time.minute());
}

QString formatTime(const Json &v) {
    const auto t = parsedTime(v);
    return t ? formatTime(*t) : QString();
}

QString formatBytes(qint64 n) {
    if (n >= 1048576) return QString::number(static_cast<double>(n) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    return QString::number(static_cast<qint64>(std::round(static_cast<double>(n) / 1024.0))) + QStringLiteral(" KB");
}

QString dayHeader(const QDateTime &time) {
    if (!time.isValid()) return {};
    const QDateTime t = time.toLocalTime();
    const QDateTime now = localWallNow();
    const QDate day = t.date();
    if (day == now.date()) return zelto::tr("Hoje", "今日", "Today");
    if (day == now.addSecs(-kFormatDaySeconds).date()) return zelto::tr("Ontem", "昨日", "Yesterday");
    const bool sameYear = day.year() == now.date().year();
    const QString lang = AppLang::current();
    if (lang == QLatin1String("ja"))
        return sameYear ? formatPattern(t, QStringLiteral("ja"), QStringLiteral("M月d日(E)"))
                        : QString::number(day.year()) + QStringLiteral("年") + QString::number(day.month()) +
                              QStringLiteral("月") + QString::number(day.day()) + QStringLiteral("日");
    if (lang == QLatin1String("pt"))
        return sameYear ? formatPattern(t, QStringLiteral("pt_BR"), QStringLiteral("d 'de' MMMM"))
                        : _pad(day.day()) + QLatin1Char('/') + _pad(day.month()) + QLatin1Char('/') + fourDigitYear(day.year());
    if (lang == QLatin1String("en"))
        return sameYear ? formatPattern(t, AppLang::intlLocale(), QStringLiteral("MMMM d"))
                        : _pad(day.month()) + QLatin1Char('/') + _pad(day.day()) + QLatin1Char('/') + fourDigitYear(day.year());
    return formatSkeleton(t, AppLang::intlLocale(), sameYear ? QStringLiteral("MMMMEEEEd") : QStringLiteral("yMMMMd"));
}

QString dayHeader(const Json &v) {
    const auto t = parsedTime(v);
    return t ? dayHeader(*t) : QString();
}

QString relTime(const QDateTime &time) {
    if (!time.isValid()) return {};
    const QDateTime t = time.toLocalTime();
    const QDateTime now = localWallNow();
    const qint64 s = std::max<qint64>(0, t.secsTo(now));
    if (s < 45) return zelto::tr("agora", "たった今", "now");
    if (const qint64 m = s / 60; m < 60) {
        const QString n = QString::number(m);
        return zelto::tr(n + QStringLiteral(" min"), n + QStringLiteral("分"), n + QStringLiteral(" min"));
    }
    if (const qint64 h = s / 3600; h < 6) {
        const QString n = QString::number(h);
        return zelto::tr(n + QStringLiteral(" h"), n + QStringLiteral("時間"), n + QStringLiteral(" h"));
    }
    const QDate day = t.date();
    if (day == now.date()) return formatTime(t);
    if (day == now.addSecs(-kFormatDaySeconds).date()) return zelto::tr("ontem", "昨日", "yesterday");
    if (s / kFormatDaySeconds < 7) return formatPattern(t, AppLang::intlLocale(), QStringLiteral("E"));
    const bool sameYear = day.year() == now.date().year();
    const QString lang = AppLang::current();
    if (lang == QLatin1String("ja"))
        return sameYear ? QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day())
                        : _pad(day.year() % 100) + QLatin1Char('/') + _pad(day.month()) + QLatin1Char('/') + _pad(day.day());
    if (lang == QLatin1String("pt") || lang == QLatin1String("en"))
        return sameYear ? formatPattern(t, AppLang::intlLocale(), QStringLiteral("d MMM"))
                        : _pad(day.day()) + QLatin1Char('/') + _pad(day.month()) + QLatin1Char('/') + _pad(day.year() % 100);
    return formatSkeleton(t, AppLang::intlLocale(), sameYear ? QStringLiteral("MMMd") : QStringLiteral("yMd"));
}

QString relTime(const Json &v) {
    const auto t = parsedTime(v);
    return t ? relTime(*t) : QString();
}

QString initials(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("\u00B7");
    // The first code point of a text (a surrogate pair stays whole).
    const auto firstOf = [](QStringView part) {
        const qsizetype n = part.size() > 1 && part[0].isHighSurrogate() && part[1].isLowSurrogate() ? 2 : 1;
        return part.left(n).toString();
    };
    const QStringList parts = trimmed.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() >= 2) {
        const QChar c = parts.first().at(0);
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return (firstOf(parts.first()) + firstOf(parts.last())).toUpper();
    }
    return firstOf(trimmed).toUpper();
}

} // namespace zelto
