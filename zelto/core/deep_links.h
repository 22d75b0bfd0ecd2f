#pragma once
// Links of the "zelto" scheme reaching the app: the one the program was
// started with and every later one. The last accepted link is published for
// the screens that act on it ("add" with an invitation code `c`, "auth" for
// the browser sign-in's return); the code of the last "add" link that had
// one is kept for the sign-up and add-by-code screens.

#include "framework/observable.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelto {

class DeepLinks {
public:
    static DeepLinks &I();

    // Once per process: accepts the start link, then every later link.
    // Failures are logged and otherwise ignored.
    QCoro::Task<void> init();
    // Takes one link; links of other schemes are ignored.
    void accept(const QUrl &uri);

    // The last accepted link, none at first; consumers set it back to none
    // once they acted on it.
    framework::Observable<std::optional<QUrl>> &link() { return link_; }
    // The `c` of the last "add" link that had one; empty at first.
    const QString &pendingCode() const { return pendingCode_; }
    // After a sign-up confirmation, or a contact added by code.
    void clearPendingCode() { pendingCode_.clear(); }

    // The add-contact code in pasted text: `c` of an http(s) or zelto address,
    // else the trimmed text itself when it is 8 to 32 letters, digits, "_"
    // or "-"; empty otherwise.
    static QString codeFromText(const QString &text);

    // Back to the state at start (tests).
    void resetForTesting();

private:
    DeepLinks() = default;

    bool started_ = false;
    int generation_ = 0;
    QString pendingCode_;
    framework::Observable<std::optional<QUrl>> link_;
    framework::Subscription later_;
};

} // namespace zelto
