#pragma once

// The start page's small views: a one-line label that shortens its text, the
// sidebar row of a mode, the brand strip of the footer, the title block of each panel, the
// upper-case section label, the divider with a word in it and the numbered hero card.

#include "app/screens/shared/brand_icon.h"
#include "app/screens/start/start_theme.h"
#include "app/state/screens/start_page_presenter.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace zentra {

// One line of text, shortened with an ellipsis (at the end or in the middle) when too long.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(QString text, QFont font, Qt::TextElideMode mode, QWidget* parent = nullptr);
    QString text() const { return text_; }
    // Tertiary or secondary text colours follow the appearance; 0 means the primary colour.
    void setTone(int tone) { tone_ = tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Qt::TextElideMode mode_;
    int tone_ = 0;  // 0 primary, 1 secondary, 2 tertiary
};

class ZentraStartNavRow final : public QAbstractButton {
    Q_OBJECT
public:
    ZentraStartNavRow(ZentraStartMode item, bool isSelected, QColor accent, QWidget* parent = nullptr);
    ZentraStartMode item() const { return item_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    ZentraStartMode item_;
    bool selected_;
    QColor accent_;
    bool keyboardFocus_ = false;
};

class VeritraceStartBrandStrip final : public QWidget {
    Q_OBJECT
public:
    explicit VeritraceStartBrandStrip(QWidget* parent = nullptr);
};

class ZentraStartPageTitle final : public QWidget {
    Q_OBJECT
public:
    ZentraStartPageTitle(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
};

// The caller's layout gives it 30 points above and 14 below.
class ZentraStartSectionLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ZentraStartSectionLabel(const QString& text, QWidget* parent = nullptr);
};

class ZentraStartOrDivider final : public QWidget {
    Q_OBJECT
public:
    explicit ZentraStartOrDivider(const QString& text, QWidget* parent = nullptr);
};

struct HeroStep {
    QString bold;
    QString detail;
};

class ZentraStartHeroCard final : public QWidget {
    Q_OBJECT
public:
    ZentraStartHeroCard(ZentraStartTheme theme, const QString& kicker, const QString& title, std::vector<HeroStep> steps,
                        QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ZentraStartTheme theme_;
};

}  // namespace zentra
