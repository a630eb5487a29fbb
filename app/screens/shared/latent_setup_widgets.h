#pragma once

// The pieces the invariance and latent class setup panels are drawn from: the scrolling column
// with its "SETUP" titles, captioned fields, a segmented picker, tick-box rows and the buttons.

#include <QString>
#include <QStringList>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zentra::LatentSetupWidgets {

// The panel's scrolling column, opened by "SETUP" and the screen's name; bodies go at index 2.
QVBoxLayout* column(QWidget* panel, const QString& title);
// A fresh body for the column, and the swap of the old one (which may hold the control whose
// signal led here, so it is deleted later).
QWidget* newBody(QWidget* parent, QVBoxLayout*& layout);
void replaceBody(QVBoxLayout* column, QWidget*& body, QWidget* next);

// A caption in small bold capitals over its control, 5 points apart.
QWidget* field(const QString& caption, QWidget* control, QWidget* parent);
// Checkable buttons side by side, the chosen one in the brand blue; `buttons` receives them.
QWidget* segmented(const QStringList& texts, int chosen, std::vector<QPushButton*>& buttons, QWidget* parent);
QComboBox* picker(const QStringList& entries, int index, const QString& accessibleName, QWidget* parent);
// A variable row: a tick box symbol and the name, brand blue while ticked, and an optional
// detail at the trailing edge ("5 levels"). The row's button is named "item_" + name.
QWidget* tickRow(const QString& name, bool checked, const QString& detail, QPushButton*& button, QWidget* parent);
QLabel* note(const QString& text, QWidget* parent);
QPushButton* runButton(const QString& label, bool enabled, QWidget* parent);

}  // namespace zentra::LatentSetupWidgets
