#pragma once

// The first-run tip over the toolbar's Import button: a small card with an arrow up to the
// button, its title, message and a close box. Once the user closes it, the tip store remembers
// and it never shows again, in this run or later ones.

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zentra {

class ImportTip final : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Import your dataset first"); }
    static QString message() {
        return QStringLiteral("Use the toolbar Import button or drag a CSV, SPSS, or Stata file onto the window.");
    }

    // A child of `window`, drawn over its content.
    explicit ImportTip(QWidget* window);

    // Shows the tip under `anchor` (the Import button) when the anchor is on screen and the tip
    // was never closed; hides it otherwise.
    void follow(QWidget* anchor);
    QToolButton* closeButton() const { return close_; }
    // Closes the tip for good.
    void dismiss();

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The anchor moves when the toolbar lays itself out anew: the tip goes with it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* close_ = nullptr;
    QPointer<QWidget> anchor_;
    int arrowX_ = 0;
};

}  // namespace zentra
