#pragma once
// The screens of conversation details, groups and viewers, in their first
// form: each says what it is and keeps what it was opened with. The screens
// that lead to a conversation close themselves and call their callback.

#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/screens/details/chat_info.h"
#include "zelto/screens/details/contact_picker.h"
#include "zelto/screens/details/group_editor.h"
#include "zelto/screens/details/user_detail.h"
#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

// A document preview ("pdf", "text", ...).
class DocPreviewScreen : public PlaceholderScreen {
public:
    DocPreviewScreen(QString url, QString fileName, QString kind, bool flag, QWidget *parent = nullptr);
    const QString &url() const { return url_; }
    const QString &kind() const { return kind_; }

private:
    QString url_, fileName_, kind_;
    bool flag_;
};

// A 3D model in GLB form: the interactive viewer below the title bar, fed
// from the attachment cache. Children: "sdtv3d-view".
class GlbViewerScreen : public PlaceholderScreen {
public:
    GlbViewerScreen(QString url, QString fileName, QWidget *parent = nullptr);
    const QString &url() const { return url_; }
    // The viewer's language for the app's language code ("ja" -> "jp", "pt", else "en").
    static QString viewerLanguage(const QString &appCode);

private:
    QString url_, fileName_;
};

} // namespace zelto
