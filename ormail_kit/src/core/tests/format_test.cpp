/*
 * Pins down the texts a reader sees: error messages, byte sizes, colours, escaped HTML and dates.
 * The error and size cases run through tables whose name or input is printed on failure, so a
 * broken row can be found without a debugger. The date tests depend on two things set before any
 * date is built: a fixed time zone and a fake wall clock, because a short date's form depends on
 * its distance from now.
 */
#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/models.h"

#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

namespace ormail_kit::test {
namespace {

// Wraps an ApiError in an exception_ptr, the form errText takes, so that table rows can hold
// failures without throwing them.
std::exception_ptr api(int status, const char *code, const char *message = "", const char *ref = nullptr) {
    Json extra = Json::object();
    // The key is left out altogether without a ref, so the rows can tell "no reference" (the code
    // may be shown instead) from a given one: 500 shows (http_500) alone but (HTTP 500) when the
    // ref is there.
    if (ref) extra["_ref"] = ref;
    return std::make_exception_ptr(ApiError(status, QString::fromLatin1(code), QString::fromLatin1(message), extra));
}

TEST(MailFormat, ErrorTextsAsATable) {
    const L en;
    struct Case {
        const char *name;
        std::exception_ptr failure;
        const char *text;
    };
    const Case cases[] = {
        {"offline with ref", api(0, "network", "timeout", "NET-x"), "No connection. Check your internet and try again. (NET-x)"},
        {"expired", api(401, "unauthorized"), "Your session has expired. Please sign in again."},
        {"expired with ref", api(401, "unauthorized", "", "HTTP 401"), "Your session has expired. Please sign in again. (HTTP 401)"},
        {"generic with code", api(500, "http_500"), "Couldn't finish. Please try again. (http_500)"},
        {"generic with ref", api(500, "http_500", "", "HTTP 500"), "Couldn't finish. Please try again. (HTTP 500)"},
        {"identity changed", api(409, "mail_identity_changed"), "Couldn't finish. Please try again. (mail_identity_changed)"},
        {"unknown code, message", api(422, "weird", "The field is wrong."), "The field is wrong."},
        {"known code beats message", api(400, "rate", "slow down"), "Too many attempts. Please wait a little and try again."},
        {"not an ApiError", std::make_exception_ptr(FormatError("\"accounts\" is not a list")), "\"accounts\" is not a list"},
    };
    for (const Case &c : cases) EXPECT_EQ(errText(en, c.failure), QString::fromUtf8(c.text)) << c.name;
    // A null pointer means no failure and gives an empty text, not the generic message.
    EXPECT_EQ(errText(en, nullptr), QString());
}

TEST(MailFormat, BytesColoursAndEscapes) {
    // The unit is chosen before rounding: 1048575 is still below 1 MB, so 1023.999 KB prints as
    // 1024 KB. One decimal is shown for 1.5 KB but none at 100 KB. Negative sizes count as 0, and
    // TB is the last unit, hence 5120 TB.
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 B"},          {-5, "0 B"},           {1023, "1023 B"},   {1024, "1.0 KB"},
        {1536, "1.5 KB"},    {102400, "100 KB"},    {1048575, "1024 KB"}, {1048576, "1.0 MB"},
        {5LL << 50, "5120 TB"},
    };
    for (const auto &[n, text] : sizes) EXPECT_EQ(humanBytes(n), QString::fromLatin1(text)) << n;

    EXPECT_EQ(hexColor(QStringLiteral("#1A73E8"))->rgba(), 0xFF1A73E8u);
    EXPECT_EQ(hexColor(QStringLiteral("  1a73e8 ")), hexColor(QStringLiteral("#1A73E8")));
    EXPECT_EQ(hexColor(QStringLiteral("##1a73e8")), hexColor(QStringLiteral("#1A73E8")));
    // The last three have six characters, so a length check alone would let them pass, and a
    // lenient number parser could accept the prefix or the sign.
    for (const char *bad : {"#FFF", "#1A73E8FF", "#GGGGGG", "", "0x1234", "+12345", "1a 73e"})
        EXPECT_FALSE(hexColor(QString::fromLatin1(bad))) << bad;

    EXPECT_EQ(escapeHtml(QStringLiteral("a<b & \"c\" 'd'")), QStringLiteral("a&lt;b &amp; &quot;c&quot; &#39;d&#39;"));
    // An ampersand that already begins an entity is escaped again, so the text shows as it was
    // typed.
    EXPECT_EQ(escapeHtml(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
}

class MailDates : public testing_support::FakeClockTest {};

TEST_F(MailDates, ShortDateByDistanceInEnglishAndJapanese) {
    testing_support::ScopedTz tz("Asia/Tokyo");
    clock.setWall(QDateTime(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC));  // 21:00 in Tokyo
    // Local times are read in the process's zone, so the zone has to be set before these are used.
    const QDateTime today(QDate(2026, 6, 10), QTime(9, 5), Qt::LocalTime);
    const QDateTime thisYear(QDate(2026, 3, 3), QTime(9, 5), Qt::LocalTime);
    const QDateTime lastYear(QDate(2025, 3, 3), QTime(9, 5), Qt::LocalTime);
    const L en, ja(QStringLiteral("ja"));
    EXPECT_EQ(shortDate(en, today), QStringLiteral("09:05"));
    EXPECT_EQ(shortDate(en, thisYear), QStringLiteral("Mar 3"));
    EXPECT_EQ(shortDate(en, lastYear), QStringLiteral("3/3/2025"));
    EXPECT_EQ(shortDate(ja, today), QStringLiteral("9:05"));
    EXPECT_EQ(shortDate(ja, thisYear), QStringLiteral("3月3日"));
    EXPECT_EQ(shortDate(ja, lastYear), QStringLiteral("2025/3/3"));
    EXPECT_EQ(shortDate(en, std::nullopt), QString());
    EXPECT_EQ(longDate(en, std::nullopt), QString());
    EXPECT_EQ(longDate(en, lastYear), QStringLiteral("Mon, Mar 3, 2025, 09:05"));
    EXPECT_FALSE(longDate(L(QStringLiteral("zh")), lastYear).isEmpty());
}

} // namespace
} // namespace ormail_kit::test
