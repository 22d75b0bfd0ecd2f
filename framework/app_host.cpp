/*
 * Joins a window and a root view that may arrive in either order: both registerWindow and
 * setRootView end in place(), which does nothing until it has the two. Work passed to
 * afterFirstFrame is held back while a first frame is expected and not yet shown.
 */
#include "framework/app_host.h"

#include <QApplication>
#include <QLayout>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace framework {

AppHost &AppHost::I() {
    static AppHost instance;
    return instance;
}

void AppHost::ensureInitialized() {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::logic_error("the UI framework needs a QApplication before start-up");
}

void AppHost::registerWindow(QWidget *window) {
    window_ = window;
    place();
}

void AppHost::setRootView(std::unique_ptr<QWidget> root) {
    // Deleting an unplaced root first clears the QPointer root_, so the next line cannot delete it
    // a second time.
    pending_.reset();
    delete root_.data();
    root_ = root.get();
    pending_ = std::move(root);
    place();
}

void AppHost::place() {
    if (!window_ || !pending_) return;
    QLayout *layout = window_->layout();
    if (!layout) {
        layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    QWidget *root = pending_.release();  // the window owns it from here
    layout->addWidget(root);
    if (window_->isVisible()) root->show();
}

void AppHost::afterFirstFrame(std::function<void()> work) {
    if (firstFrameWaiting()) afterFrame_.push_back(std::move(work));
    else work();
}

void AppHost::firstFrameShown() {
    if (frameShown_) return;
    frameShown_ = true;
    // The list is emptied before the work runs, and frameShown_ is already true, so work that
    // calls afterFirstFrame runs its own at once.
    for (auto waiting = std::exchange(afterFrame_, {}); auto &work : waiting) work();
}

void AppHost::reset() {
    contentPending_ = false;
    frameExpected_ = false;
    frameShown_ = false;
    afterFrame_.clear();
    pending_.reset();
    delete root_.data();
    window_ = nullptr;
}

} // namespace framework
