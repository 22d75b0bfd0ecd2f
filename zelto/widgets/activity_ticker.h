#pragma once
// A one-line text over a list of activities that keeps itself current: while
// any activity has an expected finishing time it rebuilds its text every 15 s
// on framework::Clock, so minutes count down and the late label takes over
// without a new event. Without such a time no timer exists.

#include "zelto/core/chat_types.h"
#include "zelto/widgets/common.h"

#include "framework/clock.h"

#include <functional>

namespace zelto {

class ActivityTicker : public ElidedLabel {
    Q_OBJECT
public:
    static constexpr framework::Duration kPeriod{15000};
    using Builder = std::function<QString(const QList<Activity> &)>;

    ActivityTicker(QList<Activity> activities, Builder builder, QWidget *parent = nullptr);

    // New activities: the text is rebuilt and the timer started or stopped.
    void setActivities(QList<Activity> activities);
    const QList<Activity> &activities() const { return activities_; }
    bool ticking() const { return timer_.isActive(); }
    // Builds the text again now.
    void rebuild();

private:
    void sync();

    QList<Activity> activities_;
    Builder builder_;
    framework::Timer timer_;
};

} // namespace zelto
