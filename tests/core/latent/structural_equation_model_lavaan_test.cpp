#include "core/latent/structural_equation_model.h"

#include "sem_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace zentra {
namespace {

using sem_test::readSemCsv;
using sem_test::semReference;

struct LavaanCase {
    std::string model;
    std::string csv;
};

// The reference row of a slot: lavaan writes a covariance pair in either order.
const nlohmann::json* lavaanRow(const nlohmann::json& rows, const SEMParameter& parameter) {
    for (const auto& row : rows) {
        const std::string lhs = row["lhs"], op = row["op"], rhs = row["rhs"];
        if (op != parameter.op) continue;
        if ((lhs == parameter.lhs && rhs == parameter.rhs) ||
            (op == "~~" && lhs == parameter.rhs && rhs == parameter.lhs)) {
            return &row;
        }
    }
    return nullptr;
}

void expectNearRelative(double actual, double expected, double relative, double absolute, const std::string& what) {
    EXPECT_NEAR(actual, expected, std::max(absolute, relative * std::abs(expected))) << what;
}

// Reference: tools/sem_reference.R (lavaan 0.6, Debian r-cran-lavaan) with sample.cov (divisor
// N - 1, sample.cov.rescale = FALSE), sample.nobs = N, likelihood = "normal",
// information = "expected", fixed.x = FALSE, auto.cov.y = FALSE.
//
// Tolerances: both programs stop at a gradient norm near 1e-7 in F (lavaan's nlminb on its own
// scale), so estimates agree to about 1e-5 relative; the standard errors here come from central
// differences of the implied covariance (steps 1e-6), lavaan's from analytic derivatives, which
// adds about 1e-7; the chi-square is N times F at the two minima, equal to about 1e-8 relative.
TEST(StructuralEquationModelLavaan, MatchesLavaanOnEveryModel) {
    const std::vector<LavaanCase> cases{
        {"holzinger_swineford_cfa", "holzinger_swineford.csv"},
        {"political_democracy", "political_democracy.csv"},
        {"holzinger_swineford_path", "holzinger_swineford.csv"},
        {"misfit_one_factor", "misfit_base.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const auto& reference = semReference()["models"][c.model];
        const auto data = readSemCsv(c.csv, reference["repeat_rows"].get<int>());
        const auto result = StructuralEquationModel::fit(reference["syntax"].get<std::string>(), data.columns, data.names);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->converged);
        EXPECT_EQ(result->n, reference["n"].get<std::int64_t>());
        EXPECT_EQ(result->freeParameters, reference["free_parameters"].get<std::int64_t>());

        const auto& fit = reference["fit"];
        EXPECT_EQ(result->fit.degreesOfFreedom, fit["df"].get<std::int64_t>());
        expectNearRelative(result->fit.chiSquare, fit["chisq"], 1e-6, 1e-7, "chi-square");
        expectNearRelative(result->fit.pValue, fit["pvalue"], 1e-5, 1e-12, "p");
        // The baseline is the independence model of all observed variables (equal to lavaan's
        // CFI and TLI except in the path model, whose baseline lavaan gives free covariances
        // among the exogenous predictors; see the script).
        expectNearRelative(result->fit.cfi, fit["cfi_independence"], 1e-6, 1e-8, "CFI");
        expectNearRelative(result->fit.tli, fit["tli_independence"], 1e-6, 1e-8, "TLI");
        expectNearRelative(result->fit.rmsea, fit["rmsea"], 1e-6, 1e-8, "RMSEA");
        ASSERT_TRUE(result->fit.rmseaLower && result->fit.rmseaUpper);
        // lavaan solves for the interval's noncentrality with its own root finder (uniroot,
        // tolerance near 1e-8 on the noncentrality), so the ends agree to about 1e-5.
        expectNearRelative(*result->fit.rmseaLower, fit["rmsea.ci.lower"], 1e-5, 1e-7, "RMSEA lower");
        expectNearRelative(*result->fit.rmseaUpper, fit["rmsea.ci.upper"], 1e-5, 1e-7, "RMSEA upper");
        expectNearRelative(result->fit.srmr, fit["srmr"], 1e-5, 1e-8, "SRMR");

        for (const auto& parameter : result->parameters) {
            const auto* row = lavaanRow(reference["parameters"], parameter);
            ASSERT_NE(row, nullptr) << parameter.label;
            expectNearRelative(parameter.estimate, (*row)["estimate"], 5e-5, 1e-6, parameter.label + " estimate");
            if (!parameter.isFixed) {
                ASSERT_TRUE(parameter.standardError.has_value()) << parameter.label;
                expectNearRelative(*parameter.standardError, (*row)["se"], 5e-5, 1e-6, parameter.label + " se");
            }
            ASSERT_TRUE(parameter.standardized.has_value()) << parameter.label;
            // lavaan's std.all, except that covariances are divided by total, not residual, SDs.
            expectNearRelative(*parameter.standardized, (*row)["std_total"], 5e-5, 1e-6, parameter.label + " std");
        }
    }
}

// Questionnaire scales hold reverse-keyed items (bfi: A1, C4, C5, E1, E2), which load
// negatively on a factor marked by a positively keyed item. Started with every loading positive
// the fit ran into a factor variance of 0 with loadings in the thousands and was blocked.
// Reference: tools/sem_questionnaire_reference.R, lavaan's solution (same settings as above)
// carried on by Newton steps to a gradient below 1e-12; our minimizer stops at a gradient near
// 1e-7, so estimates agree to about 1e-6 relative and the chi-square closer still.
TEST(StructuralEquationModelLavaan, ReverseKeyedItemsLoadNegativelyAsInLavaan) {
    const auto data = readSemCsv("../screens/bfi.csv");
    for (const std::string name : {"bfi_one_factor", "bfi_three_factor"}) {
        SCOPED_TRACE(name);
        const auto& reference = sem_test::semQuestionnaireReference()["models"][name];
        const auto result = StructuralEquationModel::fit(reference["syntax"].get<std::string>(), data.columns, data.names);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->converged);
        EXPECT_EQ(result->readiness->status, AnalysisReadinessStatus::ready);
        EXPECT_EQ(result->n, reference["n"].get<std::int64_t>());
        EXPECT_EQ(result->fit.degreesOfFreedom, reference["df"].get<std::int64_t>());
        expectNearRelative(result->fit.chiSquare, reference["chisq"], 1e-5, 0.0, "chi-square");
        for (const auto& row : reference["parameters"]) {
            const std::string label = row["lhs"].get<std::string>() + row["op"].get<std::string>() + row["rhs"].get<std::string>();
            const auto parameter = std::find_if(result->parameters.begin(), result->parameters.end(),
                                                [&](const SEMParameter& p) { return p.label == label; });
            ASSERT_NE(parameter, result->parameters.end()) << label;
            expectNearRelative(parameter->estimate, row["estimate"], 1e-5, 0.0, label + " estimate");
            ASSERT_TRUE(parameter->standardError.has_value()) << label;
            expectNearRelative(*parameter->standardError, row["se"], 1e-5, 0.0, label + " se");
            if (row.contains("standardized")) {
                expectNearRelative(*parameter->standardized, row["standardized"], 1e-5, 0.0, label + " std");
            }
        }
    }
}

}  // namespace
}  // namespace zentra
