#pragma once
// Reading the office endpoint's JSON documents. Every office file reads its
// numbers and texts through these helpers, so a value of the wrong type fails
// the same way everywhere: a format error raised to the caller.

#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace orvane_sales_design_tv {

using Json = nlohmann::ordered_json;

// A document, a colour text or a coordinate the office cannot read.
class OfficeFormatError : public std::runtime_error {
public:
    explicit OfficeFormatError(const std::string &what) : std::runtime_error(what) {}
};

// A number made whole: its fraction dropped toward zero (2.9 gives 2, -2.9 gives -2).
inline double jsonWhole(double v) { return std::trunc(v); }

// A JSON number as an int, made whole and held to the int range; any other
// value (text, bool, null, map, list) is a format error naming `what`.
inline int jsonAsInt(const Json &v, const char *what) {
    if (!v.is_number())
        throw OfficeFormatError(std::string(what) + " is not a number");
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                    : static_cast<int>(u);
        }
        const auto i = v.get<std::int64_t>();
        if (i > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (i < std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return static_cast<int>(i);
    }
    const double d = jsonWhole(v.get<double>());
    if (!(d < static_cast<double>(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    if (!(d > static_cast<double>(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

// The text form of a value: a text as it stands, a whole number without a
// fraction ("2", also for 2.0), other numbers in their shortest form, bools
// as "true"/"false", null as "null", maps and lists as compact JSON.
inline QString jsonText(const Json &v) {
    if (v.is_string())
        return QString::fromStdString(v.get_ref<const std::string &>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d == 0)
            return QStringLiteral("0");
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21)
            return QString::number(d, 'f', 0);
    }
    return QString::fromStdString(v.dump());
}

} // namespace orvane_sales_design_tv
