#pragma once
// The root view of the application, handed to the window at the end of start-up.

#include <QWidget>

namespace zelto {

class ZeltoApp : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoApp(QWidget *parent = nullptr);
};

} // namespace zelto
