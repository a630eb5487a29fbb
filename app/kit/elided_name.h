#pragma once

// Variable names in narrow places. Survey tools export question text as variable names, sixty
// characters and more; a panel's list or a card's name column shows such a name shortened in
// its middle ("A1_indiffere…_item_v2": names that differ usually differ at an end) with the whole
// name as its tooltip, and never grows past its column for it.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>

class QFontMetrics;

namespace zentra {

// `name` shortened in its middle to at most `width` pixels of `metrics` (whole when it fits).
QString elidedName(const QFontMetrics& metrics, const QString& name, int width);

// `text` for a wrapped label: a word too long for a narrow column (a long variable name) may
// break after its "_", "/" or "." (a zero-width space is put there; shorter words are left as
// they are). Use it only for what is shown, never for text a user copies or a test compares.
QString wrappableText(const QString& text);

// Shows `name` in `label` shortened to `width` pixels, the whole name as its tooltip.
void showElidedName(QLabel* label, const QString& name, int width);

// A row of a list of names to tick: the tick box, then the name, drawn shortened in its middle
// where the row is narrower than it. The row asks for the whole name's width but makes do with
// a few characters', so a long name never widens the list.
class NameTickRow final : public QToolButton {
    Q_OBJECT
public:
    explicit NameTickRow(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A flat push button naming a variable (a tick row of a setup panel): its text is the name
// shortened in its middle to the button's width, its tooltip and accessible name the whole name.
// It asks for the whole name's width but makes do with a few characters'.
class ElidedNameButton final : public QPushButton {
    Q_OBJECT
public:
    ElidedNameButton(const QIcon& icon, const QString& name, QWidget* parent = nullptr);

    QString name() const { return name_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize sizeFor(int textWidth) const;
    void elide();

    QString name_;
};

// A check box naming a variable, shortened as ElidedNameButton is.
class ElidedNameCheckBox final : public QCheckBox {
    Q_OBJECT
public:
    explicit ElidedNameCheckBox(const QString& name, QWidget* parent = nullptr);

    QString name() const { return name_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize sizeFor(int textWidth) const;
    void elide();

    QString name_;
};

// A combo box of names whose closed box shows a long name shortened in its middle (a plain combo
// box cuts it at the edge), the whole name as its tooltip. How wide it asks to be is left to its
// size-adjust policy.
class NameComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NameComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zentra
