/*
 * Feeds raw JSON values of many shapes through parseMentionRefs and compares the resulting list,
 * order included, with the references expected; a last check turns such a list into a set of ids.
 */
#include "zelto/core/mention_refs.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

TEST(MentionRefsTest, ParsesEachFormInOrderOnceEachWithoutBadIds) {
    struct Case {
        const char *name;
        Json raw;
        QList<MentionRef> expected;
    };
    // The JSON type reads a braced list of pairs that start with a string as one map, and other
    // lists as an array. So {{"id", 2}, {"name", "Ana"}} is a single map, while {3, "4", " 5 "} is
    // a list of three.
    const Case cases[] = {
        {"none", nullptr, {}},
        {"numbers and numeric texts", {3, "4", " 5 "}, {{3, {}}, {4, {}}, {5, {}}}},
        {"a single value is a list of one", 9, {{9, {}}}},
        {"a single map", {{"id", 2}, {"name", "Ana"}}, {{2, "Ana"}}},
        {"id keys in order", {{{"user_id", 1}, {"id", 2}}, {{"id", "3"}}, {{"uid", 4}}}, {{1, {}}, {3, {}}, {4, {}}}},
        {"an unreadable id counts as 0", {{{"user_id", true}}, {{"id", Json::array()}}}, {}},
        {"the first of a repeated user wins", {{{"id", 5}, {"name", "First"}}, 5, {{"id", 5}, {"name", "Second"}}},
         {{5, "First"}}},
        {"ids below 1 left out", {0, -3, "x", 6}, {{6, {}}}},
        {"name keys, at sign and blanks", {{{"id", 1}, {"display_name", " @ Bo "}}, {{"id", 2}, {"label", "Cy"}}},
         {{1, "Bo"}, {2, "Cy"}}},
        {"a name of null reads as empty", {{{"id", 3}, {"name", "null"}, {"label", "Cy"}}}, {{3, {}}}},
        {"reals are truncated, out-of-range numbers are no ids", {7.9, 1e300, -0.5, "99999999999999999999"}, {{7, {}}}},
        {"hostile shapes", {Json::array({Json::array({1})}), Json{{"id", Json{{"id", 4}}}}, true, Json{{"uid", 5}, {"name", 12}}},
         {{5, "12"}}},
        {"the pair of maps of one user", {{{"uid", "7"}, {"display_name", " @Bea "}}, {{"user_id", 7}, {"name", "Other"}}},
         {{7, "Bea"}}},
    };
    for (const Case &c : cases) EXPECT_EQ(parseMentionRefs(c.raw), c.expected) << c.name;
    // Three entries give two ids, because the map with id 2 and the plain 2 are the same user.
    EXPECT_EQ(mentionIds(parseMentionRefs(Json{{{"id", 2}}, 3, 2})), (QSet<qint64>{2, 3}));
}

} // namespace
} // namespace zelto::test
