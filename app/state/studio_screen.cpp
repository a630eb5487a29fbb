/*
 * Answers questions about a screen from one static table, with the screen's number as the row
 * index; title, symbol, section and sidebar listing each read one field of that row. The method
 * name is chosen by a separate switch, because several screens share one. Adding a screen
 * therefore means a row at the matching place here, an entry in EnumCases, and a case in the
 * switch if it needs its own method name.
 */
#include "app/state/studio_screen.h"

namespace zentra {

namespace {

// The texts are literals, so rows can be handed out by reference for the whole run.
struct ScreenInfo {
    const char* title;
    const char* symbol;
    StudioSection section;
    bool listed;
};

// Expects a declared screen, as the index is not checked at run time. Regression is number 11,
// counted from 0, and so reads the twelfth row.
const ScreenInfo& info(StudioScreen screen) {
    using enum StudioSection;
    // In declaration order of StudioScreen.
    static const ScreenInfo table[] = {
        {"Overview", "rectangle.3.group", project, true},
        {"Import Data", "square.and.arrow.down", project, true},
        {"Data Preview", "tablecells", project, true},
        {"Prepare Data", "function", project, true},
        {"Instrument Map", "map", instrument, true},
        {"Variable Types", "tag", instrument, true},
        {"Data Quality", "checkmark.seal", evidence, true},
        {"Scale & Reliability", "diamond.lefthalf.filled", evidence, true},
        {"Descriptives & Explore", "sum", evidence, true},
        {"Compare Means", "equal.square", evidence, true},
        {"Correlation", "point.3.connected.trianglepath.dotted", evidence, true},
        {"Regression", "chart.xyaxis.line", evidence, true},
        {"Nonparametric & Categorical", "square.grid.3x3", evidence, true},
        {"Data Reduction", "circle.grid.cross", evidence, true},
        {"Multivariate", "cube", evidence, true},
        {"SEM & CFA", "arrow.triangle.branch", evidence, true},
        {"Survey Design", "scalemass", instrument, true},
        {"Multilevel", "square.stack.3d.up", advanced, true},
        {"Latent Class", "circle.grid.3x3.circle", advanced, true},
        {"Survival", "heart.text.square", advanced, true},
        {"Mediation & Moderation", "arrow.triangle.branch", advanced, true},
        {"Invariance", "scale.3d", advanced, true},
        {"Group Patterns", "chart.bar.xaxis", evidence, false},
        {"Relationships", "point.3.filled.connected.trianglepath.dotted", evidence, false},
        {"Categorical Tests", "square.grid.3x3", evidence, false},
        {"Findings", "doc.text", report, true},
        {"Technical Appendix", "doc.append", report, true},
        {"Share & export", "square.and.arrow.up", report, true},
        {"User Guide", "questionmark.circle", report, false},
    };
    // Compares only the counts. Two rows in swapped places would still compile and give both
    // screens the wrong title, so the order has to be kept by hand.
    static_assert(std::size(table) == EnumCases<StudioScreen>::list.size());
    return table[static_cast<size_t>(screen)];
}

}  // namespace

QString title(StudioScreen screen) { return QString::fromUtf8(info(screen).title); }
// Some symbols serve two screens, such as "square.grid.3x3", so a symbol cannot be used to find
// its screen.
QString symbol(StudioScreen screen) { return QString::fromUtf8(info(screen).symbol); }
StudioSection section(StudioScreen screen) { return info(screen).section; }
bool isListedInSidebar(StudioScreen screen) { return info(screen).listed; }

// The result cannot be turned back into a screen: inferential and groupPatterns, for one, both
// give "group comparison".
QString methodName(StudioScreen screen) {
    using enum StudioScreen;
    switch (screen) {
    case dataQuality: return QStringLiteral("data quality scan");
    case scalesReliability: return QStringLiteral("scale reliability");
    case descriptives: return QStringLiteral("descriptive statistics");
    case inferential:
    case groupPatterns: return QStringLiteral("group comparison");
    case correlation:
    case relationships: return QStringLiteral("correlation analysis");
    case regression: return QStringLiteral("regression analysis");
    case nonparametric:
    case categoricalTests: return QStringLiteral("nonparametric analysis");
    case dataReduction: return QStringLiteral("data reduction");
    case multivariate: return QStringLiteral("multivariate analysis");
    case sem: return QStringLiteral("structural equation modeling");
    case survey: return QStringLiteral("weighted estimation");
    case multilevel: return QStringLiteral("multilevel analysis");
    case latentClass: return QStringLiteral("latent class analysis");
    case survival: return QStringLiteral("survival analysis");
    // Catches the screens not named above. It also keeps the compiler quiet about a newly added
    // screen, which gets this text until it is given a case.
    default: return QStringLiteral("project review");
    }
}

}  // namespace zentra
