#pragma once
// How the engine reads the "ok" of a 2xx answer: the HTTP client returns a
// refusal that came with a 2xx status as a map, so callers look first.

#include "zelto/core/models/json_read.h"

#include <string_view>

namespace zelto {

// The answer holds "ok" and it reads false: the server refused.
inline bool answerRefused(const Json &reply) {
    return json_fields::has(reply, "ok") && !asBool(json_fields::at(reply, "ok"), true);
}

// The answer's "ok" reads true; a missing "ok" is no acceptance.
inline bool answerAccepted(const Json &reply) { return asBool(json_fields::at(reply, "ok")); }

// What counts as a refusal, and which of two fields gives the text the user sees.
struct RefusalReading {
    enum class Ok {
        falseRefuses,     // as answerRefused: only an "ok" that reads false
        onlyTrueAccepts,  // any "ok" that does not read true, null included
    };
    enum class Text {
        firstPresent,   // the first field that is not null, as text (the text "null" gives the fallback)
        firstNonEmpty,  // the first field whose text is not empty
        firstNonBlank,  // the first field whose text is not blank, trimmed
    };
    Ok ok = Ok::falseRefuses;
    std::string_view first = "message";
    std::string_view second = "error";
    Text text = Text::firstNonEmpty;
    QString (*fallback)() = nullptr;  // the text when the fields give none; empty without one
};

// The answer itself, unless it holds an "ok" that refuses as `how` reads it:
// then an ApiException of status 200 with the text `how` reads and the answer
// as body.
const Json &checkRefusal(const Json &answer, const RefusalReading &how);

} // namespace zelto
