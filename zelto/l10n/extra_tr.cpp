#include "zelto/l10n/extra_tr.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/text_tables.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace zelto {

namespace {

namespace tb = l10n::tables;

// "{digits}" at `at` in `s`: the number and the length of the placeholder.
std::optional<std::pair<int, qsizetype>> moldPlaceholderAt(const QString &s, qsizetype at) {
    if (s[at] != u'{') return std::nullopt;
    qsizetype i = at + 1;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 0x80) ++i;
    if (i == at + 1 || i >= s.size() || s[i] != u'}') return std::nullopt;
    bool ok = false;
    const int n = QStringView(s).mid(at + 1, i - at - 1).toInt(&ok);
    if (!ok) return std::nullopt;
    return std::make_pair(n, i + 1 - at);
}

// Everything one extra language needs: its fixed texts and memo in one hash
// (memo entries are the ones past `fixedCount`), and its templates.
struct ExtraLangState {
    explicit ExtraLangState(tb::ExtraLang c) : column(c) {}

    tb::ExtraLang column;
    bool ready = false;
    QHash<QString, QString> fixed;   // groups and the text table
    QHash<QString, QString> known;   // fixed plus the memo
    qsizetype memo = 0;
    std::unique_ptr<MoldSet> molds;

    void build() {
        // The text table first, then the groups from last to first: the
        // first group holding a text wins over later groups and the table.
        const auto add = [this](const tb::EnglishKeyed &t) {
            for (int i = 0; i < t.count; ++i)
                if (const char *v = t.text[column][i])
                    fixed.insert(QString::fromUtf8(t.en[i]), QString::fromUtf8(v));
        };
        add(tb::kTexts);
        for (int g = tb::kGroupCount - 1; g >= 0; --g) add(*tb::kGroups[g]);
        known = fixed;
        ready = true;
    }

    const MoldSet &moldSet() {
        if (!molds) {
            std::vector<std::pair<QString, QString>> pairs;
            pairs.reserve(tb::kMolds.count);
            for (int i = 0; i < tb::kMolds.count; ++i)
                if (const char *v = tb::kMolds.text[column][i])
                    pairs.emplace_back(QString::fromUtf8(tb::kMolds.en[i]), QString::fromUtf8(v));
            molds = std::make_unique<MoldSet>(pairs);
        }
        return *molds;
    }
};

// Built before main (no guard on the hot path); filled on first use per language.
std::array<ExtraLangState, tb::kExtraCount> g_extraStates{
    ExtraLangState(tb::XTl), ExtraLangState(tb::XZh), ExtraLangState(tb::XVi), ExtraLangState(tb::XEs)};

std::array<ExtraLangState, tb::kExtraCount> &extraStates() { return g_extraStates; }

ExtraLangState *extraStateFor(const QString &c) {
    // Two characters and a switch: this runs on every text of an extra language.
    if (c.size() != 2) return nullptr;
    const char16_t a = c[0].unicode(), b = c[1].unicode();
    switch (a) {
    case u't': return b == u'l' ? &extraStates()[tb::XTl] : nullptr;
    case u'z': return b == u'h' ? &extraStates()[tb::XZh] : nullptr;
    case u'v': return b == u'i' ? &extraStates()[tb::XVi] : nullptr;
    case u'e': return b == u's' ? &extraStates()[tb::XEs] : nullptr;
    default: return nullptr;
    }
}

} // namespace

MoldSet::MoldSet(const std::vector<std::pair<QString, QString>> &pairs) {
    molds_.reserve(pairs.size());
    for (const auto &[en, out] : pairs) {
        QString pattern = QStringLiteral("^");
        QList<int> numbers;
        qsizetype last = 0;
        for (qsizetype i = 0; i < en.size(); ++i) {
            const auto ph = moldPlaceholderAt(en, i);
            if (!ph) continue;
            if (i > last) pattern += QRegularExpression::escape(QStringView(en).mid(last, i - last));
            pattern += QStringLiteral("(.*?)");
            numbers.append(ph->first);
            last = i + ph->second;
            i = last - 1;
        }
        pattern += QRegularExpression::escape(QStringView(en).mid(last));
        // \z: "$" would also accept a final line feed after the text.
        pattern += QStringLiteral("\\z");
        QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
        re.optimize();
        molds_.push_back(Mold{std::move(re), out, std::move(numbers)});
    }
    std::stable_sort(molds_.begin(), molds_.end(), [](const Mold &a, const Mold &b) {
        return a.re.pattern().size() > b.re.pattern().size();
    });
}

std::optional<QString> MoldSet::apply(const QString &en) const {
    for (const Mold &m : molds_) {
        const QRegularExpressionMatch match = m.re.match(en);
        if (!match.hasMatch()) continue;
        const int groups = m.re.captureCount();
        QString result;
        result.reserve(m.out.size() + en.size());
        qsizetype last = 0;
        for (qsizetype i = 0; i < m.out.size(); ++i) {
            const auto ph = moldPlaceholderAt(m.out, i);
            if (!ph) continue;
            const qsizetype p = m.numbers.indexOf(ph->first);
            if (p < 0 || p >= groups) continue;  // a number the English template lacks stays as it is
            result += QStringView(m.out).mid(last, i - last);
            result += match.capturedView(static_cast<int>(p) + 1);
            last = i + ph->second;
            i = last - 1;
        }
        result += QStringView(m.out).mid(last);
        return result;
    }
    return std::nullopt;
}

QString ExtraTr::lookup(const QString &en) { return lookupIn(AppLang::code().value(), en); }

QString ExtraTr::lookupIn(const QString &code, const QString &en) {
    ExtraLangState *st = extraStateFor(code);
    if (!st) return en;
    if (!st->ready) st->build();
    const auto it = st->known.constFind(en);
    if (it != st->known.constEnd()) return *it;
    QString result = st->moldSet().apply(en).value_or(en);
    if (st->memo > kMemoLimit) {
        st->known = st->fixed;
        st->memo = 0;
    }
    st->known.insert(en, result);
    ++st->memo;
    return result;
}

qsizetype ExtraTr::memoSize(const QString &lang) {
    const ExtraLangState *st = extraStateFor(lang);
    return st ? st->memo : 0;
}

void ExtraTr::clearMemos() {
    for (ExtraLangState &st : extraStates()) {
        if (!st.ready) continue;
        st.known = st.fixed;
        st.memo = 0;
    }
}

const MoldSet &ExtraTr::moldsOf(const QString &lang) {
    static const MoldSet none;
    ExtraLangState *st = extraStateFor(lang);
    return st ? st->moldSet() : none;
}

} // namespace zelto
