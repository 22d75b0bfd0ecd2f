#pragma once
// The switch for story notifications, in a card for the notification
// settings: it asks the server for the preference when it is made (falling
// back to the store's value), shows on until it knows, and saves a change at
// once, putting the switch back with the error's text when the save fails.
//
// Children for tests: "story-push-switch" (a checkable button), the card
// "story-push-card".

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace zelto {

// The switch itself: a rounded track with a knob, blue while on.
class StorySwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit StorySwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class StoryPushSwitchCard : public QWidget {
    Q_OBJECT
public:
    explicit StoryPushSwitchCard(QWidget *parent = nullptr);

    // The preference, none until known.
    std::optional<bool> pushEnabled() const { return push_; }
    bool busy() const { return busy_; }
    StorySwitch *toggle() const { return switch_; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> set(bool value);
    void sync();

    std::optional<bool> push_;
    bool busy_ = false;
    StorySwitch *switch_ = nullptr;
};

} // namespace zelto
