#include "zelto/core/format.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "framework/clock.h"

#include "platform/date_format.h"

#include <QHash>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <memory>

namespace zelto {

namespace {

constexpr qint64 kFormatDaySeconds = 86400;

// The ICU formatters live in platform (shared with the mail kit); these
// name one by locale and pattern or skeleton.
struct FormatterRef {
    QString locale;
    QString text;
    bool skeleton;
};
struct Formatters {
    FormatterRef pattern(const QString &locale, const QString &pattern) const { return {locale, pattern, false}; }
    FormatterRef skeleton(const QString &locale, const QString &skeleton) const { return {locale, skeleton, true}; }
};
Formatters dateFormatters() { return {}; }

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kOffsetBucketMs = 15 * 60 * 1000;  // zone transitions fall on quarter hours of UTC
constexpr qsizetype kOffsetCacheLimit = 4096;
constexpr auto kOffsetCacheLife = std::chrono::seconds(60);

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The machine zone's offset from UTC at an instant, in seconds. Reading the
// zone costs a system call, so offsets are kept per quarter hour: for a
// minute of steady time (a zone change is seen within it) and until TZ changes.
int localOffsetAt(qint64 utcMs) {
    struct OffsetCache {
        QHash<qint64, int> offsets;
        std::string tz;
        bool hadTz = false;
        framework::TimePoint filled{};
    };
    thread_local OffsetCache cache;
    const char *tz = std::getenv("TZ");
    const framework::TimePoint now = framework::Clock::I().steadyNow();
    if ((tz != nullptr) != cache.hadTz || (tz && cache.tz != tz) || now - cache.filled > kOffsetCacheLife ||
        now < cache.filled || cache.offsets.size() >= kOffsetCacheLimit) {
        cache.offsets.clear();
        cache.hadTz = tz != nullptr;
        cache.tz = tz ? tz : "";
        cache.filled = now;
    }
    const qint64 bucket = floorDiv(utcMs, kOffsetBucketMs);
    if (auto it = cache.offsets.constFind(bucket); it != cache.offsets.constEnd()) return *it;
    const int offset = QDateTime::fromMSecsSinceEpoch(bucket * kOffsetBucketMs, Qt::LocalTime).offsetFromUtc();
    cache.offsets.insert(bucket, offset);
    return offset;
}

// A time as local wall-clock milliseconds: the local date and time of day
// written as if they were UTC. Dates reach ICU in this form.
qint64 localWallMs(qint64 utcMs) { return utcMs + static_cast<qint64>(localOffsetAt(utcMs)) * 1000; }
qint64 wallDay(qint64 wallMs) { return floorDiv(wallMs, kDayMs); }
QDate wallDate(qint64 wallMs) { return QDate(1970, 1, 1).addDays(wallDay(wallMs)); }

// A time as milliseconds since the epoch and as local wall-clock milliseconds.
// A local time already holds its wall-clock fields: it is read without asking
// the system (its instant resolved with the zone's offsets, as mktime would
// outside the hour a clock change repeats or skips).
struct Instant {
    qint64 utcMs;
    qint64 wallMs;
};
Instant instantOf(const QDateTime &t) {
    if (t.timeSpec() == Qt::LocalTime) {
        const qint64 wall = QDate(1970, 1, 1).daysTo(t.date()) * kDayMs + t.time().msecsSinceStartOfDay();
        const qint64 firstGuess = wall - static_cast<qint64>(localOffsetAt(wall)) * 1000;
        return {wall - static_cast<qint64>(localOffsetAt(firstGuess)) * 1000, wall};
    }
    const qint64 utc = t.toMSecsSinceEpoch();
    return {utc, localWallMs(utc)};
}

// Now, as the clock in force gives it, in milliseconds since the epoch.
qint64 nowUtcMs() { return floorDiv(framework::Clock::I().wallMicros(), 1000); }

QString formatWith(const FormatterRef &f, qint64 wallMs) {
    return platform::formatWall(wallMs, f.locale, f.text, f.skeleton);
}

QString clockText(qint64 wallMs) {
    const qint64 minutes = floorDiv(wallMs - wallDay(wallMs) * kDayMs, 60000);
    return _pad(minutes / 60) + QLatin1Char(':') + _pad(minutes % 60);
}

std::optional<QDateTime> parsedTime(const Json &v) { return parseTs(v); }

QString fourDigitYear(int year) { return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')); }

// The texts of a day before "yesterday", by language.
QString dayHeaderDate(qint64 wallMs, const QDate &day, bool sameYear) {
    const QString lang = AppLang::current();
    if (lang == QLatin1String("ja"))
        return sameYear ? formatWith(dateFormatters().pattern(QStringLiteral("ja"), QStringLiteral("M月d日(E)")), wallMs)
                        : QString::number(day.year()) + QStringLiteral("年") + QString::number(day.month()) +
                              QStringLiteral("月") + QString::number(day.day()) + QStringLiteral("日");
    if (lang == QLatin1String("pt"))
        return sameYear ? formatWith(dateFormatters().pattern(QStringLiteral("pt_BR"), QStringLiteral("d 'de' MMMM")), wallMs)
                        : _pad(day.day()) + QLatin1Char('/') + _pad(day.month()) + QLatin1Char('/') + fourDigitYear(day.year());
    if (lang == QLatin1String("en"))
        return sameYear ? formatWith(dateFormatters().pattern(AppLang::intlLocale(), QStringLiteral("MMMM d")), wallMs)
                        : _pad(day.month()) + QLatin1Char('/') + _pad(day.day()) + QLatin1Char('/') + fourDigitYear(day.year());
    return formatWith(dateFormatters().skeleton(AppLang::intlLocale(),
                                                sameYear ? QStringLiteral("MMMMEEEEd") : QStringLiteral("yMMMMd")),
                      wallMs);
}

// The texts of relTime from a week back, by language.
QString relTimeDate(qint64 wallMs, const QDate &day, bool sameYear) {
    const QString lang = AppLang::current();
    if (lang == QLatin1String("ja"))
        return sameYear ? QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day())
                        : _pad(day.year() % 100) + QLatin1Char('/') + _pad(day.month()) + QLatin1Char('/') + _pad(day.day());
    if (lang == QLatin1String("pt") || lang == QLatin1String("en"))
        return sameYear ? formatWith(dateFormatters().pattern(AppLang::intlLocale(), QStringLiteral("d MMM")), wallMs)
                        : _pad(day.day()) + QLatin1Char('/') + _pad(day.month()) + QLatin1Char('/') + _pad(day.year() % 100);
    return formatWith(dateFormatters().skeleton(AppLang::intlLocale(), sameYear ? QStringLiteral("MMMd") : QStringLiteral("yMd")),
                      wallMs);
}

} // namespace

QString _pad(qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

QString formatPattern(const QDateTime &t, const QString &locale, const QString &pattern) {
    if (!t.isValid()) return {};
    return formatWith(dateFormatters().pattern(locale, pattern), instantOf(t).wallMs);
}

QString formatSkeleton(const QDateTime &t, const QString &locale, const QString &skeleton) {
    if (!t.isValid()) return {};
    return formatWith(dateFormatters().skeleton(locale, skeleton), instantOf(t).wallMs);
}

QString formatTime(const QDateTime &t) {
    if (!t.isValid()) return {};
    return clockText(instantOf(t).wallMs);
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
    const qint64 now = nowUtcMs();
    const qint64 wall = instantOf(time).wallMs;
    const qint64 day = wallDay(wall);
    const qint64 today = wallDay(localWallMs(now));
    if (day == today) return zelto::tr("Hoje", "今日", "Today");
    if (day == wallDay(localWallMs(now - kDayMs))) return zelto::tr("Ontem", "昨日", "Yesterday");
    const QDate date = wallDate(wall);
    return dayHeaderDate(wall, date, date.year() == wallDate(localWallMs(now)).year());
}

QString localDayKey(const QString &text) {
    // The server's usual form, "yyyy-MM-dd HH:mm:ss" in Japan time, is read
    // here directly (a long list asks for every row); other forms go through parseTs.
    const auto digits = [&text](qsizetype from, qsizetype n) {
        int v = 0;
        for (qsizetype i = from; i < from + n; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return -1;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    std::optional<qint64> utc;
    if (text.size() == 19 && text[4] == u'-' && text[7] == u'-' && (text[10] == u' ' || text[10] == u'T') &&
        text[13] == u':' && text[16] == u':') {
        const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2), sec = digits(17, 2);
        const QDate date(y, mo, d);
        if (y >= 0 && date.isValid() && h >= 0 && h < 24 && mi >= 0 && mi < 60 && sec >= 0 && sec < 60)
            utc = QDate(1970, 1, 1).daysTo(date) * kDayMs + ((h - 9) * 3600LL + mi * 60 + sec) * 1000;
    }
    if (!utc) {
        if (const auto t = parsedTime(Json(text.toStdString()))) utc = instantOf(*t).utcMs;
    }
    if (!utc) return text.size() < 10 ? QString() : text.left(10);
    return wallDate(localWallMs(*utc)).toString(Qt::ISODate);
}

QString dayHeader(const Json &v) {
    const auto t = parsedTime(v);
    return t ? dayHeader(*t) : QString();
}

QString relTime(const QDateTime &time) {
    if (!time.isValid()) return {};
    const qint64 now = nowUtcMs();
    const Instant at = instantOf(time);
    const qint64 s = std::max<qint64>(0, (now - at.utcMs) / 1000);
    if (s < 45) return zelto::tr("agora", "たった今", "now");
    if (const qint64 m = s / 60; m < 60) {
        const QString n = QString::number(m);
        return zelto::tr(n + QStringLiteral(" min"), n + QStringLiteral("分"), n + QStringLiteral(" min"));
    }
    if (const qint64 h = s / 3600; h < 6) {
        const QString n = QString::number(h);
        return zelto::tr(n + QStringLiteral(" h"), n + QStringLiteral("時間"), n + QStringLiteral(" h"));
    }
    const qint64 wall = at.wallMs;
    const qint64 day = wallDay(wall);
    const qint64 nowWall = localWallMs(now);
    if (day == wallDay(nowWall)) return clockText(wall);
    if (day == wallDay(localWallMs(now - kDayMs))) return zelto::tr("ontem", "昨日", "yesterday");
    if (s / kFormatDaySeconds < 7)
        return formatWith(dateFormatters().pattern(AppLang::intlLocale(), QStringLiteral("E")), wall);
    const QDate date = wallDate(wall);
    return relTimeDate(wall, date, date.year() == wallDate(nowWall).year());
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
