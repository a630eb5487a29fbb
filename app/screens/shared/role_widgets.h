#pragma once

// Small pieces the role and quality screens share: the action bar of a finding wired to the
// window's state (staged by id), a picker of variable names led by "—", and the text styles of
// their tables.

#include "app/report/report_item.h"

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>

class QWidget;

namespace zentra {

class ResultActions;
class StudioState;

// The finding's action bar: "Add to report" stages it through the state; "In report" shows
// while a finding with its id is staged; the bar follows later changes of the report.
ResultActions* findingActions(StudioState& state, const ReportItem& item, QWidget* parent);

// A picker whose first entry shows `noneText` and stands for the empty name, then the names.
// A current name that is not among them stays shown as the last entry.
void fillNamePicker(QComboBox* picker, const QString& noneText, const QStringList& names, const QString& current);
// The name an entry stands for.
QString pickedName(const QComboBox* picker, int index);

// A one-line label of the given pixel size and weight, cut to `width` with an ellipsis (the
// whole text as its tooltip when cut).
QLabel* cellLabel(const QString& text, int width, int pixelSize, QFont::Weight weight, Qt::Alignment align, QWidget* parent);

}  // namespace zentra
