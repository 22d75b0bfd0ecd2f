/*
 * Gives the sign-in page a fixed list of identity providers, the same for every caller and without
 * looking at any sign-in.
 */
#include "tools/devserver/demo_login.h"

namespace devserver {

std::optional<testing_support::FakeResponse> demoLoginAnswer(const testing_support::RecordedRequest &request) {
    // Matching the end of the path accepts it under any base path; other requests get no answer,
    // leaving them to the caller.
    if (request.method != QLatin1String("GET") || !request.path.endsWith(QLatin1String("/api/public/login_providers.php")))
        return std::nullopt;
    using Json = nlohmann::ordered_json;
    return testing_support::FakeResponse::json(Json{{"ok", true},
                                                    {"providers",
                                                     {{"revave", {{"enabled", true}, {"soon", false}}},
                                                      {"google", {{"enabled", true}, {"soon", false}}},
                                                      {"apple", {{"enabled", false}, {"soon", true}}},
                                                      {"facebook", {{"enabled", false}, {"soon", true}}}}}});
}

} // namespace devserver
