#include "zelto/screens/details/detail_screens.h"

#include "framework/workers.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"
#include "zelto/core/attachment_files.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/glb_default_material.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/widgets/profile_last_seen.h"

#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace zelto {

ContactPickerScreen::ContactPickerScreen(OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("contact-picker"), zelto::tr("Escolher contato", "連絡先を選択", "Choose a contact"),
                        zelto::tr("Escolha uma pessoa para conversar.", "トークする相手を選びます。",
                                  "Choose someone to chat with."),
                        true, parent),
      onOpen_(std::move(onOpen)) {}

UserDetailScreen::UserDetailScreen(qint64 userId, OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("user-detail"), zelto::tr("Perfil", "プロフィール", "Profile"),
                        zelto::tr("Perfil do usuário %1", "ユーザー %1 のプロフィール", "Profile of user %1").arg(userId),
                        true, parent),
      userId_(userId), onOpen_(std::move(onOpen)) {
    // The profile card of the user as the engine knows them, at the top.
    auto *holder = new QWidget(this);
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(16, 16, 16, 0);
    box->addWidget(new ProfileCard(profileCardFields(userId)));
    // where the person was last seen, for everyone but the user and AI agents
    const auto user = ChatController::I().knownUser(userId);
    const bool agent = user && (user->isAgent || user->isAiAgent.value_or(false));
    if (!agent && userId != Session::I().userId()) box->addWidget(new ProfileLastSeen(userId));
    if (auto *column = qobject_cast<QBoxLayout *>(layout())) column->insertWidget(appBar() ? 1 : 0, holder);
}

CreateGroupScreen::CreateGroupScreen(OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("create-group"), zelto::tr("Novo grupo", "新しいグループ", "New group"),
                        zelto::tr("Crie um grupo com seus colegas.", "同僚とグループを作成します。",
                                  "Create a group with your colleagues."),
                        true, parent),
      onOpen_(std::move(onOpen)) {}

GroupSettingsScreen::GroupSettingsScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("group-settings"), zelto::tr("Grupo", "グループ", "Group"),
                        zelto::tr("Configurações do grupo %1", "グループ %1 の設定", "Settings of group %1").arg(conversationId),
                        true, parent),
      conversationId_(conversationId), onOpen_(std::move(onOpen)) {}

ChatInfoScreen::ChatInfoScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("chat-info"), zelto::tr("Informações", "情報", "Info"),
                        zelto::tr("Informações da conversa %1", "トーク %1 の情報", "Information of chat %1").arg(conversationId),
                        true, parent),
      conversationId_(conversationId), onOpen_(std::move(onOpen)) {}

DocPreviewScreen::DocPreviewScreen(QString url, QString fileName, QString kind, bool flag, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("doc-preview"), fileName,
                        zelto::tr("Pré-visualização do documento", "ドキュメントのプレビュー", "Document preview"), true,
                        parent),
      url_(std::move(url)), fileName_(std::move(fileName)), kind_(std::move(kind)), flag_(flag) {}

GlbViewerScreen::GlbViewerScreen(QString url, QString fileName, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("glb-viewer"), fileName,
                        zelto::tr("Visualizador 3D", "3D ビューア", "3D viewer"), true, parent),
      url_(std::move(url)), fileName_(std::move(fileName)) {
    // The file through the attachment cache, read and given the default material off the UI thread.
    auto loader = [url = url_, name = fileName_]() -> QCoro::Task<QByteArray> {
        const QString path = co_await AttachmentFiles::fetch(url, name);
        QFuture<std::optional<QByteArray>> work = QtConcurrent::run(framework::workers(), [path]() {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return std::optional<QByteArray>();
            return std::optional<QByteArray>(glbWithDefaultMaterial(file.readAll()));
        });
        const std::optional<QByteArray> bytes = co_await work;
        if (!bytes) throw std::runtime_error("the model's file cannot be read");
        co_return *bytes;
    };
    auto *view = new orvane_sales_design_tv::Sdtv3dView(std::move(loader), viewerLanguage(AppLang::current()),
                                                       QStringLiteral("glb:") + url_, this);
    if (auto *placeholder = findChild<QWidget *>(QStringLiteral("placeholder-text"))) placeholder->hide();
    if (auto *column = qobject_cast<QBoxLayout *>(layout())) column->addWidget(view, 1);
}

QString GlbViewerScreen::viewerLanguage(const QString &appCode) {
    if (appCode == QLatin1String("ja")) return QStringLiteral("jp");
    if (appCode == QLatin1String("pt")) return QStringLiteral("pt");
    return QStringLiteral("en");
}

} // namespace zelto
