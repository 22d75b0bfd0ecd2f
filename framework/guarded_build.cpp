/*
 * Builds a child view through a factory and shows an error view in its place when the factory
 * throws or returns null. rebuild() reports the failure first, to the part's own hook or else the
 * process-wide handler, then picks the error view the same way, with a plain label as last resort.
 * Both process-wide hooks sit in slots behind one mutex and are copied out before use.
 */
#include "framework/guarded_build.h"

#include "framework/task.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <mutex>

namespace framework {

Q_LOGGING_CATEGORY(lcGuardedBuild, "zelto-ui")

namespace {

std::mutex &hooksMutex() {
    static std::mutex m;
    return m;
}

void logCaught(const CaughtError &e) {
    // Gives for instance "widgets library, building members", or the library alone when there is
    // no context.
    const QString where = e.context.isEmpty() ? e.library : e.library + QStringLiteral(", ") + e.context;
    qCWarning(lcGuardedBuild).noquote() << QStringLiteral("error caught (%1):").arg(where) << describeError(e.error);
}

std::unique_ptr<QWidget> plainErrorView(const CaughtError &e) {
    auto label = std::make_unique<QLabel>(describeError(e.error));
    label->setObjectName(QStringLiteral("guarded-build-error"));
    label->setWordWrap(true);
    return label;
}

CaughtErrorHandler &handlerSlot() {
    static CaughtErrorHandler h = logCaught;
    return h;
}

ErrorViewBuilder &builderSlot() {
    static ErrorViewBuilder b = plainErrorView;
    return b;
}

} // namespace

CaughtErrorHandler caughtErrorHandler() {
    // The lock covers only the copy; the handler runs after it is released, so it may itself
    // replace the hooks without deadlock.
    std::lock_guard lock(hooksMutex());
    return handlerSlot();
}

void setCaughtErrorHandler(CaughtErrorHandler handler) {
    std::lock_guard lock(hooksMutex());
    // An empty handler puts the logging default back, so the slot is not left empty.
    handlerSlot() = handler ? std::move(handler) : CaughtErrorHandler(logCaught);
}

void reportCaughtError(const CaughtError &error) noexcept {
    try {
        if (const CaughtErrorHandler h = caughtErrorHandler()) h(error);
    } catch (...) {
        qCWarning(lcGuardedBuild) << "the error handler failed";
    }
}

ErrorViewBuilder errorViewBuilder() {
    std::lock_guard lock(hooksMutex());
    return builderSlot();
}

void setErrorViewBuilder(ErrorViewBuilder builder) {
    std::lock_guard lock(hooksMutex());
    builderSlot() = builder ? std::move(builder) : ErrorViewBuilder(plainErrorView);
}

// ---- GuardedBuild

GuardedBuild::GuardedBuild(Factory factory, QString description, QWidget *parent)
    : GuardedBuild(std::move(factory), std::move(description), Hooks{}, parent) {}

GuardedBuild::GuardedBuild(Factory factory, QString description, Hooks hooks, QWidget *parent)
    : QWidget(parent), factory_(std::move(factory)), description_(std::move(description)), hooks_(std::move(hooks)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The first build runs in the constructor, so its built signal comes before anyone can
    // connect.
    rebuild();
}

GuardedBuild::~GuardedBuild() = default;

GuardedBuild *GuardedBuild::of(const QWidget *widget) {
    // The search starts at the parent, so a GuardedBuild passed in gets the one around it, not
    // itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *g = qobject_cast<GuardedBuild *>(w)) return g;
    return nullptr;
}

void GuardedBuild::rebuild() {
    ++builds_;
    std::unique_ptr<QWidget> child;
    CaughtError caught;
    try {
        if (!factory_) throw std::logic_error("no factory");
        child = factory_();
        // A null view is thrown as an error so that it takes the same path as a failing factory.
        if (!child) throw std::logic_error("the factory gave no view");
    } catch (...) {
        caught.error = std::current_exception();
        caught.context = QStringLiteral("building ") + description_;
        caught.library = QStringLiteral("widgets library");
    }
    if (child) {
        failed_ = false;
        place(std::move(child));
        emit built(true);
        return;
    }

    QPointer<GuardedBuild> self(this);
    if (hooks_.report) {
        try {
            hooks_.report(caught);
        } catch (...) {
            qCWarning(lcGuardedBuild) << "the error handler failed";
        }
    } else {
        reportCaughtError(caught);
    }
    if (!self) return;  // the report closed the part

    // On a repeated failure an ErrorView already on show is told of the new error and kept;
    // another kind of view, the plain label included, is replaced.
    if (failed_) {
        if (auto *view = dynamic_cast<ErrorView *>(current_.data())) {
            view->failedAgain(caught);
            emit built(false);
            return;
        }
    }
    failed_ = true;
    std::unique_ptr<QWidget> view;
    try {
        view = (hooks_.errorView ? hooks_.errorView : errorViewBuilder())(caught);
    } catch (...) {
        qCWarning(lcGuardedBuild) << "the error view failed:" << describeError(std::current_exception());
    }
    place(view ? std::move(view) : plainErrorView(caught));
    emit built(false);
}

void GuardedBuild::place(std::unique_ptr<QWidget> widget) {
    if (current_) {
        layout()->removeWidget(current_);
        current_->hide();
        // Deletion waits for the event loop because rebuild() may have been called from a handler
        // of this very view.
        current_->deleteLater();
    }
    current_ = widget.release();
    layout()->addWidget(current_);
    current_->show();
}

} // namespace framework
