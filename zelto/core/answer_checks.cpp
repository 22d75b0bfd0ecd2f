/*
 * Turns a refusal inside a successful HTTP answer into an ApiException, taking its text from two
 * configurable fields and then the fallback, and otherwise hands the same answer back by
 * reference.
 */
#include "zelto/core/answer_checks.h"

#include "zelto/core/api.h"

namespace zelto {

namespace {

QString refusalText(const Json &answer, const RefusalReading &how) {
    const auto fallback = [&] { return how.fallback ? how.fallback() : QString(); };
    // Here only null is passed over: an empty first field still hides the second one.
    if (how.text == RefusalReading::Text::firstPresent)
        return asStr(json_fields::firstPresent(answer, {how.first, how.second}), fallback());
    for (const std::string_view key : {how.first, how.second}) {
        QString text = asStr(json_fields::at(answer, key));
        if (how.text == RefusalReading::Text::firstNonBlank) text = text.trimmed();
        if (!text.isEmpty()) return text;
    }
    return fallback();
}

} // namespace

const Json &checkRefusal(const Json &answer, const RefusalReading &how) {
    // The test for the key is what lets an answer without "ok" through, since answerAccepted alone
    // would read it as not accepted.
    const bool refused = how.ok == RefusalReading::Ok::falseRefuses
                             ? answerRefused(answer)
                             : json_fields::has(answer, "ok") && !answerAccepted(answer);
    if (!refused) return answer;
    throw ApiException(200, refusalText(answer, how), answer);
}

} // namespace zelto
