/*
 * Starts the stories store and then compares each application state with the last one, kept in
 * active_, so that refreshes follow changes of state.
 */
#include "zelto/screens/home/stories_keeper.h"

#include "zelto/api/stories_store.h"

#include "framework/task.h"

#include <QGuiApplication>

namespace zelto {

StoriesKeeper::StoriesKeeper(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stories-keeper"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    StoriesStore::I().start();
    active_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // The connection goes with this view.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { onStateChanged(state); });
}

void StoriesKeeper::onStateChanged(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    // Only a step from not active to active refreshes, so active_ must be updated after this
    // check.
    if (active && !active_) framework::detach(StoriesStore::I().refresh(), QStringLiteral("stories feed"));
    active_ = active;
}

} // namespace zelto
