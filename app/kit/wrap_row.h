#pragma once

// A row of widgets of their own widths (controls, status pills) that wraps onto further lines
// when its width runs out, like words in a paragraph. Its height follows its width.

#include <QWidget>

#include <vector>

namespace zentra {

class WrapRow final : public QWidget {
    Q_OBJECT
public:
    explicit WrapRow(int spacing, QWidget* parent = nullptr);
    void add(QWidget* widget);
    // Items of a line sit at its top rather than its middle (a caption over a tall list).
    void setTopAligned(bool top) { topAligned_ = top; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // An item shown or hidden moves the others up or down its line.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int arrange(int width, bool apply) const;
    int spacing_;
    bool topAligned_ = false;
    std::vector<QWidget*> items_;
};

}  // namespace zentra
