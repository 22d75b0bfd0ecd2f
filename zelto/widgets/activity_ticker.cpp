/*
 * Builds a label's text from its activities through the builder. A new list and a timer tick both
 * go through rebuild(), while sync() decides whether the timer runs.
 */
#include "zelto/widgets/activity_ticker.h"

#include "zelto/core/activity_text.h"

namespace zelto {

ActivityTicker::ActivityTicker(QList<Activity> activities, Builder builder, QWidget *parent)
    : ElidedLabel({}, parent), activities_(std::move(activities)), builder_(std::move(builder)) {
    setObjectName(QStringLiteral("activity-ticker"));
    timer_.setCallback([this] { rebuild(); });
    rebuild();
    sync();
}

void ActivityTicker::setActivities(QList<Activity> activities) {
    activities_ = std::move(activities);
    rebuild();
    sync();
}

void ActivityTicker::rebuild() {
    const QString text = builder_ ? builder_(activities_) : QString();
    if (text != this->text()) setText(text);
}

void ActivityTicker::sync() {
    // A running timer is left alone; starting it again would put off the next tick.
    if (!activitiesHaveEta(activities_)) timer_.stop();
    else if (!timer_.isActive()) timer_.start(kPeriod, true);
}

} // namespace zelto
