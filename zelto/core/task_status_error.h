#pragma once
// One clear sentence for a refused or failed task status change, in the
// user's language, and the source address a refusal may point to.

#include <QString>

#include <exception>

namespace zelto {

class ApiException;

// The text for any thrown value; an ApiException is read by its status,
// authentication flag, code and the server's own messages.
QString taskStatusErrorText(const std::exception_ptr &failure);
QString taskStatusErrorText(const ApiException &failure);
// The body's "source_url", trimmed; empty for anything but an ApiException.
QString taskStatusErrorSource(const std::exception_ptr &failure);

namespace task_status_texts {
// Texts the dialogs share with the error rules.
QString generic();
QString linkedTask();
} // namespace task_status_texts

} // namespace zelto
