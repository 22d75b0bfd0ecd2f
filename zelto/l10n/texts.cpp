/*
 * Turns a key into a finished text in three stages. The current language code becomes a table
 * column, a chain of fallback columns is searched in the key's row, and the text found has its
 * placeholders filled. s and plural fill theirs through androidFormat, while w replaces named ones
 * itself. The key-to-row index of a table is built once and shared by later lookups; plural needs
 * no key and reads a pair of forms per language.
 */
#include "zelto/l10n/texts.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/text_tables.h"

#include <QHash>
#include <QRegularExpression>

namespace zelto {

namespace {

namespace tb = l10n::tables;

// The row of every key of `table`, built on first use.
const QHash<QString, int> &keyedRowsOf(const tb::KeyedTable &table) {
    // Indexed by the table's address, so a table must be one of the lasting constants and not a
    // temporary. Inserting another table can move the entries, so use the returned reference at
    // once, as keyedRowOf does, and do not store it.
    static QHash<const tb::KeyedTable *, QHash<QString, int>> all;
    auto it = all.find(&table);
    if (it == all.end()) {
        QHash<QString, int> rows;
        rows.reserve(table.count);
        for (int i = 0; i < table.count; ++i) rows.insert(QString::fromUtf8(table.keys[i]), i);
        it = all.insert(&table, std::move(rows));
    }
    return *it;
}

// Row -1 stands for an unknown key and gives null, just like a missing translation, so both move
// the caller on to its next fallback.
const char *keyedTextOf(const tb::KeyedTable &table, int row, tb::Lang lang) {
    return row < 0 ? nullptr : table.text[lang][row];
}

int keyedRowOf(const tb::KeyedTable &table, const QString &key) { return keyedRowsOf(table).value(key, -1); }

// The column of the current code: -1 for a code outside the seven.
int keyedCurrentColumn() {
    const QString &c = AppLang::code().value();
    // The index found here is used as a table column, so this order must match the Lang enum.
    static const char *const codes[] = {"pt", "ja", "en", "tl", "zh", "vi", "es"};
    for (int i = 0; i < tb::kLangCount; ++i)
        if (c == QLatin1String(codes[i])) return i;
    return -1;
}

// Relies on the extra languages following En in the enum; -1 for an unknown code counts as not
// extra.
bool keyedIsExtraColumn(int col) { return col >= tb::Tl; }

// The first text found along `chain` (columns), else the key itself.
QString keyedFirstOf(const tb::KeyedTable &table, const QString &key, std::initializer_list<int> chain) {
    const int row = keyedRowOf(table, key);
    // Only a null text moves on to the next column; an empty text counts as found.
    for (int col : chain)
        if (const char *t = keyedTextOf(table, row, static_cast<tb::Lang>(col))) return QString::fromUtf8(t);
    return key;
}

bool isNumericArg(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

} // namespace

QString androidFormat(const QString &text, const QVariantList &args) {
    if (args.isEmpty()) {
        QString out = text;
        return out.replace(QLatin1String("%%"), QLatin1String("%"));
    }
    // Group 1 is the position, group 2 the flags, width and precision, group 3 the conversion.
    // "%1$.2f" splits into "1", ".2" and "f", so 3.14159 comes out as "3.14".
    static const QRegularExpression spec(QStringLiteral("%(?:(\\d+)\\$)?([-#+ 0,(]*\\d*(?:\\.\\d+)?)([sdfx%])"));
    QString out;
    out.reserve(text.size() + 16);
    qsizetype last = 0;
    qsizetype counter = 0;
    auto it = spec.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QStringView conv = m.capturedView(3);
        // "%%" takes no argument, so the counter stays where it is.
        if (conv == u'%') {
            out += u'%';
            continue;
        }
        qsizetype index;
        if (m.capturedLength(1) > 0) {
            bool ok = false;
            // Positions count from 1, so "%2$s" reads args[1]; "%0$s" becomes -1 and is left in
            // the text.
            index = m.capturedView(1).toLongLong(&ok) - 1;
            if (!ok) index = -1;
        } else {
            // Only placeholders without a position advance the counter: "%2$s %s" with a and b
            // gives "b a".
            index = counter++;
        }
        if (index < 0 || index >= args.size()) {
            out += m.capturedView(0);
            continue;
        }
        const QVariant &arg = args[index];
        if (conv == u'f' && isNumericArg(arg)) {
            // Six decimals apply when the placeholder names no precision, as in printf.
            int decimals = 6;
            const QStringView flags = m.capturedView(2);
            const qsizetype dot = flags.indexOf(u'.');
            if (dot >= 0) {
                bool ok = false;
                const int d = flags.mid(dot + 1).toInt(&ok);
                if (ok) decimals = std::min(d, 99);
            }
            out += QString::number(arg.toDouble(), 'f', decimals);
        } else {
            // Text arguments of "%f" also land here and are inserted as they are, without
            // rounding.
            out += arg.isNull() ? QString() : arg.toString();
        }
    }
    out += QStringView(text).mid(last);
    return out;
}

QString s(const QString &key, const QVariantList &args) {
    // The extra languages fall back to English only, Japanese and English to Portuguese. An
    // unknown code reads the Portuguese column.
    const int col = keyedCurrentColumn();
    const QString text = keyedIsExtraColumn(col) ? keyedFirstOf(tb::kSTable, key, {col, tb::En})
                         : col == tb::Ja    ? keyedFirstOf(tb::kSTable, key, {tb::Ja, tb::Pt})
                         : col == tb::En    ? keyedFirstOf(tb::kSTable, key, {tb::En, tb::Pt})
                                            : keyedFirstOf(tb::kSTable, key, {tb::Pt});
    return androidFormat(text, args);
}

QString w(const QString &key, const QVariantMap &params) {
    const int col = keyedCurrentColumn();
    // Unlike in s, an unknown code starts from English here, and Portuguese is the last resort for
    // every language.
    const int base = col == tb::Ja ? tb::Ja : col == tb::Pt ? tb::Pt : tb::En;
    QString text = keyedIsExtraColumn(col) ? keyedFirstOf(tb::kWTable, key, {col, base, tb::En, tb::Pt})
                                      : keyedFirstOf(tb::kWTable, key, {base, tb::En, tb::Pt});
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // A null value removes its placeholder; a name missing from params stays in the text with
        // its braces.
        const QString value = it.value().isNull() ? QString() : it.value().toString();
        text.replace(u'{' + it.key() + u'}', value);
    }
    return text;
}

QString plural(qint64 n) {
    const int col = keyedCurrentColumn();
    tb::PluralForms forms{nullptr, nullptr};
    const auto has = [](const tb::PluralForms &f) { return f.one || f.other; };
    if (keyedIsExtraColumn(col)) {
        forms = has(tb::kOutboxPending[col]) ? tb::kOutboxPending[col] : tb::kOutboxPending[tb::En];
    } else {
        const int own = col == tb::Ja ? tb::Ja : col == tb::En ? tb::En : tb::Pt;
        forms = has(tb::kOutboxPending[own]) ? tb::kOutboxPending[own] : tb::kOutboxPending[tb::Pt];
    }
    if (!has(forms)) return QString::number(n);
    // The singular is used for exactly 1, so 0 takes the other form. If just one of the two forms
    // exists, it serves every number.
    const char *form = (n == 1 && forms.one) ? forms.one : forms.other ? forms.other : forms.one;
    return androidFormat(QString::fromUtf8(form), {QVariant::fromValue(n)});
}

} // namespace zelto
