/*
 * Copies one method record into display strings. The headings are fixed and the values come from
 * the record passed in, so the same record gives an equal model.
 */
#include "app/state/screens/technical_appendix_presenter.h"

#include <QStringList>

namespace zentra::TechnicalAppendixPresenter {

TechnicalAppendixModel present(const MethodFile& record) {
    const auto text = [](const std::string& value) { return QString::fromStdString(value); };
    // The names go into a list first so that join puts separators only between them: a and b give
    // "a, b", a single name stands alone, and no names give an empty value.
    QStringList variables;
    for (const std::string& name : record.variablesUsed) variables << text(name);
    TechnicalAppendixModel m;
    m.eyebrow = QStringLiteral("Report");
    m.title = QStringLiteral("Technical appendix");
    m.subtitle = QStringLiteral("Method metadata and model results are available without turning the app into a code "
                                "console.");
    m.cardTitle = QStringLiteral("Method file preview");
    m.cardTag = QStringLiteral(".vtmethod");
    m.rows = {
        {QStringLiteral("analysis_type"), text(record.analysisType)},
        {QStringLiteral("variables_used"), variables.join(QStringLiteral(", "))},
        {QStringLiteral("missing_data_rule"), text(record.missingDataRule)},
        {QStringLiteral("engine_version"), text(record.engineVersion)},
        {QStringLiteral("filename"), text(record.defaultFilename())},
    };
    return m;
}

}  // namespace zentra::TechnicalAppendixPresenter
