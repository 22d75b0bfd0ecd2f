#pragma once
// The mail client as a view inside the host. Opening it starts the kit for
// the host (once per session; a second view joins the same start) and shows,
// as the kit's state changes: "opening" while the kit signs in, the failure
// with "Try again" and a link to the web mail, and once the mail user is
// known the kit's own page stack with the mail home as its first page (a new
// stack for each mailbox). Closing the view signs nothing out. The header has
// a back arrow only when a back action is given.
//
// Children for widget tests: "ormail-opening", "ormail-ready" (the page
// stack), "ormail-failed" (the failure text), "ormail-retry", "ormail-web",
// "ormail-back", and on the first page "ormail-home-me".

#include "ormail_kit/ormail_host.h"

#include "framework/navigator.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace ormail_kit {

class KitEnvironment;

class OrmailEmbedScreen : public QWidget {
    Q_OBJECT
public:
    // `webUrl`: the web mail's address; `lang`: the host's interface language
    // ("pt", "ja"/"jp", else English).
    OrmailEmbedScreen(OrmailHost *host, std::function<void()> onBack, QString webUrl = {}, QString lang = {},
                      QWidget *parent = nullptr);

    bool hasBack() const { return static_cast<bool>(onBack_); }
    // What the screen shows: "opening", "ready" or "failed".
    const QString &state() const { return state_; }
    // Starts the kit for the host, or joins the start under way.
    void start();
    // The failure view's "Try again".
    void retry();
    // The kit's page stack once signed in (nullptr before).
    framework::Navigator *pages() const { return pages_; }
    // The language and design tokens every page of the kit reads.
    KitEnvironment *environment() const { return environment_; }

private:
    QCoro::Task<void> runRetry();
    void render();
    QWidget *homePage();
    QPushButton *backButton(const char *name);
    QString text(const char *key) const;

    OrmailHost *host_;
    std::function<void()> onBack_;
    QString webUrl_;
    QString lang_;
    QString state_;
    bool retrying_ = false;
    QString shownAccount_;  // the mailbox the page stack was built for
    int shownSession_ = 0;  // and the session generation
    QStackedWidget *stack_ = nullptr;
    QWidget *page_ = nullptr;
    QWidget *busy_ = nullptr;
    QWidget *failure_ = nullptr;
    QLabel *failureText_ = nullptr;
    QPointer<framework::Navigator> pages_;
    KitEnvironment *environment_ = nullptr;
};

} // namespace ormail_kit
