#pragma once
// Views built under guard, and the hooks for errors the framework catches
// itself. GuardedBuild builds its one child through a factory; when the
// factory throws, the error goes to the caught-error handler and an error
// view takes the child's place. Asked to build again (the error view's retry),
// it replaces the error view by the child, or tells the error view of the new
// failure so that it keeps its state. The program's event dispatch reports
// exceptions of event handlers through reportCaughtError as well.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace framework {

// An error the framework caught while building, laying out, painting or
// running a callback.
struct CaughtError {
    std::exception_ptr error;
    QString stack;    // the stack trace's text; empty when none is available
    QString context;  // what was going on ("building chat room"); may be empty
    QString library;  // the part that caught it ("widgets library", "event dispatch")
};

using CaughtErrorHandler = std::function<void(const CaughtError &)>;
// The handler in force; the default one logs the error.
CaughtErrorHandler caughtErrorHandler();
// Installs `handler`; an empty function restores the default.
void setCaughtErrorHandler(CaughtErrorHandler handler);
// Hands `error` to the handler in force. Never throws.
void reportCaughtError(const CaughtError &error) noexcept;

// Makes the view shown in place of a part whose building failed.
using ErrorViewBuilder = std::function<std::unique_ptr<QWidget>(const CaughtError &)>;
// The builder in force; the default one shows the error's text in a label.
ErrorViewBuilder errorViewBuilder();
// Installs `builder`; an empty function restores the default.
void setErrorViewBuilder(ErrorViewBuilder builder);

// An error view that wants to hear of the next failure of the same part
// instead of being replaced (it keeps its retry count, say).
class ErrorView {
public:
    virtual ~ErrorView() = default;
    virtual void failedAgain(const CaughtError &error) = 0;
};

class GuardedBuild : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<QWidget>()>;
    // Per-instance replacements of the process-wide handler and builder
    // (empty: the ones in force when a build fails).
    struct Hooks {
        ErrorViewBuilder errorView;
        CaughtErrorHandler report;
    };

    // Builds the child at once. `description` names the part in the error
    // context ("building " + description).
    GuardedBuild(Factory factory, QString description, QWidget *parent = nullptr);
    GuardedBuild(Factory factory, QString description, Hooks hooks, QWidget *parent = nullptr);
    ~GuardedBuild() override;

    // The nearest GuardedBuild that holds `widget`, or nullptr.
    static GuardedBuild *of(const QWidget *widget);

    // Builds the child again. A widget shown now is deleted later, so an
    // error view may call this from its own handlers.
    void rebuild();

    // The child built, or the error view shown in its place.
    QWidget *current() const { return current_; }
    bool failed() const { return failed_; }
    int buildCount() const { return builds_; }

signals:
    // After each build: `ok` false when the error view is shown.
    void built(bool ok);

private:
    void place(std::unique_ptr<QWidget> widget);

    Factory factory_;
    QString description_;
    Hooks hooks_;
    QPointer<QWidget> current_;
    bool failed_ = false;
    int builds_ = 0;
};

} // namespace framework
