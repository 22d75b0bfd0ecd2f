#pragma once
// The call history's texts, all seven languages written out per key.

#include <QString>

namespace zelto {

// The text of `key` in the current language, else its English text, else the key.
QString ch(const QString &key);

} // namespace zelto
