#pragma once
// The desktop frame placed around every screen.

#include <QWidget>

namespace zelto {

class DesktopShell : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child` and shows it filling the frame.
    explicit DesktopShell(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return child_; }

private:
    QWidget *child_ = nullptr;
};

} // namespace zelto
