#pragma once

#include <QString>
#include <optional>

#include "app/report/report_item.h"

namespace zentra {

// Rebuilds path-diagram data from the text cells of an SEM parameter table, for findings that
// were staged without a diagram (the presentation packet calls this before it is written).
namespace SEMDiagramBackfill {

struct ParsedParameter {
    QString lhs;
    QString op;
    QString rhs;
    bool operator==(const ParsedParameter&) const = default;
};

std::optional<SEMDiagramPayload> payload(const std::optional<ReportTable>& table,
                                         const std::optional<QString>& title);
std::optional<ParsedParameter> parseParameter(const QString& text);
bool isSEMTable(const ReportTable& table, const std::optional<QString>& title);
std::optional<double> parseNumber(const QString& text);
std::optional<QString> fitSummary(const std::optional<QString>& text);

}  // namespace SEMDiagramBackfill
}  // namespace zentra
