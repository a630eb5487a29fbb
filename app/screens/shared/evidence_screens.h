#pragma once

// What the evidence screens (Scales & Reliability, Categorical Tests, Group Patterns, the
// nonparametric family) share: the result page bound to the window's state, and the small
// builders of their inspector setup panels.

#include "app/screens/screen_registry.h"
#include "app/state/screens/evidence_screen_model.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace zentra {

class EvidenceScreenView;
class StudioState;

using EvidencePresenter = std::function<EvidenceScreenModel(const StudioState&)>;

// The result page of an evidence screen: redrawn from `present` whenever the data set or the
// screen's choices change; `shown` runs each time the page is shown.
EvidenceScreenView* makeEvidenceScreen(const ScreenContext& context, const QString& name, EvidencePresenter present,
                                       std::function<void()> shown = {});

QLabel* setupCaption(const QString& text, QWidget* parent);
QWidget* setupHeader(const QString& title, QWidget* parent, QLabel** titleLabel = nullptr);
// A scrolling inspector column with 20 points of padding.
QVBoxLayout* setupColumn(QWidget* panel, int spacing);
// Buttons, pickers and fields of the inspector take its width rather than their text's.
void fitToPanel(QWidget* widget);
void refillCombo(QComboBox* combo, const QStringList& labels, const QStringList& values, const QString& current);
// A plain text action of the panel: a link in one colour that wraps in a narrow inspector.
QLabel* linkButton(const QColor& color, QWidget* parent);
QString linkText(const QString& text);

}  // namespace zentra
