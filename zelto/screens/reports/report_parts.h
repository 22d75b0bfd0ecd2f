#pragma once
// The pieces the report screens build alike: the centred spinner page, the
// load-failure block with its retry, swapping the status page of a body,
// and emptying a rebuilt layout.

#include <QString>

#include <exception>
#include <functional>

class QLayout;
class QStackedWidget;
class QWidget;

namespace zelto {

// A page with a centred spinner named `name`.
QWidget *reportSpinnerPage(const QString &name, int size = 28);
// The "Could not load" block with the failure's text and "Try again".
QWidget *reportErrorBlock(const QString &name, const std::exception_ptr &error, std::function<void()> retry);
// Retires the status page `current` of `body` and shows `next` (may be null) in its place.
void swapStatusPage(QStackedWidget *body, QWidget *&current, QWidget *next);
// Takes every item out of `layout`, retiring its widgets.
void clearLayout(QLayout *layout);

} // namespace zelto
