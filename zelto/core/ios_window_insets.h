#pragma once
// The frame that phone builds use for window insets around every screen. A
// desktop window has none: the child is shown as it is.

#include <QWidget>

namespace zelto {

class IosWindowInsets : public QWidget {
    Q_OBJECT
public:
    explicit IosWindowInsets(QWidget *child, bool enabled = false, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    bool enabled() const { return enabled_; }

private:
    QWidget *child_;
    bool enabled_;
};

} // namespace zelto
