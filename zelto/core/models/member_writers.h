#pragma once
// The members of a record, listed once for two outputs: a JSON map, or the
// JSON text of that map as Json::dump writes it, made without building the
// map (the stored lists encode thousands of records per write). A record
// lists its members with `put(key, value)` in a template over the writer.

#include "zelto/core/models/json_read.h"

#include <QMap>
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelto {

// Writes each member into a map (an existing key keeps its place).
struct JsonMembers {
    Json &out;

    void put(const char *key, qint64 v) { out[key] = v; }
    void put(const char *key, bool v) { out[key] = v; }
    void put(const char *key, const QString &v) { out[key] = v.toStdString(); }
    void put(const char *key, const Json &v) { out[key] = v; }
    void put(const char *key, const QMap<QString, QString> &texts) {
        Json m = Json::object();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) m[it.key().toStdString()] = it.value().toStdString();
        out[key] = std::move(m);
    }
    // A nested record, written by its own `writeMembers`.
    template <typename Record>
    void putRecord(const char *key, const Record &r) {
        Json m = Json::object();
        JsonMembers nested{m};
        r.writeMembers(nested);
        out[key] = std::move(m);
    }
};

// Appends `"key":value` for each member, comma-separated, to the text of an
// open map. With `spans`, the place of each value in `out` is kept too.
struct TextMembers {
    struct Span {
        std::string_view key;
        std::size_t from = 0;
        std::size_t to = 0;
    };

    std::string &out;
    std::vector<Span> *spans = nullptr;
    bool first = true;

    void put(const char *key, qint64 v) {
        const std::size_t from = open(key);
        appendDump(out, Json(v));
        close(key, from);
    }
    void put(const char *key, bool v) {
        const std::size_t from = open(key);
        out += v ? "true" : "false";
        close(key, from);
    }
    void put(const char *key, const QString &v) {
        const std::size_t from = open(key);
        appendText(v);
        close(key, from);
    }
    void put(const char *key, const Json &v) {
        const std::size_t from = open(key);
        appendDump(out, v);
        close(key, from);
    }
    void put(const char *key, const QMap<QString, QString> &texts) {
        const std::size_t from = open(key);
        out += '{';
        bool firstText = true;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (!firstText) out += ',';
            firstText = false;
            appendText(it.key());
            out += ':';
            appendText(it.value());
        }
        out += '}';
        close(key, from);
    }
    template <typename Record>
    void putRecord(const char *key, const Record &r) {
        const std::size_t from = open(key);
        out += '{';
        TextMembers nested{out};
        r.writeMembers(nested);
        out += '}';
        close(key, from);
    }

private:
    // The keys are this code's own plain names: nothing in them to escape.
    std::size_t open(const char *key) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += key;
        out += "\":";
        return out.size();
    }
    void close(const char *key, std::size_t from) {
        if (spans) spans->push_back({key, from, out.size()});
    }
    void appendText(const QString &v) { appendDumpString(out, v); }
};

} // namespace zelto
