#pragma once
// Icon names of the back-office's menus (Font Awesome class names such as
// "fa-comments" or "fas fa-user-tie") mapped to a Lucide glyph.

#include <QString>

namespace zelto {

// The Lucide code point for `name`; the generic glyph when nothing matches.
char32_t iconForFa(const QString &name);

} // namespace zelto
