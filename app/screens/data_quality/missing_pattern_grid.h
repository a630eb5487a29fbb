#pragma once

// The missing-data pattern grid: one column per numeric variable, headed by the first three
// characters of its name, one row per pattern with a mark per variable ("✓" present, "—"
// missing) and the pattern's case count on the right. Names and marks are drawn by one painter
// at the same column positions, so every mark stands under its own name whatever the fonts and
// however many variables there are; when the columns are wider than the card, they scroll
// sideways inside it while the case counts stay in view.

#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "app/state/screens/missing_data_cards_presenter.h"

namespace zentra {

// The names and marks, painted; hovering a column names its variable in full.
class MissingPatternMarks final : public QWidget {
    Q_OBJECT
  public:
    MissingPatternMarks(QStringList heads, QStringList names, std::vector<std::vector<bool>> rows, QWidget* parent);
    int columnCount() const { return static_cast<int>(heads_.size()); }
    // Column c's span; its name and every one of its marks are centred in it.
    QRect columnRect(int column) const;
    int headerHeight() const { return headerHeight_; }
    int rowHeight() const { return rowHeight_; }
    // The rectangle a text takes when drawn centred in a cell: the name of column c (row -1) or
    // the mark of row r.
    QRect textRect(int row, int column) const;
    // The variable whose column holds x, or -1.
    int columnAt(int x) const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QStringList heads_;
    QStringList names_;
    std::vector<std::vector<bool>> rows_;
    int columnWidth_ = 0;
    int headerHeight_ = 0;
    int rowHeight_ = 0;
};

class MissingPatternGrid final : public QWidget {
    Q_OBJECT
  public:
    MissingPatternGrid(const MissingDataCardModel& model, QWidget* parent);
    MissingPatternMarks* marks() const { return marks_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The sideways scroll bar above the names, shown while the columns are wider than the card.
    QScrollBar* sidewaysBar() const { return sideways_; }
    // The case counts, one per pattern, beside the scrolling columns.
    QWidget* counts() const { return counts_; }

  private:
    MissingPatternMarks* marks_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QScrollBar* sideways_ = nullptr;
    QWidget* counts_ = nullptr;
};

}  // namespace zentra
