#include "zelto/screens/details/code_view.h"

#include "framework/workers.h"

#include <QFutureWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextCursor>
#include <QTextBlock>
#include <QtConcurrent/QtConcurrentRun>

#include <climits>
#include <cmath>

namespace zelto {

namespace {

// The JavaScript "." (anything but a line end), written out for PCRE2.
#define CODE_ANY_CHAR "[^\\n\\r\\x{2028}\\x{2029}]"

const QSet<QString> &codeKeywords() {
    static const QSet<QString> words = [] {
        const char *list[] = {
            "if", "else", "elif", "for", "while", "do", "switch", "case", "default", "break", "continue", "return",
            "function", "func", "fn", "def", "class", "interface", "enum", "struct", "extends", "implements", "import",
            "from", "export", "package", "use", "namespace", "new", "try", "catch", "finally", "throw", "throws",
            "raise", "except", "with", "as", "in", "is", "not", "and", "or", "const", "let", "var", "final", "static",
            "public", "private", "protected", "async", "await", "yield", "void", "int", "double", "bool", "string",
            "String", "true", "false", "null", "None", "True", "False", "nil", "this", "self", "super", "echo",
            "lambda", "pass", "then", "fi", "esac", "select", "insert", "update", "delete", "where", "join", "left",
            "inner", "group", "order", "by", "values", "into", "create", "table", "SELECT", "INSERT", "UPDATE",
            "DELETE", "FROM", "WHERE", "JOIN", "LEFT", "INNER", "GROUP", "ORDER", "BY", "VALUES", "INTO", "CREATE",
            "TABLE", "AND", "OR", "NOT", "NULL", "AS", "ON", "LIMIT", "typeof", "instanceof", "required", "late",
            "extern", "type", "match"};
        QSet<QString> out;
        for (const char *w : list) out.insert(QString::fromLatin1(w));
        return out;
    }();
    return words;
}

bool hashCommentExt(const QString &ext) {
    static const QSet<QString> exts{"py", "sh", "bash", "yaml", "yml", "toml", "rb", "conf", "ini", "env", "php", "ps1", "r"};
    return exts.contains(ext);
}

// One scanner per comment flavour: plain code, with hash comments, with dash comments.
const QRegularExpression &codeScanner(bool hash, bool dash) {
    const auto build = [](bool withHash, bool withDash) {
        QString p = QStringLiteral("/\\*[\\s\\S]*?(?:\\*/|\\z)|//[^\\n]*");
        if (withHash) p += QStringLiteral("|#[^\\n]*");
        if (withDash) p += QStringLiteral("|--[^\\n]*");
        p += QStringLiteral("|\"(?:\\\\" CODE_ANY_CHAR "|[^\"\\\\\\n])*\"?");
        p += QStringLiteral("|'(?:\\\\" CODE_ANY_CHAR "|[^'\\\\\\n])*'?");
        p += QStringLiteral("|`(?:\\\\" CODE_ANY_CHAR "|[^`\\\\])*`?");
        p += QStringLiteral("|\\b\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?\\b|\\b0x[0-9a-fA-F]+\\b");
        p += QStringLiteral("|[A-Za-z_$][A-Za-z0-9_$]*");
        return QRegularExpression(p);
    };
    static const QRegularExpression plain = build(false, false);
    static const QRegularExpression withHash = build(true, false);
    static const QRegularExpression withDash = build(false, true);
    return hash ? withHash : dash ? withDash : plain;
}

CodeTok codeClassOf(QStringView m, bool hash, bool dash) {
    if (m.startsWith(u"/*") || m.startsWith(u"//")) return CodeTok::comment;
    if (hash && m.startsWith(u'#')) return CodeTok::comment;
    if (dash && m.startsWith(u"--")) return CodeTok::comment;
    const QChar c = m.front();
    if (c == u'"' || c == u'\'' || c == u'`') return CodeTok::string;
    if (c >= u'0' && c <= u'9') return CodeTok::number;
    return codeKeywords().contains(m.toString()) ? CodeTok::keyword : CodeTok::plain;
}

// Cuts `text` by the matches of `re`: the gaps plain, each match classed by `classOf`.
template <typename ClassOf>
void scanSpans(const QString &text, const QRegularExpression &re, QList<CodeSpan> &out, ClassOf classOf) {
    qsizetype at = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0) continue;
        if (m.capturedStart() > at) out.append({text.mid(at, m.capturedStart() - at), CodeTok::plain});
        out.append({m.captured(), classOf(m.capturedView())});
        at = m.capturedEnd();
    }
    if (at < text.size()) out.append({text.mid(at), CodeTok::plain});
}

QList<CodeSpan> genericSpans(const QString &text, const QString &ext) {
    const bool hash = hashCommentExt(ext);
    const bool dash = ext == QLatin1String("sql");
    QList<CodeSpan> out;
    scanSpans(text, codeScanner(hash, dash), out, [hash, dash](QStringView m) { return codeClassOf(m, hash, dash); });
    return out;
}

CodeLines splitIntoLines(const QList<CodeSpan> &spans) {
    CodeLines lines(1);
    for (const CodeSpan &s : spans) {
        qsizetype from = 0;
        for (bool first = true;; first = false) {
            const qsizetype lf = s.text.indexOf(u'\n', from);
            const qsizetype end = lf < 0 ? s.text.size() : lf;
            if (!first) lines.append(CodeLine());
            if (end > from) lines.last().append({s.text.mid(from, end - from), s.cls});
            if (lf < 0) break;
            from = lf + 1;
        }
    }
    return lines;
}

#undef CODE_ANY_CHAR

} // namespace

QString codeTokName(CodeTok cls) {
    switch (cls) {
    case CodeTok::plain: return QStringLiteral("plain");
    case CodeTok::keyword: return QStringLiteral("keyword");
    case CodeTok::tag: return QStringLiteral("tag");
    case CodeTok::attr: return QStringLiteral("attr");
    case CodeTok::string: return QStringLiteral("string");
    case CodeTok::comment: return QStringLiteral("comment");
    case CodeTok::number: return QStringLiteral("number");
    }
    return QStringLiteral("plain");
}

QString CodeSpan::toString() const { return codeTokName(cls) + u':' + text; }

CodeMode codeModeFor(const QString &ext) {
    static const QSet<QString> plain{"txt", "md", "log", "csv", "tsv", "eml", ""};
    static const QSet<QString> markup{"html", "htm", "xml", "vue", "svelte", "svg", "xhtml"};
    if (plain.contains(ext)) return CodeMode::plain;
    if (markup.contains(ext)) return CodeMode::markup;
    return CodeMode::code;
}

QList<CodeSpan> markupSpans(const QString &text) {
    static const QRegularExpression outer(QStringLiteral("<!--[\\s\\S]*?(?:-->|\\z)|<[^<>]*>?"));
    static const QRegularExpression inner(
        QStringLiteral("^</?|/?>\\z|\"[^\"]*\"?|'[^']*'?|[A-Za-z_:][\\w:.-]*"));
    QList<CodeSpan> out;
    qsizetype at = 0;
    auto it = outer.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0) continue;
        if (m.capturedStart() > at) out.append({text.mid(at, m.capturedStart() - at), CodeTok::plain});
        at = m.capturedEnd();
        const QString tag = m.captured();
        if (tag.startsWith(QLatin1String("<!--"))) {
            out.append({tag, CodeTok::comment});
            continue;
        }
        bool named = false;
        scanSpans(tag, inner, out, [&named](QStringView piece) {
            if (piece.startsWith(u'<') || piece.endsWith(u'>')) return CodeTok::tag;
            if (piece.startsWith(u'"') || piece.startsWith(u'\'')) return CodeTok::string;
            if (!named) {
                named = true;
                return CodeTok::tag;
            }
            return CodeTok::attr;
        });
    }
    if (at < text.size()) out.append({text.mid(at), CodeTok::plain});
    return out;
}

CodeLines highlightLines(const QString &text, const QString &ext) {
    switch (codeModeFor(ext)) {
    case CodeMode::plain: return splitIntoLines({CodeSpan{text, CodeTok::plain}});
    case CodeMode::markup: return splitIntoLines(markupSpans(text));
    case CodeMode::code: break;
    }
    return splitIntoLines(genericSpans(text, ext));
}

// ---- the view

// The text area, with what the gutter needs of its layout.
class CodeText : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    QTextBlock firstVisible() const { return firstVisibleBlock(); }
    QRectF geometryOf(const QTextBlock &block) const {
        return blockBoundingGeometry(block).translated(contentOffset());
    }
    void setMargins(int left, int top, int right, int bottom) { setViewportMargins(left, top, right, bottom); }
};

class CodeGutter : public QWidget {
public:
    explicit CodeGutter(CodeView *view) : QWidget(view), view_(view) { setObjectName(QStringLiteral("code-view-gutter")); }

protected:
    void paintEvent(QPaintEvent *event) override { view_->paintGutter(event); }

private:
    CodeView *view_;
};

namespace {

QFont codeFont() {
    QFont f;
    f.setFamilies({QStringLiteral("monospace"), QStringLiteral("Menlo"), QStringLiteral("Consolas"),
                   QStringLiteral("Roboto Mono"), QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(CodeView::kFontPixelSize * 72.0 / 96.0);
    return f;
}

const QColor kCodeNumberColor(0x94, 0xA3, 0xB8);

} // namespace

QTextCharFormat CodeView::formatFor(CodeTok cls) {
    QTextCharFormat f;
    switch (cls) {
    case CodeTok::plain: f.setForeground(QColor(0x1E, 0x29, 0x3B)); break;
    case CodeTok::keyword:
        f.setForeground(QColor(0x7C, 0x3A, 0xED));
        f.setFontWeight(QFont::DemiBold);
        break;
    case CodeTok::tag: f.setForeground(QColor(0x1D, 0x4E, 0xD8)); break;
    case CodeTok::attr: f.setForeground(QColor(0xB4, 0x53, 0x09)); break;
    case CodeTok::string: f.setForeground(QColor(0x04, 0x78, 0x57)); break;
    case CodeTok::comment:
        f.setForeground(kCodeNumberColor);
        f.setFontItalic(true);
        break;
    case CodeTok::number: f.setForeground(QColor(0xB4, 0x53, 0x09)); break;
    }
    return f;
}

qreal CodeView::gutterWidthFor(int lineCount) {
    int digits = 1;
    for (int n = std::max(lineCount, 1); n >= 10; n /= 10) ++digits;
    return digits * 8.5 + 14;
}

CodeView::CodeView(QString text, QString ext, QWidget *parent)
    : QWidget(parent), text_(std::move(text)), mode_(codeModeFor(ext)) {
    setObjectName(QStringLiteral("code-view"));
    text_.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(0x1E, 0x29, 0x3B));
    setPalette(pal);

    auto *edit = new CodeText(this);
    edit_ = edit;
    edit_->setObjectName(QStringLiteral("code-view-text"));
    edit_->setReadOnly(true);
    edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setFont(codeFont());
    edit_->setPalette(pal);
    edit_->document()->setDocumentMargin(0);
    edit_->document()->setUndoRedoEnabled(false);
    // The text area starts a line at each of these.
    qsizetype breaks = 0;
    for (const QChar c : std::as_const(text_))
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) ++breaks;
    lineCount_ = static_cast<int>(std::min<qsizetype>(breaks + 1, INT_MAX));
    loadedChars_ = sliceEnd(0);
    edit_->setPlainText(loadedChars_ >= text_.size() ? text_ : text_.left(loadedChars_));
    if (!loaded()) {
        nextSlice_.setCallback([this] { appendSlice(); });
        nextSlice_.start(framework::Duration(0));
    }
    gutter_ = new CodeGutter(this);
    gutter_->setFont(codeFont());
    connect(edit_, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy != 0) gutter_->scroll(0, dy);
        else gutter_->update(0, rect.y(), gutter_->width(), rect.height());
        colourVisible();
    });
    placeGutter();

    if (mode_ == CodeMode::plain) return;
    if (text_.size() <= kInlineHighlightChars) {
        setLines(std::make_shared<const CodeLines>(highlightLines(text_, ext)));
        return;
    }
    auto *watcher = new QFutureWatcher<std::shared_ptr<const CodeLines>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        setLines(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(framework::workers(), [text = text_, ext]() {
        return std::make_shared<const CodeLines>(highlightLines(text, ext));
    }));
}

CodeView::~CodeView() {
    // The text area still reports updates while QWidget's destructor hides it.
    disconnect(edit_, nullptr, this, nullptr);
}

qsizetype CodeView::sliceEnd(qsizetype from) const {
    if (text_.size() - from <= (from == 0 ? kTextAtOnceChars : kTextSliceChars)) return text_.size();
    const qsizetype lf = text_.indexOf(u'\n', from + kTextSliceChars);
    // A final line feed goes with the slice before it.
    return lf < 0 || lf + 1 == text_.size() ? text_.size() : lf;
}

void CodeView::appendSlice() {
    const qsizetype end = sliceEnd(loadedChars_);
    // Each slice after the first starts with the line feed that ended the one before.
    QTextCursor at(edit_->document());
    at.movePosition(QTextCursor::End);
    at.insertText(text_.mid(loadedChars_, end - loadedChars_));
    loadedChars_ = end;
    colourVisible();
    if (loaded()) emit textLoaded();
    else nextSlice_.start(framework::Duration(0));
}

void CodeView::setLines(std::shared_ptr<const CodeLines> lines) {
    lines_ = std::move(lines);
    coloured_ = QVector<bool>(lines_->size(), false);
    colourVisible();
    emit highlightReady();
}

void CodeView::colourVisible() {
    if (!lines_ || colouring_) return;
    colouring_ = true;
    auto *edit = static_cast<CodeText *>(edit_);
    const int height = edit->viewport()->height();
    // One screen above and below too, so a short scroll shows colour at once.
    QTextBlock block = edit->firstVisible();
    for (int back = 0; back < 60 && block.previous().isValid(); ++back) block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const int n = block.blockNumber();
        if (edit->geometryOf(block).top() > 2 * height) break;
        if (n >= coloured_.size() || n >= lines_->size() || coloured_[n]) continue;
        coloured_[n] = true;
        QList<QTextLayout::FormatRange> ranges;
        int at = 0;
        for (const CodeSpan &s : (*lines_)[n]) {
            const int len = static_cast<int>(s.text.size());
            if (s.cls != CodeTok::plain) ranges.append({at, len, formatFor(s.cls)});
            at += len;
        }
        if (ranges.isEmpty() || !block.layout()) continue;
        block.layout()->setFormats(ranges);
        edit->document()->markContentsDirty(block.position(), block.length());
    }
    colouring_ = false;
}

void CodeView::paintGutter(QPaintEvent *event) {
    QPainter p(gutter_);
    p.fillRect(event->rect(), Qt::white);
    p.setPen(kCodeNumberColor);
    p.setFont(edit_->font());
    auto *edit = static_cast<CodeText *>(edit_);
    const int lineHeight = edit->fontMetrics().height();
    for (QTextBlock block = edit->firstVisible(); block.isValid(); block = block.next()) {
        const QRectF geo = edit->geometryOf(block);
        if (geo.top() > event->rect().bottom()) break;
        if (!block.isVisible() || geo.bottom() < event->rect().top()) continue;
        const QRectF cell(0, geo.top(), gutter_->width() - kNumberRightPadding, lineHeight);
        p.drawText(cell, Qt::AlignRight | Qt::AlignTop, QString::number(block.blockNumber() + 1));
    }
}

void CodeView::placeGutter() {
    const int gutter = static_cast<int>(std::ceil(gutterWidth()));
    edit_->setGeometry(rect());
    static_cast<CodeText *>(edit_)->setMargins(gutter, kListPadding, kCodeRightPadding, kListPadding);
    gutter_->setGeometry(0, kListPadding, gutter, std::max(0, height() - 2 * kListPadding));
}

void CodeView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeGutter();
}

} // namespace zelto
