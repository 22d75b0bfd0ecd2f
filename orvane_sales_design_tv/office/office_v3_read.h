#pragma once
// Reading the feed document's parts: absent and null values count as their
// default; the parts the layer needs as maps or lists fail as format errors.

#include "orvane_sales_design_tv/office/office_json.h"

#include <QString>

#include <string>
#include <vector>

namespace orvane_sales_design_tv::ov3read {

// The value under `key` of a map; none when absent, null or not a map.
inline const Json *get(const Json &m, const char *key) {
    if (!m.is_object())
        return nullptr;
    const auto it = m.find(key);
    return it == m.end() || it->is_null() ? nullptr : &*it;
}

// The value as text; "" when absent.
inline QString text(const Json &m, const char *key) {
    const Json *v = get(m, key);
    return v ? jsonText(*v) : QString();
}

// Whether the value is exactly true.
inline bool isTrue(const Json &m, const char *key) {
    const Json *v = get(m, key);
    return v && v->is_boolean() && v->get<bool>();
}

// The value as a whole number; `def` when absent or not a number.
inline int whole(const Json &m, const char *key, int def = 0) {
    const Json *v = get(m, key);
    return v && v->is_number() ? jsonAsInt(*v, key) : def;
}

// The map under `key`; an empty map when absent or not a map.
inline const Json &mapOf(const Json &m, const char *key) {
    static const Json empty = Json::object();
    const Json *v = get(m, key);
    return v && v->is_object() ? *v : empty;
}

// The map under `key` of a document section; an empty map when absent, a
// format error when it is something else.
inline Json section(const Json &doc, const char *key) {
    const Json *v = get(doc, key);
    if (!v)
        return Json::object();
    if (!v->is_object())
        throw OfficeFormatError(std::string(key) + " is not a map");
    return *v;
}

// The entries of the list under `key`, each a map; empty when absent, a
// format error for anything that is not a list of maps.
inline std::vector<Json> maps(const Json &m, const char *key) {
    std::vector<Json> out;
    const Json *v = get(m, key);
    if (!v)
        return out;
    if (!v->is_array())
        throw OfficeFormatError(std::string(key) + " is not a list");
    for (const Json &e : *v) {
        if (!e.is_object())
            throw OfficeFormatError(std::string(key) + " holds an entry that is not a map");
        out.push_back(e);
    }
    return out;
}

// The map entries of the list under `key`, others skipped; empty when absent.
inline std::vector<Json> mapsSkipping(const Json &m, const char *key) {
    std::vector<Json> out;
    const Json *v = get(m, key);
    if (v && v->is_array())
        for (const Json &e : *v)
            if (e.is_object())
                out.push_back(e);
    return out;
}

} // namespace orvane_sales_design_tv::ov3read
