#pragma once
// The app-wide messenger and root navigator: what code without a widget of
// its own uses to show a toast or to reach the screens, and the user text for
// a failed request.

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QString>

#include <exception>
#include <optional>

namespace zelto {

// Hides the toast shown now and shows `text`, unchanged, for 3 s on the ink
// bar; nothing for a missing or blank text or while no messenger is mounted.
inline void toast(const std::optional<QString> &text) { framework::ToastHost::toast(text); }

// App-wide keys: the root navigator and the messenger as mounted now (nullptr
// before the root view is built and while it is torn down).
struct NavigatorKey {
    framework::Navigator *currentState() const { return framework::Navigator::root(); }
};
struct MessengerKey {
    framework::ToastHost *currentState() const { return framework::ToastHost::current(); }
};
const NavigatorKey &navigatorKey();
const MessengerKey &messengerKey();

// Shorthands for navigatorKey().currentState() and messengerKey().currentState().
inline framework::Navigator *rootNavigator() { return navigatorKey().currentState(); }
inline framework::ToastHost *messenger() { return messengerKey().currentState(); }

// The text to show for a thrown value: the no-permission, not-found and
// no-connection texts for an ApiException of 403 (not an authentication
// failure), 404 and 0; its message otherwise ("HTTP " and the status when the
// message is empty); what() of any other exception; "null" for no exception.
// Never throws.
QString apiErrorText(const std::exception_ptr &error);
QString apiErrorText(const std::exception &error);

} // namespace zelto
