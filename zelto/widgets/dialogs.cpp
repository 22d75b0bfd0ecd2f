// The app's dialogs and sheets are the framework's (framework/dialogs.h).

#include "zelto/widgets/dialogs.h"

#include "framework/dialogs.h"

namespace zelto {

namespace {

// Copies field by field: an option added to the app's struct has no effect until it is copied here
// too.
framework::DialogOptions frameworkOptions(const DialogOptions &options) {
    framework::DialogOptions out;
    out.barrierDismissible = options.barrierDismissible;
    out.navigator = options.navigator;
    return out;
}

} // namespace

// This is no coroutine: it returns the framework's task directly, so the options are converted
// during the call itself.
QCoro::Task<QVariant> showAppDialog(QWidget *content, DialogOptions options) {
    return framework::showAppDialog(content, frameworkOptions(options));
}

QCoro::Task<QVariant> showAppSheet(QWidget *content, DialogOptions options) {
    return framework::showAppSheet(content, frameworkOptions(options));
}

bool closeDialog(QWidget *inside, const QVariant &result) { return framework::closeDialog(inside, result); }

} // namespace zelto
