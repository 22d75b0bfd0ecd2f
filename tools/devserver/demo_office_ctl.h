#pragma once
// The demo back office's staff controls and office notification
// preferences. "ctl": GET gives the control catalogue ("can" and "dry" true;
// "can" false with --office-ctl-viewonly); POST "op" "request" registers an
// action on a task and answers an id and a six-digit code (a "view" answers
// the task's log lines at once), POST "op" "confirm" with that id and code
// accepts the right code once, as a rehearsal, and refuses a wrong one with
// "bad_code" and an unknown id with "expired". "push": GET gives the
// preferences kept in memory with the offered types and their defaults, POST
// stores the posted "prefs" and answers the whole document; with
// --office-push-blocked both answer "blocked".
//
// The state is process-wide, as the devserver is one demo back office.

#include "testing/fake_server.h"

#include <QCommandLineParser>

#include <optional>

namespace devserver {

class DemoOfficeCtl {
public:
    using Json = nlohmann::ordered_json;

    static void addOptions(QCommandLineParser &cli);
    static void applyOptions(const QCommandLineParser &cli);
    static void setViewOnly(bool viewOnly);
    static void setPushBlocked(bool blocked);

    // The answer of a GET or POST of "ctl" or "push"; none for other calls.
    static std::optional<testing_support::FakeResponse> answer(const testing_support::RecordedRequest &request,
                                                               const QString &call);
    // The code the next request will be given (for the screenshot tool).
    static QString nextCode();
    // Forgets every open request and the stored preferences.
    static void reset();
};

} // namespace devserver
