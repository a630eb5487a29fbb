#pragma once

// The SEM & CFA screen and its setup panel as view data: the live parse of the model syntax and
// its preview lines, the texts the panel writes into the syntax (quoting, insertion, templates),
// the fitted result's tiles, verdict, Bayes factor and parameter tables, and the finding staged
// into the report with its path-diagram data.

#include "app/report/report_item.h"
#include "app/state/sem_syntax_edits.h"
#include "app/state/screens/screen_blocks.h"
#include "core/latent/sem_model_syntax.h"
#include "core/latent/structural_equation_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zentra {

class StudioState;

// The live parse of the model text: a spec, a parser message, or neither (no model line).
struct SemParseOutcome {
    std::optional<SEMParsedSpec> spec;
    std::optional<QString> error;
};

// One parameter table of the results: "Factor loadings", "Regressions" or "(Co)variances".
struct SemParamTable {
    QString title;
    QStringList headers;
    QList<int> widths;
    QList<QStringList> rows;

    bool operator==(const SemParamTable&) const = default;
};

struct SemBayesLine {
    double bf10 = 0;
    double logBF10 = 0;
    QString alternative;
    QString null;
    QString priorNote;

    bool operator==(const SemBayesLine&) const = default;
};

enum class SemPageKind { noData, preview, fitting, cannotFit, notConverged, results };

struct SemPage {
    SemPageKind kind = SemPageKind::preview;
    // The preview's diagram (no result), or the fitted diagram of the current text; none when
    // there is nothing to draw (the results page then leaves the diagram card out).
    std::optional<SEMParsedSpec> diagramSpec;
    // Preview: the lines under the diagram (or the one line of a parse problem or an empty
    // model). Cannot fit and did not converge: the one line of their card.
    std::vector<LineText> lines;
    // Results only.
    std::vector<TileText> fitTiles;
    std::vector<TileText> modelTiles;
    std::optional<SemBayesLine> bayes;
    std::optional<LineText> verdict;
    std::vector<SemParamTable> tables;
    std::optional<ReportItem> reportItem;

    bool operator==(const SemPage&) const = default;
};

struct SemSnapshot {
    bool hasColumns = false;
    QString model;
    bool hasRun = false;
    bool isComputing = false;
    std::optional<SEMResult> result;
    QStringList knownNames;  // the numeric variables' names
};

struct SemSetupModel {
    QString model;
    QStringList fields;  // the numeric variables, in column order
    bool fitEnabled = true;
    std::optional<QString> message;  // why the last chip or template was refused

    bool operator==(const SemSetupModel&) const = default;
};

namespace SemPresenter {

using SemSyntax::runScreen;
inline const QString reportTitle = QStringLiteral("SEM/CFA fit");
inline const QString figureCaption = QStringLiteral("Path diagram of the fitted model (standardized loadings).");

// The syntax edits, under the screen's names.
using SemSyntax::insert;
using SemSyntax::insertSeparator;
using SemSyntax::quote;
using SemSyntax::seedText;
using SemSyntax::templateText;
using SemSyntax::unquotableReason;

SemParseOutcome parse(const QString& model);
std::vector<std::pair<QString, QStringList>> factorGroups(const SEMParsedSpec& spec);
QStringList unknownFields(const SEMParsedSpec& spec, const QStringList& knownNames);
std::vector<LineText> previewLines(const SemParseOutcome& outcome, const QStringList& knownNames);

// Number texts: fixed decimals ("—" when not finite); p as "< .001" or "= .034".
QString fmt(double value, int decimals);
QString pRelation(double p);
QString pCell(std::optional<double> p);

LineText fitVerdict(const SEMFitIndices& fit);
std::optional<SemBayesLine> bayesLine(const SEMResult& result);
std::vector<TileText> fitTiles(const SEMResult& result);
std::vector<TileText> modelTiles(const SEMResult& result);
std::optional<SemParamTable> paramTable(const SEMResult& result, const QString& title, const QString& op);

// The finding of a fitted model, without figure.
ReportItem reportItem(const SEMResult& result);
// The diagram data staged with it; a non-finite standardized estimate is stored as absent.
SEMDiagramPayload diagramPayload(const SEMResult& result);
// The finding with the diagram: its figure rendered from the current model text (caption set
// whenever the text parses, even when rendering fails) and the diagram data.
ReportItem reportItemWithDiagram(const SEMResult& result, const QString& model,
                                 const std::function<std::optional<QByteArray>(const SEMParsedSpec&)>& render);

SemSnapshot snapshot(const StudioState& state);
SemPage present(const SemSnapshot& snapshot);
SemSetupModel presentSetup(const StudioState& state);

}  // namespace SemPresenter

}  // namespace zentra
