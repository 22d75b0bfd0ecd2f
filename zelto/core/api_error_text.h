#pragma once
// The user text for a failed request, for the clients that turn a failure
// into the text a screen shows (defined with the HTTP client; the screens
// find the same declarations in zelto/widgets/toast.h).

#include <QString>

#include <exception>

namespace zelto {

// The text to show for a thrown value: the no-permission, not-found and
// no-connection texts for an ApiException of 403 (not an authentication
// failure), 404 and 0; its message otherwise ("HTTP " and the status when the
// message is empty); what() of any other exception; "null" for no exception.
// Never throws.
QString apiErrorText(const std::exception_ptr &error);
QString apiErrorText(const std::exception &error);

} // namespace zelto
