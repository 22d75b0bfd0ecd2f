#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/l10n/lang.h"
#include "ormail_kit/src/l10n/text_tables.h"

#include "orvane_lang_picker/languages.h"

#include <QHash>

#include <array>
#include <optional>

namespace ormail_kit {

namespace {

constexpr int kEnglish = 2;  // the column of English in the generated tables

using Texts = std::array<const char *, 7>;

// Every key with its text in each language; a key lives in one table, and
// the machine table adds zh, vi and es to the keys of the first three.
const QHash<QString, Texts> &allTexts() {
    static const QHash<QString, Texts> texts = [] {
        QHash<QString, Texts> out;
        for (int t = 0; t < l10n::kMailTableCount; ++t) {
            const l10n::MailTable &table = *l10n::kMailTables[t];
            for (int i = 0; i < table.count; ++i) {
                Texts &row = out[QString::fromUtf8(table.keys[i])];
                for (int c = 0; c < 7; ++c)
                    if (table.columns[c] && table.columns[c][i] && !row[size_t(c)]) row[size_t(c)] = table.columns[c][i];
            }
        }
        return out;
    }();
    return texts;
}

} // namespace

L::L(QString locale) : locale_(std::move(locale)) {
    const QString lang = QLang::languageOf(locale_);
    const QString normal = QLang::normalize(lang).value_or(lang);
    code_ = QLang::codes().contains(normal) ? normal : QStringLiteral("en");
}

L L::of(const QWidget *context) {
    // Asked for every painted row: the reading of the last language asked is kept.
    thread_local std::optional<L> last;
    const QString &language = KitEnvironment::of(context).language();
    if (!last || last->locale_ != language) last.emplace(language);
    return *last;
}

QString L::icuLocale() const {
    if (code_ == QLatin1String("zh")) return QStringLiteral("zh_Hans_CN");
    return code_;
}

QString L::t(const QString &key, const TextValues &values) const {
    const auto &texts = allTexts();
    const auto it = texts.constFind(key);
    QString text = key;
    if (it != texts.constEnd()) {
        const int column = int(QLang::codes().indexOf(code_));
        const char *found = (*it)[size_t(column)];
        if (!found) found = (*it)[kEnglish];
        if (found) text = QString::fromUtf8(found);
    }
    for (const auto &[name, value] : values) text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

const std::vector<std::pair<QString, QString>> &L::names() {
    static const std::vector<std::pair<QString, QString>> all = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const QString &code : QLang::codes()) {
            if (code == QLatin1String("pt")) out.emplace_back(code, QStringLiteral("Português (BR)"));
            else if (code == QLatin1String("fil")) out.emplace_back(code, QStringLiteral("Filipino"));
            else out.emplace_back(code, orvane_lang_picker::orvaneLanguage(code).nativeName);
        }
        return out;
    }();
    return all;
}

} // namespace ormail_kit
