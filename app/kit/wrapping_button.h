#pragma once

// A push button whose label wraps at spaces onto further lines, centred, when the button is
// narrower than its text, instead of being cut at both ends: a narrow setup panel keeps "Run
// Chi-square independence" whole on two lines. It asks for one line when it has the room, and
// never for less width than its longest word (and icon) needs. `text()` stays the whole label.

#include <QPushButton>

namespace zentra {

class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrappingButton(const QString& text, QWidget* parent = nullptr);

    // The label as drawn at a width of the whole button: its lines joined by '\n'.
    QString wrappedText(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The whole button's size for a label drawn as `label` (one or more lines).
    QSize sizeFor(const QString& label) const;
    // The width the label's text may take inside a button `width` wide.
    int textRoom(int width) const;

    int lines_ = 1;
};

}  // namespace zentra
