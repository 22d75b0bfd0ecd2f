#pragma once
// The kit's full pages reached from the mail home and the folder drawer.
// KitPage is the frame they share: a bar with a back arrow (it pops the
// page) and a title, then the page's body. The pages of the areas that are
// not built yet name themselves and say they come later.
//
// Children for widget tests: "ormail-page-back", "ormail-page-title",
// "ormail-page-soon".

#include "ormail_kit/src/l10n/l.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ormail_kit {

class KitPage : public QWidget {
    Q_OBJECT
public:
    KitPage(const QString &objectName, const QString &title, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return body_; }
    // Pops this page with `result`.
    void close(bool result);
    // Pops this page with any value (an address, a flag).
    void closeWith(const QVariant &result);
    // Puts `action` at the end of the bar (after the title).
    void addBarAction(QWidget *action);

protected:
    // The bar's back arrow; closes with false unless a page answers otherwise.
    virtual void goBack() { close(false); }
    void setTitle(const QString &title);
    // Runs once, on the turn after construction, when the page sits under
    // the kit's view and knows its language.
    virtual void localise(const L &) {}

private:
    QVBoxLayout *body_ = nullptr;
    QLabel *title_ = nullptr;
    QHBoxLayout *barRow_ = nullptr;
};

// A page of an area that comes later: its title and "coming soon".
class KitComingPage : public KitPage {
    Q_OBJECT
public:
    KitComingPage(const QString &objectName, std::function<QString(const L &)> title, const QString &icon,
                  QWidget *parent = nullptr);

protected:
    void localise(const L &l) override;

private:
    std::function<QString(const L &)> titleOf_;
    QString icon_;
};

} // namespace ormail_kit
