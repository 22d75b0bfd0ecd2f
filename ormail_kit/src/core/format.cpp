/*
 * Turns failures, dates, byte counts and raw strings into text or colours ready for display. The
 * helpers keep no changing state: results depend on the arguments, the language object and, for
 * short dates, the framework clock. The overloads that take a widget find its language through
 * L::of and hand over to the ones that take an L. A null failure or a missing date gives an empty
 * text, and malformed colour text gives no colour.
 */
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/api_error.h"

#include "framework/clock.h"

#include "platform/date_format.h"

#include <cctype>
#include <cmath>
#include <map>

namespace ormail_kit {

namespace {

// Maps service error codes to translation keys. The match is exact, and two codes may share one
// key, as "invalid_code" and "invalid" do.
const std::map<QString, const char *> &codeKeys() {
    static const std::map<QString, const char *> keys{
        {QStringLiteral("login_failed"), "app_err_login_failed"},
        {QStringLiteral("not_linked"), "app_err_not_linked"},
        {QStringLiteral("saas_not_active"), "app_err_saas_not_active"},
        {QStringLiteral("unauthorized"), "app_err_session"},
        {QStringLiteral("invalid_code"), "app_err_invalid"},
        {QStringLiteral("invalid"), "app_err_invalid"},
        {QStringLiteral("not_found"), "app_err_not_found"},
        {QStringLiteral("bad_response"), "app_err_bad_response"},
        {QStringLiteral("blocked"), "app_err_blocked"},
        {QStringLiteral("imap_failed"), "free_err_imap_failed"},
        {QStringLiteral("tls_failed"), "free_err_tls"},
        {QStringLiteral("rate"), "free_err_rate"},
    };
    return keys;
}

// Takes the day from the framework clock, cut from microseconds to milliseconds, in local time, so
// that it compares with the local dates given to shortDate.
QDate today() {
    return QDateTime::fromMSecsSinceEpoch(framework::Clock::I().wallMicros() / 1000, Qt::LocalTime).date();
}

} // namespace

QString errText(const L &l, std::exception_ptr failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        QString text;
        // Status 0 is tested before the code, so a failure without a reply reads as offline even
        // if its code is in the table.
        if (e.status == 0) {
            text = l.t("app_offline");
        } else if (const auto it = codeKeys().find(e.code); it != codeKeys().end()) {
            text = l.t(it->second);
        } else if (!e.message.isEmpty()) {
            text = e.message;
        } else {
            // Returns at once because the parentheses already hold the reference, or the code when
            // there is none; falling through would append the reference a second time.
            return l.t("app_err_generic") + QStringLiteral(" (") + (e.ref().isEmpty() ? e.code : e.ref()) +
                   QLatin1Char(')');
        }
        if (!e.ref().isEmpty()) text += QStringLiteral(" (") + e.ref() + QLatin1Char(')');
        return text;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error");
    }
}

QString errText(const QWidget *context, std::exception_ptr failure) { return errText(L::of(context), failure); }

QString shortDate(const L &l, const std::optional<QDateTime> &date) {
    if (!date || !date->isValid()) return {};
    const QDate now = today();
    const QDate d = date->date();
    // Compares calendar days, not elapsed hours: just after midnight, a mail from 23:59 already
    // shows as month and day.
    const QString skeleton = d == now                ? QStringLiteral("Hm")
                             : d.year() == now.year() ? QStringLiteral("MMMd")
                                                      : QStringLiteral("yMd");
    return platform::formatWall(platform::wallMsOf(*date), l.icuLocale(), skeleton, true);
}

QString shortDate(const QWidget *context, const std::optional<QDateTime> &date) {
    return shortDate(L::of(context), date);
}

QString longDate(const L &l, const std::optional<QDateTime> &date) {
    if (!date || !date->isValid()) return {};
    const qint64 wall = platform::wallMsOf(*date);
    const QString day = platform::formatWall(wall, l.icuLocale(), QStringLiteral("yMMMEd"), true);
    const QString time = platform::formatWall(wall, l.icuLocale(), QStringLiteral("Hm"), true);
    QString joined = platform::dateTimeJoin(l.icuLocale());
    // The locale's pattern has {1} for the day and {0} for the time. It may quote literal words,
    // as in "{1} 'at' {0}", so the apostrophes are removed afterwards.
    joined.replace(QStringLiteral("{1}"), day).replace(QStringLiteral("{0}"), time);
    return joined.remove(QLatin1Char('\''));
}

QString longDate(const QWidget *context, const std::optional<QDateTime> &date) { return longDate(L::of(context), date); }

QString humanBytes(qint64 bytes) {
    if (bytes < 1) return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = 0;
    // The limit of 4 keeps the index inside the five units, so huge counts stay in TB. 1536 is
    // divided once and gives "1.5 KB"; 102400 gives "100 KB", without a decimal from 100 up.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    const QString number = unit > 0 && value < 100 ? QString::number(value, 'f', 1)
                                                   : QString::number(std::round(value), 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

std::optional<QColor> hexColor(const QString &text) {
    const QString digits = QString(text).remove(QLatin1Char('#')).trimmed();
    if (digits.size() != 6) return std::nullopt;
    // A character outside ASCII is swapped for 'g', which is no hexadecimal digit, so it is
    // refused and isxdigit never gets a value out of its range.
    for (const QChar c : digits)
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g')) return std::nullopt;
    return QColor::fromRgb(QRgb(0xFF000000u | digits.toUInt(nullptr, 16)));
}

QString escapeHtml(const QString &text) {
    QString out = text;
    // With the ampersand replaced later, the "&lt;" made from "<" would turn into "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
        .replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

} // namespace ormail_kit
