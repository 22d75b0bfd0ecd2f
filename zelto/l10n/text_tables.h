#pragma once
// The constant text tables generated at build time from data/l10n (see
// data/gen_text_tables.py). Texts are UTF-8; a null text means the language
// has no entry for that key.

namespace zelto::l10n::tables {

// Column order of the keyed tables.
enum Lang : int { Pt, Ja, En, Tl, Zh, Vi, Es, kLangCount };
// Column order of the English-keyed tables of the extra languages.
enum ExtraLang : int { XTl, XZh, XVi, XEs, kExtraCount };

struct KeyedTable {
    int count;
    const char *const *keys;
    const char *const *text[kLangCount];
};

struct EnglishKeyed {
    int count;
    const char *const *en;
    const char *const *text[kExtraCount];
};

struct PluralForms {
    const char *one;
    const char *other;
};

constexpr int kGroupCount = 8;

extern const KeyedTable kSTable;         // `s`: printf-style placeholders
extern const KeyedTable kWTable;         // `w`: "{name}" placeholders
extern const KeyedTable kCallHistoryTable;
extern const PluralForms kOutboxPending[kLangCount];
// The fixed groups of the extra languages, in lookup order.
extern const EnglishKeyed *const kGroups[kGroupCount];
extern const EnglishKeyed kTexts;        // English text -> translation
extern const EnglishKeyed kMolds;        // English template -> translated template

} // namespace zelto::l10n::tables
