#pragma once
// The mail client as a view inside the host, in its first form: it asks the
// host for a sign-on ticket and shows that the ticket came, or the failure
// with a retry. The ticket itself is never shown. The header has a back arrow
// only when a back action is given.
//
// Children for widget tests: "ormail-opening", "ormail-ready", "ormail-failed"
// (the failure text), "ormail-retry", "ormail-back".

#include "ormail_kit/ormail_host.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace ormail_kit {

class OrmailEmbedScreen : public QWidget {
    Q_OBJECT
public:
    // `lang`: the host's interface language ("pt", "ja"/"jp", else English).
    OrmailEmbedScreen(OrmailHost *host, std::function<void()> onBack, QString webUrl = {}, QString lang = {},
                      QWidget *parent = nullptr);

    bool hasBack() const { return static_cast<bool>(onBack_); }
    // What the screen shows: "opening", "ready" or "failed".
    const QString &state() const { return state_; }
    // Asks the host for a ticket again (nothing while a request runs).
    void start();

private:
    QCoro::Task<void> open();
    void showState(const QString &state, const QString &text);
    QString text(const char *pt, const char *ja, const char *en) const;

    OrmailHost *host_;
    std::function<void()> onBack_;
    QString webUrl_;
    QString lang_;
    QString state_;
    bool busy_ = false;
    QLabel *status_ = nullptr;
    QPushButton *retry_ = nullptr;
};

} // namespace ormail_kit
