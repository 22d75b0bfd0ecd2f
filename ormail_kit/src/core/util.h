#pragma once
// The kit's two notices and its identity helpers: a snack-bar toast, the
// yes/no dialog, the initials of a name, the colour of an address and the
// split of a relayed sender name.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

namespace framework {
class ToastHost;
}

namespace ormail_kit {

inline constexpr QRgb kToastNormal = 0xFF323232;
inline constexpr QRgb kToastError = 0xFFC5221F;
inline constexpr QRgb kToastAction = 0xFF8AB4F8;
inline constexpr QRgb kDanger = 0xFFD93025;

// The snack bar of the nearest toast host, replacing the one shown: 3 s
// (error: 5 s, red); with an action it stays until used, hidden or replaced.
// Nothing when no host is mounted.
void toast(const QWidget *context, const QString &text, const std::optional<QString> &actionLabel = {},
           bool error = false, std::function<void()> onAction = {});
// The snack-bar host that toast() uses for `context`: the one mounted over
// its nearest ancestor, else the current one; nullptr when none is mounted.
framework::ToastHost *toastHostOf(const QWidget *context);
// A modal question with Cancel and the confirm label (red with `danger`);
// true only when the confirm button closed it. Check the caller is still
// there after awaiting.
QCoro::Task<bool> confirm(QWidget *context, QString title, QString message, QString confirmLabel, bool danger = false);
// An empty modal dialog over `context`'s window in the kit's theme (a card of
// its own), deleted when it closes; the caller fills it and runs it.
QDialog *kitDialog(const QWidget *context, const QString &title, const QString &objectName);
// The closing row of a kit dialog at the end of `layout`: Cancel, which
// rejects the dialog, and the confirm button, named `namePrefix` + "-cancel"
// and "-ok"; the caller connects the confirm button.
struct DialogButtons {
    QPushButton *cancel = nullptr;
    QPushButton *ok = nullptr;
};
DialogButtons addDialogButtons(QDialog *dialog, QBoxLayout *layout, const QString &cancelText, const QString &confirmText,
                               const QString &namePrefix);
// Opens `dialog` and answers true only when it was accepted: false when it
// was rejected, closed any other way or destroyed. Check the caller is still
// there after awaiting.
QCoro::Task<bool> runDialog(QDialog *dialog);

// "?" for a blank text; the first letters of the first two parts split at
// blanks, "@", ".", "_" and "-"; else the first two characters; upper case.
QString initialsOf(const QString &nameOrAddress);
// The identity's own colour when `color` is six hexadecimal digits, else one
// of eight by a hash of the trimmed, lower-cased address.
QColor mailIdentityColor(const QString &address, const QString &color);

// A relayed sender name ("Ana via Shopline", "Ana (via Shopline)", "Ana（経由 Shopline）")
// split into the person and the relay; the whole text and no relay when it is not one.
struct ViaSplit {
    QString person;
    std::optional<QString> relay;
};
ViaSplit splitVia(const QString &text);

} // namespace ormail_kit
