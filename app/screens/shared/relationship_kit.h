#pragma once

// The pieces the correlation and regression screens share: the fixed-width family table with its
// header cells, evidence lines and tiles from presenter texts, the checkbox rows of variable
// lists, and the assumption findings as the kit's panel reads them.

#include "app/screens/shared/data_screen_widgets.h"
#include "app/report/report_item.h"
#include "app/state/screens/screen_blocks.h"
#include "core/regression/assumption_audit.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace zentra {

struct AssumptionFindingText;
class ResultActions;
class StudioState;

// One header cell of a family table: the title in capitals, bold footnote type in the tertiary
// colour, in a frame of exactly `width` points placed by `align`.
QLabel* famHeader(const QString& title, int width, Qt::Alignment align, QWidget* parent = nullptr);

// A fixed-width table: the first column 150 points wide and leading, the rest `otherWidth` and
// trailing; a 1-point rule under the header and every row; scrolls sideways when the room is
// narrower.
QWidget* famTable(const QStringList& headers, const QList<QStringList>& rows, QWidget* parent, int firstWidth = 150,
                  int otherWidth = 90);
// The same with a width per column (a column past the list takes the last width).
QWidget* famTable(const QStringList& headers, const QList<QStringList>& rows, QWidget* parent, const std::vector<int>& widths);

// The tiles, four to a row where they fit.
QWidget* tileGrid(const std::vector<TileText>& tiles, QWidget* parent);

// A row "☑ name" / "☐ name" drawn in the brand blue when ticked, the secondary colour otherwise.
QWidget* checkRow(const QString& name, bool ticked, std::function<void()> toggle, QWidget* parent);

std::vector<AssumptionFindingText> assumptionFindingTexts(const std::vector<AssumptionFinding>& findings);

// The action bar for a finding, staging it into the window's report.
ResultActions* resultActionsFor(StudioState& state, const ReportItem& item, QWidget* parent);

// The "Need numeric fields" card both screens show when the data set lacks the fields they need:
// the caution state with `title` and `detail`, and "Open Variable Roles", which calls `navigate`.
QWidget* needFieldsCard(const QString& title, const QString& detail, std::function<void(const QString&)> navigate,
                        QWidget* parent);

}  // namespace zentra
