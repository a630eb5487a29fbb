#pragma once

// Equal-width items in as many columns as the width allows (up to a maximum), in reading order:
// four metric tiles side by side in a wide window, two over two in a narrow one. The grid never
// asks for more width than one item needs, so it cannot widen the page it sits on.

#include <QList>
#include <QWidget>

class QGridLayout;

namespace zentra {

class ReflowGrid final : public QWidget {
    Q_OBJECT
public:
    ReflowGrid(int minimumItemWidth, int maximumColumns, int spacing, QWidget* parent = nullptr);

    void addItem(QWidget* item);
    int columnCount() const { return columns_; }
    // The columns that fit into a width.
    int columnsFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int columns);

    int minimumItemWidth_;
    int maximumColumns_;
    int spacing_;
    int columns_ = 0;
    QGridLayout* grid_;
    QList<QWidget*> items_;
};

}  // namespace zentra
