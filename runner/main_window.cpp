#include "runner/main_window.h"

namespace runner {

std::unique_ptr<QWidget> createMainWindow() {
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("ZeltoWindow"));
    window->setWindowTitle(QStringLiteral("ZELTO"));
    window->move(kWindowOrigin);
    window->resize(kWindowSize);
    return window;
}

} // namespace runner
