#pragma once
// A signed-in kit in a window with a page stack, a toast host and the
// English texts, for the kit's full pages and the views on them: push a
// page, find its children by name, read the toasts and the open dialogs.
//
// A fixture built on it sets `windowSize` and `firstRoute` before calling
// SetUp(): with a first route, a first page (a column) is pushed under that
// name and the window is shown; without one, the test pushes its own first
// page and shows the window itself.

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/tests/mail_fixture.h"
#include "ormail_kit/src/core/theme.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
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
        root->resize(windowSize);
        if (firstRoute.isEmpty()) return;
        first = new QWidget;
        first->setObjectName(firstRoute);
        new QVBoxLayout(first);
        framework::detach(nav->push(first, firstRoute));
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
    // Pushes `page` over the first page and lets it build.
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
    template <typename W = QWidget>
    static W *child(QWidget *w, const QString &name) { return w ? w->findChild<W *>(name) : nullptr; }
    // The open dialog of that name, or none.
    static QDialog *dialog(const QString &name = QStringLiteral("ormail-confirm")) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog *>(w);
        return nullptr;
    }
    static void tap(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    QString toastText() const { return toasts->isShowing() ? toasts->currentText() : QString(); }
    // The JSON bodies posted to `path`, in order.
    std::vector<Json> posted(const QString &path) const {
        std::vector<Json> out;
        for (const RecordedRequest &r : service->requestsTo(path))
            if (r.method == QLatin1String("POST")) out.push_back(r.json ? *r.json : Json());
        return out;
    }
    // A recorded request's query as "k=v&…".
    static QString query(const RecordedRequest &r) {
        QStringList q;
        for (const auto &[k, v] : r.query) q << k + QLatin1Char('=') + v;
        return q.join(QLatin1Char('&'));
    }

    QSize windowSize{420, 800};
    QString firstRoute = QStringLiteral("base");

    std::unique_ptr<KitEnvironment> env;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<framework::ToastHost> toasts;
    framework::Navigator *nav = nullptr;
    QWidget *first = nullptr;  // the first page, under `firstRoute`
};

} // namespace ormail_kit::test
