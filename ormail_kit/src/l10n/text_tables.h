#pragma once
// The mail kit's text tables, generated from data/l10n/mail by
// data/gen_text_tables.py --mail. Columns in the order ja, pt, en, fil, zh,
// vi, es; a column a table lacks is nullptr, and so is a missing text.

namespace ormail_kit::l10n {

struct MailTable {
    const char *name;
    int count;
    const char *const *keys;
    const char *const *columns[7];
};

extern const MailTable *const kMailTables[];
extern const int kMailTableCount;

} // namespace ormail_kit::l10n
