#pragma once
// Shows its child throughout and, once per process, lets the what's-new
// controller offer its release notes when the child's page is on top and
// the host allows it (for example: no call in progress).

#include "orvane_whats_new/orvane_whats_new.h"

#include "framework/clock.h"

#include <QWidget>

#include <functional>

namespace orvane_whats_new {

class OrvaneWhatsNewGate : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kRetryInterval{2000};
    static constexpr int kMaxRetries = 30;

    // Takes ownership of `child`. The first try comes `delay` after creation.
    OrvaneWhatsNewGate(OrvaneWhatsNew &controller, QWidget *child, std::function<bool()> allowed,
                       framework::Duration delay, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    // Tries made so far (tests).
    int tries() const { return tries_; }

private:
    void attempt();
    bool routeIsCurrent() const;

    OrvaneWhatsNew &controller_;
    QWidget *child_ = nullptr;
    std::function<bool()> allowed_;
    framework::Timer timer_;
    int tries_ = 0;
};

} // namespace orvane_whats_new
