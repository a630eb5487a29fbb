#pragma once

// The path diagram of a structural equation model as a list of drawing steps: observed
// variables as boxes in one column, each with a residual circle on its left unless it is an
// exogenous predictor (which has a variance, not a residual), latent variables as ellipses to
// their right, loadings from each ellipse to its indicators. Regressions and covariances run on
// the right of the ellipses, each in a vertical lane of its own so that no path is drawn over
// another: regressions as elbowed arrows, covariances as curved double-headed arcs. After a fit
// the diagram draws every covariance between latent variables the model estimated (also those
// the model builder added), so it never shows a model other than the one fitted, and labels
// loadings, regressions and covariances with their standardized estimates. Pure: the screen's
// widget and the PNG of the report both paint these steps (sem_path_diagram.h).

#include "core/latent/sem_model_syntax.h"
#include "core/latent/structural_equation_model.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace zentra {

// What the diagram reads of a fitted parameter.
struct SemDiagramParameter {
    std::string lhs;
    std::string op;  // "=~", "~" or "~~"
    std::string rhs;
    std::optional<double> standardized;

    bool operator==(const SemDiagramParameter&) const = default;
};

struct SemDiagramStep {
    enum class Kind {
        circle,   // stroked circle in `rect`
        box,      // white rounded box in `rect`, stroked
        ellipse,  // white ellipse in `rect`, stroked
        line,     // from `from` to `to`, arrowhead at `to` when `arrow`
        arc,      // quadratic curve from `from` to `to` through `control`, arrowheads at both ends
        text,     // `text` centred on `from`
        path,     // polyline through `points`, arrowhead at the last point when `arrow`
        plate,    // white rectangle `rect` without a stroke, under a label that sits on a line
    };
    enum class Font { residual, name, loading, latent, symbol };

    Kind kind = Kind::line;
    QRectF rect;
    QPointF from;
    QPointF to;
    QPointF control;
    double lineWidth = 1.2;
    bool arrow = false;
    QString text;
    Font font = Font::name;
    // The most width a text may take (its box's or ellipse's room), or 0 for no limit: a longer
    // name is drawn shortened in its middle.
    double textWidth = 0;
    QList<QPointF> points;

    bool operator==(const SemDiagramStep&) const = default;
};

struct SemDiagramLayout {
    double width = 0;
    double height = 0;
    std::vector<SemDiagramStep> steps;
};

namespace SemDiagram {

inline constexpr double rowPitch = 52;
inline constexpr double arrowLength = 8;
inline constexpr double arrowHalfAngle = 0.4;

// The parameters of a fit as the diagram reads them.
std::vector<SemDiagramParameter> parametersOf(const SEMResult& result);

// The narrowest canvas that holds the whole diagram: its reserved width (492, more with the
// lanes of regressions and covariances on the right) and the 8-point margin on both sides.
double fullWidth(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result = std::nullopt);
// The width of the diagram itself, without margins.
double reservedWidth(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result = std::nullopt);

// max(observed rows, latent variables, 2) × 52 + 40.
double height(const SEMParsedSpec& spec);
// The observed rows in order: indicators first, then the observed sides of regressions.
std::vector<std::string> observedOrder(const SEMParsedSpec& spec);
// Without a result "λ"; else the standardized loading ("%.2f"), "λ" when absent or not finite.
QString loadingLabel(const std::optional<std::vector<SemDiagramParameter>>& result, const std::string& latent,
                     const std::string& indicator);
// The residual variance's standardized value, else 1 − λ² of the indicator's first loading
// (never below 0); nothing before a fit or when neither is known.
std::optional<QString> residualLabel(const std::optional<std::vector<SemDiagramParameter>>& result, const std::string& name);
// Observed variables drawn without a residual circle: those that are only ever predictors
// (never an indicator, never an outcome).
bool isExogenousObserved(const SEMParsedSpec& spec, const std::string& name);
// The closed arrowhead at `tip` of a line coming from `from`.
QList<QPointF> arrowhead(QPointF tip, QPointF from);

SemDiagramLayout layout(const SEMParsedSpec& spec, const std::optional<std::vector<SemDiagramParameter>>& result,
                        double width);

}  // namespace SemDiagram

}  // namespace zentra
