#pragma once
// The sentence the sign-in screen shows for the error code of a sign-in
// through an outside identity provider: codes of the browser callback
// ("social_error"), of the back-office's code exchange, and of the sign-in
// flow itself ("network", "device_storage").

#include <QString>

#include <optional>

namespace zelto {

// The sentence for `code` in the current language; codes are compared
// exactly (case matters). Empty text for any other code and for none: the
// caller then shows its own general sign-in failure text.
QString socialLoginError(const std::optional<QString> &code);

} // namespace zelto
