/*
 * Measures bracket nesting in one pass over the raw characters, without checking that the text is
 * JSON or that bracket kinds match.
 */
#include "framework/json_parse.h"

namespace framework {

int jsonDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                // Stops at the first bracket past the limit: with limit 2, "[[[[" returns 3.
                if (deepest > limit) return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closer cannot push the depth below zero, so "]][" still counts 1.
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

} // namespace framework
