#pragma once
// The binding between the program and the application library: the program
// registers its top-level window, the library hands its root view over, and
// command lines handed over by a later start of the program reach the library.

#include "framework/broadcast.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace framework {

class AppHost {
public:
    static AppHost &I();

    // Checks the binding can run (a QApplication exists); throws std::logic_error otherwise.
    void ensureInitialized();

    // The program's top-level window (kept as a weak reference). A root view
    // handed over earlier is placed in it now.
    void registerWindow(QWidget *window);
    QWidget *window() const { return window_; }

    // Shows `root` as the content of the window, replacing (and deleting) the
    // previous root view. Without a window it is kept until one registers.
    void setRootView(std::unique_ptr<QWidget> root);
    QWidget *rootView() const { return root_; }

    // True while the root view shows a page that waits for what it is to
    // show (the stored session, say); the start-up measurement counts the
    // first frame painted once it is false.
    void setContentPending(bool pending) { contentPending_ = pending; }
    bool contentPending() const { return contentPending_; }

    // Work that need not come before the first frame (the network state, the
    // secure store of a user who was signed out): once the program said it
    // watches for that frame (expectFirstFrame), `work` waits until
    // firstFrameShown; otherwise, or once the frame was shown, it runs at once.
    void afterFirstFrame(std::function<void()> work);
    void expectFirstFrame() { frameExpected_ = true; }
    // Runs the waiting work, in the order it came; later calls do nothing.
    void firstFrameShown();
    bool firstFrameWaiting() const { return frameExpected_ && !frameShown_; }

    // Command lines (without the program path) of later starts of the program.
    Broadcast<QStringList> &handedOverArguments() { return handedOver_; }
    void handOverArguments(const QStringList &args) { handedOver_.add(args); }

    // Forgets the window and deletes the root view (tests).
    void reset();

private:
    AppHost() = default;
    void place();

    QPointer<QWidget> window_;
    QPointer<QWidget> root_;
    std::unique_ptr<QWidget> pending_;  // a root view waiting for a window
    bool contentPending_ = false;
    bool frameExpected_ = false;
    bool frameShown_ = false;
    std::vector<std::function<void()>> afterFrame_;
    Broadcast<QStringList> handedOver_;
};

} // namespace framework
