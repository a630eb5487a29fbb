/*
 * Builds the ordered parameter table of a structural equation model from its parsed terms and the
 * dataset's column names. The build first settles which names are observed, then collects the
 * roles each name plays across all terms, and only then emits slots, because the kind of a slot
 * can depend on a term written later in the text. Written terms come before the automatic ones,
 * and a set of written pairs keeps the automatic steps from adding a second slot for the same
 * pair. Free indices are handed out as slots are appended, so moving a step renumbers the
 * parameter vector.
 */
#include "core/latent/sem_model.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace zentra {

// The final return is reached only by a value outside the enumerators; leaving out a default lets
// the compiler warn when a new kind has no case.
std::string_view rawValue(SEMParameterKind kind) {
    switch (kind) {
    case SEMParameterKind::loading: return "loading";
    case SEMParameterKind::regression: return "regression";
    case SEMParameterKind::latentVariance: return "latentVariance";
    case SEMParameterKind::latentCovariance: return "latentCovariance";
    case SEMParameterKind::residualVariance: return "residualVariance";
    case SEMParameterKind::residualCovariance: return "residualCovariance";
    case SEMParameterKind::structuralResidualVariance: return "structuralResidualVariance";
    }
    return "";
}

// Searches by calling rawValue, so the two directions cannot disagree on a spelling. A new kind
// must also be added to this list, or its text will give nothing.
std::optional<SEMParameterKind> semParameterKindFromRawValue(std::string_view text) {
    for (const auto kind : {SEMParameterKind::loading, SEMParameterKind::regression,
                            SEMParameterKind::latentVariance, SEMParameterKind::latentCovariance,
                            SEMParameterKind::residualVariance, SEMParameterKind::residualCovariance,
                            SEMParameterKind::structuralResidualVariance}) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

namespace {

// An unordered pair of names as one key; U+0001 cannot occur inside a parsed name.
std::string canonicalPair(const std::string& a, const std::string& b) {
    // Putting the smaller name first makes "a ~~ b" and "b ~~ a" share one key. A name paired with
    // itself is the key of its variance.
    return a <= b ? a + '\x01' + b : b + '\x01' + a;
}

bool listHolds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Keeps the free numbering dense: only addFree advances the counter, so free, fixed, free gives
// the indices 0, -1, 1.
class SlotList {
public:
    void addFree(SEMParameterKind kind, const std::string& lhs, std::string_view op,
                 const std::string& rhs) {
        slots.push_back(SEMParameterSlot{kind, lhs, std::string(op), rhs, true, 0.0, freeCount++});
    }
    void addFixed(SEMParameterKind kind, const std::string& lhs, std::string_view op,
                  const std::string& rhs, double value) {
        slots.push_back(SEMParameterSlot{kind, lhs, std::string(op), rhs, false, value, -1});
    }

    std::vector<SEMParameterSlot> slots;
    std::int64_t freeCount = 0;
};

}  // namespace

SEMModel SEMModel::build(const SEMParsedSpec& parsed,
                         const std::vector<std::string>& datasetVariables) {
    const std::vector<std::string>& latent = parsed.latentVariables;
    const auto isLatent = [&](const std::string& name) { return listHolds(latent, name); };

    std::unordered_set<std::string> columns;
    // Parsed names are already in canonical form, so the column names must be brought to it too,
    // or an accented name spelled with a combining mark would not be found.
    for (const auto& name : datasetVariables) columns.insert(SEMModelSpecParser::canonicalName(name));

    SEMModel model;
    for (const auto& name : parsed.allVariables) {
        // A latent name needs no column, so it is passed over before the dataset check.
        if (isLatent(name)) continue;
        if (!columns.contains(name)) {
            throw SEMSyntaxError("Variable \"" + name +
                                 "\" is referenced in the model but is not in the dataset.");
        }
        if (!listHolds(model.observed, name)) model.observed.push_back(name);
    }

    // Roles are collected over the whole text before any slot is made. A variance written above
    // the regression that makes its variable an outcome still gets the right kind.
    std::set<std::string> indicators, outcomes, predictors, writtenPairs;
    for (const auto& term : parsed.terms) {
        switch (term.op) {
        case SEMSyntaxOperator::measurement: indicators.insert(term.rhs); break;
        case SEMSyntaxOperator::regression:
            outcomes.insert(term.lhs);
            predictors.insert(term.rhs);
            break;
        case SEMSyntaxOperator::covariance: writtenPairs.insert(canonicalPair(term.lhs, term.rhs)); break;
        }
    }
    const auto isWrittenVariance = [&](const std::string& name) {
        return writtenPairs.contains(canonicalPair(name, name));
    };

    SlotList slots;
    std::set<std::string> seenFactors;
    for (const auto& term : parsed.terms) {
        if (term.op != SEMSyntaxOperator::measurement) continue;
        if (term.fixedValue) {
            slots.addFixed(SEMParameterKind::loading, term.lhs, "=~", term.rhs, *term.fixedValue);
        } else if (seenFactors.contains(term.lhs)) {
            slots.addFree(SEMParameterKind::loading, term.lhs, "=~", term.rhs);
        } else {
            // The first loading of a factor is held at 1 to give the factor a scale. In "f =~ x1 +
            // x2 + x3", x1 is fixed at 1 while x2 and x3 become free with indices 0 and 1.
            slots.addFixed(SEMParameterKind::loading, term.lhs, "=~", term.rhs, 1.0);
        }
        // The factor counts as seen even when its first loading had a written value, so in "f =~
        // 0.5*x1 + x2" the scale comes from 0.5 and x2 is free. The set also spans statements, so
        // a second "=~" line for f fixes nothing by default.
        seenFactors.insert(term.lhs);
    }
    for (const auto& term : parsed.terms) {
        if (term.op != SEMSyntaxOperator::regression) continue;
        if (term.fixedValue) {
            slots.addFixed(SEMParameterKind::regression, term.lhs, "~", term.rhs, *term.fixedValue);
        } else {
            slots.addFree(SEMParameterKind::regression, term.lhs, "~", term.rhs);
        }
    }
    for (const auto& term : parsed.terms) {
        if (term.op != SEMSyntaxOperator::covariance) continue;
        SEMParameterKind kind;
        if (term.lhs != term.rhs) {
            // A pair of one latent and one observed name counts as a residual covariance; only two
            // latent names make a latent one.
            kind = isLatent(term.lhs) && isLatent(term.rhs) ? SEMParameterKind::latentCovariance
                                                            : SEMParameterKind::residualCovariance;
        } else if (!isLatent(term.lhs)) {
            kind = SEMParameterKind::residualVariance;
        } else {
            // For a latent outcome the variance is what its predictors leave unexplained, hence
            // the structural residual kind.
            kind = outcomes.contains(term.lhs) ? SEMParameterKind::structuralResidualVariance
                                               : SEMParameterKind::latentVariance;
        }
        if (term.fixedValue) {
            slots.addFixed(kind, term.lhs, "~~", term.rhs, *term.fixedValue);
        } else {
            slots.addFree(kind, term.lhs, "~~", term.rhs);
        }
    }
    for (const auto& name : model.observed) {
        if (indicators.contains(name) && !isWrittenVariance(name)) {
            slots.addFree(SEMParameterKind::residualVariance, name, "~~", name);
        }
    }
    for (const auto& name : model.observed) {
        // Excluding indicators keeps a variable that is both indicator and outcome from getting a
        // second variance slot after the loop above.
        if (outcomes.contains(name) && !indicators.contains(name) && !isWrittenVariance(name)) {
            slots.addFree(SEMParameterKind::residualVariance, name, "~~", name);
        }
    }
    // Continuing the example of f with three indicators: two free loadings, three residual
    // variances and this variance of f give freeCount 6 in seven slots.
    for (const auto& name : latent) {
        if (isWrittenVariance(name)) continue;
        slots.addFree(outcomes.contains(name) ? SEMParameterKind::structuralResidualVariance
                                              : SEMParameterKind::latentVariance,
                      name, "~~", name);
    }
    std::vector<std::string> exogenousObserved;
    for (const auto& name : model.observed) {
        if (predictors.contains(name) && !indicators.contains(name) && !outcomes.contains(name)) {
            // The name is listed even when its variance is written, because its covariances with
            // the other predictors are still to be added.
            exogenousObserved.push_back(name);
            if (!isWrittenVariance(name)) {
                slots.addFree(SEMParameterKind::residualVariance, name, "~~", name);
            }
        }
    }
    std::vector<std::string> exogenousLatent;
    for (const auto& name : latent) {
        if (!outcomes.contains(name)) exogenousLatent.push_back(name);
    }
    const auto addPairCovariances = [&](const std::vector<std::string>& names, SEMParameterKind kind) {
        // Visits each pair once, so three names give at most three slots. Writing the bound as i +
        // 1 avoids unsigned wraparound when the list is empty.
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            for (size_t j = i + 1; j < names.size(); ++j) {
                // A written pair counts whether free or fixed, so "f ~~ 0*g" keeps the two factors
                // uncorrelated instead of gaining a free covariance here.
                if (!writtenPairs.contains(canonicalPair(names[i], names[j]))) {
                    slots.addFree(kind, names[i], "~~", names[j]);
                }
            }
        }
    };
    addPairCovariances(exogenousLatent, SEMParameterKind::latentCovariance);
    // Exogenous observed predictors covary freely, as in an ordinary regression: fixing their
    // covariances at 0 would misspecify the model and change the slopes the user wrote.
    addPairCovariances(exogenousObserved, SEMParameterKind::residualCovariance);

    model.latent = latent;
    // Moving the vector out leaves the separate counter intact, so freeCount can still be read on
    // the next line.
    model.parameters = std::move(slots.slots);
    model.freeCount = slots.freeCount;
    model.parsed = parsed;
    return model;
}

}  // namespace zentra
