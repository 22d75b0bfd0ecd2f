#pragma once
// The section theme of the calls, agents and purchases pages: its child on
// the surface colour (page, dialogs, sheets and app bar).

#include <QWidget>

namespace zelto {

class CallSectionTheme : public QWidget {
    Q_OBJECT
public:
    explicit CallSectionTheme(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return child_; }

private:
    QWidget *child_ = nullptr;
};

} // namespace zelto
