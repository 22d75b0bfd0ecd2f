#pragma once
// A signed-in kit with a page stack, a toast host and the English texts,
// for the kit's full pages: push one, find its children by name, read the
// toasts and the open dialogs.

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/tests/mail_fixture.h"
#include "ormail_kit/src/core/theme.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

namespace ormail_kit::test {

class MailPageTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        signIn();
        service->server().clearRequests();
        env = std::make_unique<KitEnvironment>(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false));
        root = std::make_unique<QWidget>();
        env->attach(root.get());
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new framework::Navigator(root.get());
        layout->addWidget(nav);
        toasts = std::make_unique<framework::ToastHost>(root.get());
        auto *base = new QWidget;
        base->setObjectName(QStringLiteral("base"));
        framework::detach(nav->push(base, QStringLiteral("base")));
        root->resize(420, 800);
        root->show();
        pumpEvents();
    }
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        pumpEvents();
        toasts.reset();
        root.reset();
        env.reset();
        MailKitTest::TearDown();
    }
    // Pushes `page` over the base page and lets it build.
    template <typename P>
    P *push(P *page) {
        framework::detach(nav->push(page));
        pumpEvents();
        pumpEvents();
        return page;
    }
    template <typename W = QWidget>
    W *child(const QString &name) const {
        return nav->currentPage() ? nav->currentPage()->findChild<W *>(name) : nullptr;
    }
    // The open dialog of that name, or none.
    static QDialog *dialog(const QString &name) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog *>(w);
        return nullptr;
    }
    QString toastText() const { return toasts->isShowing() ? toasts->currentText() : QString(); }
    // The JSON bodies posted to `path`, in order.
    std::vector<Json> posted(const QString &path) const {
        std::vector<Json> out;
        for (const RecordedRequest &r : service->requestsTo(path))
            if (r.method == QLatin1String("POST")) out.push_back(r.json ? *r.json : Json());
        return out;
    }

    std::unique_ptr<KitEnvironment> env;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<framework::ToastHost> toasts;
    framework::Navigator *nav = nullptr;
};

} // namespace ormail_kit::test
