#pragma once

// The application's colours and its light and dark appearance. Widgets ask for a colour while
// they paint, passing themselves, so a colour on screen follows the appearance the moment it
// changes, with no work by the views.

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

namespace zentra {

enum class Appearance { light, dark };

// The three appearance settings, stored under "zentra.spike.appearance".
enum class AppearanceSetting { system, light, dark };

// "light" and "dark" name themselves; "system" and any other text follow the system.
AppearanceSetting appearanceSettingFromRaw(const QString& raw);

namespace Palette {

QColor veritraceBlue();
QColor veritraceOrange();
QColor veritraceBlueSoft(Appearance appearance);
QColor studioBackground(Appearance appearance);
QColor studioLine(Appearance appearance);
QColor studioCard(Appearance appearance);

// The neutral window surface of the Fusion style that the application runs on, light (239, 239,
// 239) / dark (50, 50, 50): what the window shows behind its content while the adaptive-surfaces
// setting is on (studioBackground while it is off).
QColor adaptiveSurface(Appearance appearance);

// The brand blue where it draws text. The fixed blue reads on neither appearance's surfaces
// well enough for small text (4.1:1 on the light panel grey, 3.6:1 on a chip's faint blue fill),
// so text is drawn in a darker blue in the light appearance and a lighter tint in the dark one,
// at least 4.5:1 against every surface a card, list, chip, banner or button shows. Fills,
// selections, charts and the brand mark keep the fixed blue.
QColor veritraceBlueText(Appearance appearance);
// The brand blue where it draws a mark: a tick box, an icon, a pill's symbol. Marks need 3:1,
// which the fixed blue reaches on the light surfaces; the dark appearance takes the text tint.
QColor veritraceBlueMark(Appearance appearance);

// Secondary text (notes, details, an unticked name): the palette's placeholder colour, at least
// 4.5:1 on the window, panel and card surfaces of its appearance.
QColor secondaryText(Appearance appearance);

// The platform-like colours the views use beside the brand palette.
QColor cautionOrange();
// Caution text: the caution orange reads on dark surfaces, but on a light one (a white card, the
// report page) it is too light, so text there is drawn in a darker orange (at least 4.5:1 on
// white and on the light window background). Caution symbols keep the caution orange.
QColor cautionText(Appearance surface);
QColor violationRed();
QColor successGreen();

// The appearance a widget is drawn in: dark when its window colour is dark. Anything that is
// not clearly dark draws light.
Appearance appearanceOf(const QWidget* widget);
Appearance appearanceOf(const QPalette& palette);

// Same colours resolved for a widget at paint time.
inline QColor veritraceBlueSoft(const QWidget* w) { return veritraceBlueSoft(appearanceOf(w)); }
inline QColor studioBackground(const QWidget* w) { return studioBackground(appearanceOf(w)); }
inline QColor studioLine(const QWidget* w) { return studioLine(appearanceOf(w)); }
inline QColor studioCard(const QWidget* w) { return studioCard(appearanceOf(w)); }
inline QColor adaptiveSurface(const QWidget* w) { return adaptiveSurface(appearanceOf(w)); }
// For these no widget (null) means the application's appearance.
QColor veritraceBlueText(const QWidget* w);
QColor veritraceBlueMark(const QWidget* w);
QColor cautionText(const QWidget* w);
// A tint a widget draws text in (a pill's label): the brand blue or the caution orange become
// the variants above that read where it is drawn; any other colour is kept.
QColor textTint(const QColor& tint, const QWidget* w);
// The same for a symbol drawn beside such text: the brand blue becomes its mark variant; the
// caution orange and any other colour are kept.
QColor markTint(const QColor& tint, const QWidget* w);
// A row of a setup list with a tick box: its name and its box, in the text blue and the mark
// blue while ticked, in the secondary grey while not.
QColor tickText(bool ticked, const QWidget* w);
QColor tickMark(bool ticked, const QWidget* w);

// The full widget palette of one appearance on the Fusion style.
QPalette widgetPalette(Appearance appearance);

}  // namespace Palette

// Puts the application on the Fusion style with our palette for the setting; "system" asks the
// platform's own palette whether it is dark.
void applyAppearance(QApplication& app, AppearanceSetting setting);

// The appearance a setting resolves to on this system.
Appearance resolveAppearance(AppearanceSetting setting);

}  // namespace zentra
