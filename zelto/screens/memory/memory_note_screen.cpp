/*
 * Shows one memory note on a page that switches between a viewer and an editor, and hands back a
 * tapped tag as the page's result. The store holds the current notes: its changes rebuild the
 * viewer as a whole, while in the editor they refresh the folder and tag rows and leave the typed
 * text alone. Loading, saving and deleting run as coroutines that hold a QPointer to the screen
 * and test it after each wait before touching members. A counter of fetches lets a late answer be
 * recognised and dropped. Code that changes the mode sets the note, edit base and error first and
 * then calls showMode().
 */
#include "zelto/screens/memory/memory_note_screen.h"

#include "zelto/core/memory_store.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/memory/memory_markdown.h"
#include "zelto/screens/memory/memory_widgets.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace zelto {
namespace {

constexpr char32_t kNoteCheckGlyph = 0xe06c;    // check
constexpr char32_t kNoteEditGlyph = 0xe1f9;     // pencil
constexpr char32_t kNoteTrashGlyph = 0xe18e;    // trash
constexpr char32_t kNoteLinkGlyph = 0xe102;     // link
constexpr char32_t kNoteBackGlyph = 0xe0a1;     // corner-down-left
constexpr char32_t kNoteSourceGlyph = 0xe117;   // message-square
constexpr char32_t kNoteLockGlyph = 0xe10b;     // lock
// Counted after the note's explicit tags are filtered out, so tags already chosen take none of
// these places.
constexpr int kNoteSuggestedTags = 12;

// Compares without regard to case: "Work" is found in a list that holds "work". An empty list
// gives false.
bool noteContainsLower(const QStringList &list, const QString &item) {
    const QString key = item.toLower();
    return std::any_of(list.cbegin(), list.cend(), [&](const QString &x) { return x.toLower() == key; });
}

// Both modes use this box. The viewer's copy is later found again by its object name, so the name
// here and the one in updateErrorBoxes() must stay the same. Plain text format keeps markup in a
// message from being interpreted.
QLabel *noteErrorBox(QWidget *parent) {
    auto *box = new QLabel(parent);
    box->setObjectName(QStringLiteral("memory-error"));
    box->setWordWrap(true);
    box->setTextFormat(Qt::PlainText);
    box->setStyleSheet(QStringLiteral("QLabel { background: #FEF2F2; border: 1px solid #FECACA; border-radius: 8px;"
                                      " color: #B91C1C; padding: 8px 10px 8px 10px; font-size: 13px; }"));
    box->hide();
    return box;
}

QPushButton *noteOutlined(const QString &key, char32_t icon, const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(key);
    b->setIcon(lucideIcon(icon, palette::kPrimary, 14));
    b->setCursor(Qt::PointingHandCursor);
    // Without focus of its own, the button leaves the keyboard focus in the text when it is
    // clicked.
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #0A58CA; border: 1px solid #CBD5E1;"
                                    " border-radius: 8px; padding: 5px 10px; font-size: 13px; }"
                                    "QPushButton:hover { background: #EFF6FF; }"));
    return b;
}

// The content must already have its layout when it comes here, as QScrollArea asks for that before
// setWidget(). The scroll area then becomes its parent, which is why the two pages can be created
// without one.
QScrollArea *noteScroll(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    // The content follows the width of the viewport, so labels and tag rows wrap to it; with the
    // horizontal bar off there would be no other way to reach text that runs out at the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);
    scroll->setWidget(content);
    return scroll;
}

// Shift+Enter in a text field breaks the line as Enter does: the field would
// put in a line separator, which the note would keep as typed.
class PlainLineBreaks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::InsertLineSeparator)) {
            // A read-only field, or a watched object of another type, falls through to the default
            // handling.
            if (auto *edit = qobject_cast<QPlainTextEdit *>(watched); edit && !edit->isReadOnly()) {
                edit->insertPlainText(QStringLiteral("\n"));
                // Returning true ends the event here; otherwise the field would handle the same
                // key press too and add its own separator after the line feed.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Returns the box and hands its layout back through the reference, so that callers can fill it.
// The box owns the layout. The size policy announces that the height depends on the width, since
// chips that no longer fit in a row move to the next.
QWidget *noteWrapBox(detail::WrapLayout *&layout, QWidget *parent) {
    auto *box = new QWidget(parent);
    layout = new detail::WrapLayout(box, 6, 6);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    return box;
}

} // namespace

// Looks in the given vault first, so a note there wins over a company note of the same title. The
// fallback goes one way: a personal note can reach company notes, but a link in a company note
// does not resolve to a personal one.
std::optional<MemoryNote> resolveMemoryLink(MemoryVault vault, const QString &link) {
    const QString target = memoryLinkTarget(link);
    if (target.isEmpty()) return std::nullopt;
    if (auto found = MemoryStore::I().state(vault).value().byTitle(target)) return found;
    if (vault == MemoryVault::personal) return MemoryStore::I().company.value().byTitle(target);
    return std::nullopt;
}

// Gives the folder ids the user may save into, where 0 stands for the whole company. With
// canCreate set, folder 3 open for reading and editing, folder 5 for reading alone, and an
// editable current note in 5, the result is 5, 0, 3. The order matters, because the constructor
// takes the first entry as its default.
QList<qint64> memoryEditableFolders(const MemoryVaultState &state, const std::optional<MemoryNote> &current) {
    QList<qint64> out;
    if (state.canCreate) out << 0;
    for (const MemoryFolder &f : state.folders)
        if (f.canEdit && f.canRead) out << f.id;
    // An editable note keeps its own folder as a choice even when the rules above leave that
    // folder out; without it the folder box would have no entry for where the note is now.
    if (current && current->canEdit && !out.contains(current->folderId)) out.prepend(current->folderId);
    return out;
}

namespace {
// A page closed without a pick returns an invalid QVariant, whose type does not match, and so
// becomes nullopt. The type is compared exactly, with no conversion tried.
std::optional<MemoryTagPick> notePickOf(const QVariant &v) {
    if (v.metaType() != QMetaType::fromType<MemoryTagPick>()) return std::nullopt;
    return v.value<MemoryTagPick>();
}
} // namespace

// Finishes when the pushed page closes. The result is the tag tapped on that page or on one opened
// from it, or nullopt after a plain close.
QCoro::Task<std::optional<MemoryTagPick>> openMemoryNote(QWidget *context, MemoryNote note) {
    auto pushed = Nav::push(context, new MemoryNoteScreen(note.vault, note), QStringLiteral("memory/") + note.ref());
    co_return notePickOf(co_await std::move(pushed));
}

// The title, tags and folder are starting values for the editor. In the company vault the
// constructor replaces a folder the user cannot edit.
QCoro::Task<std::optional<MemoryTagPick>> openNewMemoryNote(QWidget *context, MemoryVault vault, qint64 folderId,
                                                            QString title, QStringList tags) {
    auto *screen = new MemoryNoteScreen(vault, std::nullopt, {std::move(title), std::move(tags), folderId});
    auto pushed = Nav::push(context, screen, QStringLiteral("memory/new"));
    co_return notePickOf(co_await std::move(pushed));
}

// ---- the screen

MemoryNoteScreen::MemoryNoteScreen(MemoryVault vault, std::optional<MemoryNote> note, Start start, QWidget *parent)
    : QWidget(parent), vault_(vault), note_(std::move(note)) {
    setObjectName(QStringLiteral("memory-note-screen"));
    // Without a note the screen starts in the editor. From here on, being in the viewer implies
    // that note_ is set, which shownNote() and the title in rebuildBar() rely on.
    editing_ = !note_;
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    modes_ = new QStackedWidget(this);

    // The viewer: rebuilt as a whole whenever the vaults change.
    viewerPage_ = new QWidget;
    viewerPage_->setObjectName(QStringLiteral("memory-viewer"));
    viewer_ = new QVBoxLayout(viewerPage_);
    viewer_->setContentsMargins(16, 14, 16, 20);
    viewer_->setSpacing(10);
    // This is page 0 of the stack and the editor is page 1. showMode() selects them by number, so
    // the order of the two addWidget() calls must stay.
    modes_->addWidget(noteScroll(viewerPage_, modes_));

    // The editor: the fields stay for the screen's life, the rows around them follow the state.
    editorPage_ = new QWidget;
    editorPage_->setObjectName(QStringLiteral("memory-editor"));
    auto *ed = new QVBoxLayout(editorPage_);
    ed->setContentsMargins(16, 14, 16, 20);
    ed->setSpacing(10);
    editorError_ = noteErrorBox(editorPage_);
    ed->addWidget(editorError_);
    title_ = new QLineEdit(editorPage_);
    title_->setObjectName(QStringLiteral("memory-title"));
    title_->setPlaceholderText(zelto::tr("Título", "タイトル", "Title"));
    const QFont titleFont = kitFont(18, QFont::Bold);
    title_->setFont(titleFont);
    title_->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #E2E8F0; padding: 6px 0; color: #1E293B; %1 }")
                              .arg(fontCss(titleFont)));
    ed->addWidget(title_);
    folderRow_ = new QWidget(editorPage_);
    auto *folderLine = new QHBoxLayout(folderRow_);
    folderLine->setContentsMargins(0, 0, 0, 0);
    auto *folderLabel = new QLabel(zelto::tr("Pasta", "フォルダー", "Folder"), folderRow_);
    folderLabel->setStyleSheet(QStringLiteral("color: #475569; font-size: 12px;"));
    folderLine->addWidget(folderLabel);
    folder_ = new QComboBox(folderRow_);
    folder_->setObjectName(QStringLiteral("memory-folder"));
    folderLine->addWidget(folder_, 1);
    ed->addWidget(folderRow_);
    noFolder_ = new QLabel(zelto::tr("Você não pode criar notas na memória da empresa.", "会社のメモリーにノートを作成する権限がありません。",
                                     "You cannot create notes in the company memory."),
                           editorPage_);
    noFolder_->setObjectName(QStringLiteral("memory-folder-none"));
    noFolder_->setWordWrap(true);
    noFolder_->setStyleSheet(QStringLiteral("color: #DC2626; font-size: 13px;"));
    ed->addWidget(noFolder_);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *linkBtn = noteOutlined(QStringLiteral("memory-insert-link"), kNoteLinkGlyph,
                                 zelto::tr("Ligar a uma nota", "ノートにリンク", "Link a note"), editorPage_);
    auto *boldBtn = noteOutlined(QStringLiteral("memory-insert-bold"), 0xe05d, zelto::tr("Negrito", "太字", "Bold"), editorPage_);
    auto *listBtn = noteOutlined(QStringLiteral("memory-insert-list"), 0xe106, zelto::tr("Lista", "リスト", "List"), editorPage_);
    buttons->addWidget(linkBtn);
    buttons->addWidget(boldBtn);
    buttons->addWidget(listBtn);
    buttons->addStretch(1);
    ed->addLayout(buttons);
    body_ = new QPlainTextEdit(editorPage_);
    body_->setObjectName(QStringLiteral("memory-body"));
    body_->setPlaceholderText(zelto::tr("Escreva aqui. Use [[nome de outra nota]] para ligar e #tag para marcar.",
                                        "ここに書きます。[[別のノート名]] でリンク、#タグ で分類できます。",
                                        "Write here. Use [[another note]] to link and #tag to label."));
    body_->setFont(kitFont(14));
    // Tab types a tab character instead of moving the focus, so bullets can be indented; the
    // reading view takes the leading white space as their depth.
    body_->setTabChangesFocus(false);
    // The filter is a child of the field it watches and is deleted along with it.
    body_->installEventFilter(new PlainLineBreaks(body_));
    // Room for eight lines plus 16 pixels: with a line spacing of 20 that makes 8 * 20 + 16 = 176.
    body_->setMinimumHeight(8 * body_->fontMetrics().lineSpacing() + 16);
    body_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #E2E8F0; border-radius: 8px; padding: 6px; color: #1E293B; }"));
    ed->addWidget(body_, 1);
    auto *tagsLabel = new QLabel(zelto::tr("Tags", "タグ", "Tags"), editorPage_);
    tagsLabel->setStyleSheet(QStringLiteral("color: #475569; font-size: 12px; font-weight: 600;"));
    ed->addWidget(tagsLabel);
    tagsBox_ = noteWrapBox(tags_, editorPage_);
    ed->addWidget(tagsBox_);
    // The input shares the wrapping row with the tag chips, but lives as long as the screen while
    // the chips are rebuilt around it.
    tagInput_ = new QLineEdit(tagsBox_);
    tagInput_->setObjectName(QStringLiteral("memory-tag-input"));
    tagInput_->setPlaceholderText(zelto::tr("+ tag", "+ タグ", "+ tag"));
    tagInput_->setFixedWidth(150);
    tagInput_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #E2E8F0; border-radius: 12px; padding: 2px 8px; font-size: 12px; }"));
    suggestedBox_ = noteWrapBox(suggested_, editorPage_);
    ed->addWidget(suggestedBox_);
    if (vault_ == MemoryVault::personal) {
        auto *privacy = new QWidget(editorPage_);
        auto *line = new QHBoxLayout(privacy);
        line->setContentsMargins(0, 4, 0, 0);
        auto *lock = new QLabel(lucideGlyph(kNoteLockGlyph), privacy);
        lock->setFont(lucideFont(13));
        lock->setStyleSheet(QStringLiteral("color: #7C3AED;"));
        line->addWidget(lock, 0, Qt::AlignTop);
        auto *text = new QLabel(zelto::tr("Só você vê esta nota. A sua IA usa ela só quando conversa com você.",
                                          "このノートはあなただけが見られます。AIもあなたとの会話でのみ使います。",
                                          "Only you can see this note. Your AI uses it only when talking with you."),
                                privacy);
        text->setObjectName(QStringLiteral("memory-privacy"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
        line->addWidget(text, 1);
        ed->addWidget(privacy);
    }
    modes_->addWidget(noteScroll(editorPage_, modes_));
    column_->addWidget(modes_, 1);

    connect(title_, &QLineEdit::textChanged, this, [this] { rebuildBar(); });
    connect(title_, &QLineEdit::returnPressed, this, [this] { body_->setFocus(); });
    // Tags written in the body show up as chips while the user types, so the tag rows are rebuilt
    // on each change of the text.
    connect(body_, &QPlainTextEdit::textChanged, this, [this] { rebuildTags(); });
    connect(tagInput_, &QLineEdit::returnPressed, this, [this] { addTypedTag(); });
    connect(linkBtn, &QPushButton::clicked, this, [this] { framework::detach(pickLink(), QStringLiteral("memory link pick")); });
    connect(boldBtn, &QPushButton::clicked, this,
            [this] { insert(QStringLiteral("**") + zelto::tr("negrito", "太字", "bold") + QStringLiteral("**")); });
    connect(listBtn, &QPushButton::clicked, this, [this] { insert(QStringLiteral("\n- ")); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
    // refilling the box in rebuildFolders() does not write to folderId_.
    connect(folder_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) folderId_ = folder_->itemData(index).toLongLong();
    });
    // With this context the shortcut works while the focus is on the screen or on one of its
    // children, so it also answers from inside the text fields.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { framework::detach(leave(), QStringLiteral("memory note leave")); });

    // Both vaults matter whichever one the note is in: personal notes can link to company notes,
    // and the viewer of a company note also lists the personal notes that point to it.
    MemoryStore::I().personal.listen(this, [this](const MemoryVaultState &) { stateChanged(); });
    MemoryStore::I().company.listen(this, [this](const MemoryVaultState &) { stateChanged(); });

    if (!note_) {
        title_->setText(start.title);
        explicitTags_ = normalizeMemoryTags(start.tags);
        folderId_ = start.folderId;
        // Falls back to the first folder the user may edit. There is no current note here, so that
        // is 0 when the user can create notes for the whole company. If the list is empty the
        // given folder stays, and rebuildFolders() shows the message in place of the folder box.
        if (vault_ == MemoryVault::company && !MemoryStore::I().company.value().canEditFolder(folderId_)) {
            const QList<qint64> editable = editableFolders();
            if (!editable.isEmpty()) folderId_ = editable.front();
        }
        if (start.title.isEmpty()) title_->setFocus();
    }
    // The note is shown at once from what is already known. The fetch comes afterwards and
    // rebuilds the viewer when the full note arrives.
    showMode();
    if (note_) framework::detach(refresh(), QStringLiteral("memory note refresh"));
}

MemoryNoteScreen::~MemoryNoteScreen() = default;

QList<qint64> MemoryNoteScreen::editableFolders() const {
    return memoryEditableFolders(MemoryStore::I().state(vault_).value(), note_);
}

// Prefers the copy in the store, which follows changes made elsewhere, and falls back to the
// screen's own copy when the store has no note with that id. note_ must be set; callers check it
// or are in the viewer, where it is.
MemoryNote MemoryNoteScreen::shownNote() const {
    if (auto held = MemoryStore::I().state(note_->vault).value().byId(note_->id)) return *held;
    return *note_;
}

QString MemoryNoteScreen::bodyText() const {
    // The raw text: the plain one turns no-break spaces into spaces and line
    // separators into line feeds.
    QString text = body_->document()->toRawText();
    // The raw text keeps U+2029 between paragraphs, so the two lines "a" and "b" come back as
    // "a\nb".
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// Tells whether leaving would lose input; the viewer has nothing to lose. For a new note, text
// other than white space in the title or body counts, so a note opened with a start title is dirty
// from the beginning. For an existing note, a tag typed but not yet added counts as well.
bool MemoryNoteScreen::dirty() const {
    if (!editing_) return false;
    if (!editBase_) return !title_->text().trimmed().isEmpty() || !bodyText().trimmed().isEmpty();
    // The body is compared with what the field returned right after it was filled, not with the
    // stored text. The field may change line endings on the way in, and that alone must not count
    // as an edit.
    return !(title_->text().trimmed() == editBase_->title && bodyText() == bodyFilled_ &&
             folderId_ == snapshotFolder_ && tagInput_->text().trimmed().isEmpty() && explicitTags_ == snapshotTags_);
}

// Pops only while this screen is the current page. A result that arrives when another page lies on
// top would otherwise close that page instead.
void MemoryNoteScreen::closeWith(const QVariant &result) {
    auto *nav = framework::Navigator::of(this);
    if (nav && nav->currentPage() == this) nav->pop(result);
}

// Carries a tag back through a chain of notes. If note A opened B and B opened C, a tag tapped in
// C closes C, then B receives the pick and closes with it, then A, until the caller that opened
// the first note gets it. Without a pick the screen stays open.
void MemoryNoteScreen::passTag(const std::optional<MemoryTagPick> &pick) {
    if (pick) closeWith(QVariant::fromValue(*pick));
}

// The vault goes along with the tag, so the receiver still knows where it was tapped after several
// screens have passed it on.
void MemoryNoteScreen::tag(const QString &tag) { closeWith(QVariant::fromValue(MemoryTagPick{tag, vault_})); }

// In the editor just the folder and tag rows follow the store. The title and body fields are left
// alone, so a change from elsewhere does not overwrite what is being typed.
void MemoryNoteScreen::stateChanged() {
    if (editing_) rebuildEditorParts();
    else rebuildViewer();
}

// Brings the page, bar, content and error boxes in line with the members. Callers set editing_,
// note_, editBase_ and error_ beforehand, since the parts are built from those values.
void MemoryNoteScreen::showMode() {
    modes_->setCurrentIndex(editing_ ? 1 : 0);
    rebuildBar();
    if (editing_) rebuildEditorParts();
    else rebuildViewer();
    updateErrorBoxes();
}

void MemoryNoteScreen::updateErrorBoxes() {
    editorError_->setText(error_);
    editorError_->setVisible(!error_.isEmpty());
    // The viewer's box is replaced on each rebuild, so it is looked up by name instead of being
    // kept in a member. Before the first rebuild there is none, and the result is null.
    if (auto *box = viewerPage_->findChild<QLabel *>(QStringLiteral("memory-error"))) {
        box->setText(error_);
        box->setVisible(!error_.isEmpty());
    }
}

void MemoryNoteScreen::rebuildBar() {
    const bool canEdit = !editing_ && note_ && shownNote().canEdit;
    // Packs the state the bar depends on into one number: 1 for editing, 2 for busy, 4 for an
    // editable note in the viewer. An editable note gives 4, the editor 1, and the editor while
    // saving 1 + 2 = 3.
    const int mode = int(editing_) + (busy_ ? 2 : 0) + (canEdit ? 4 : 0);
    // An unchanged bar is kept, so frequent calls, such as one for each letter typed in the title,
    // do not replace its buttons. In the viewer the title is compared too, because a change in the
    // store can rename the note without changing the mode.
    if (bar_ && bar_->property("memoryMode").toInt() == mode && (editing_ || bar_->title() == shownNote().title)) return;
    QList<QWidget *> actions;
    if (editing_) {
        auto *save = new QPushButton;
        save->setObjectName(QStringLiteral("memory-save"));
        save->setCursor(Qt::PointingHandCursor);
        save->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 8px;"
                                           " padding: 6px 12px 6px 10px; font-weight: 600; }"
                                           "QPushButton:disabled { background: #93C5FD; }"));
        auto *line = new QHBoxLayout(save);
        line->setContentsMargins(10, 4, 12, 4);
        line->setSpacing(6);
        auto *icon = new QLabel(lucideGlyph(kNoteCheckGlyph), save);
        icon->setFont(lucideFont(15));
        icon->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        auto *spinner = new Spinner(14, QColor(Qt::white), save);
        auto *text = new QLabel(zelto::tr("Salvar", "保存", "Save"), save);
        text->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: 600;"));
        // The check and the word together in the middle; the spinner stands
        // in for the check while saving and takes no room otherwise.
        line->addStretch();
        for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(spinner), static_cast<QWidget *>(text)}) {
            // The labels lie on top of the button and would otherwise be what the mouse hits; this
            // lets clicks and hover reach the button.
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(w);
        }
        line->addStretch();
        icon->setVisible(!busy_);
        spinner->setVisible(busy_);
        // QPushButton takes its size hint from its own text and icon, which are empty here, so the
        // width comes from the inner layout. It is read after the visibility is set, because the
        // layout leaves hidden widgets out of its size.
        save->setMinimumWidth(line->sizeHint().width());
        save->setMinimumHeight(32);
        save->setEnabled(!busy_);
        // The local variable named save hides the method of that name, hence the explicit this.
        connect(save, &QPushButton::clicked, this, [this] { framework::detach(this->save(), QStringLiteral("memory note save")); });
        saveButton_ = save;
        saveSpinner_ = spinner;
        saveIcon_ = icon;
        actions << save;
    } else if (canEdit) {
        auto *edit = new IconBtn(kNoteEditGlyph, [this] { framework::detach(startEdit(), QStringLiteral("memory note edit")); },
                                 zelto::tr("Editar", "編集", "Edit"));
        edit->setObjectName(QStringLiteral("memory-edit"));
        auto *del = new IconBtn(kNoteTrashGlyph, [this] { framework::detach(deleteNote(), QStringLiteral("memory note delete")); },
                                zelto::tr("Apagar", "削除", "Delete"), 36, 18, false, QColor(0xDC, 0x26, 0x26));
        del->setObjectName(QStringLiteral("memory-delete"));
        actions << edit << del;
    }
    const QString title = editing_ ? (note_ ? zelto::tr("Editar nota", "ノートを編集", "Edit note")
                                            : zelto::tr("Nova nota", "新しいノート", "New note"))
                                   : shownNote().title;
    auto *bar = new QAppBar(title, actions);
    bar->setSubtitle(MemoryVaultName::label(vault_));
    // The mode is stored on the bar itself, so the next call compares with the bar that is really
    // on show.
    bar->setProperty("memoryMode", mode);
    bar->setOnBack([this] { framework::detach(leave(), QStringLiteral("memory note leave")); });
    // The old bar is not deleted on the spot, because this can run from a click on one of its own
    // buttons: save() rebuilds the bar before its first wait, while the clicked signal is still
    // being delivered.
    if (bar_) retireWidget(bar_);
    bar_ = bar;
    column_->insertWidget(0, bar);
}

// Builds a heading such as "Links to · 3". The row has no parent until the viewer's layout takes
// it in.
QWidget *MemoryNoteScreen::sectionTitle(char32_t icon, const QString &label, qsizetype count) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 2);
    line->setSpacing(6);
    auto *glyph = new QLabel(lucideGlyph(icon), row);
    glyph->setFont(lucideFont(13));
    glyph->setStyleSheet(QStringLiteral("color: #94A3B8;"));
    line->addWidget(glyph);
    auto *text = new QLabel(label + QStringLiteral(" · ") + QString::number(count), row);
    text->setObjectName(QStringLiteral("memory-section-title"));
    text->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px; font-weight: 700;"));
    line->addWidget(text);
    line->addStretch(1);
    return row;
}

// Builds one row for a link or backlink. Without a note the target is missing: the name is grey,
// the row offers to create it, and a tap goes through openLink(). A note from the other vault gets
// a badge, as its origin would not be clear otherwise.
QWidget *MemoryNoteScreen::linkRow(const QString &text, const std::optional<MemoryNote> &note, const QString &key) {
    QWidget *trailing = nullptr;
    if (!note) {
        auto *create = new QLabel(zelto::tr("criar", "作成", "create"));
        create->setStyleSheet(QStringLiteral("color: #0A58CA; font-size: 12px; font-weight: 600;"));
        trailing = create;
    } else if (note->vault != vault_) {
        trailing = new detail::VaultBadge(note->vault, std::nullopt, true);
    }
    auto *dot = new detail::NoteDot(note ? std::optional<QColor>(detail::memoryNoteColor(*note)) : std::nullopt);
    QPointer<MemoryNoteScreen> self(this);
    auto tap = [self, text, note] {
        if (!self) return;
        if (!note) {
            framework::detach(self->openLink(text), QStringLiteral("memory link"));
            return;
        }
        // This lambda captures nothing and gets the screen and note as parameters. Parameters are
        // copied into the coroutine's frame, while captures would belong to the temporary lambda,
        // which is gone once the coroutine first suspends.
        framework::detach([](QPointer<MemoryNoteScreen> screen, MemoryNote target) -> QCoro::Task<void> {
            auto opened = framework::guarded(screen.data(), openMemoryNote(screen.data(), target));
            const auto pick = co_await std::move(opened);
            // There are two levels of optional here: guarded() adds the outer one, and the inner
            // one tells whether a tag was picked. The screen is tested again because it may have
            // been closed during the wait.
            if (pick && screen) screen->passTag(*pick);
        }(self, *note), QStringLiteral("memory note open"));
    };
    SlimRow::Fields f;
    f.leading = dot;
    f.name = text;
    f.trailing = trailing;
    f.onTap = tap;
    auto *row = new SlimRow(std::move(f));
    row->setObjectName(key);
    if (auto *name = row->findChild<QLabel *>(QStringLiteral("slim-row-name")))
        name->setStyleSheet(QStringLiteral("color: %1;").arg(note ? QStringLiteral("#1E293B") : QStringLiteral("#94A3B8")));
    return row;
}

// Throws away the viewer's content and builds it again from the store's current copy. It does
// nothing in the editor, whose page is separate; showMode() calls it when the viewer comes back.
void MemoryNoteScreen::rebuildViewer() {
    if (editing_) return;
    if (!note_) return;
    discardLayoutItems(viewer_);
    const MemoryNote n = shownNote();
    const MemoryStore &store = MemoryStore::I();
    const MemoryVaultState &state = store.state(n.vault).value();

    // The box is new on each rebuild and takes over the current error_, so a message survives
    // changes in the store.
    auto *error = noteErrorBox(viewerPage_);
    error->setText(error_);
    error->setVisible(!error_.isEmpty());
    viewer_->addWidget(error);

    auto *title = new QLabel(n.title, viewerPage_);
    title->setObjectName(QStringLiteral("memory-view-title"));
    // Titles, names and source labels are what somebody typed; with plain text format, a title
    // such as "<b>x</b>" appears literally instead of as markup.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(kitFont(22, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #1E293B;"));
    viewer_->addWidget(title);

    detail::WrapLayout *meta = nullptr;
    viewer_->addWidget(noteWrapBox(meta, viewerPage_));
    // Folder id 0 means no particular folder, so the badge then gets none.
    meta->addWidget(new detail::VaultBadge(n.vault, n.folderId ? state.folder(n.folderId) : std::nullopt, false));
    QStringList changed;
    if (!n.updatedByName.isEmpty()) changed << n.updatedByName;
    if (!n.updatedAt.isEmpty()) changed << n.updatedAt;
    if (!changed.isEmpty()) {
        auto *who = new QLabel(changed.join(QStringLiteral(" · ")));
        who->setObjectName(QStringLiteral("memory-changed"));
        who->setTextFormat(Qt::PlainText);
        who->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
        meta->addWidget(who);
    }
    if (!n.sourceLabel.isEmpty()) {
        auto *source = new QLabel(lucideGlyph(kNoteSourceGlyph));
        source->setFont(lucideFont(12));
        source->setStyleSheet(QStringLiteral("color: #94A3B8;"));
        meta->addWidget(source);
        auto *label = new QLabel(n.sourceLabel);
        label->setObjectName(QStringLiteral("memory-source"));
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
        meta->addWidget(label);
    }
    if (!n.tags.isEmpty()) {
        detail::WrapLayout *tags = nullptr;
        viewer_->addWidget(noteWrapBox(tags, viewerPage_));
        for (const QString &t : n.tags) tags->addWidget(new MemoryTagChip(t, [this, t] { tag(t); }));
    }
    if (!n.body.trimmed().isEmpty()) {
        // The test for existing links captures the vault by value, since n ends with this
        // function. It asks the store when it is called, and a change in either vault rebuilds the
        // view, so a grey link can turn blue once its target exists.
        const MemoryVault noteVault = n.vault;
        viewer_->addWidget(new MemoryMarkdown(
            {.text = n.body,
             .onOpenLink = [this](const QString &link) { framework::detach(openLink(link), QStringLiteral("memory link")); },
             .onTag = [this](const QString &t) { tag(t); },
             .linkExists = [noteVault](const QString &link) { return resolveMemoryLink(noteVault, link).has_value(); }},
            viewerPage_));
    } else {
        auto *empty = new QLabel(zelto::tr("Nota sem texto.", "本文はありません。", "This note has no text."), viewerPage_);
        empty->setObjectName(QStringLiteral("memory-empty-body"));
        empty->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 14px;"));
        viewer_->addWidget(empty);
    }
    if (!n.links.isEmpty()) {
        viewer_->addWidget(sectionTitle(kNoteLinkGlyph, zelto::tr("Liga para", "リンク先", "Links to"), n.links.size()));
        for (const QString &l : n.links)
            viewer_->addWidget(linkRow(l, resolveMemoryLink(n.vault, l), QStringLiteral("memory-linkrow-") + memoryKey(l)));
    }
    // Follows the rule of resolveMemoryLink(): personal notes may link to company notes, so a
    // company note also collects its personal backlinks. The reverse does not resolve, and a
    // personal note lists those of its own vault.
    QList<MemoryNote> backlinks = state.backlinksOf(n);
    if (n.vault == MemoryVault::company) backlinks << store.personal.value().backlinksOf(n);
    // Unlike the section for outgoing links, this one appears even with a count of 0, followed by
    // a hint on how to make a link.
    viewer_->addWidget(sectionTitle(kNoteBackGlyph, zelto::tr("Mencionada em", "このノートへのリンク", "Linked from"), backlinks.size()));
    for (const MemoryNote &b : backlinks) viewer_->addWidget(linkRow(b.title, b, QStringLiteral("memory-backlink-") + b.ref()));
    if (backlinks.isEmpty()) {
        auto *hint = new QLabel(zelto::tr("Nenhuma nota liga para esta ainda. Para ligar, escreva o título dela entre [[ ]] em outra nota.",
                                          "まだリンクはありません。ほかのノートでこのタイトルを [[ ]] で囲むとつながります。",
                                          "No note links here yet. To link, write its title between [[ ]] in another note."),
                                viewerPage_);
        hint->setObjectName(QStringLiteral("memory-no-backlinks"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 13px;"));
        viewer_->addWidget(hint);
    }
    viewer_->addStretch(1);
    // The title or the right to edit may have changed together with the content. If neither did,
    // the early check in rebuildBar() keeps the present bar.
    rebuildBar();
}

void MemoryNoteScreen::rebuildEditorParts() {
    rebuildFolders();
    rebuildTags();
}

// Shows either the folder box or the message that no folder is available, and neither of them for
// a personal note. It runs again on store changes, so a change in rights or folders reaches an
// open editor.
void MemoryNoteScreen::rebuildFolders() {
    const bool company = vault_ == MemoryVault::company;
    const QList<qint64> editable = company ? editableFolders() : QList<qint64>();
    folderRow_->setVisible(company && !editable.isEmpty());
    noFolder_->setVisible(company && editable.isEmpty());
    if (!company) return;
    const MemoryVaultState &state = MemoryStore::I().company.value();
    QSignalBlocker block(folder_);
    folder_->clear();
    for (qint64 id : editable) {
        QString label;
        // Id 0 has no folder entry and gets a fixed name. An id the state does not know, which can
        // be the current note's own folder, is still listed by number, for example "#7".
        if (id == 0) label = zelto::tr("Toda a empresa", "全社", "Whole company");
        else if (const auto f = state.folder(id)) label = detail::folderLabel(*f);
        else label = QStringLiteral("#") + QString::number(id);
        folder_->addItem(label, id);
    }
    const int at = int(editable.indexOf(folderId_));
    folder_->setCurrentIndex(at >= 0 ? at : 0);
}

void MemoryNoteScreen::rebuildTags() {
    // The input is taken out of the layout before the chips are cleared, since it has to outlive
    // them, and is then put back as the last item in the row.
    tags_->removeWidget(tagInput_);
    tags_->clearAll();
    // Explicit tags get a remove action. Tags found in the body do not, as they go away when the
    // text is changed. A tag present in both appears once: explicit "work" with "#work #plan" in
    // the body gives the chips work and plan.
    for (const QString &t : explicitTags_)
        tags_->addWidget(new MemoryTagChip(t, {}, [this, t] { removeTag(t); }, true, false));
    for (const QString &t : extractMemoryTags(bodyText()))
        if (!noteContainsLower(explicitTags_, t)) tags_->addWidget(new MemoryTagChip(t));
    tags_->addWidget(tagInput_);
    tagInput_->show();
    // The number of rows may have changed, so the surrounding layout has to ask for the height
    // again.
    tagsBox_->updateGeometry();

    suggested_->clearAll();
    QStringList offered;
    for (const QString &t : MemoryStore::I().state(vault_).value().allTags()) {
        if (offered.size() >= kNoteSuggestedTags) break;
        if (!noteContainsLower(explicitTags_, t)) offered << t;
    }
    for (const QString &t : offered) suggested_->addWidget(new MemoryTagChip(t, [this, t] { addSuggestedTag(t); }, {}, false, true));
    suggestedBox_->setVisible(!offered.isEmpty());
    suggestedBox_->updateGeometry();
}

void MemoryNoteScreen::removeTag(const QString &tag) {
    // The argument refers to a string held in the callback of the chip that was clicked. It is
    // used before rebuildTags() clears the chips and must not be read after that.
    explicitTags_.removeAll(tag);
    rebuildTags();
}

void MemoryNoteScreen::addSuggestedTag(const QString &tag) {
    // The whole list is normalised again, not just the new tag, so it stays in the same form as
    // the start tags.
    explicitTags_ = normalizeMemoryTags(explicitTags_ + QStringList{tag});
    rebuildTags();
}

void MemoryNoteScreen::addTypedTag() {
    const QStringList typed = normalizeMemoryTags({tagInput_->text()});
    // Input that yields no tag is left in the field, so the user can correct it.
    if (typed.isEmpty()) return;
    explicitTags_ = normalizeMemoryTags(explicitTags_ + typed);
    tagInput_->clear();
    rebuildTags();
}

// Puts the snippet at the cursor, replacing a selection if there is one, and returns the focus to
// the body so that typing can go on right after it.
void MemoryNoteScreen::insert(const QString &snippet) {
    QTextCursor c = body_->textCursor();
    c.insertText(snippet);
    c.clearSelection();
    body_->setTextCursor(c);
    body_->setFocus();
    rebuildTags();
}

// Fetches the full note in the background while the known copy is on show. The round number
// identifies this fetch: if it took 1 and a save then raises the counter to 2, the late answer
// finds 1 != 2 and is dropped.
QCoro::Task<void> MemoryNoteScreen::refresh() {
    if (!note_) co_return;
    QPointer<MemoryNoteScreen> self(this);
    const int round = ++fetchRound_;
    std::optional<MemoryNote> full;
    std::optional<MemoryError> failure;
    try {
        auto fetching = MemoryStore::I().get(*note_);
        full = co_await std::move(fetching);
    } catch (...) {
        failure = MemoryError::fromApi(std::current_exception());
    }
    if (!self || round != fetchRound_) co_return;
    if (full) {
        // An editor opened in the meantime works from its own base, so the answer is ignored
        // rather than changing note_ underneath it.
        if (editing_) co_return;
        note_ = *full;
        rebuildViewer();
        co_return;
    }
    const QString code = failure->code;
    // These codes mean that the note itself cannot be had, and the user is told. After other
    // failures the copy on show stays, without a message.
    if (code == u"not_found" || code == u"locked" || code == u"forbidden") {
        error_ = failure->message();
        updateErrorBoxes();
    }
}

// Opens the editor on the note, loading its full text first if needed. Members of the editor are
// not filled until that has succeeded, so a failure leaves the viewer as it was.
QCoro::Task<void> MemoryNoteScreen::startEdit() {
    if (editing_ || !note_) co_return;
    QPointer<MemoryNoteScreen> self(this);
    MemoryNote base = shownNote();
    if (!base.canEdit) co_return;
    if (!base.full) {
        // Only an excerpt is known: the whole text first, else the editor would replace it.
        const int round = ++fetchRound_;
        std::optional<MemoryError> failure;
        try {
            auto fetching = MemoryStore::I().get(base);
            base = co_await std::move(fetching);
        } catch (...) {
            failure = MemoryError::fromApi(std::current_exception());
        }
        // The mode is tested a second time because a second tap on the edit button may have opened
        // the editor during the wait; filling the fields again would discard what was typed since.
        if (!self || editing_) co_return;
        if (failure) {
            // A newer fetch or a save makes this failure out of date, so its message is then not
            // shown.
            if (round == fetchRound_) {
                error_ = failure->message();
                updateErrorBoxes();
            }
            co_return;
        }
        note_ = base;
        // The right to edit is checked again, as the fetched note may differ from the copy that
        // was tested before the wait.
        if (!base.canEdit) {
            rebuildViewer();
            co_return;
        }
    }
    title_->setText(base.title);
    {
        // Filling the field would otherwise run rebuildTags() through textChanged while
        // explicitTags_ still belongs to the previous edit. showMode() rebuilds the tags at the
        // end, when the values are in place.
        QSignalBlocker block(body_);
        body_->setPlainText(base.body);
        // Until the user places it, the cursor stands at the end, where the
        // buttons append their snippets; the text is still shown from its top.
        body_->moveCursor(QTextCursor::End);
        body_->verticalScrollBar()->setValue(0);
    }
    // Read back from the field instead of copied from the note, so that dirty() and save() compare
    // like with like. A body of "a\r\nb" reads back as "a\nb".
    bodyFilled_ = bodyText();
    const QStringList inBody = extractMemoryTags(base.body);
    explicitTags_.clear();
    // Tags that also stand in the body are left out, as their chips come from the text. With the
    // tags plan and work and "#plan" in the body, just work becomes explicit, and deleting "#plan"
    // from the text removes that chip too.
    for (const QString &t : base.tags)
        if (!noteContainsLower(inBody, t)) explicitTags_ << t;
    folderId_ = base.folderId;
    // Together with bodyFilled_ and editBase_, these copies are what dirty() compares against.
    // They are taken after the values above are final, so an untouched note counts as unchanged.
    snapshotTags_ = explicitTags_;
    snapshotFolder_ = folderId_;
    tagInput_->clear();
    editBase_ = base;
    editing_ = true;
    error_.clear();
    showMode();
}

// Sends the editor's content to the store and returns to the viewer on success. The busy flag is
// set before the wait and turns away a second call, so a double click does not save twice.
QCoro::Task<void> MemoryNoteScreen::save() {
    if (busy_ || !editing_) co_return;
    QPointer<MemoryNoteScreen> self(this);
    // A tag still standing in the input is added first, so it is saved without the user having to
    // press Enter.
    addTypedTag();
    busy_ = true;
    error_.clear();
    updateErrorBoxes();
    rebuildBar();
    MemorySaveRequest r;
    r.vault = vault_;
    // Id 0 marks a new note; an existing one keeps the id it had when the edit began.
    r.id = editBase_ ? editBase_->id : 0;
    r.title = title_->text();
    // An untouched body goes back as it came.
    const QString body = bodyText();
    // If the field still holds what it was filled with, the original text is sent, so saving a
    // changed title does not turn a "\r\n" in the body into "\n".
    r.body = editBase_ && body == bodyFilled_ ? editBase_->body : body;
    r.folderId = folderId_;
    r.tags = explicitTags_;
    // Tells the store which state of the note this edit started from; it is empty for a new note.
    r.baseUpdatedAt = editBase_ ? editBase_->updatedAt : QString();
    std::optional<MemoryNote> saved;
    QString failure;
    try {
        auto saving = MemoryStore::I().save(std::move(r));
        saved = co_await std::move(saving);
    } catch (...) {
        failure = MemoryError::fromApi(std::current_exception()).message();
    }
    if (!self) co_return;
    busy_ = false;
    // After a failure the editor stays open with its fields untouched. The bar is rebuilt because
    // the save button has to become usable again.
    if (!saved) {
        error_ = failure;
        updateErrorBoxes();
        rebuildBar();
        co_return;
    }
    note_ = *saved;
    editBase_.reset();
    editing_ = false;
    // Outdates a fetch begun before the save, whose answer could otherwise put the earlier text
    // back on the screen.
    ++fetchRound_;
    showMode();
    toast(zelto::tr("Nota salva", "ノートを保存しました", "Note saved"));
}

QCoro::Task<void> MemoryNoteScreen::deleteNote() {
    if (editing_ || !note_) co_return;
    QPointer<MemoryNoteScreen> self(this);
    // A copy, so the note that is deleted is the one the question named, even if the store changes
    // while the dialog is open.
    const MemoryNote n = shownNote();
    if (!n.canEdit) co_return;
    auto asking = confirmDialog(this,
                                n.title + QStringLiteral("\n\n") +
                                    zelto::tr("Apagar esta nota? Os links das outras notas para ela ficam cinza.",
                                              "このノートを削除しますか？ほかのノートからのリンクは灰色になります。",
                                              "Delete this note? Links to it from other notes will turn grey."),
                                zelto::tr("Apagar", "削除", "Delete"), true);
    const bool sure = co_await std::move(asking);
    if (!self || !sure) co_return;
    QString failure;
    try {
        auto deleting = MemoryStore::I().deleteNote(n);
        co_await std::move(deleting);
    } catch (...) {
        failure = MemoryError::fromApi(std::current_exception()).message();
    }
    if (!failure.isEmpty()) {
        toast(failure);
        co_return;
    }
    toast(zelto::tr("Nota apagada", "ノートを削除しました", "Note deleted"));
    // The toasts above do not need the screen, so the outcome is reported even if it was closed
    // during the deletion. Closing it does need the screen, hence the test here.
    if (!self) co_return;
    auto *nav = framework::Navigator::of(self);
    // If there is no page to go back to, the screen stays where it is.
    if (nav && nav->canPop()) self->closeWith({});
}

// Serves both the back button and Escape. Without changes the screen closes at once, from the
// editor too. With changes it asks first; then a new note closes the screen, while an existing one
// drops the edits and returns to the viewer.
QCoro::Task<void> MemoryNoteScreen::leave() {
    QPointer<MemoryNoteScreen> self(this);
    if (!dirty()) {
        closeWith({});
        co_return;
    }
    auto asking = confirmDialog(this, zelto::tr("Sair sem salvar as mudanças?", "変更を保存せずに戻りますか？", "Leave without saving your changes?"),
                                zelto::tr("Sair sem salvar", "保存せずに戻る", "Leave"), true);
    const bool sure = co_await std::move(asking);
    if (!self || !sure) co_return;
    if (!note_) {
        closeWith({});
        co_return;
    }
    editing_ = false;
    editBase_.reset();
    error_.clear();
    showMode();
}

// The link is taken by value, because the caller's string belongs to a widget or callback that may
// be gone by the time the coroutine resumes.
QCoro::Task<void> MemoryNoteScreen::openLink(QString link) {
    const QString target = memoryLinkTarget(link);
    if (target.isEmpty()) co_return;
    QPointer<MemoryNoteScreen> self(this);
    std::optional<std::optional<MemoryTagPick>> pick;
    if (const auto found = resolveMemoryLink(vault_, link)) {
        auto opened = framework::guarded(this, openMemoryNote(this, *found));
        pick = co_await std::move(opened);
    } else {
        // A missing target leads to a new note, unless the user has nowhere to create one; then a
        // message is all that happens.
        if (!MemoryStore::I().state(vault_).value().canCreate && editableFolders().isEmpty()) {
            toast(zelto::tr("Esta nota ainda não existe.", "このノートはまだありません。", "This note does not exist yet."));
            co_return;
        }
        // The new note starts with the link's target as its title, so the link resolves once it is
        // saved under that name. It is offered the folder of the current note, which the
        // constructor replaces if the user cannot edit there.
        auto opened = framework::guarded(this, openNewMemoryNote(this, vault_, note_ ? note_->folderId : 0, target));
        pick = co_await std::move(opened);
    }
    if (!self || !pick) co_return;
    passTag(*pick);
}

QCoro::Task<void> MemoryNoteScreen::pickLink() {
    QPointer<MemoryNoteScreen> self(this);
    QList<MemoryNote> offered;
    // Offers the notes of this vault except the current one, so a note is not offered a link to
    // itself. A new note has no id yet, and the list is then complete.
    for (const MemoryNote &n : MemoryStore::I().state(vault_).value().notes)
        if (!note_ || n.id != note_->id) offered << n;
    auto picking = framework::guarded(this, pickMemoryLink(this, offered));
    const auto picked = co_await std::move(picking);
    // The result has two levels, the one added by guarded() and the one for the choice itself, and
    // both must hold a value before the title is read with the double dereference.
    if (!self || !picked || !*picked) co_return;
    insert(QStringLiteral("[[") + **picked + QStringLiteral("]]"));
}

} // namespace zelto
