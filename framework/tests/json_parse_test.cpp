/*
 * Checks that text nested deeper than kMaxJsonDepth is refused as TooDeep, that malformed text is
 * Invalid, and that other text reads the same as with the plain parser. One test calls jsonDepth
 * directly; the other goes through parseOutsideJson with inputs that nested and deepObjects build
 * right at and just past the limit.
 */
#include "framework/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Json = nlohmann::ordered_json;
using framework::JsonParseFailure;
using framework::kMaxJsonDepth;

// nested(2, "7") gives [[7]]; without inner the innermost array is empty, which is still valid
// JSON of the same depth.
std::string nested(int depth, const std::string &inner = "") {
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

// {"a":{"a":…1…}} with `depth` objects.
std::string deepObjects(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "{\"a\":";
    return s + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

TEST(JsonParse, NestingIsCountedOutsideStringsOnly) {
    struct Case {
        const char *name;
        std::string text;
        int depth;
    };
    // The depth is the deepest level reached. In the mixed case the openers [ { [ { [ are all open
    // at once, giving 5. Surplus closers do not take the count below zero: "]]]][[" gives 2, not
    // -2.
    const Case cases[] = {
        {"a number", "1", 0},
        {"flat", R"({"a":[1,2],"b":{}})", 2},
        {"brackets inside a text", R"({"a":"[[[{{{"})", 1},
        {"an escaped quote does not end the text", R"(["\"[[[", "x"])", 1},
        {"an escaped backslash does", R"(["\\", [[1]]])", 3},
        {"more closing than opening", "]]]][[", 2},
        {"mixed", R"([{"a":[{"b":[]}]}])", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(framework::jsonDepth(c.text), c.depth);
    }
    // Counting stops one past the limit: a huge text is not walked to its end.
    EXPECT_EQ(framework::jsonDepth(nested(200000), 10), 11);
}

TEST(JsonParse, RefusesNestingPastTheLimitAndReadsEverythingElse) {
    struct Case {
        const char *name;
        std::string text;
        JsonParseFailure failure;
    };
    // The brackets that never close are malformed too, yet TooDeep is expected: nesting is judged
    // ahead of validity.
    const Case cases[] = {
        {"at the limit", nested(kMaxJsonDepth, "7"), JsonParseFailure::None},
        {"one past the limit", nested(kMaxJsonDepth + 1), JsonParseFailure::TooDeep},
        {"200,000 brackets that never close", std::string(200000, '['), JsonParseFailure::TooDeep},
        {"deep objects", deepObjects(kMaxJsonDepth + 1), JsonParseFailure::TooDeep},
        {"objects at the limit", deepObjects(kMaxJsonDepth), JsonParseFailure::None},
        {"deep text inside a text", "[\"" + std::string(100000, '[') + "\"]", JsonParseFailure::None},
        {"not JSON", "{\"a\":", JsonParseFailure::Invalid},
        {"empty", "", JsonParseFailure::Invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JsonParseFailure failure = JsonParseFailure::None;
        const Json value = framework::parseOutsideJson<Json>(c.text, &failure);
        EXPECT_EQ(failure, c.failure);
        // A failure shows in two ways that must agree: the value is discarded exactly when the
        // failure is not None.
        EXPECT_EQ(value.is_discarded(), c.failure != JsonParseFailure::None);
        if (c.failure == JsonParseFailure::None) {
            const Json copy = value;  // copying recurses: within the limit it is safe
            EXPECT_EQ(copy, Json::parse(c.text));
        }
    }
}

} // namespace
