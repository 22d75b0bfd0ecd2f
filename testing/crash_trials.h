#pragma once
// The outbox crash trial: a child program sends texts and prints
// "READY" once started and "SHOWN <client id>" once each text shows as
// pending; it is killed with SIGKILL at a random moment after "READY", again and again, on the same store. A last child sends
// what is left and prints "IDLE". The fake chat server, which like the real
// one keeps one message per client id, must then hold every reported
// message exactly once.
//
// The child's arguments: <store folder> <texts to send> <text prefix>.

#include "testing/fake_chat_sends.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

namespace testing_support {

struct CrashTrialResult {
    int trials = 0;
    int killed = 0;           // children killed before they finished
    int reported = 0;         // client ids the children reported as shown
    int stored = 0;           // messages the server holds
    QStringList missing;      // reported, never stored
    QStringList duplicated;   // texts the server holds more than once
    int repeats = 0;          // requests with a client id the server already held
    bool drained = false;     // the last child emptied the outbox
    bool ok() const { return drained && missing.isEmpty() && duplicated.isEmpty(); }
    QString describe() const;
};

struct CrashTrialOptions {
    QString childProgram;
    QString storeDir;
    int trials = 5;
    int textsPerChild = 30;
    std::chrono::milliseconds minLife{0};    // the kill comes between these, after the first message shown
    std::chrono::milliseconds maxLife{400};
    quint32 seed = 1;
    // How long the last child may take to send what the killed ones left.
    std::chrono::milliseconds drainLimit{std::chrono::minutes(10)};
};

CrashTrialResult runCrashTrials(const CrashTrialOptions &options);

} // namespace testing_support
