#pragma once
// The reporter of errors nothing else handled: errors the framework caught
// while building, laying out or dispatching events, errors escaping detached
// tasks, and failed view builds (which also show the view the screens give
// for it, FriendlyErrorView). Each
// goes to the back office's "api/mobile/client_error.php" as a small JSON
// report, at most once a minute per error key and only while signed in.
// Reporting never throws and never shows anything.

#include "framework/clock.h"
#include "framework/guarded_build.h"

#include <QString>

#include <exception>
#include <optional>

namespace zelto {

class ErrorReport {
public:
    ErrorReport() = delete;

    static constexpr framework::Duration kRepeatInterval{60000};  // per error key
    static constexpr framework::Duration kSendTimeout{10000};
    static constexpr int kMaxStackLines = 25;
    static constexpr int kShortTextLength = 160;
    static inline const QString kPath = QStringLiteral("api/mobile/client_error.php");

    // Routes the framework's caught errors (after the handler already set),
    // the errors of detached tasks ("async") and failed view builds to the
    // reporter; a failed build shows `errorView` (the screens' own view, so
    // the engine needs no widget of its own). Once per process.
    static void install(framework::ErrorViewBuilder errorView);

    // Sends one report, unless signed out or the same key went out less than
    // a minute ago. `place` is the "screen" field. Never throws.
    static void send(std::exception_ptr error, const std::optional<QString> &stack, const QString &place) noexcept;

    // The first line of `text`, trimmed; longer than 160 characters: its
    // first 160 and "…".
    static QString shortText(const QString &text);
    static QString shortText(std::exception_ptr error);
    // The error's run-time type name ("std::runtime_error", "zelto::ApiException").
    static QString typeName(std::exception_ptr error);
    // The error's whole text (what() of a std::exception).
    static QString fullText(std::exception_ptr error);
    // The error key: type name, ":", short text.
    static QString key(std::exception_ptr error);
    // The first 25 lines of a stack trace's text.
    static QString stackHead(const QString &stack);

    // Reports sent and not answered yet.
    static int sending();

    // Tests: forgets the sent keys and gives the framework its default hooks.
    static void resetForTesting();
};

} // namespace zelto
