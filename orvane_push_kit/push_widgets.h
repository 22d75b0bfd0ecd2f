#pragma once
// Small widgets both notification screens draw with: a switch, a row with a
// title, an optional line under it and a switch at the end, and the page
// header with its back button.

#include "orvane_push_kit/orvane_push_backend.h"

#include <QAbstractButton>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace orvane_push_kit {

// A checkable rounded track with a knob, blue while on, grey while disabled.
class OrvanePushSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit OrvanePushSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Title, optional line under it, the switch at the end. `onChanged` runs with
// the new value when the user flips an enabled switch.
class PushSwitchRow : public QWidget {
    Q_OBJECT
public:
    PushSwitchRow(const QString &title, const QString &subtitle, bool on, bool enabled,
                  std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    OrvanePushSwitch *toggle() const { return switch_; }
    QLabel *titleLabel() const { return title_; }

private:
    OrvanePushSwitch *switch_ = nullptr;
    QLabel *title_ = nullptr;
};

// A text member of `object`, `fallback` when absent or no text.
QString jsonText(const Json &object, const char *key, const QString &fallback = {});
// Whether `object[key]` is exactly the flag `value`.
bool jsonFlagIs(const Json &object, const char *key, bool value);
// A category's or type's key as text: empty when absent.
QString jsonKey(const Json &entry);

// Empties `body` (the removed widgets are hidden and deleted later).
void clearBody(QVBoxLayout *body);
// A centred busy bar named `name`.
void addLoading(QVBoxLayout *body, const QString &name);
// A centred message with a retry button: "<prefix>-error" holding
// "<prefix>-error-text" and "<prefix>-retry".
void addLoadError(QVBoxLayout *body, const QString &prefix, const QString &message, const QString &retryLabel,
                  QObject *context, std::function<void()> onRetry);

// The header: a back button (pops the page from its navigator) and the title.
// `font` `by` sizes larger, in points or in pixels, whichever it is set in
// (the app may set its fonts in pixels, where the point size reads -1).
QFont pushGrown(QFont font, int by);

QWidget *pushPageHeader(QWidget *page, QLabel **title);
// The page's column: that header over a scrolling body, which it returns.
QVBoxLayout *pushPageFrame(QWidget *page, QLabel **title, const QMargins &margins, int spacing);

} // namespace orvane_push_kit
