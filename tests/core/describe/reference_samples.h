#pragma once

// Samples with reference values computed by R, scipy and statsmodels, stored by
// tools/make_describe_references.py in tests/fixtures/describe/references.json.

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zentra::testing {

struct ReferenceSample {
    std::string name;
    std::vector<double> values;
    nlohmann::json r;            // R: mean, var, sd, psych::describe(type = 2), t.test, shapiro.test
    nlohmann::json scipy;        // scipy.stats
    nlohmann::json statsmodels;  // statsmodels lilliefors
};

inline const std::vector<ReferenceSample>& referenceSamples() {
    static const std::vector<ReferenceSample> samples = [] {
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/describe/references.json");
        const nlohmann::json doc = nlohmann::json::parse(in);
        std::vector<ReferenceSample> out;
        for (const auto& s : doc.at("samples")) {
            out.push_back(ReferenceSample{s.at("name").get<std::string>(), s.at("values").get<std::vector<double>>(),
                                          s.at("R"), s.at("scipy"), s.at("statsmodels")});
        }
        return out;
    }();
    return samples;
}

}  // namespace zentra::testing
