#pragma once

// What the prepare-data cards share: their buttons, pickers, fields and faces, and the line slot
// that shows a card's banner or verdict.

#include "app/state/screens/screen_blocks.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string_view>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zentra {

class EvidenceLine;
class StudioCard;

QString prepFromView(std::string_view view);
QLabel* prepParagraph(const QString& text, int pixelSize, QWidget* parent, bool secondary = true);
QVBoxLayout* prepColumn(QWidget* host, int spacing);
// The filled brand button, greyed while disabled.
QPushButton* prepProminent(const QString& text, const QString& symbol, QWidget* parent);
QPushButton* prepBordered(const QString& text, const QString& symbol, QWidget* parent);
QPushButton* prepUndoButton(QWidget* parent);
void prepShowUndo(QPushButton* button, const std::optional<QString>& text);
void prepSetComboItems(QComboBox* combo, const QStringList& texts, const QStringList& values, int current);
// A picker of names; a stored name that is not among them shows as no selection.
void prepSetNameItems(QComboBox* combo, const QStringList& names, const QString& current);
QComboBox* prepPicker(QWidget* parent);
void prepSetTextKeepingCursor(QLineEdit* field, const QString& text);
QLineEdit* prepTextField(const QString& placeholder, int minimumWidth, QWidget* parent);
// The body of a card with a hidden face to switch to.
QWidget* prepFace(QWidget* parent);
// A long card title wraps in a narrow window instead of widening the page.
StudioCard* prepWrapTitle(StudioCard* card);
QColor prepSecondaryTint(const QWidget* widget);
EvidenceLine* prepDrawnLine(const LineText& text, QWidget* parent);
// The share slider works in steps of 0.05: position k is k x 0.05.
int prepSliderPosition(double share);
double prepSliderShare(int position);
void prepClearRows(QVBoxLayout* layout);

class LineSlot final : public QWidget {
    Q_OBJECT
public:
    explicit LineSlot(QWidget* parent = nullptr);
    void setLine(const std::optional<LineText>& line);
    const std::optional<LineText>& line() const { return line_; }

private:
    std::optional<LineText> line_;
    QWidget* current_ = nullptr;
};

}  // namespace zentra
