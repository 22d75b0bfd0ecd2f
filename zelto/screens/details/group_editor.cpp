/*
 * Runs the form that creates a group or manages an existing one, with isCreate() choosing between
 * the two. The user's choices and the server's answers live in member fields, and the avatar,
 * member list and footer are thrown away and built again from those fields after a change.
 * Loading, photo upload, saving, the invite link and leaving or deleting are coroutines that set a
 * busy flag, redraw, await the server and redraw again. Each holds a QPointer to the screen and
 * tests it after the wait, because the screen may have been closed meanwhile. Saving waits for no
 * upload: it refuses to start while one runs.
 */
#include "zelto/screens/details/group_editor.h"

#include "framework/task.h"
#include "framework/workers.h"
#include "platform/file_dialog.h"
#include "zelto/core/api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/details/detail_nav.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace zelto {

using json_fields::at;
using json_fields::has;

namespace {

constexpr char32_t kEditorCamera = 0xe064;
constexpr char32_t kEditorLink = 0xe102;

// The general text failureText() falls back on when the error's own text is not to be shown.
QString groupErrorText() {
    return zelto::tr("Não foi possível salvar o grupo.", "グループを保存できませんでした。", "Could not save the group.");
}

// Used both for the check before sending and for the server's "group_name_required", so the two
// cases read alike.
QString enterNameText() {
    return zelto::tr("Informe o nome do grupo.", "グループ名を入力してください。", "Enter a group name.");
}

// The circular avatar that picks a photo when tapped.
class GroupAvatarButton : public QWidget {
public:
    // An empty callback makes the avatar plain: no hand cursor, and taps do nothing.
    GroupAvatarButton(std::function<void()> onTap, QWidget *parent = nullptr) : QWidget(parent), onTap_(std::move(onTap)) {
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Releasing outside the avatar cancels the tap. The callback comes last because it can
        // rebuild the avatar holder and so replace this very button.
        if (event->button() == Qt::LeftButton && onTap_ && rect().contains(event->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

// The round tick of a member row; fills in 120 ms when selected.
class GroupTickMark : public QWidget {
public:
    // shown_ runs from 0 (empty) to 1 (filled); a new mark starts at its end state without
    // animation. Mouse events pass through, so a tap on the tick reaches the row.
    explicit GroupTickMark(bool selected, QWidget *parent = nullptr) : QWidget(parent), shown_(selected ? 1.0 : 0.0) {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setSelected(bool selected) {
        const double target = selected ? 1.0 : 0.0;
        if (target == shown_) return;
        auto *anim = new QVariantAnimation(this);
        anim->setDuration(120);
        anim->setStartValue(shown_);
        anim->setEndValue(target);
        connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            shown_ = v.toDouble();
            update();
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel inside the widget, so the 1.5 pixel outline is not clipped at the edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = palette::kPrimary;
        fill.setAlphaF(shown_);
        p.setPen(QPen(shown_ > 0.5 ? palette::kPrimary : palette::kMuted, 1.5));
        p.setBrush(fill);
        p.drawEllipse(r);
        // The outline colour and the tick switch at the halfway point, while the fill fades in
        // steadily.
        if (shown_ > 0.5) {
            p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // These points fit the fixed size of 20 by 20; another size needs other points.
            const QPointF pts[] = {{5.5, 10.5}, {8.5, 13.5}, {14.5, 7}};
            p.drawPolyline(pts, 3);
        }
    }

private:
    double shown_;
};

QString memberText(const Json &m, std::string_view key) { return asStr(at(m, key)); }

} // namespace

// Builds all the widgets first and fills in the state afterwards, because setting the name or
// starting load() already triggers rebuilds that use them.
GroupEditor::GroupEditor(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), onOpen_(std::move(onOpen)) {
    setObjectName(isCreate() ? QStringLiteral("create-group") : QStringLiteral("group-settings"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new QAppBar(isCreate() ? zelto::tr("Criar grupo", "グループを作成", "Create group")
                                  : zelto::tr("Gerenciar grupo", "グループを管理", "Manage group"));
    bar_->setObjectName(QStringLiteral("app-bar"));
    column->addWidget(bar_);

    // The loading view, the error holder and the form share the space under the bar; refresh()
    // shows just one of them.
    loadingView_ = new QWidget;
    loadingView_->setObjectName(QStringLiteral("group-loading"));
    {
        auto *row = new QHBoxLayout(loadingView_);
        row->addStretch();
        row->addWidget(new Spinner(20));
        auto *label = new QLabel(zelto::tr("Carregando grupo…", "グループを読み込み中…", "Loading group…"));
        label->setStyleSheet(QStringLiteral("color: #64748B;"));
        row->addWidget(label);
        row->addStretch();
    }
    column->addWidget(loadingView_, 1);

    errorHolder_ = new QWidget;
    // The holders for error, avatar, members and footer get a QVBoxLayout here, since the rebuild
    // methods cast layout() to that type without a check.
    new QVBoxLayout(errorHolder_);
    column->addWidget(errorHolder_, 1);

    form_ = new QScrollArea;
    form_->setWidgetResizable(true);
    form_->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("group-form"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    avatarHolder_ = new QWidget;
    avatarHolder_->setFixedSize(60, 60);
    new QVBoxLayout(avatarHolder_);
    avatarHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    identity->addWidget(avatarHolder_, 0, Qt::AlignTop);
    auto *nameColumn = new QVBoxLayout;
    auto *nameCaption = new QLabel(zelto::tr("Nome do grupo", "グループ名", "Group name"));
    nameCaption->setFont(kitFont(12, QFont::DemiBold));
    nameCaption->setStyleSheet(QStringLiteral("color: #64748B;"));
    nameColumn->addWidget(nameCaption);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("group-name"));
    name_->setPlaceholderText(zelto::tr("Ex.: Time de Produção", "例: 製造チーム", "e.g. Production Team"));
    // The avatar is drawn from the name, so it follows each keystroke. setText() triggers this as
    // well, which is why avatarHolder_ is made before the field.
    connect(name_, &QLineEdit::textChanged, this, [this] { rebuildIdentity(); });
    nameColumn->addWidget(name_);
    identity->addLayout(nameColumn, 1);
    v->addLayout(identity);

    caption_ = new QLabel;
    caption_->setObjectName(QStringLiteral("group-member-caption"));
    caption_->setFont(kitFont(12, QFont::DemiBold, 0.5));
    caption_->setStyleSheet(QStringLiteral("color: #64748B;"));
    v->addWidget(caption_);
    // Only the member list is rebuilt, so the search field stays in place while the user types.
    search_ = new SearchField(zelto::tr("Buscar pessoa…", "連絡先を検索…", "Search person…"), [this](const QString &text) {
        query_ = text;
        rebuildMembers();
    });
    search_->setObjectName(QStringLiteral("group-search"));
    v->addWidget(search_);
    members_ = new QWidget;
    new QVBoxLayout(members_);
    members_->layout()->setContentsMargins(0, 0, 0, 0);
    members_->layout()->setSpacing(0);
    v->addWidget(members_);
    footer_ = new QWidget;
    new QVBoxLayout(footer_);
    footer_->layout()->setContentsMargins(0, 8, 0, 0);
    v->addWidget(footer_);
    v->addStretch();
    form_->setWidget(content);
    column->addWidget(form_, 1);

    // Outside the scroll area, so the save button stays in view on a long member list.
    bottom_ = new QWidget;
    auto *bottomRow = new QHBoxLayout(bottom_);
    bottomRow->setContentsMargins(16, 8, 16, 12);
    saveButton_ = contact_ui::button(QString(), QStringLiteral("group-save"), contact_ui::ButtonKind::Filled);
    saveButton_->setMinimumHeight(44);
    connect(saveButton_, &QPushButton::clicked, this, [this] { framework::detach(save(), QStringLiteral("group save")); });
    bottomRow->addWidget(saveButton_);
    column->addWidget(bottom_);

    ChatController &engine = ChatController::I();
    // The user's own id goes into the selection although filtered() never lists it; this way
    // save() sends it along with the others.
    if (meId() > 0) selected_ << meId();
    if (isCreate()) {
        // A new group needs no request: the contacts the engine already holds become the
        // candidates, as JSON so that they go through the same code as the server's entries.
        for (const ChatUser &u : engine.contacts.value())
            if (u.id >= 1 && u.id != meId()) candidates_ << u.toJson();
    } else {
        // What is already known of the conversation fills the form until load() brings the
        // server's values.
        if (const auto conv = engine.conversation(conversationId_)) {
            name_->setText(conv->displayName());
            photoUrl_ = conv->groupPhotoUrl;
        }
        loading_ = true;  // the load below starts at once
        framework::detach(load(), QStringLiteral("group load"));
    }
    refresh();
}

GroupEditor::~GroupEditor() = default;

qint64 GroupEditor::meId() const { return ChatController::I().me().id; }

// Joins both lists and keeps the first entry for each id. Members are read first, so a person with
// id 7 in both lists keeps the member entry. Entries that are not objects or have an id below 1
// are dropped.
QList<Json> GroupEditor::candidatesOf(const Json &answer) {
    QList<Json> out;
    QSet<qint64> seen;
    for (const char *key : {"members", "addable_contacts"}) {
        for (const Json &entry : asList(at(answer, key))) {
            if (!entry.is_object()) continue;
            const qint64 id = asInt(at(entry, "id"));
            if (id < 1 || seen.contains(id)) continue;
            seen.insert(id);
            out << entry;
        }
    }
    return out;
}

// Leaves out the user's own entry in every case; a blank query keeps everybody else.
QList<Json> GroupEditor::filtered(const QList<Json> &candidates, const QString &query, qint64 meId) {
    const QString q = query.trimmed().toLower();
    QList<Json> out;
    for (const Json &m : candidates) {
        if (asInt(at(m, "id")) == meId) continue;
        if (!q.isEmpty()) {
            // All searchable texts are joined into one lower-case string, so the query may match
            // any of them: "lima" finds a person whose full name is "Ana Lima".
            QStringList parts{memberText(m, "name"), memberText(m, "full_name"), memberText(m, "romaji_name"),
                              memberText(m, "role"), roleLabelOf(m)};
            for (const Json &term : asList(at(m, "search_terms"))) parts << asStr(term);
            if (!parts.join(QLatin1Char(' ')).toLower().contains(q)) continue;
        }
        out << m;
    }
    // Names compare by character code, so capitals come before small letters: "Zoe" before "ana".
    // People with equal names keep the order of candidatesOf(), members first.
    std::stable_sort(out.begin(), out.end(),
                     [](const Json &a, const Json &b) { return memberText(a, "name") < memberText(b, "name"); });
    return out;
}

// One badge at most, by rank: the creator shows as owner even when also an admin, and an admin who
// is a guest shows as admin. When creating a group only the guest badge is possible.
QString GroupEditor::badgeOf(const Json &member, bool create, qint64 creatorId, const QSet<qint64> &adminIds) {
    const qint64 id = asInt(at(member, "id"));
    if (!create && creatorId > 0 && id == creatorId) return zelto::tr("Dono", "オーナー", "Owner");
    if (!create && adminIds.contains(id)) return zelto::tr("Admin", "管理者", "Admin");
    if (asBool(at(member, "is_guest"))) return zelto::tr("convidado", "外部", "guest");
    return {};
}

// Redraws the footer alone, since that is where the error box sits.
void GroupEditor::setError(std::optional<QString> error) {
    error_ = std::move(error);
    rebuildFooter();
}

// Rethrows the stored exception to learn its type, so the pointer must not be null. An
// ApiException gets its own text for status 0, and for a 403 if the caller asked for that and it
// is not an authentication failure. A 500, for instance, gives the general text. Exceptions of
// other types go to apiErrorText().
QString GroupEditor::failureText(const std::exception_ptr &error, bool forbiddenToo) const {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status == 0 || (forbiddenToo && e.status == 403 && !e.authFailure)) return apiErrorText(error);
    } catch (...) {
        return apiErrorText(error);
    }
    return groupErrorText();
}

// Also run by the retry button, so it clears the last load error and shows the loading state
// itself.
QCoro::Task<void> GroupEditor::load() {
    if (isCreate()) co_return;
    QPointer<GroupEditor> self(this);
    loading_ = true;
    loadError_.reset();
    refresh();
    try {
        auto call = ChatController::I().groupMembers(conversationId_);
        const Json answer = co_await std::move(call);
        requireOk(answer);
        // From here on fields are touched, so the screen must still exist; the lines before it
        // work on locals.
        if (!self) co_return;
        const QList<Json> candidates = candidatesOf(answer);
        // A missing or null name leaves the one the constructor took from the conversation.
        if (has(answer, "group_name") && !at(answer, "group_name").is_null()) name_->setText(asStr(at(answer, "group_name")));
        canManage_ = asBool(at(answer, "can_manage"));
        const QString token = asStr(at(answer, "group_photo"));
        // An empty token is stored as none.
        photoToken_ = token.isEmpty() ? std::nullopt : std::optional<QString>(token);
        if (has(answer, "group_photo_url") && !at(answer, "group_photo_url").is_null())
            photoUrl_ = asStr(at(answer, "group_photo_url"));
        // The answer replaces the selection completely, including the own id the constructor put
        // in and any ticks made before.
        selected_.clear();
        adminIds_.clear();
        for (const Json &entry : asList(at(answer, "members"))) {
            if (!entry.is_object()) continue;
            const qint64 id = asInt(at(entry, "id"));
            if (id < 1) continue;
            // Each id is kept once, so that the count in the caption is right.
            if (!selected_.contains(id)) selected_ << id;
            if (asBool(at(entry, "is_admin"))) adminIds_.insert(id);
        }
        // Admins can be marked in two ways, by a flag on the member or by this list of ids; the
        // set joins both.
        for (const Json &id : asList(at(answer, "admin_user_ids")))
            if (asInt(id) > 0) adminIds_.insert(asInt(id));
        creatorId_ = asInt(at(answer, "created_by_user_id"));
        candidates_ = candidates;
    } catch (...) {
        // refresh() shows this text only while there are no candidates; after a failed reload the
        // form stays.
        if (self) loadError_ = apiErrorText(std::current_exception());
    }
    if (!self) co_return;
    loading_ = false;
    refresh();
}

// A newly ticked person goes to the end of the selection. Nothing is sent here: the change reaches
// the server with save().
void GroupEditor::toggle(qint64 id) {
    if (!canManage_) return;
    if (selected_.contains(id))
        selected_.removeAll(id);
    else
        selected_ << id;
    rebuildMembers();
}

// Decodes, shrinks and encodes on a worker thread, so a large picture does not freeze the window.
// An empty result means that the picture could not be read or written.
QCoro::Task<std::optional<QByteArray>> GroupEditor::reducedPhoto(QString path) {
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(framework::workers(), [path]() {
        QImageReader reader(path);
        // Applies the turn noted in the photo's metadata. The pixels are encoded anew below, so
        // the turn has to be in them or the photo could end up on its side.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) return std::optional<QByteArray>();
        // Only larger pictures are scaled, and the proportions stay: one twice as wide as the
        // limit and exactly as high ends at full width and half the height.
        if (image.width() > kPhotoMaxSide || image.height() > kPhotoMaxSide)
            image = image.scaled(kPhotoMaxSide, kPhotoMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // JPEG has no transparency, so see-through parts are laid on white first.
        if (image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, image);
            p.end();
            image = flat;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kPhotoQuality);
        if (!writer.write(image)) return std::optional<QByteArray>();
        return std::optional<QByteArray>(bytes);
    });
    co_return co_await work;
}

// Does nothing without the right to manage or while another photo is on its way.
QCoro::Task<void> GroupEditor::pickPhoto() {
    if (!canManage_ || uploadingPhoto_) co_return;
    QPointer<GroupEditor> self(this);
    QString path;
    try {
        const QList<platform::PickedFile> files = platform::FileDialog::I().pickFiles(this, platform::FileKind::Image);
        // Closing the dialog without a choice leaves the form as it was.
        if (files.isEmpty() || files.first().path.isEmpty()) co_return;
        path = files.first().path;
    } catch (...) {
        co_return;
    }
    // Uploading from the pick on: the reduction takes a while, and a save or
    // another pick meanwhile would go without this photo.
    uploadingPhoto_ = true;
    error_.reset();
    refresh();
    std::optional<QByteArray> bytes;
    try {
        auto reduce = reducedPhoto(path);
        bytes = co_await std::move(reduce);
    } catch (...) {
        // unreadable, like an image the reduction gives nothing for
    }
    if (!self) co_return;
    // A picture that gave no bytes ends the upload state without an error text, and the group's
    // present photo stays.
    if (!bytes) {
        uploadingPhoto_ = false;
        refresh();
        co_return;
    }
    // The file name is the path's last part, cut at either separator; the
    // photo goes as the JPEG it was made into.
    QString fileName = path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    // Only the last extension goes: "me.old.png" becomes "me.old" and then "me.old.jpg". A dot in
    // first place is kept, so ".png" does not turn into an empty name.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) fileName.truncate(dot);
    if (fileName.isEmpty()) fileName = QStringLiteral("photo");
    fileName += QStringLiteral(".jpg");
    MultipartForm form;
    form.addField(QStringLiteral("action"), QStringLiteral("upload_group_photo"));
    form.addFile(QStringLiteral("file"), *bytes, fileName, QStringLiteral("image/jpeg"));
    try {
        auto call = Api::I().chatMultipart(QStringLiteral("upload_group_photo"), std::move(form));
        const Json answer = co_await std::move(call);
        requireOk(answer);
        // The upload gives a token and a URL. The avatar shows the URL at once, while
        // photoChanged_ makes save() send the token with the group.
        if (self) {
            photoToken_ = asStr(at(answer, "group_photo"));
            photoUrl_ = asStr(at(answer, "group_photo_url"));
            photoChanged_ = true;
        }
    } catch (...) {
        // With false here, a 403 gets the general text, unlike in save(), invite() and removal().
        if (self) error_ = failureText(std::current_exception(), false);
    }
    if (!self) co_return;
    uploadingPhoto_ = false;
    refresh();
}

// Refuses to start while a save or a photo upload runs, which also covers a click that comes
// before the button is greyed out.
QCoro::Task<void> GroupEditor::save() {
    if (saving_ || uploadingPhoto_ || !canManage_) co_return;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        setError(enterNameText());
        co_return;
    }
    // A copy, so ticks changed during the request do not alter what is being sent.
    const QList<qint64> members = selected_;
    // A new group needs someone besides the user: with own id 5 the selection {5} is refused and
    // {5, 9} passes. An existing group has no such check.
    if (isCreate() && std::none_of(members.begin(), members.end(), [me = meId()](qint64 id) { return id != me; })) {
        setError(zelto::tr("Selecione pelo menos um membro além de você.", "自分以外に少なくとも1人を選択してください。",
                           "Select at least one member besides yourself."));
        co_return;
    }
    QPointer<GroupEditor> self(this);
    saving_ = true;
    error_.reset();
    refresh();
    // Three cases: no value means the photo was not touched, an empty string means it changed but
    // there is no token, and otherwise the token itself goes.
    std::optional<QString> photo;
    if (photoChanged_) photo = photoToken_.value_or(QString());
    try {
        // The id 0 asks for a new group.
        auto call = ChatController::I().saveGroup(isCreate() ? 0 : conversationId_, members, name, photo);
        qint64 id = co_await std::move(call);
        if (!self) co_return;
        // When the answer carries no usable id, the conversation's own stands in for it.
        if (id < 1) id = conversationId_;
        saving_ = false;
        toast(isCreate() ? zelto::tr("Grupo criado", "グループを作成しました", "Group created")
                         : zelto::tr("Grupo salvo", "グループを保存しました", "Group saved"));
        // Copied into a local first, because closing the screen may destroy it and onOpen_ with
        // it. Only a newly created group with a valid id is opened.
        const OpenConversationFn open = isCreate() && id >= 1 ? onOpen_ : OpenConversationFn();
        // The id is passed on as the screen's result, or an empty value when there is none. After
        // this line only locals may be used.
        closeDetailScreen(this, id >= 1 ? QVariant::fromValue(id) : QVariant());
        if (open) open(id);
        co_return;
    } catch (const ApiException &e) {
        // The server's complaint about a missing name gets the same words as the local check.
        if (self) error_ = e.code() == QLatin1String("group_name_required") ? enterNameText()
                                                                             : failureText(std::current_exception(), true);
    } catch (...) {
        if (self) error_ = failureText(std::current_exception(), true);
    }
    if (!self) co_return;
    // After a failure the form is usable again, with the name and the ticks as the user left them.
    saving_ = false;
    refresh();
}

// One link per screen: once inviteUrl_ is filled, or while a request runs, another call does
// nothing. Just the footer is redrawn, as nothing else shows the link.
QCoro::Task<void> GroupEditor::invite() {
    if (!inviteUrl_.isEmpty() || generatingInvite_) co_return;
    QPointer<GroupEditor> self(this);
    generatingInvite_ = true;
    error_.reset();
    rebuildFooter();
    try {
        auto call = Api::I().chat(QStringLiteral("group_invite_link"), Json{{"conversation_id", conversationId_}});
        const Json answer = co_await std::move(call);
        requireOk(answer);
        if (self) inviteUrl_ = asStr(at(answer, "invite_url"));
    } catch (...) {
        if (self) error_ = failureText(std::current_exception(), true);
    }
    if (!self) co_return;
    generatingInvite_ = false;
    rebuildFooter();
}

// Both hand back the task of removal() directly; the flag chooses between leaving and deleting.
QCoro::Task<void> GroupEditor::leave() { return removal(false); }
QCoro::Task<void> GroupEditor::remove() { return removal(true); }

QCoro::Task<void> GroupEditor::removal(bool deleting) {
    if (saving_) co_return;
    QPointer<GroupEditor> self(this);
    const QString title = deleting ? zelto::tr("Excluir grupo", "グループを削除", "Delete group")
                                   : zelto::tr("Sair do grupo", "グループを退出", "Leave group");
    const QString message =
        deleting ? zelto::tr("Excluir o grupo para todos? Esta ação não pode ser desfeita.",
                             "全員のためにグループを削除しますか？この操作は取り消せません。",
                             "Delete the group for everyone? This cannot be undone.")
                 : zelto::tr("Tem certeza que deseja sair deste grupo?", "このグループから退出しますか？",
                             "Are you sure you want to leave this group?");
    // The title serves as the button text too, so the button names the action it will take.
    auto ask = confirmAction(this, title, message, title, true);
    const bool sure = co_await std::move(ask);
    // Checked again after the question, because a save may have started while it was open.
    if (!self || !sure || saving_) co_return;
    saving_ = true;
    error_.reset();
    refresh();
    try {
        ChatController &engine = ChatController::I();
        auto run = deleting ? engine.deleteGroup(conversationId_) : engine.leaveGroup(conversationId_);
        co_await std::move(run);
        if (!self) co_return;
        saving_ = false;
        // Goes back to the first screen, not one step, since the group's chat may lie underneath.
        // No field is touched after it.
        backToFirstRoute(this);
        co_return;
    } catch (...) {
        if (self) error_ = failureText(std::current_exception(), true);
    }
    if (!self) co_return;
    saving_ = false;
    refresh();
}

// The loading view and the error view appear only while there are no candidates, so a reload keeps
// the form on screen. Creating a group without any contacts shows the form as well, because
// neither loading nor an error applies.
void GroupEditor::refresh() {
    const bool showLoading = loading_ && candidates_.isEmpty();
    const bool showError = !showLoading && candidates_.isEmpty() && loadError_.has_value();
    loadingView_->setVisible(showLoading);
    errorHolder_->setVisible(showError);
    form_->setVisible(!showLoading && !showError);
    if (showError) {
        // The retry button is made anew each time and calls load(), which clears the error and so
        // leads back here.
        auto *retry = contact_ui::button(zelto::tr("Tentar de novo", "再試行", "Try again"), QStringLiteral("group-retry"),
                                         contact_ui::ButtonKind::Outlined);
        connect(retry, &QPushButton::clicked, this, [this] { framework::detach(load(), QStringLiteral("group load")); });
        auto *empty = new EmptyState(*loadError_, 0xe1a4, retry);
        empty->setObjectName(QStringLiteral("group-load-error"));
        contact_ui::replaceContent(static_cast<QVBoxLayout *>(errorHolder_->layout()), empty);
    }
    name_->setEnabled(canManage_);
    rebuildIdentity();
    rebuildMembers();
    rebuildFooter();
    // Must come after the form's visibility is set, because the bottom bar depends on it.
    refreshBottom();
}

// Builds a fresh avatar from the name, the photo and the upload state. Without the right to manage
// it gets an empty callback and no badge.
void GroupEditor::rebuildIdentity() {
    auto *button = new GroupAvatarButton(canManage_ ? std::function<void()>([this] {
        framework::detach(pickPhoto(), QStringLiteral("group photo"));
    })
                                                    : std::function<void()>());
    button->setObjectName(QStringLiteral("group-avatar"));
    button->setToolTip(zelto::tr("Alterar foto", "写真を変更", "Change photo"));
    button->setFixedSize(60, 60);
    const QString name = name_->text().trimmed();
    // With no name yet the letter "G" stands in. The seed comes from the conversation id and not
    // from the name, so it stays the same while the name is being typed.
    auto *avatar = new Avatar(Avatar::Fields{.url = photoUrl_,
                                             .name = name.isEmpty() ? QStringLiteral("G") : name,
                                             .seed = Json(utf8(QStringLiteral("g:%1").arg(conversationId_))),
                                             .dimension = 56.0},
                              button);
    avatar->setGeometry(0, 0, 56, 56);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (canManage_) {
        auto *badge = new QWidget(button);
        badge->setObjectName(QStringLiteral("group-avatar-badge"));
        // 38 + 22 = 60, so the badge sits in the bottom right corner of the button and reaches
        // past the avatar's 56 pixels.
        badge->setGeometry(38, 38, 22, 22);
        badge->setStyleSheet(QStringLiteral("background: #0A58CA; border: 2px solid white; border-radius: 11px;"));
        // The avatar and the badge let the mouse through, so a tap anywhere lands on the button
        // beneath.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *l = new QHBoxLayout(badge);
        l->setContentsMargins(0, 0, 0, 0);
        if (uploadingPhoto_) {
            l->addWidget(new Spinner(12, QColor(Qt::white)), 0, Qt::AlignCenter);
        } else {
            auto *icon = new QLabel(lucideGlyph(kEditorCamera));
            icon->setFont(lucideFont(11));
            // A style sheet without a selector also applies to child widgets; this takes the
            // badge's border and background off the icon.
            icon->setStyleSheet(QStringLiteral("color: white; border: none; background: transparent;"));
            l->addWidget(icon, 0, Qt::AlignCenter);
        }
    }
    contact_ui::replaceContent(static_cast<QVBoxLayout *>(avatarHolder_->layout()), button);
}

void GroupEditor::rebuildMembers() {
    const qint64 me = meId();
    // The user is left out of the count and added back as one, so the caption is right whether or
    // not the selection holds the own id: {me, 8, 9} and {8, 9} both give 3. It counts the ticked
    // people, not the rows the search shows.
    const qsizetype others = std::count_if(selected_.begin(), selected_.end(), [me](qint64 id) { return id != me; });
    caption_->setText(QStringLiteral("%1 · %2").arg(zelto::tr("Membros", "メンバー", "Members")).arg(others + 1).toUpper());
    auto *list = new QWidget;
    auto *v = new QVBoxLayout(list);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const QList<Json> rows = filtered(candidates_, query_, me);
    // The same note appears when the search matches nobody.
    if (rows.isEmpty()) {
        auto *none = new QLabel(zelto::tr("Nenhum contato disponível para adicionar.", "追加できる連絡先がありません。",
                                          "No contacts available to add."));
        none->setObjectName(QStringLiteral("group-no-members"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: #64748B; padding: 24px;"));
        v->addWidget(none);
    }
    for (const Json &m : rows) {
        const qint64 id = asInt(at(m, "id"));
        const bool selected = selected_.contains(id);
        QString role = roleLabelOf(m);
        // The e-mail stands in for a missing role; with neither, the row has no second line.
        if (role.isEmpty()) role = memberText(m, "email");
        QWidget *subtitle = nullptr;
        if (!role.isEmpty()) {
            auto *s = new ElidedLabel(role);
            s->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
            subtitle = s;
        }
        const QString badge = badgeOf(m, isCreate(), creatorId_, adminIds_);
        Pill *pill = nullptr;
        if (!badge.isEmpty()) {
            const QColor amber(0xB4, 0x53, 0x09), amberTint(0xFE, 0xF3, 0xC7);
            // The colours are chosen by comparing the translated text, so these words must stay
            // identical to those in badgeOf(). If one side changes, the badge drops to the last
            // case.
            if (badge == zelto::tr("Admin", "管理者", "Admin"))
                pill = new Pill(badge, palette::kPrimary, palette::kBlueTint);
            else if (badge == zelto::tr("Dono", "オーナー", "Owner"))
                pill = new Pill(badge, amber, amberTint);
            else
                pill = new Pill(badge, amber, amberTint, true);
        }
        // The id is captured by value, because m is gone once the loop moves on. Without the right
        // to manage the callback is empty, so the row still shows its tick but a tap does not
        // change it.
        auto *row = new SlimRow(SlimRow::Fields{
            .leading = new Avatar(Avatar::Fields{.url = memberText(m, "avatar_url"),
                                                 .name = memberText(m, "name"),
                                                 .seed = Json(id),
                                                 .size = AvatarSize::sm}),
            .name = memberText(m, "name"),
            .pill = pill,
            .subtitle = subtitle,
            .trailing = new GroupTickMark(selected),
            .onTap = canManage_ ? std::function<void()>([this, id] { toggle(id); }) : std::function<void()>(),
            .selected = selected,
        });
        row->setObjectName(QStringLiteral("group-member-%1").arg(id));
        v->addWidget(row);
    }
    contact_ui::replaceContent(static_cast<QVBoxLayout *>(members_->layout()), list);
}

// Builds up to three blocks: the invite link, the error, and the buttons to leave or delete. It is
// called on its own for an error or an invite link, so those do not rebuild the member list.
void GroupEditor::rebuildFooter() {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // A group that does not exist yet has no link, and guests are not offered one.
    if (!isCreate() && !ChatController::I().me().isGuest) {
        auto *inviteBox = new QWidget;
        inviteBox->setObjectName(QStringLiteral("group-invite-box"));
        // The selector by object name keeps the frame on the box itself, off the labels inside.
        inviteBox->setStyleSheet(QStringLiteral("#group-invite-box { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 10px; }"));
        auto *iv = new QVBoxLayout(inviteBox);
        iv->setContentsMargins(12, 12, 12, 12);
        if (inviteUrl_.isEmpty()) {
            auto *button = contact_ui::button(generatingInvite_ ? zelto::tr("Gerando…", "生成中…", "Generating…")
                                                                : zelto::tr("Link de convite", "招待リンク", "Invite link"),
                                              QStringLiteral("group-invite"), contact_ui::ButtonKind::Outlined,
                                              generatingInvite_ ? 0 : kEditorLink);
            // Greyed out during the request, when a spinner takes the place of the link icon.
            button->setEnabled(!generatingInvite_);
            connect(button, &QPushButton::clicked, this,
                    [this] { framework::detach(invite(), QStringLiteral("group invite")); });
            if (generatingInvite_) {
                auto *row = new QHBoxLayout;
                row->addWidget(new Spinner(14));
                row->addWidget(button, 1);
                iv->addLayout(row);
            } else {
                iv->addWidget(button);
            }
        } else {
            auto *url = new QLabel(inviteUrl_);
            url->setObjectName(QStringLiteral("group-invite-url"));
            // The link is shown as it is and not read as markup.
            url->setTextFormat(Qt::PlainText);
            url->setTextInteractionFlags(Qt::TextSelectableByMouse);
            url->setWordWrap(true);
            // Room for two lines: with a line spacing of 16 that is 36 pixels. A longer link is
            // cut on screen, but copying takes the whole of inviteUrl_.
            url->setMaximumHeight(url->fontMetrics().lineSpacing() * 2 + 4);
            iv->addWidget(url);
            auto *row = new QHBoxLayout;
            auto *copy = contact_ui::button(zelto::tr("Copiar", "コピー", "Copy"), QStringLiteral("group-invite-copy"),
                                            contact_ui::ButtonKind::Outlined, contact_ui::glyph::kCopy);
            connect(copy, &QPushButton::clicked, this, [this] { copyText(inviteUrl_); });
            auto *share = contact_ui::button(zelto::tr("Compartilhar", "共有", "Share"), QStringLiteral("group-invite-share"),
                                             contact_ui::ButtonKind::Outlined, contact_ui::glyph::kShare);
            connect(share, &QPushButton::clicked, this, [this] {
                // A new e-mail with the group name as subject and the link as body.
                QUrl mail(QStringLiteral("mailto:"));
                // Encoding keeps characters of the name from breaking the query: "R&D" becomes
                // "R%26D". Both texts go into one arg() call, because with two calls the "%2F"
                // from a name like "A/B" would be taken for the second placeholder.
                mail.setQuery(QStringLiteral("subject=%1&body=%2")
                                  .arg(QString::fromUtf8(QUrl::toPercentEncoding(name_->text())),
                                       QString::fromUtf8(QUrl::toPercentEncoding(inviteUrl_))),
                              QUrl::StrictMode);
                framework::detach(Nav::openExternal(mail.toString(QUrl::FullyEncoded)), QStringLiteral("group share"));
            });
            row->addWidget(copy, 1);
            row->addWidget(share, 1);
            iv->addLayout(row);
        }
        auto *note = new QLabel(zelto::tr("Quem abrir este link entra como convidado externo só neste grupo.",
                                          "このリンクを開いた人は、外部ゲストとしてこのグループのみに参加します。",
                                          "Anyone who opens this link joins as an external guest in this group only."));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px; border: none;"));
        iv->addWidget(note);
        v->addWidget(inviteBox);
    }
    if (error_) {
        auto *err = new ErrorBox(*error_);
        err->setObjectName(QStringLiteral("group-error"));
        v->addWidget(err);
    }
    // Leaving is offered to every member of an existing group, deleting only to those who can
    // manage it. Both are greyed out while saving_ is set, the flag that removal() shares with
    // save().
    if (!isCreate()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *leaveButton = contact_ui::button(zelto::tr("Sair do grupo", "グループを退出", "Leave group"),
                                               QStringLiteral("group-leave"), contact_ui::ButtonKind::Outlined);
        leaveButton->setEnabled(!saving_);
        connect(leaveButton, &QPushButton::clicked, this, [this] { framework::detach(leave(), QStringLiteral("group leave")); });
        row->addWidget(leaveButton, 1);
        if (canManage_) {
            auto *deleteButton = contact_ui::button(zelto::tr("Excluir grupo", "グループを削除", "Delete group"),
                                                    QStringLiteral("group-delete"), contact_ui::ButtonKind::DangerOutlined);
            deleteButton->setEnabled(!saving_);
            connect(deleteButton, &QPushButton::clicked, this,
                    [this] { framework::detach(remove(), QStringLiteral("group delete")); });
            row->addWidget(deleteButton, 1);
        }
        v->addLayout(row);
    }
    contact_ui::replaceContent(static_cast<QVBoxLayout *>(footer_->layout()), box);
}

void GroupEditor::refreshBottom() {
    // isVisibleTo() asks whether the form would show once the screen does. isVisible() would still
    // be false during the constructor's refresh(), and the bar would stay hidden.
    bottom_->setVisible(canManage_ && form_->isVisibleTo(this));
    // Greyed out during an upload too, so the group is not saved without the photo just picked.
    saveButton_->setEnabled(!saving_ && !uploadingPhoto_);
    saveButton_->setText(saving_ ? zelto::tr("Salvando…", "保存中…", "Saving…")
                         : isCreate() ? zelto::tr("Criar grupo", "グループを作成", "Create group")
                                      : zelto::tr("Salvar", "保存", "Save"));
}

} // namespace zelto
