#pragma once
// The row of provider buttons under the password sign-in ("or continue
// with"), and the forgot-password link. A provider gets an active chip when
// the server enables it and the host gave its callback, an announced chip
// (greyed, with a "soon" badge, not tappable) when the server announces it,
// and no chip otherwise; the back-office's own provider is never announced.

#include "orvane_login_kit/providers.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>

class QPushButton;

namespace orvane_login_kit {

// The apple and facebook icons are glyphs of the interface's Lucide icon
// font, drawn when the application has registered the font under this
// family; without it the chips show the provider's initial instead.
inline constexpr char kIconFontFamily[] = "lucide";
inline constexpr char32_t kAppleGlyph = 0xe34e;
inline constexpr char32_t kFacebookGlyph = 0xe0bc;

class OrvaneSocialRow : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneSocialRow(QWidget *parent = nullptr);

    void setProviders(OrvaneLoginProviders providers);
    const OrvaneLoginProviders &providers() const { return providers_; }
    // The callback of one provider; an empty one leaves the provider without an active chip.
    void setCallback(OrvaneLoginProvider provider, std::function<void()> onTap);
    void setOnRevave(std::function<void()> f) { setCallback(OrvaneLoginProvider::revave, std::move(f)); }
    void setOnGoogle(std::function<void()> f) { setCallback(OrvaneLoginProvider::google, std::move(f)); }
    void setOnApple(std::function<void()> f) { setCallback(OrvaneLoginProvider::apple, std::move(f)); }
    void setOnFacebook(std::function<void()> f) { setCallback(OrvaneLoginProvider::facebook, std::move(f)); }
    // While a sign-in is under way, taps on the chips do nothing.
    void setBusy(bool busy) { busy_ = busy; }
    bool busy() const { return busy_; }

    // Object names: "orvane-social-separator", "orvane-social-or" and
    // "orvane-social-chip-" + the provider's name.
    static QString chipName(OrvaneLoginProvider provider);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();

    OrvaneLoginProviders providers_;
    std::map<OrvaneLoginProvider, std::function<void()>> callbacks_;
    bool busy_ = false;
    QWidget *content_ = nullptr;
};

// A text button showing the "forgot" text; object name "orvane-forgot-password".
class OrvaneForgotPasswordLink : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneForgotPasswordLink(QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    void setColor(const QColor &color);
    void setAlignment(Qt::Alignment alignment);
    QPushButton *button() const { return button_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();

    std::function<void()> onTap_;
    QColor color_{0x09, 0x3A, 0x9F};
    QPushButton *button_;
};

} // namespace orvane_login_kit
