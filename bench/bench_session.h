#pragma once
// A signed-in session for benchmarks that talk to fake servers: an in-memory
// secure store, preferences in `dir`, and user 7 signed in.

#include "zelto/core/session.h"

#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fake_server.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <memory>

namespace bench_session {

// Points every server of the client at `server`, a loopback fake that knows
// nothing, so that no request leaves the machine nor waits on one. False when
// no loopback port is free.
inline bool serveNothing(testing_support::FakeServer &server) {
    server.setFallback([](const testing_support::RecordedRequest &) {
        return testing_support::FakeResponse::json(nlohmann::json{{"ok", false}}, 404);
    });
    if (!server.start()) return false;
    for (const char *name : {"ZELTO_CHAT_BASE", "ZELTO_REVAVE_BASE", "ZELTO_QUENDA_BASE", "ZELTO_MAIL_BASE"})
        qputenv(name, server.baseUrl().toString().toUtf8());
    return true;
}

inline void signIn(const QTemporaryDir &dir) {
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    zelto::ChatUser me;
    me.id = 7;
    QCoro::waitFor(zelto::Session::I().login(QStringLiteral("bench-token"), me));
}

} // namespace bench_session
