#pragma once
// The user text of a failure of the kit: the offline text for no reply, the
// text of a known error code, else the service's message, with the
// failure's reference in parentheses when it has one.

#include <QString>

#include <exception>

namespace ormail_kit {

QString errText(std::exception_ptr failure);

} // namespace ormail_kit
