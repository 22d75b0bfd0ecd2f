/*
 * Formats wall-clock milliseconds through ICU and keeps the costly objects per thread.
 * formatWall() asks the thread's cache for a formatter, which find() looks up by locale, text and
 * kind and build() makes on a miss. dateTimeJoin() keeps its own per-thread table of join
 * patterns. wallMsOf() produces the number formatWall() expects, and both ends treat it as UTC.
 */
#include "platform/date_format.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>

#include <memory>

namespace platform {

namespace {

// Formatters by locale and pattern (or skeleton). Each thread keeps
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
        // Both sides hold UTF-16, so the units are copied without conversion.
        return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), static_cast<int32_t>(s.size()));
    }

    struct Key {
        QString locale;
        QString text;
        // Part of the key because the same text, say "MMMd", means different things as a pattern
        // and as a skeleton.
        bool skeleton;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &k, size_t seed = 0) noexcept {
            return qHashMulti(seed, k.locale, k.text, k.skeleton);
        }
    };

    const icu::SimpleDateFormat *find(const QString &locale, const QString &text, bool isSkeleton) {
        const Key key{locale, text, isSkeleton};
        // A hit may hold null: a failed build is not tried again on this thread.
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
            // The skeleton names the wanted fields only; the generator supplies order and
            // punctuation, so "MMMd" becomes "MMM d" for US English.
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

    // Entries are never removed, so pointers handed out by find() stay valid as long as the
    // thread's cache; shared_ptr because QHash needs copyable values.
    QHash<Key, std::shared_ptr<icu::SimpleDateFormat>> formatters_;
};

FormatterCache &dateFormatters() {
    thread_local FormatterCache cache;
    return cache;
}

} // namespace

QString formatWall(qint64 wallMs, const QString &locale, const QString &text, bool isSkeleton) {
    const icu::SimpleDateFormat *fmt = isSkeleton ? dateFormatters().skeleton(locale, text)
                                                  : dateFormatters().pattern(locale, text);
    if (!fmt) return {};
    icu::UnicodeString out;
    fmt->format(static_cast<UDate>(wallMs), out);
    // Copied by length, since the ICU buffer need not end in a zero.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString dateTimeJoin(const QString &locale) {
    thread_local QHash<QString, QString> joins;
    if (const auto it = joins.constFind(locale); it != joins.constEnd()) return *it;
    // Stays in place, and is remembered, when ICU cannot make a generator for the locale: date,
    // space, time.
    QString join = QStringLiteral("{1} {0}");
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.toLatin1().constData()), status));
    if (U_SUCCESS(status) && gen) {
        const icu::UnicodeString &p = gen->getDateTimeFormat();
        join = QString(reinterpret_cast<const QChar *>(p.getBuffer()), p.length());
    }
    joins.insert(locale, join);
    return join;
}

qint64 wallMsOf(const QDateTime &t) {
    // The zone is ignored: 1970-01-02 01:00 gives 86400000 + 3600000 = 90000000, and 1969-12-31
    // 23:00 gives -86400000 + 82800000 = -3600000.
    return QDate(1970, 1, 1).daysTo(t.date()) * qint64(86400000) + t.time().msecsSinceStartOfDay();
}

} // namespace platform
