#pragma once
// A view without visible content that keeps the stories store going while
// the home window lives: it starts the store when it is built and refreshes
// the stories each time the application returns to the foreground.

#include <QWidget>

namespace zelto {

class StoriesKeeper : public QWidget {
public:
    explicit StoriesKeeper(QWidget *parent = nullptr);

private:
    void onStateChanged(Qt::ApplicationState state);

    bool active_ = true;
};

} // namespace zelto
