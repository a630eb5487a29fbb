#pragma once

// A row of a table drawn with widgets: whatever the row holds, with a 1-point hairline in the
// line colour along its bottom edge. The colour is read while painting, so the rule follows the
// appearance.

#include <QWidget>

namespace zentra {

class RuledRowWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zentra
