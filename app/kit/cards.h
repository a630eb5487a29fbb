#pragma once

// The small building blocks every screen draws with: the result card, the metric tile, the
// icon-and-text evidence line, the empty-state block, the status capsule, the screen header and
// the label/value row. Each holds only what it was built with; colours come from the palette
// while painting, so they follow the appearance.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace zentra {

// A font of the view kit: the application's family at a pixel size and weight.
QFont kitFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// `font` made smaller, a pixel at a time down to 9 px, until `text` takes no more than `room`
// pixels: a label in a narrow segment shrinks a little rather than running into its neighbours.
QFont fittedFont(QFont font, const QString& text, int room);
// The system's fixed-pitch face at a pixel size: columns of figures whose digits must line up
// whatever the application's face, and text laid out by character (stem-and-leaf lines).
QFont kitDigitsFont(int pixelSize);

// Makes a label draw in the secondary (or tertiary) text colour of the current appearance.
void setSecondaryText(QLabel* label);
void setTertiaryText(QLabel* label);

// The two button looks of the screens: prominent (filled brand blue, white text and icon) for
// the one action an empty state offers, bordered (the style's own button, full width when the
// layout allows) for panel actions. The symbol may be empty. Both wrap their label onto more
// lines in a narrow panel rather than cut it (WrappingButton).
QPushButton* prominentButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);
QPushButton* borderedButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);
// The style sheet of the prominent look, for buttons made by other means (RunButton).
QString prominentButtonStyleSheet();

// A colour painted at paint time: a fixed colour, or one resolved for the widget's appearance.
using ColorSource = std::function<QColor(const QWidget*)>;
ColorSource fixedColor(QColor color);

class StatusPill final : public QWidget {
    Q_OBJECT
public:
    StatusPill(QString text, ColorSource tint, std::optional<QString> symbol = std::nullopt, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // A style sheet met later in the widget tree can change the font after the layout asked for
    // the size: tell it again, or the text is cut short.
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    ColorSource tint_;
    std::optional<QString> symbol_;
};

// Card with a heading (and an optional tag capsule) over a body the caller fills.
class StudioCard final : public QFrame {
    Q_OBJECT
public:
    explicit StudioCard(QString title, std::optional<QString> tag = std::nullopt, QWidget* parent = nullptr);

    QVBoxLayout* bodyLayout() const { return body_; }
    QString title() const { return title_; }
    std::optional<QString> tag() const { return tag_; }
    void setTag(std::optional<QString> tag);
    // The tag capsule, or null without a tag (for tests and accessibility).
    QLabel* tagLabel() const { return tagLabel_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<QString> tag_;
    QWidget* header_ = nullptr;
    QLabel* tagLabel_ = nullptr;
    QHBoxLayout* headerLayout_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};

class MetricTile final : public QFrame {
    Q_OBJECT
public:
    MetricTile(QString title, QString value, QString detail, QString symbol, QWidget* parent = nullptr);

    // Keeps the value on one line: where the tile is too narrow for it, it is drawn smaller, a
    // pixel at a time down to `smallestPixelSize`, never broken (an interval, a signed number).
    void keepValueOnOneLine(int smallestPixelSize);
    // The narrowest tile that shows such a value whole at its smallest size.
    int oneLineMinimumWidth() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitValue();

    QString symbol_;
    QLabel* value_ = nullptr;
    QFont valueFont_;
    int smallestValueSize_ = 0;  // 0: the value wraps
};

class EvidenceLine final : public QWidget {
    Q_OBJECT
public:
    EvidenceLine(QString symbol, QString title, QString detail, ColorSource tint,
                 std::optional<QString> statistic = std::nullopt, QWidget* parent = nullptr);

    QString titleText() const;
    QString detailText() const;
    std::optional<QString> statisticText() const { return statistic_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    ColorSource tint_;
    std::optional<QString> statistic_;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
};

class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(QString symbol, QString title, QString detail, ColorSource tint, QWidget* parent = nullptr);
    // Buttons or other controls shown under the line.
    QHBoxLayout* actionsLayout() const { return actions_; }

private:
    QHBoxLayout* actions_ = nullptr;
};

class WorkspaceHeader final : public QWidget {
    Q_OBJECT
public:
    WorkspaceHeader(QString eyebrow, QString title, QString subtitle, QWidget* parent = nullptr);
};

class ValueRow final : public QWidget {
    Q_OBJECT
public:
    ValueRow(QString label, QString value, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QString value_;
};

}  // namespace zentra
