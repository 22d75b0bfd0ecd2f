#pragma once
// The app-wide messenger and root navigator: what code without a widget of
// its own uses to show a toast or to reach the screens.

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QString>

#include <optional>

namespace zelto {

// Hides the toast shown now and shows `text` for 3 s; nothing for a missing,
// blank text or while no messenger is mounted.
inline void toast(const std::optional<QString> &text) { framework::ToastHost::toast(text); }

// The root navigator, or nullptr until it exists.
inline framework::Navigator *rootNavigator() { return framework::Navigator::root(); }
// The messenger, or nullptr until it is mounted.
inline framework::ToastHost *messenger() { return framework::ToastHost::current(); }

} // namespace zelto
