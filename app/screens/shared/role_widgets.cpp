/*
 * Connects a finding to the window's report and supplies the pickers and cells of the tables
 * around it. The action bar reads the staged items from the state whenever it is asked, and a
 * reportChanged signal makes it ask again. In the pickers the variable name travels as item data,
 * apart from the text shown, so fillNamePicker and pickedName must keep using the same data role.
 */
#include "app/screens/shared/role_widgets.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/result_actions.h"
#include "app/report/report_clipboard.h"
#include "app/state/studio_state.h"

#include <QPointer>

namespace zentra {

ResultActions* findingActions(StudioState& state, const ReportItem& item, QWidget* parent) {
    ResultActionsItem bar{item.title, item.apaSummary, {}};
    if (item.table) bar.tableTitles.push_back(item.table->title);
    ResultActions::Hooks hooks;
    const QUuid id = item.id;
    // Matching by id means two findings with identical wording stay distinct. The state is
    // captured by reference and must outlive the bar.
    hooks.isInReport = [&state, id](const QString&, const QString&) {
        for (const ReportItem& staged : state.reportItems()) {
            if (staged.id == id) return true;
        }
        return false;
    };
    hooks.addToReport = [&state, item] { state.addToReport(item); };
    hooks.copyTable = [item](int, const QString& caption) {
        if (item.table) ReportClipboard::copyTable(*item.table, caption);
    };
    auto* actions = new ResultActions(std::move(bar), std::move(hooks), parent);
    QPointer<ResultActions> guard(actions);
    QObject::connect(&state, &StudioState::reportChanged, actions, [guard] {
        if (guard) guard->refresh();
    });
    return actions;
}

// With names a and b and current c, the entries are noneText, a, b, c and index 3 is selected.
// Signals are blocked because clearing and refilling would otherwise report selections the user
// did not make.
void fillNamePicker(QComboBox* picker, const QString& noneText, const QStringList& names, const QString& current) {
    const QSignalBlocker blocker(picker);
    picker->clear();
    picker->addItem(noneText, QString());
    for (const QString& name : names) picker->addItem(name, name);
    if (!current.isEmpty() && !names.contains(current)) picker->addItem(current, current);
    picker->setCurrentIndex(std::max(0, picker->findData(current)));
}

// An index out of range, such as -1, yields an empty name, the same as the first entry.
QString pickedName(const QComboBox* picker, int index) { return picker->itemData(index).toString(); }

QLabel* cellLabel(const QString& text, int width, int pixelSize, QFont::Weight weight, Qt::Alignment align, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(kitFont(pixelSize, weight));
    label->setFixedWidth(width);
    label->setAlignment(align | Qt::AlignVCenter);
    const QString shown = elidedName(label->fontMetrics(), text, width);
    label->setText(shown);
    if (shown != text) label->setToolTip(text);
    return label;
}

}  // namespace zentra
