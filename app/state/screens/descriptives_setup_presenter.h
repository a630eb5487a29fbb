#pragma once

// The inspector panel beside Descriptives & Explore: which variable to describe and by which
// variable to split it. It computes nothing; it lists the choices and says which one is current.

#include "core/model/data_variable.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

struct DescriptivesSetupEntry {
    QString label;
    QString tag;  // the value written to the state when chosen
    bool operator==(const DescriptivesSetupEntry&) const = default;
};

struct DescriptivesSetupModel {
    QString caption = QStringLiteral("SETUP");
    QString title = QStringLiteral("Descriptives & Explore");
    // With no included numeric field this warning stands alone: no pickers, no buttons.
    bool showsWarning = false;
    QString warningTitle;
    QString warningDetail;
    QString variableCaption = QStringLiteral("VARIABLE");
    std::vector<DescriptivesSetupEntry> variableEntries;
    std::optional<int> variableIndex;  // none: the stored name matches no entry
    QString groupCaption = QStringLiteral("GROUP BY");
    std::vector<DescriptivesSetupEntry> groupEntries;  // "No grouping" first
    std::optional<int> groupIndex;
    QString bestGuessLabel = QStringLiteral("Best guess");
    QString editRolesLabel = QStringLiteral("Edit roles");
};

namespace DescriptivesSetupPresenter {

DescriptivesSetupModel present(const std::vector<DataVariable>& descriptiveNumericVariables,
                               const std::vector<DataVariable>& groupingVariables, const QString& selectedVariableName,
                               const QString& selectedGroupName);

}  // namespace DescriptivesSetupPresenter

}  // namespace zentra
