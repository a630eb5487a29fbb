#pragma once

// Small drawing blocks of the workspace screens: card frame with title and tag capsule, metric
// tile, icon-led line, caption. Colours are resolved from the widget's palette while painting,
// so the blocks follow the light or dark appearance.

#include "app/state/screens/descriptives_presenter.h"

#include <QColor>
#include <QFrame>
#include <QString>

class QVBoxLayout;
class QLabel;

namespace zentra::WorkspaceBlocks {

QColor brandBlue(const QWidget* widget);
QColor cautionOrange();
QColor tintColor(EvidenceTint tint, const QWidget* widget);
QColor hairline(const QWidget* widget);

// A round glyph for the symbol names the screens use (warning, check seal, info, arrow, quote,
// sum, map, import); unknown names draw a dot.
class Glyph final : public QWidget {
    Q_OBJECT
public:
    Glyph(QString symbol, EvidenceTint tint, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    EvidenceTint tint_;
};

class Card final : public QFrame {
    Q_OBJECT
public:
    Card(const QString& title, const QString& tag, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* body_ = nullptr;
};

class Tile final : public QFrame {
    Q_OBJECT
public:
    Tile(const DescriptivesTile& tile, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

QWidget* line(const DescriptivesLine& line, QWidget* parent = nullptr);
QWidget* emptyState(const DescriptivesEmptyState& state, QWidget* parent, const std::function<void()>& onButton);
QLabel* caption(const QString& text, QWidget* parent = nullptr);
QLabel* secondary(const QString& text, QWidget* parent = nullptr);

}  // namespace zentra::WorkspaceBlocks
