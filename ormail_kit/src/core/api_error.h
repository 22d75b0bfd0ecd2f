#pragma once
// The mail kit's one failure value: every remote failure that leaves the
// kit's REST client is an ApiError.

#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace ormail_kit {

using Json = nlohmann::ordered_json;

class ApiError : public std::exception {
public:
    ApiError(int status, QString code, QString message = {}, Json extra = Json::object());

    int status;       // HTTP status; 0 when no reply came
    QString code;     // the reply's "error", or one of the kit's own codes ("network", "bad_response", ...)
    QString message;  // the reply's text, possibly empty
    Json extra;       // the reply's map, or {"_ref": reference}

    // The reference of a failure without a usable reply ("NET-…", "HTTP 502"), or empty.
    QString ref() const;
    // `message` when it is not empty, else `code`.
    QString text() const;
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

} // namespace ormail_kit
