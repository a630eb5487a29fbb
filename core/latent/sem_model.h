#pragma once

// A parsed model turned into what the estimator fills in: which names are observed, which are
// latent, and the ordered parameter slots, each free (with its index into the parameter vector)
// or fixed at a value. Every later list of parameters follows the slot order made here.

#include "core/latent/sem_model_syntax.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class SEMParameterKind {
    loading,
    regression,
    latentVariance,
    latentCovariance,
    residualVariance,
    residualCovariance,
    structuralResidualVariance,
};

// The raw value equals the case name.
std::string_view rawValue(SEMParameterKind kind);
std::optional<SEMParameterKind> semParameterKindFromRawValue(std::string_view text);

struct SEMParameterSlot {
    SEMParameterKind kind = SEMParameterKind::loading;
    std::string lhs;
    std::string op;  // "=~", "~" or "~~"
    std::string rhs;
    bool isFree = false;
    double fixedValue = 0.0;      // 0 in a free slot
    std::int64_t freeIndex = -1;  // 0, 1, ... over the free slots in order; -1 when fixed

    bool operator==(const SEMParameterSlot&) const = default;
};

struct SEMModel {
    std::vector<std::string> observed;  // first appearance in the syntax
    std::vector<std::string> latent;    // the variables measured by "=~", in first appearance
    std::vector<SEMParameterSlot> parameters;
    std::int64_t freeCount = 0;
    SEMParsedSpec parsed;

    // Slots in this order: the written loadings (each factor's first one fixed at 1 unless a
    // value is written), regressions, written variances and covariances, then the automatic
    // residual variances of indicators and of observed outcomes, latent variances, variances
    // of exogenous observed predictors, covariances of exogenous latent variables, and
    // covariances among exogenous observed predictors. A written pair suppresses the automatic
    // slot of that pair. Throws SEMSyntaxError for a name that is neither latent nor among
    // `datasetVariables` (compared under canonical equivalence).
    static SEMModel build(const SEMParsedSpec& parsed,
                          const std::vector<std::string>& datasetVariables);

    bool operator==(const SEMModel&) const = default;
};

}  // namespace zentra
