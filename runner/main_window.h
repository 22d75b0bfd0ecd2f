#pragma once
// The program's top-level window. It is created hidden: the application
// decides whether it is shown, minimised or kept in the tray.

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <memory>

namespace runner {

inline constexpr QPoint kWindowOrigin{10, 10};
inline constexpr QSize kWindowSize{1200, 800};  // logical pixels

std::unique_ptr<QWidget> createMainWindow();

} // namespace runner
