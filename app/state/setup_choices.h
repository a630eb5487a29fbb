/*
 * Gives each enumeration a compile-time table, the EnumCases specialization further down, that
 * pairs its cases with their texts. The enum itself holds only a number; its text is found through
 * the table, so a case and its row must be added, renamed or removed together. The tables list the
 * cases in declaration order and point at string literals, so nothing is allocated or owned. A
 * specialization has to be visible before code uses EnumCases for that type, which is why the
 * tables sit in the same header as the enums.
 */
#pragma once

// The small choice enumerations held by the window state: inspector pane and tab, and the
// method pickers of the analysis screens. The screens add their titles and texts beside them;
// here they are only cases with raw values (the case names unless stated).

#include "app/state/enum_text.h"

namespace zentra {

// The raw texts of this enum and of InspectorTab are display words such as "Why native", not the
// case names. Both have a "Notes", so a text identifies a case only together with its type.
enum class InspectorPane { setup, guide, notes };
enum class InspectorTab { whyNative, reproduce, coach, notes };

// Several cases share their name with one in NPTest or RegressionModel but not their number:
// mannWhitney is 5 here and 0 in NPTest, logistic is 15 here and 1 in RegressionModel. Convert
// between the types case by case, never by casting the number.
enum class InferentialTest {
    tTest, pairedT, anova, ancova, repeatedMeasures, mannWhitney, wilcoxon, kruskalWallis, spearman,
    ordinal, chiSquare, fisher, mcnemar, correlation, regression, logistic, reliability,
};
// `auto` is a C++ keyword and cannot name a case, so here the case name and the raw value have to
// differ.
enum class TTestType { automatic, welch, student };  // raw value of `automatic` is "auto"
enum class RegressionModel { linear, logistic, poisson, ordinal };
enum class DataReductionMethod { pca, efa, omega, kmeans, hierarchical };
enum class NPTest { mannWhitney, wilcoxon, kruskalWallis, friedman, chiSquare, goodnessOfFit, fisher, mcnemar };
enum class MVTest { manova, discriminant, canonical };
enum class SurvivalAnalysisMode { kaplanMeier, cox };
enum class MultilevelStructureKind { nested, crossed, threeLevel, growth, autoregressive };
enum class LatentScreenKind { profile, classes, factorMixture };
enum class MediationScreenMode { mediation, moderation };

template <>
struct EnumCases<InspectorPane> {
    // The outer braces open the std::array and the next ones the plain array inside it; with rows
    // that are braced pairs, both levels are needed.
    static constexpr std::array<std::pair<InspectorPane, std::string_view>, 3> list{{
        {InspectorPane::setup, "Setup"}, {InspectorPane::guide, "Guide"}, {InspectorPane::notes, "Notes"}}};
};
template <>
struct EnumCases<InspectorTab> {
    static constexpr std::array<std::pair<InspectorTab, std::string_view>, 4> list{{{InspectorTab::whyNative, "Why native"},
                                                                                    {InspectorTab::reproduce, "Reproduce"},
                                                                                    {InspectorTab::coach, "Coach"},
                                                                                    {InspectorTab::notes, "Notes"}}};
};
template <>
struct EnumCases<InferentialTest> {
    using T = InferentialTest;
    // The length is written by hand. A row too many fails to compile, but a row too few does not:
    // the array fills up with a pair of the first case and an empty text. Adding an eighteenth
    // test therefore means changing 17 to 18 and adding its row.
    static constexpr std::array<std::pair<T, std::string_view>, 17> list{{
        {T::tTest, "tTest"}, {T::pairedT, "pairedT"}, {T::anova, "anova"}, {T::ancova, "ancova"},
        {T::repeatedMeasures, "repeatedMeasures"}, {T::mannWhitney, "mannWhitney"}, {T::wilcoxon, "wilcoxon"},
        {T::kruskalWallis, "kruskalWallis"}, {T::spearman, "spearman"}, {T::ordinal, "ordinal"},
        {T::chiSquare, "chiSquare"}, {T::fisher, "fisher"}, {T::mcnemar, "mcnemar"}, {T::correlation, "correlation"},
        {T::regression, "regression"}, {T::logistic, "logistic"}, {T::reliability, "reliability"}}};
};
template <>
struct EnumCases<TTestType> {
    // Renaming the case `automatic` leaves its stored form alone as long as "auto" stays; changing
    // the text would change the raw value.
    static constexpr std::array<std::pair<TTestType, std::string_view>, 3> list{
        {{TTestType::automatic, "auto"}, {TTestType::welch, "welch"}, {TTestType::student, "student"}}};
};
template <>
struct EnumCases<RegressionModel> {
    using T = RegressionModel;
    static constexpr std::array<std::pair<T, std::string_view>, 4> list{
        {{T::linear, "linear"}, {T::logistic, "logistic"}, {T::poisson, "poisson"}, {T::ordinal, "ordinal"}}};
};
template <>
struct EnumCases<DataReductionMethod> {
    using T = DataReductionMethod;
    static constexpr std::array<std::pair<T, std::string_view>, 5> list{{{T::pca, "pca"},
                                                                         {T::efa, "efa"},
                                                                         {T::omega, "omega"},
                                                                         {T::kmeans, "kmeans"},
                                                                         {T::hierarchical, "hierarchical"}}};
};
template <>
struct EnumCases<NPTest> {
    using T = NPTest;
    // The texts here match those of InferentialTest for the tests they share, such as "fisher", so
    // a raw value alone does not tell which of the two pickers it came from.
    static constexpr std::array<std::pair<T, std::string_view>, 8> list{
        {{T::mannWhitney, "mannWhitney"}, {T::wilcoxon, "wilcoxon"}, {T::kruskalWallis, "kruskalWallis"},
         {T::friedman, "friedman"}, {T::chiSquare, "chiSquare"}, {T::goodnessOfFit, "goodnessOfFit"},
         {T::fisher, "fisher"}, {T::mcnemar, "mcnemar"}}};
};
template <>
struct EnumCases<MVTest> {
    using T = MVTest;
    static constexpr std::array<std::pair<T, std::string_view>, 3> list{
        {{T::manova, "manova"}, {T::discriminant, "discriminant"}, {T::canonical, "canonical"}}};
};
template <>
struct EnumCases<SurvivalAnalysisMode> {
    using T = SurvivalAnalysisMode;
    static constexpr std::array<std::pair<T, std::string_view>, 2> list{{{T::kaplanMeier, "kaplanMeier"}, {T::cox, "cox"}}};
};
template <>
struct EnumCases<MultilevelStructureKind> {
    using T = MultilevelStructureKind;
    static constexpr std::array<std::pair<T, std::string_view>, 5> list{{{T::nested, "nested"},
                                                                         {T::crossed, "crossed"},
                                                                         {T::threeLevel, "threeLevel"},
                                                                         {T::growth, "growth"},
                                                                         {T::autoregressive, "autoregressive"}}};
};
template <>
struct EnumCases<LatentScreenKind> {
    using T = LatentScreenKind;
    static constexpr std::array<std::pair<T, std::string_view>, 3> list{
        {{T::profile, "profile"}, {T::classes, "classes"}, {T::factorMixture, "factorMixture"}}};
};
template <>
struct EnumCases<MediationScreenMode> {
    using T = MediationScreenMode;
    static constexpr std::array<std::pair<T, std::string_view>, 2> list{
        {{T::mediation, "mediation"}, {T::moderation, "moderation"}}};
};

}  // namespace zentra
