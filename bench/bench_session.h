#pragma once
// A signed-in session for benchmarks that talk to fake servers: an in-memory
// secure store, preferences in `dir`, and user 7 signed in.

#include "zelto/core/session.h"

#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <memory>

namespace bench_session {

inline void signIn(const QTemporaryDir &dir) {
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    zelto::ChatUser me;
    me.id = 7;
    QCoro::waitFor(zelto::Session::I().login(QStringLiteral("bench-token"), me));
}

} // namespace bench_session
