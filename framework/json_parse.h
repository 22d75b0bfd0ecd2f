#pragma once
// Parsing JSON that comes from outside the program (server answers, socket
// frames, stored copies): nesting is refused past kMaxJsonDepth before the
// parser builds anything. The parser itself does not recurse, but copying,
// printing, comparing and reading a value do, so a text of a few hundred
// kilobytes of "[" would otherwise end the process on a stack overflow.

#include <nlohmann/json.hpp>

#include <string_view>

namespace framework {

// Most arrays and objects one inside another that outside JSON may hold.
inline constexpr int kMaxJsonDepth = 256;

enum class JsonParseFailure { None, Invalid, TooDeep };

// The deepest nesting of arrays and objects in `text`, counted up to
// `limit` + 1 (brackets inside strings do not count). Linear, no allocation.
int jsonDepth(std::string_view text, int limit = kMaxJsonDepth);

// The parsed value; a discarded value (is_discarded()) for text that is not
// JSON or nests deeper than kMaxJsonDepth, with the reason in `failure`.
// Never throws.
template <typename J>
J parseOutsideJson(std::string_view text, JsonParseFailure *failure = nullptr) {
    if (jsonDepth(text) > kMaxJsonDepth) {
        if (failure) *failure = JsonParseFailure::TooDeep;
        return J(J::value_t::discarded);
    }
    J value = J::parse(text.begin(), text.end(), nullptr, false);
    if (failure) *failure = value.is_discarded() ? JsonParseFailure::Invalid : JsonParseFailure::None;
    return value;
}

template <typename J>
J parseOutsideJson(const char *begin, const char *end, JsonParseFailure *failure = nullptr) {
    return parseOutsideJson<J>(std::string_view(begin, static_cast<std::size_t>(end - begin)), failure);
}

} // namespace framework
