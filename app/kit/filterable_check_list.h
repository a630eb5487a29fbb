#pragma once

// A multi-select list of data-set variables with an optional missing count per row and, when
// the list is long, a field that narrows the rows by name. The selection (a set of names)
// belongs to the caller; the list only keeps the filter text.

#include "core/model/data_variable.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QToolButton;
class QLabel;
class QVBoxLayout;

namespace zentra {

// The options whose name contains the filter (trimmed of spaces and tabs), compared without
// regard to case; every option when the trimmed filter is empty.
std::vector<DataVariable> visibleOptions(const std::vector<DataVariable>& options, const QString& filter);

// The filter with spaces and tabs (not line breaks) removed at both ends.
QString trimmedFilter(const QString& filter);

class FilterableCheckList final : public QWidget {
    Q_OBJECT
public:
    using Getter = std::function<QSet<QString>()>;
    using Setter = std::function<void(const QSet<QString>&)>;

    FilterableCheckList(std::vector<DataVariable> options, Getter selected, Setter setSelected,
                        bool showsMissingCounts, int filterThreshold = 10,
                        std::function<void()> onToggle = {}, QWidget* parent = nullptr);

    QLineEdit* filterField() const { return filterField_; }
    // Re-reads the caller's selection (after the caller changed it).
    void refresh();

private:
    void rebuild();
    void toggle(const QString& name, bool wasSelected);

    std::vector<DataVariable> options_;
    Getter selected_;
    Setter setSelected_;
    bool showsMissingCounts_;
    std::function<void()> onToggle_;
    QLineEdit* filterField_ = nullptr;
    QWidget* rows_ = nullptr;
    std::vector<QToolButton*> rowButtons_;  // one per row of rows_, in order
    QStringList shownTexts_;                // their texts (empty when nothing matched)
};

}  // namespace zentra
