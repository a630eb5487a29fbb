#pragma once

// The 29 screens of a main window and the five sidebar sections that group them. A screen's raw
// value is its identity outside the running program: stored in projects and per-window
// settings, carried by navigation commands and used as the key of its researcher note.

#include "app/state/enum_text.h"

#include <QString>

namespace zentra {

enum class StudioScreen {
    overview, importData, dataPreview, dataPrep, instrumentMap, variableTypes, dataQuality,
    scalesReliability, descriptives, inferential, correlation, regression, nonparametric,
    dataReduction, multivariate, sem, survey, multilevel, latentClass, survival, mediation,
    invariance, groupPatterns, relationships, categoricalTests, findings, technicalAppendix,
    exportScreen,  // raw value "export"
    userGuide,
};

enum class StudioSection { project, instrument, evidence, advanced, report };

QString title(StudioScreen screen);
QString symbol(StudioScreen screen);  // the icon name of the sidebar row
StudioSection section(StudioScreen screen);
// groupPatterns, relationships, categoricalTests and userGuide have no sidebar row; they are
// reached only by navigation commands or a stored selection.
bool isListedInSidebar(StudioScreen screen);
// The lower-case method a screen carries out, as written into the method record.
QString methodName(StudioScreen screen);

// A section's raw value is its title.
inline QString title(StudioSection section);

template <>
struct EnumCases<StudioScreen> {
    using S = StudioScreen;
    static constexpr std::array<std::pair<S, std::string_view>, 29> list{{
        {S::overview, "overview"}, {S::importData, "importData"}, {S::dataPreview, "dataPreview"},
        {S::dataPrep, "dataPrep"}, {S::instrumentMap, "instrumentMap"}, {S::variableTypes, "variableTypes"},
        {S::dataQuality, "dataQuality"}, {S::scalesReliability, "scalesReliability"},
        {S::descriptives, "descriptives"}, {S::inferential, "inferential"}, {S::correlation, "correlation"},
        {S::regression, "regression"}, {S::nonparametric, "nonparametric"}, {S::dataReduction, "dataReduction"},
        {S::multivariate, "multivariate"}, {S::sem, "sem"}, {S::survey, "survey"}, {S::multilevel, "multilevel"},
        {S::latentClass, "latentClass"}, {S::survival, "survival"}, {S::mediation, "mediation"},
        {S::invariance, "invariance"}, {S::groupPatterns, "groupPatterns"}, {S::relationships, "relationships"},
        {S::categoricalTests, "categoricalTests"}, {S::findings, "findings"},
        {S::technicalAppendix, "technicalAppendix"}, {S::exportScreen, "export"}, {S::userGuide, "userGuide"}}};
};

template <>
struct EnumCases<StudioSection> {
    using S = StudioSection;
    static constexpr std::array<std::pair<S, std::string_view>, 5> list{{{S::project, "Project"},
                                                                         {S::instrument, "Instrument"},
                                                                         {S::evidence, "Evidence"},
                                                                         {S::advanced, "Advanced"},
                                                                         {S::report, "Report"}}};
};

inline QString title(StudioSection section) { return rawValue(section); }

}  // namespace zentra
