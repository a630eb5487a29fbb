#pragma once

// Widget pieces the data screens share: the scrolling page on the studio background, tile rows
// and evidence lines built from presenter texts, and the bordered action button with its icon.

#include "app/state/screens/screen_blocks.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QTableView;
class QVBoxLayout;

namespace zentra {

class EvidenceLine;

QColor lineTintColor(LineTint tint);

EvidenceLine* evidenceLine(const LineText& text, QWidget* parent);

QHBoxLayout* tileRow(const std::vector<TileText>& tiles, QWidget* parent);

// "Prominent bordered" is the filled brand button; the rest are bordered buttons. Either wraps
// its label in a narrow panel (WrappingButton).
QPushButton* actionButton(const QString& label, const QString& symbol, bool prominent, QWidget* parent);

// The bordered, flat look of the data screens' tables: header cells on the studio background in
// semibold, body cells on the card colour, 1-point lines in the studio line colour, text on one
// line cut at its end. Colours are taken for the table's current appearance.
void styleDataTable(QTableView* table, bool rowNumbers);

// Rows shown before a table scrolls on its own: its height is fixed to the header and that many
// rows (or fewer when the table is shorter).
void fitTableHeight(QTableView* table, int maximumRows);

// The screen's page: the studio background with a vertical scroll area whose content is
// replaced by setContent() on every rebuild, keeping the scroll position.
class DataScreenPage : public QWidget {
    Q_OBJECT
public:
    explicit DataScreenPage(QWidget* parent = nullptr);

    // A fresh content widget with the screen's margins; its layout is returned for filling.
    QVBoxLayout* beginContent(int spacing);
    // Shows the content built since beginContent().
    void finishContent();
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* pending_ = nullptr;
};

}  // namespace zentra
