#pragma once
// Small pieces the demo's answer files share.

#include "testing/fake_server.h"

namespace devserver {

// A form field of the request, else the query value of that name.
inline QString formField(const testing_support::RecordedRequest &request, const char *name) {
    for (const auto &f : request.form)
        if (f.first == QLatin1String(name)) return f.second;
    return request.queryValue(QString::fromLatin1(name));
}

// A 200 answer with "ok": true added to `body`.
inline testing_support::FakeResponse ok(nlohmann::ordered_json body = nlohmann::ordered_json::object()) {
    body["ok"] = true;
    return testing_support::FakeResponse::json(body);
}

} // namespace devserver
