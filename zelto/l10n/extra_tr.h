#pragma once
// The translator of English texts into the four extra languages (tl, zh, vi,
// es): the seven fixed groups, the table of English texts and then the
// templates ("molds") whose placeholders recover the values inside a text.
// Results of the template step are memoised per language; a memo that would
// pass 4,000 entries is emptied wholesale before the next result is stored.

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zelto {

// Compiled templates of one language: each English template becomes an
// anchored pattern with one lazy capture per "{n}"; the longest patterns are
// tried first.
class MoldSet {
public:
    MoldSet() = default;
    // Pairs of (English template, translated template), in table order.
    explicit MoldSet(const std::vector<std::pair<QString, QString>> &pairs);

    // The translated template of the first mold that matches `en`, its
    // placeholders filled from the captures; none when no mold matches.
    std::optional<QString> apply(const QString &en) const;

    std::size_t size() const { return molds_.size(); }
    // The pattern text of mold i (after sorting), for tests.
    QString pattern(std::size_t i) const { return molds_[i].re.pattern(); }

private:
    struct Mold {
        QRegularExpression re;
        QString out;
        QList<int> numbers;  // the placeholder numbers of the English template, in order
    };
    std::vector<Mold> molds_;
};

class ExtraTr {
public:
    ExtraTr() = delete;

    static constexpr qsizetype kMemoLimit = 4000;

    // The translation of `en` into the current extra language, or `en`.
    static QString lookup(const QString &en);
    // The same for the language `code` (the current one, already read by the caller).
    static QString lookupIn(const QString &code, const QString &en);

    // The number of memoised template results of `lang`.
    static qsizetype memoSize(const QString &lang);
    // Empties every memo (the compiled templates stay).
    static void clearMemos();
    // The compiled templates of `lang` (built on first use); an empty set for
    // a code that is not an extra language.
    static const MoldSet &moldsOf(const QString &lang);
};

} // namespace zelto
