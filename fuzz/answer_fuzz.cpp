// Server answers as the client reads them: arbitrary bytes through the
// nesting-limited parser, then what the engine does with a value (copy it,
// print it, read it back, read the messages of a conversation window).
// Nothing may crash, overflow the stack or throw, and the limit only ever
// refuses what nests too deeply.

#include "framework/clock.h"
#include "framework/json_parse.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/models/message.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

using zelto::Json;

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "answer_fuzz: %s\n", what);
    std::abort();
}

// The nesting of a parsed value, without recursion.
int depthOf(const Json &root) {
    int deepest = 0;
    std::vector<std::pair<const Json *, int>> open{{&root, 0}};
    while (!open.empty()) {
        const auto [v, d] = open.back();
        open.pop_back();
        if (!v->is_structured()) continue;
        deepest = std::max(deepest, d + 1);
        for (const Json &child : *v) open.emplace_back(&child, d + 1);
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static framework::FakeClock clock;
    framework::Clock::install(&clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    framework::JsonParseFailure failure = framework::JsonParseFailure::None;
    const Json answer = framework::parseOutsideJson<Json>(text, &failure);
    if (failure == framework::JsonParseFailure::TooDeep) {
        if (framework::jsonDepth(text) <= framework::kMaxJsonDepth) fail("refused as too deep within the limit");
        return 0;
    }
    if (failure == framework::JsonParseFailure::Invalid) {
        if (!answer.is_discarded()) fail("invalid but not discarded");
        return 0;
    }
    if (answer.is_discarded()) fail("accepted but discarded");
    if (depthOf(answer) > framework::kMaxJsonDepth) fail("accepted past the limit");

    // What the engine does with an answer: copies, prints and reads back.
    const Json copy = answer;
    const std::string printed = copy.dump(-1, ' ', false, Json::error_handler_t::replace);
    const Json again = framework::parseOutsideJson<Json>(printed);
    if (again.is_discarded()) fail("a printed answer does not read back");
    if (copy != answer) fail("a copy differs");

    // A conversation window: its messages.
    const Json &messages = zelto::asList(zelto::json_fields::at(answer, "messages"));
    for (const Json &m : messages)
        if (m.is_object()) (void)zelto::Message::fromJson(m, 17).toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
