/*
 * Guesses the language of a message by counting letters and common words. Code, links and names
 * are blanked first; the weighted share of Japanese characters then decides between Japanese,
 * mixed and Latin script, and only Latin script goes on to the word lists that tell Portuguese
 * from English. Guesses for shorter texts are kept per thread, and the choice to translate rests
 * on the same guess.
 */
#include "zelto/core/text_lang.h"

#include "zelto/core/utf16_text.h"

#include <QCache>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <vector>

namespace zelto {

namespace {

using Re = QRegularExpression;


// Blanked out in this order. "\z" is the very end of the text, so an
// unclosed fence swallows the rest.
const std::vector<Re> &nonProsePatterns() {
    // The order matters. Inline code before fences would take two backticks of a fence as an empty
    // span and leave the code standing. Paths before links would leave "https" behind as a word,
    // and mentions before e-mail addresses would leave the part ahead of the @.
    static const std::vector<Re> patterns = [] {
        const auto u = Re::UseUnicodePropertiesOption;
        const auto ui = Re::UseUnicodePropertiesOption | Re::CaseInsensitiveOption;
        return std::vector<Re>{
            Re(QStringLiteral("```[\\s\\S]*?(```|\\z)"), u),
            Re(QStringLiteral("`[^`\\n]*`"), u),
            Re(QStringLiteral("(?:https?://|www\\.)\\S+"), ui),
            Re(QStringLiteral("[\\p{L}\\p{N}_.+\\-]+@[\\p{L}\\p{N}_\\-]+(?:\\.[\\p{L}\\p{N}_\\-]+)+"), u),
            Re(QStringLiteral("@[\\p{L}\\p{N}_.\\-]+"), u),
            Re(QStringLiteral("[A-Za-z0-9_.~\\-]*[/\\\\][A-Za-z0-9_.~\\-/\\\\]+"), u),
            Re(QStringLiteral("(?<![\\p{L}\\p{N}_\\-])[\\p{L}\\p{N}_\\-]+\\.(?:php|dart|tsx?|jsx?|mjs|json|md|png|jpe?g|gif|"
                              "webp|svg|pdf|apk|aab|ipa|dmg|exe|zip|gz|sh|py|txt|csv|xlsx?|docx?|pptx?|html?|css|ya?ml|"
                              "log|sql|bak|env|conf|mp4|mp3|wav)(?![\\p{L}\\p{N}_])"),
               ui),
        };
    }();
    return patterns;
}

// The character classes: hiragana; kanji and katakana; Latin letters.
bool isHiragana(char16_t c) { return c >= 0x3041 && c <= 0x309F; }
// The middle dot U+30FB and the long vowel mark U+30FC lie between the ranges and count for no
// class. Neither do kanji that take two surrogates.
bool isKanji(char16_t c) {
    return (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FD && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF66 && c <= 0xFF9D);
}
bool isLatin(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
           (c >= 0xF8 && c <= 0x24F);
}

QSet<QString> wordSet(std::initializer_list<const char *> words) {
    QSet<QString> s;
    for (const char *w : words) s.insert(QString::fromUtf8(w));
    return s;
}

const QSet<QString> &ptWords() {
    static const QSet<QString> s = wordSet(
        {"de", "da", "das", "dos", "em", "na", "nas", "nos", "o", "os", "e", "é", "um", "uma", "que", "não", "nao", "para",
         "pra", "pro", "com", "por", "mas", "você", "voce", "vc", "está", "esta", "isso", "isto", "também", "tambem", "já",
         "mais", "muito", "obrigado", "obrigada", "olá", "ola", "tudo", "sim", "foi", "ficou", "tem", "fazer", "depois",
         "quando", "como", "onde", "porque", "então", "entao", "agora", "só", "sem", "vai", "vou", "eu", "ele", "ela", "meu",
         "minha", "seu", "sua", "aqui", "ainda", "ao", "aos", "pelo", "pela", "num", "numa", "bom", "dia", "tá", "ta", "né",
         "kkk", "blz", "oi", "sobre", "alguma", "algum", "coisa", "hoje", "ontem", "amanhã", "são", "ser", "estou",
         "estava", "fiz", "faz", "ver", "vez", "cada", "mesmo", "outro", "outra", "nada", "bem", "aí", "lá", "deve", "pode",
         "preciso", "todos", "todas", "essa", "esse", "este", "nossa", "nosso", "se", "sei", "tô", "gente"});
    return s;
}

// "a", "as", "do" and "no", spelled alike in Portuguese and English, are in neither list, so they
// sway no count.
const QSet<QString> &enWords() {
    static const QSet<QString> s = wordSet(
        {"the", "and", "you", "is", "are", "was", "were", "please", "thanks", "thank", "hello", "hi", "with", "for", "what",
         "would", "can", "this", "that", "of", "to", "in", "it", "on", "have", "has", "not", "will", "be", "i", "we", "they",
         "my", "your", "our", "from", "at", "by", "an", "or", "but", "if", "all", "just", "there", "which", "been",
         "should", "could", "yes", "its", "it's", "did", "does", "how", "when", "where", "why", "still", "only", "also",
         "into", "than", "then", "now", "new", "about", "some", "something", "today", "tomorrow", "yesterday", "need",
         "see", "get", "got", "make", "these", "those", "their", "here", "after", "before", "because", "so"});
    return s;
}

bool hasPtAccent(const QString &w) {
    static const QString accents = QStringLiteral("ãõçâêôáíóúà");
    for (QChar c : w)
        if (accents.contains(c)) return true;
    return false;
}

// A word adds at most one to a count, even when it is both listed and accented like "não". "Bom
// dia, thanks" scores 2 to 1 for Portuguese; a tie, 0 to 0 included, gives "latin".
QString latinKind(const QString &s) {
    static const Re wordSplit(QStringLiteral("[^\\p{L}']+"), Re::UseUnicodePropertiesOption);
    static const Re edgeApostrophes(QStringLiteral("^'+|'+$"));
    int p = 0, e = 0;
    for (QString w : s.toLower().split(wordSplit)) {
        // The splitter keeps apostrophes for the sake of "it's"; those serving as quotation marks
        // would hide a listed word.
        w.remove(edgeApostrophes);
        if (w.isEmpty()) continue;
        if (ptWords().contains(w) || hasPtAccent(w)) ++p;
        if (enWords().contains(w)) ++e;
    }
    if (p > e) return QStringLiteral("pt");
    if (e > p) return QStringLiteral("en");
    return QStringLiteral("latin");
}

} // namespace

QString stripNonProse(const QString &text) {
    // PCRE refuses malformed UTF-16, so lone surrogates must go before the patterns run.
    QString s = withoutLoneSurrogates(text);
    for (const Re &re : nonProsePatterns()) s.replace(re, QStringLiteral(" "));
    return s;
}

namespace {

TextLangInfo langGuessOf(const QString &text) {
    const QString s = stripNonProse(text);
    int h = 0, k = 0, l = 0;
    for (QChar ch : s) {
        const char16_t c = ch.unicode();
        if (isHiragana(c)) ++h;
        else if (isKanji(c)) ++k;
        else if (isLatin(c)) ++l;
    }
    // Five kanji give j = 6. Beside three Latin letters r is 0.67 and the text Japanese, beside
    // six it is 0.5 and "mixed", beside eighteen it is 0.25 and the words decide.
    const double j = 1.8 * h + 1.2 * k;
    const double r = l + j > 0 ? j / (l + j) : 0;
    // Without Japanese characters three Latin letters are needed, so "ok" stays unjudged, while a
    // lone kana already gives r = 1.
    if (h + k == 0 && l <= 2) return {};
    if (r >= 0.6) return {QStringLiteral("ja")};
    if (r > 0.4) return {QStringLiteral("mixed")};
    return {latinKind(s)};
}

constexpr int kKeptLangGuesses = 2000;
constexpr qsizetype kMaxGuessedTextLength = 2000;

} // namespace

TextLangInfo detectTextLangInfo(const QString &text) {
    // A message list asks again for every row it lays out at a new width.
    if (text.size() > kMaxGuessedTextLength) return langGuessOf(text);
    // The guess depends on the text alone, so entries cannot go stale, and a cache per thread
    // needs no lock.
    thread_local QCache<QString, TextLangInfo> kept(kKeptLangGuesses);
    if (const TextLangInfo *known = kept.object(text)) return *known;
    TextLangInfo info = langGuessOf(text);
    // The cache owns this object and may delete it on a later insert, so callers get a copy.
    // Entries cost 1 each by default, making the limit a number of texts.
    kept.insert(text, new TextLangInfo(info));
    return info;
}

QString detectTextLang(const QString &text) { return detectTextLangInfo(text).lang; }

// "Bom dia" is worth translating for "jp" but not for "pt". Other Latin-script text is translated
// only into Japanese; mixed and unjudged texts are left alone.
bool worthAutoTranslate(const QString &text, const QString &target) {
    const QString t = target == QLatin1String("jp") ? QStringLiteral("ja") : target;
    const QString d = detectTextLang(text);
    if (d == QLatin1String("ja") || d == QLatin1String("pt") || d == QLatin1String("en")) return d != t;
    if (d == QLatin1String("latin")) return t == QLatin1String("ja");
    return false;
}

} // namespace zelto
