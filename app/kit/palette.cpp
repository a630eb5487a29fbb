/*
 * Holds the colours of the light and dark appearances and installs the chosen one on the
 * application. A setting resolves to an appearance, that appearance yields a full widget palette,
 * and the widget-based colour functions later read the appearance back from the lightness of a
 * palette's window colour. No current appearance is stored, so the installed palette is what links
 * the two halves. The one value remembered is the desktop's own appearance, which has to be read
 * before the palette is first replaced.
 */
#include "app/kit/palette.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace zentra {

// The match is exact and case-sensitive; an empty or unknown text, "Dark" included, falls back to
// following the system.
AppearanceSetting appearanceSettingFromRaw(const QString& raw) {
    if (raw == QLatin1String("light")) return AppearanceSetting::light;
    if (raw == QLatin1String("dark")) return AppearanceSetting::dark;
    return AppearanceSetting::system;
}

namespace Palette {

QColor veritraceBlue() { return QColor(10, 111, 232); }
QColor veritraceOrange() { return QColor(226, 78, 42); }

QColor veritraceBlueSoft(Appearance a) {
    return a == Appearance::dark ? QColor(22, 40, 62) : QColor(238, 243, 250);
}

QColor studioBackground(Appearance a) {
    return a == Appearance::dark ? QColor(30, 32, 35) : QColor(237, 239, 243);
}

QColor studioLine(Appearance a) {
    // The line is translucent, white at alpha 31 or black at alpha 20, so it takes on the shade of
    // whatever lies under it.
    return a == Appearance::dark ? QColor(255, 255, 255, qRound(0.12 * 255)) : QColor(0, 0, 0, qRound(0.08 * 255));
}

QColor adaptiveSurface(Appearance a) { return a == Appearance::dark ? QColor(50, 50, 50) : QColor(239, 239, 239); }

QColor studioCard(Appearance a) { return a == Appearance::dark ? QColor(42, 45, 49) : QColor(255, 255, 255); }

QColor veritraceBlueText(Appearance a) { return a == Appearance::dark ? QColor(108, 169, 241) : QColor(8, 92, 194); }
// Marks use the full blue on light surfaces, where text takes a darker shade; on dark surfaces
// both share the same lighter blue.
QColor veritraceBlueMark(Appearance a) { return a == Appearance::dark ? veritraceBlueText(a) : veritraceBlue(); }

QColor secondaryText(Appearance a) { return a == Appearance::dark ? QColor(160, 165, 173) : QColor(100, 106, 116); }

QColor cautionOrange() { return QColor(242, 153, 0); }
// The parameter is the surface under the text: light surfaces get a dark brownish orange, dark
// ones the plain orange.
QColor cautionText(Appearance surface) { return surface == Appearance::light ? QColor(168, 85, 0) : cautionOrange(); }

namespace {

Appearance drawnAppearance(const QWidget* w) {
    // Without a widget the application's palette decides, unlike appearanceOf, which answers light
    // for a null widget.
    return w ? appearanceOf(w) : appearanceOf(QGuiApplication::palette());
}

}  // namespace

// The widget forms look up the appearance at the moment of the call and return a plain colour. A
// caller that keeps the result has to ask again after the palette changes.
QColor veritraceBlueText(const QWidget* w) { return veritraceBlueText(drawnAppearance(w)); }
QColor veritraceBlueMark(const QWidget* w) { return veritraceBlueMark(drawnAppearance(w)); }
QColor cautionText(const QWidget* w) { return cautionText(drawnAppearance(w)); }

// Only the exact base blue and base orange are swapped for their readable text shades. Other tints
// pass through untouched, and so does an already adapted one, so applying this twice does no harm.
QColor textTint(const QColor& tint, const QWidget* w) {
    if (tint == veritraceBlue()) return veritraceBlueText(w);
    if (tint == cautionOrange()) return cautionText(w);
    return tint;
}

// The orange is left alone here, since only its text form depends on the appearance.
QColor markTint(const QColor& tint, const QWidget* w) { return tint == veritraceBlue() ? veritraceBlueMark(w) : tint; }

// Differs from tickMark only for a ticked item on a light surface, where text needs the darker
// blue.
QColor tickText(bool ticked, const QWidget* w) {
    return ticked ? veritraceBlueText(w) : secondaryText(drawnAppearance(w));
}

QColor tickMark(bool ticked, const QWidget* w) {
    return ticked ? veritraceBlueMark(w) : secondaryText(drawnAppearance(w));
}
QColor violationRed() { return QColor(224, 49, 49); }
QColor successGreen() { return QColor(40, 167, 69); }

Appearance appearanceOf(const QPalette& palette) {
    // Lightness runs from 0 to 255. The window colours set by widgetPalette come out near 32 for
    // dark and 240 for light, so both are recognised again. A new window colour must stay on its
    // own side of 110, or the widget-based colours would pick the wrong set.
    return palette.color(QPalette::Window).lightness() < 110 ? Appearance::dark : Appearance::light;
}

Appearance appearanceOf(const QWidget* widget) {
    return widget ? appearanceOf(widget->palette()) : Appearance::light;
}

QPalette widgetPalette(Appearance a) {
    QPalette p;
    const bool dark = a == Appearance::dark;
    // Window and base repeat the values of studioBackground and studioCard, so a change to one
    // needs the same change in the other to keep panes and standard widgets matching.
    const QColor window = dark ? QColor(30, 32, 35) : QColor(237, 239, 243);
    const QColor base = dark ? QColor(42, 45, 49) : QColor(255, 255, 255);
    const QColor alternate = dark ? QColor(48, 51, 56) : QColor(246, 247, 249);
    const QColor text = dark ? QColor(236, 237, 240) : QColor(28, 30, 33);
    const QColor secondary = secondaryText(a);
    const QColor button = dark ? QColor(52, 55, 60) : QColor(250, 250, 252);
    const QColor accent = veritraceBlue();
    // Active and inactive windows get identical colours, so nothing shifts when a window loses
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, alternate);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, veritraceBlueText(a));
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, secondary);
        p.setColor(group, QPalette::Light, dark ? QColor(70, 74, 80) : QColor(255, 255, 255));
        p.setColor(group, QPalette::Midlight, dark ? QColor(60, 63, 69) : QColor(228, 230, 234));
        p.setColor(group, QPalette::Mid, dark ? QColor(118, 123, 131) : QColor(150, 155, 163));
        p.setColor(group, QPalette::Dark, dark ? QColor(20, 21, 23) : QColor(190, 193, 199));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    // Disabled widgets keep their normal backgrounds; their text turns grey and the selection
    // loses its accent blue.
    const QColor disabled = dark ? QColor(105, 109, 116) : QColor(160, 164, 170);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, dark ? QColor(60, 63, 69) : QColor(210, 214, 220));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled);
    return p;
}

}  // namespace Palette

namespace {

// Qt 6.4 has no colour-scheme query: the platform's palette, seen before we first replace it,
// tells whether the desktop is dark. applyAppearance looks before it replaces the palette, so a
// run that starts in "dark" still finds the desktop's own appearance when "System" is chosen.
Appearance systemAppearance() {
    // Initialised on the first call and fixed for the rest of the run, so a desktop that switches
    // later is not noticed.
    static const Appearance system = Palette::appearanceOf(QGuiApplication::palette());
    return system;
}

}  // namespace

Appearance resolveAppearance(AppearanceSetting setting) {
    switch (setting) {
    case AppearanceSetting::light: return Appearance::light;
    case AppearanceSetting::dark: return Appearance::dark;
    case AppearanceSetting::system: break;
    }
    return systemAppearance();
}

void applyAppearance(QApplication& app, AppearanceSetting setting) {
    // The result is dropped on purpose: resolving light or dark never asks for the system value,
    // so without this call a later switch to "System" would measure the palette installed here.
    systemAppearance();
    // The style is replaced only when it is not Fusion already, which spares the widgets a
    // needless restyling at each change of appearance. The application takes ownership of the new
    // style.
    if (!app.style() || app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(Palette::widgetPalette(resolveAppearance(setting)));
}

}  // namespace zentra

