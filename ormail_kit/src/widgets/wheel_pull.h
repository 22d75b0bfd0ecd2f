#pragma once
// Pull-to-refresh for the wheel: turns of the wheel upwards while a list
// sits at its top add up, and reaching the threshold asks for a refresh
// once (then the count starts over); any other turn starts it over too.

#include <QScrollBar>
#include <QWheelEvent>

namespace ormail_kit {

class WheelPull {
public:
    explicit WheelPull(int threshold) : threshold_(threshold) {}
    // True when this turn completes a pull past the top of `bar`.
    bool pulled(const QScrollBar *bar, const QWheelEvent *e) {
        if (bar->value() != bar->minimum() || e->angleDelta().y() <= 0) {
            pull_ = 0;
            return false;
        }
        pull_ += e->angleDelta().y();
        if (pull_ < threshold_) return false;
        pull_ = 0;
        return true;
    }

private:
    int threshold_;
    int pull_ = 0;
};

} // namespace ormail_kit
