// The office's JSON reading rules.

#include "orvane_sales_design_tv/office/office_json.h"
#include "orvane_sales_design_tv/office/office_art.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvane_sales_design_tv {
namespace {

// Whole-valued doubles lose their fraction (2.0 gives 2) and minus zero its sign, a string comes
// out without its quotes, and an unsigned value beyond the signed 64-bit range keeps its digits.
TEST(OfficeJson, TextFormOfValues) {
    struct Case {
        const char *json, *text;
    };
    const Case cases[] = {
        {R"("abc")", "abc"},   {"2", "2"},          {"2.0", "2"},        {"-3.0", "-3"},
        {"2.5", "2.5"},        {"-0.0", "0"},       {"0.1", "0.1"},      {"1e21", "1e+21"},
        {"true", "true"},      {"false", "false"},  {"null", "null"},    {R"({"a":1})", R"({"a":1})"},
        {"[1,2]", "[1,2]"},    {"18446744073709551615", "18446744073709551615"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonText(Json::parse(c.json)), QString::fromUtf8(c.text)) << c.json;
}

TEST(OfficeJson, NumbersAsWholeInts) {
    struct Case {
        const char *json;
        int value;
    };
    const int max = std::numeric_limits<int>::max(), min = std::numeric_limits<int>::min();
    // Fractions are cut toward zero, so -5.9 gives -5 and -0.5 gives 0, and a number outside the
    // int range lands on the nearer limit instead of wrapping round.
    const Case cases[] = {
        {"5", 5},   {"5.9", 5},   {"-5.9", -5},         {"-0.5", 0},
        {"1e300", max}, {"-1e300", min}, {"9007199254740993", max}, {"-9007199254740993", min},
        {"18446744073709551615", max},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jsonAsInt(Json::parse(c.json), "n"), c.value) << c.json;
    // A number written as text is refused like a boolean or null, not converted.
    for (const char *bad : {R"("3")", "true", "null", "[3]", R"({"n":3})"})
        EXPECT_THROW(jsonAsInt(Json::parse(bad), "n"), OfficeFormatError) << bad;
    EXPECT_EQ(jsonWhole(-2.9), -2);
    EXPECT_EQ(jsonWhole(2.9), 2);
}

TEST(OfficeJson, MachineFeet) {
    Px px(20, 45);
    _feet(px, {1, 10.5});
    const quint32 foot = pxColor("#3a3f4c");
    EXPECT_EQ(px.at(1, 41), foot);
    EXPECT_EQ(px.at(4, 43), foot);
    // The foot that starts at 1 reaches column 4, so column 5 stays empty.
    EXPECT_EQ(px.at(5, 41), 0u);
    EXPECT_EQ(px.at(11, 41), foot) << "10.5 rounds to 11";
    EXPECT_EQ(px.at(10, 41), 0u);
    EXPECT_EQ(px.at(1, 44), 0u);
}

} // namespace
} // namespace orvane_sales_design_tv
