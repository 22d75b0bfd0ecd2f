#include "zelto/widgets/toast.h"

#include "zelto/core/api.h"
#include "zelto/l10n/tr.h"

namespace zelto {

const NavigatorKey &navigatorKey() {
    static const NavigatorKey key;
    return key;
}

const MessengerKey &messengerKey() {
    static const MessengerKey key;
    return key;
}

QString apiErrorText(const std::exception &error) {
    try {
        const auto *api = dynamic_cast<const ApiException *>(&error);
        if (!api) return QString::fromUtf8(error.what());
        if (api->status == 403 && !api->authFailure)
            return tr("Você não tem permissão para ver isto.", "この内容を表示する権限がありません。",
                      "You do not have permission to view this.");
        if (api->status == 404) return tr("Não encontrado.", "見つかりません。", "Not found.");
        if (api->status == 0)
            return tr("Sem conexão com o servidor.", "サーバーに接続できません。", "No connection to the server.");
        // An empty message would make the toast vanish: name the status instead.
        return api->message.isEmpty() ? api->toString() : api->message;
    } catch (...) {
        return QStringLiteral("Error");
    }
}

QString apiErrorText(const std::exception_ptr &error) {
    if (!error) return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return apiErrorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace zelto
