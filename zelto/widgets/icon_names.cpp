/*
 * Picks a glyph for a menu icon name by searching the lower-cased name for keywords, row by row,
 * in a fixed table. Specific keys have to stand above the general ones they contain: "fas
 * fa-user-tie" stops at "user-tie" (57500) and never reaches "user" (57759).
 */
#include "zelto/widgets/icon_names.h"

#include <array>
#include <initializer_list>

namespace zelto {

namespace {

struct Row {
    std::initializer_list<const char *> keys;
    char32_t glyph;
};

// Order matters: the first key found anywhere in the name decides.
const std::array<Row, 27> &rows() {
    static const std::array<Row, 27> table{{
        {{"comment", "chat", "message"}, 57622},
        {{"users", "group"}, 58478},
        {{"user-tie", "address", "id-card", "vcard"}, 57500},
        {{"user"}, 57759},
        {{"phone"}, 57651},
        {{"bag-shopping", "shopping-bag"}, 57691},
        {{"calendar"}, 57443},
        {{"check", "task"}, 57894},
        {{"bug", "triangle", "exclamation", "warning"}, 57747},
        {{"yen", "dollar", "file-invoice", "money", "coins", "calculator"}, 57548},
        {{"clipboard", "ticket", "list"}, 57478},
        {{"handshake"}, 58816},
        {{"book"}, 58774},
        {{"robot", "brain", "magic", "wand"}, 57787},
        {{"building"}, 58000},
        {{"cog", "gear", "sliders"}, 57684},
        {{"globe"}, 57576},
        {{"map"}, 58685},
        {{"home", "house"}, 57589},
        {{"chart", "gauge", "tachometer"}, 58018},
        {{"folder", "file"}, 57927},
        {{"industry", "factory"}, 58015},
        {{"truck"}, 57748},
        {{"bullhorn", "megaphone"}, 57909},
        {{"envelope", "mail"}, 57615},
        {{"clock"}, 57479},
        {{"bell"}, 57433},
    }};
    return table;
}

constexpr char32_t kGeneric = 58447;

// `key` inside `name`, except "phone" as part of "megaphone" and "home" as
// part of "tachometer".
bool occurs(const QString &name, const QString &key) {
    // Only these two keys have a longer word to rule out; `offset` is where the key starts inside
    // it, 4 for "phone" in "megaphone".
    const QString outer = key == u"phone" ? QStringLiteral("megaphone") : key == u"home" ? QStringLiteral("tachometer") : QString();
    const qsizetype offset = outer.isEmpty() ? 0 : outer.indexOf(key);
    for (qsizetype at = name.indexOf(key); at >= 0; at = name.indexOf(key, at + 1)) {
        if (outer.isEmpty()) return true;
        const qsizetype start = at - offset;
        // In "fa-megaphone" the key is at 7, so the outer word would start at 3, where it does
        // stand, and the search goes on. In "fa-phone" the start is -1, which makes it a real
        // match.
        if (start < 0 || name.mid(start, outer.size()) != outer) return true;
    }
    return false;
}

} // namespace

// An empty name contains no key and gets the generic glyph.
char32_t iconForFa(const QString &name) {
    const QString lower = name.toLower();
    for (const Row &row : rows())
        for (const char *key : row.keys)
            if (occurs(lower, QLatin1String(key))) return row.glyph;
    return kGeneric;
}

} // namespace zelto
