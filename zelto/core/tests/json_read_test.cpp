/*
 * Checks how JSON values of uncertain type are read as text, integers, booleans, maps, lists and
 * times, and how JSON is written back as text. Most tests walk a table of input and expected
 * result through one loop and print the input on a mismatch, so a new rule usually needs only a
 * new row. Readers that take a fallback are given one that shows whether the value or the fallback
 * was used. The timestamp tests run once for each of three time zones, and each sets its zone
 * before it parses anything.
 */
#include "zelto/core/models/json_read.h"

#include "testing/scoped_tz.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

using zelto::Json;

namespace {

// Takes JSON source, not a plain value: a JSON string needs its own inner quotes, so "12" gives a
// number and "\"12\"" a text. Malformed source throws, which fails the test that holds the row.
Json j(const char *text) { return Json::parse(text); }

using testing_support::ScopedTz;

// Built in UTC, so the expected value stays the same whatever zone ScopedTz has set. utcMs(2024,
// 5, 1) is 1714521600000.
qint64 utcMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

// Both a JSON null and the text "null" give the fallback, while an empty text is a value and stays
// empty. Blanks are kept. Numbers come back as JSON would write them after parsing, so 1e3, read
// as a double, becomes "1000.0".
TEST(JsonRead, AsStrTextForms) {
    struct Case {
        const char *json;
        QString expected;
    };
    const Case cases[] = {
        {"null", "fb"},
        {"\"null\"", "fb"},
        {"\"  a b \"", "  a b "},
        {"\"\"", ""},
        {"5", "5"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"2.0", "2.0"},
        {"-0.5", "-0.5"},
        {"0.1", "0.1"},
        {"1e3", "1000.0"},
        {"true", "true"},
        {"false", "false"},
        {"[1,2]", "[1,2]"},
        {"{\"a\":1}", "{\"a\":1}"},
    };
    for (const auto &c : cases) EXPECT_EQ(zelto::asStr(j(c.json), "fb"), c.expected) << c.json;
    // QString() equals any empty string here, so this checks that the default fallback is empty,
    // not that it is a null QString.
    EXPECT_EQ(zelto::asStr(Json()), QString());
    EXPECT_EQ(zelto::asStr(Json("日本語")), QString::fromUtf8("日本語"));
}

TEST(JsonRead, AsStrInvalidUtf8IsReplacedNotThrown) {
    // The literal is split because b is a hex digit: written together, \xfeb would be read as one
    // escape.
    const Json bad = std::string("a\xff\xfe" "b");
    EXPECT_NO_THROW(zelto::asStr(bad));
    // Each of the two bad bytes becomes one replacement character, so a and b with two between
    // them make 4.
    EXPECT_EQ(zelto::asStr(bad).size(), 4);
    const Json list = Json::array({bad});
    // A list is turned into text by dumping it, and the library's plain dump throws on bad UTF-8,
    // so the nested case needs its own check.
    EXPECT_NO_THROW(zelto::asStr(list));
    EXPECT_NO_THROW(zelto::safeDump(list));
}

// appendDump writes what dump writes, byte for byte: escapes, every UTF-8
// form at the edges of validity, numbers and nesting; ill-formed UTF-8 throws
// as dump does, or is replaced as safeDump does.
TEST(JsonRead, AppendDumpWritesTheTextOfDump) {
    std::string controls;
    // Appending char by char keeps the NUL at the front; a string made from a literal would stop
    // there.
    for (int c = 0; c < 0x20; ++c) controls += char(c);
    // The row of hex escapes holds the first and last code point of each UTF-8 length, and those
    // on either side of the surrogates: U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000
    // and U+10FFFF.
    const std::string texts[] = {
        "", "plain", "quote \" back \\ slash", controls, "\x7f del", "é ü ç", "日本語のテキスト", "😀 four bytes",
        "\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",
        "/ slash <tag> & \u2028 line",
    };
    std::vector<Json> values;
    for (const std::string &t : texts) {
        values.emplace_back(t);
        // The text serves as key and as value, since keys need the same escaping.
        values.push_back(Json{{t, t}});
    }
    for (const char *text : {R"([1, -1, 0, 9223372036854775807, -9223372036854775808, 18446744073709551615])",
                             R"([0.5, -2.0, 1e300, 3.141592653589793, 1.0E-7, 100000000000000000000.0])",
                             R"({"a": {"b": [true, false, null, {}, [], [[]]]}, "": "", "z": {"y": 1}})"})
        values.push_back(j(text));
    // JSON source cannot express NaN, so it is put in directly; dump writes it as null.
    values.emplace_back(std::numeric_limits<double>::quiet_NaN());
    values.emplace_back(std::uint64_t(7));
    values.emplace_back(std::int64_t(-7));
    for (const Json &v : values) {
        // The leading x proves that the text is added to what the string already holds.
        std::string out = "x";
        zelto::appendDump(out, v);
        EXPECT_EQ(out, "x" + v.dump()) << v.dump();
        out = "x";
        zelto::appendDump(out, v, true);
        EXPECT_EQ(out, "x" + zelto::safeDump(v)) << v.dump();
    }

    // A text given as UTF-16 is written as its UTF-8 form would be.
    const QString qtexts[] = {QString(), QStringLiteral("plain"), QStringLiteral("tab\t \"q\" \\ \u0001 \u007f"),
                              QStringLiteral("ação 日本"), QString::fromUtf8("😀"), QString(QChar(0xD800)) + QStringLiteral("lone")};
    for (const QString &t : qtexts) {
        std::string out = "x";
        zelto::appendDumpString(out, t);
        // The lone surrogate goes through toStdString too, so appendDumpString must replace it
        // just as Qt's own conversion does.
        EXPECT_EQ(out, "x" + Json(t.toStdString()).dump()) << t.toStdString();
    }

    // Ill-formed: a lone continuation byte, overlong forms, a surrogate, past
    // U+10FFFF, a cut sequence, and one after an escape in the same text.
    const std::string bad[] = {"a\x80" "b", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf0\x80\x80\xaf",
                               "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "cut \xe6\x97", "\"q\"\n\xff"};
    for (const std::string &t : bad) {
        // The 1 after the bad text shows that writing goes on correctly once a replacement has
        // been made.
        const Json v = Json::array({t, 1});
        std::string out = "x";
        EXPECT_THROW(zelto::appendDump(out, v), Json::type_error) << t;
        // Set afresh because the call that threw may already have appended the start of the array.
        out = "x";
        zelto::appendDump(out, v, true);
        EXPECT_EQ(out, "x" + zelto::safeDump(v)) << t;
    }
}

// The fallback -1 marks a refusal. Numbers lose their fraction towards zero, but a text must be a
// whole integer, decimal or 0x hex, with an optional sign and outer blanks. Values beyond 64
// signed bits are refused rather than clamped or wrapped: 9223372036854775808 gives -1, not the
// minimum.
TEST(JsonRead, AsIntRules) {
    struct Case {
        const char *json;
        qint64 expected;
    };
    const Case cases[] = {
        {"null", -1},
        {"12", 12},
        {"\"12\"", 12},
        {"\"  12 \"", 12},
        {"\"+12\"", 12},
        {"\"-12\"", -12},
        {"\"0x1F\"", 31},
        {"\"-0x10\"", -16},
        {"\"0x\"", -1},
        {"\"12.5\"", -1},
        {"\"1 2\"", -1},
        {"\"\"", -1},
        {"\"abc\"", -1},
        {"\"null\"", -1},
        {"12.9", 12},
        {"-12.9", -12},
        {"true", -1},
        {"[1]", -1},
        {"{}", -1},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"\"9223372036854775807\"", std::numeric_limits<qint64>::max()},
        {"\"-9223372036854775808\"", std::numeric_limits<qint64>::min()},
        {"\"9223372036854775808\"", -1},
        {"9223372036854775808", -1},
        {"18446744073709551615", -1},
        {"1e300", -1},
        {"-1e300", -1},
        {"\"99999999999999999999999\"", -1},
        {"\"0xFFFFFFFFFFFFFFFFF\"", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(zelto::asInt(j(c.json), -1), c.expected) << c.json;
    EXPECT_EQ(zelto::asInt(Json()), 0);
}

// Where the value decides, the row's fallback is the opposite of the expected result, so a reader
// that merely returned the fallback would fail. Where the two agree, the value is not understood.
// Text is not trimmed, so " true" falls back, while an empty text counts as false.
TEST(JsonRead, AsBoolRules) {
    struct Case {
        const char *json;
        bool fallback;
        bool expected;
    };
    const Case cases[] = {
        {"null", true, true},       {"true", false, true},       {"false", true, false},
        {"\"TRUE\"", false, true},  {"\"1\"", false, true},      {"\"False\"", true, false},
        {"\"0\"", true, false},     {"\"\"", true, false},       {"\"yes\"", true, true},
        {"\"yes\"", false, false},  {"\" true\"", false, false}, {"\"null\"", true, true},
        {"2", false, true},         {"0", true, false},          {"0.0", true, false},
        {"0.1", false, true},       {"[]", true, true},          {"{}", false, false},
    };
    for (const auto &c : cases) EXPECT_EQ(zelto::asBool(j(c.json), c.fallback), c.expected) << c.json;
}

TEST(JsonRead, AsMapAndAsList) {
    const Json m = j(R"({"a":1})");
    // Comparing addresses shows that a value of the right kind is returned by reference, not
    // copied, so the result lives only as long as its argument.
    EXPECT_EQ(&zelto::asMap(m), &m);
    EXPECT_TRUE(zelto::asMap(j("[1]")).is_object());
    EXPECT_TRUE(zelto::asMap(j("[1]")).empty());
    EXPECT_TRUE(zelto::asMap(Json()).empty());
    const Json l = j("[1,2]");
    EXPECT_EQ(&zelto::asList(l), &l);
    EXPECT_TRUE(zelto::asList(m).is_array());
    EXPECT_TRUE(zelto::asList(m).empty());
    // The empty map may be copied and filled without touching the shared one.
    Json filled = zelto::asMap(Json(3));
    filled["x"] = 1;
    EXPECT_TRUE(zelto::asMap(Json(3)).empty());
}

// Links that differ only in sig and expires must share one key. Dropping them writes the remaining
// query anew: a%20b becomes a+b, a repeated name keeps its last value, and a bare b becomes b=.
// The question mark goes when nothing is left, the fragment stays, and a link that cannot be
// parsed is returned unchanged.
TEST(JsonRead, StableImageCacheKey) {
    struct Case {
        QString in;
        QString expected;
    };
    const Case cases[] = {
        {"https://h.example/a/b.png?w=100&sig=abc&expires=123", "https://h.example/a/b.png?w=100"},
        {"https://h.example/a/b.png?sig=abc&expires=123", "https://h.example/a/b.png"},
        {"https://h.example/a/b.png?sig=abc&expires=123#frag", "https://h.example/a/b.png#frag"},
        {"https://h.example/a/b.png?w=100&h=5", "https://h.example/a/b.png?w=100&h=5"},
        {"https://h.example/a/b.png", "https://h.example/a/b.png"},
        {"https://h.example/p?name=a%20b&sig=1&x=%2F", "https://h.example/p?name=a+b&x=%2F"},
        {"https://h.example/p?a=1&sig=1&a=2&b", "https://h.example/p?a=2&b="},
        {"https://h.example/p#x?sig=1", "https://h.example/p#x?sig=1"},
        {"", ""},
        {"http://[bad/?sig=1", "http://[bad/?sig=1"},
    };
    for (const auto &c : cases) EXPECT_EQ(zelto::stableImageCacheKey(c.in), c.expected) << c.in.toStdString();
}

// Either the kind, in any letter case, or the path in the link is enough.
TEST(JsonRead, IsPackMediaRef) {
    EXPECT_TRUE(zelto::isPackMediaRef("StIcKeR", ""));
    EXPECT_TRUE(zelto::isPackMediaRef("gif", ""));
    EXPECT_TRUE(zelto::isPackMediaRef("EMOJI", ""));
    EXPECT_TRUE(zelto::isPackMediaRef("image", "https://h/assets/chat-media/x.png"));
    EXPECT_FALSE(zelto::isPackMediaRef("image", "https://h/uploads/x.png"));
    EXPECT_FALSE(zelto::isPackMediaRef("", ""));
}

// Every timestamp rule, run under three machine zones. The instant must not
// depend on the zone; the local presentation must follow it.
class ParseTsZones : public ::testing::TestWithParam<const char *> {};

TEST_P(ParseTsZones, InstantsDoNotDependOnTheMachineZone) {
    ScopedTz tz(GetParam());
    struct Case {
        const char *json;
        qint64 expectedMs;
    };
    // Zone-less server times are read as UTC+9, so 09:00 is midnight UTC. Only a capital Z means
    // UTC; a small z is ignored. 9999999999 still counts as seconds, 10000000000 as milliseconds.
    // Month 13 and day 32 roll over into the next year or month, and 24:00 on May 1 is midnight at
    // UTC+9, or 15:00 UTC.
    const Case cases[] = {
        {"0", 0},
        {"-5", -5000},
        {"\"1714554000\"", 1714554000000LL},
        {"\" 1714554000 \"", 1714554000000LL},
        {"\"9999999999\"", 9999999999000LL},
        {"\"10000000000\"", 10000000000LL},
        {"1714554000123", 1714554000123LL},
        {"\"2024-05-01 09:00:00\"", utcMs(2024, 5, 1)},
        {"\"2024-05-01T09:00:00\"", utcMs(2024, 5, 1)},
        {"\"2024-05-01 09:00\"", utcMs(2024, 5, 1)},
        {"\"2024-05-01 09:00:00.789\"", utcMs(2024, 5, 1)},
        {"\"2024-05-01 09:00:00z\"", utcMs(2024, 5, 1)},
        {"\"2024-05-01 09:00:00Z\"", utcMs(2024, 5, 1, 9)},
        {"\"2024-05-01T09:00:00.250Z\"", utcMs(2024, 5, 1, 9, 0, 0, 250)},
        {"\"2024-05-01T09:00:00+09:00\"", utcMs(2024, 5, 1)},
        {"\"2024-05-01T09:00:00-0130\"", utcMs(2024, 5, 1, 10, 30)},
        {"\"2024-05-01T09:00:00.1234567+09:00\"", utcMs(2024, 5, 1, 0, 0, 0, 123)},
        {"\"2024-13-01 09:00:00\"", utcMs(2025, 1, 1)},
        {"\"2024-01-32 09:00:00\"", utcMs(2024, 2, 1)},
        {"\"2024-05-01 24:00:00\"", utcMs(2024, 5, 1, 15)},
        {"\"20240501T090000Z\"", utcMs(2024, 5, 1, 9)},
        {"\"+002024-05-01T09:00:00Z\"", utcMs(2024, 5, 1, 9)},
    };
    for (const auto &c : cases) {
        const auto t = zelto::parseTs(j(c.json));
        ASSERT_TRUE(t.has_value()) << c.json;
        EXPECT_EQ(t->toMSecsSinceEpoch(), c.expectedMs) << c.json;
        EXPECT_EQ(t->timeSpec(), Qt::LocalTime) << c.json;
    }
}

TEST_P(ParseTsZones, LocalFormsFollowTheMachineZone) {
    ScopedTz tz(GetParam());
    // A date alone is local midnight of that date, whatever the zone.
    const auto day = zelto::parseTs(Json("2024-05-01"));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->date(), QDate(2024, 5, 1));
    EXPECT_EQ(day->time(), QTime(0, 0));
    // The basic form without a zone is local time too.
    const auto basic = zelto::parseTs(Json("20240501T0930"));
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->date(), QDate(2024, 5, 1));
    EXPECT_EQ(basic->time(), QTime(9, 30));
    // A zone-less server time is presented in the machine's zone.
    const auto server = zelto::parseTs(Json("2024-05-01 09:00:00"));
    ASSERT_TRUE(server);
    // Midnight UTC is the very instant that 09:00 server time stands for, so this is the offset
    // the parsed value must carry: 32400 s in Tokyo, which makes the local time 09:00.
    const int offset = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).toLocalTime().offsetFromUtc();
    EXPECT_EQ(server->offsetFromUtc(), offset);
    EXPECT_EQ(server->time(), QTime(0, 0).addSecs(offset));
}

// Dates need padded fields, and true is not taken for 1. Numbers too large for a time are refused:
// -9223372036854775807 read as seconds, as -5 is, would not fit 64 bits once multiplied by 1000.
TEST_P(ParseTsZones, NoneForTextsThatAreNoTime) {
    ScopedTz tz(GetParam());
    const char *cases[] = {"null", "\"\"", "\"   \"", "\"null\"", "\"yesterday\"", "\"2024-5-1\"",
                           "true", "[]", "{}", "\"99999999999999999\"",
                           "\"9223372036854775807\"", "-9223372036854775807", "1e300"};
    for (const char *c : cases) EXPECT_FALSE(zelto::parseTs(j(c)).has_value()) << c;
}

// Etc zone names have their sign reversed, so Etc/GMT-1 lies one hour east of UTC.
INSTANTIATE_TEST_SUITE_P(Zones, ParseTsZones, ::testing::Values("UTC", "Asia/Tokyo", "Etc/GMT-1"),
                         [](const auto &info) {
                             // Test names may not contain a slash, so the zone names cannot serve.
                             // The cases follow the order of the values above and must change with
                             // it.
                             switch (info.index) {
                             case 0: return std::string("Utc");
                             case 1: return std::string("Tokyo");
                             default: return std::string("UtcPlusOne");
                             }
                         });

// Guards the zone tests themselves: if Qt did not notice the change, they would all run in a
// single zone and still pass.
TEST(ParseTs, ZoneChangeIsSeenByQt) {
    {
        ScopedTz tz("Asia/Tokyo");
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime).offsetFromUtc(), 9 * 3600);
    }
    {
        ScopedTz tz("Etc/GMT-1");
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime).offsetFromUtc(), 3600);
    }
    {
        ScopedTz tz("UTC");
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime).offsetFromUtc(), 0);
    }
}
