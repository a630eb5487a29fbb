#pragma once

// The model syntax of structural equation models: measurement "=~", regression "~" and
// covariance "~~" statements, one per line or separated by ";", with "#" comments, names that
// may be quoted in backticks, and an optional number before "*" that fixes a term's value.
// The parser checks the syntax only; which names are observed is the model builder's business.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class SEMSyntaxOperator { measurement, regression, covariance };

// "=~", "~" and "~~".
std::string_view rawValue(SEMSyntaxOperator op);
// Any other text gives nothing.
std::optional<SEMSyntaxOperator> semSyntaxOperatorFromRawValue(std::string_view text);

// One right-hand name of a statement. Names are stored without their backticks and in Unicode
// normalization form C, so canonically equivalent spellings compare equal byte for byte.
struct SEMSyntaxTerm {
    std::string lhs;
    SEMSyntaxOperator op = SEMSyntaxOperator::measurement;
    std::string rhs;
    std::optional<double> fixedValue;

    bool operator==(const SEMSyntaxTerm&) const = default;
};

struct SEMParsedSpec {
    std::vector<SEMSyntaxTerm> terms;          // text order, duplicates kept
    std::vector<std::string> latentVariables;  // measurement left-hand names, first appearance
    std::vector<std::string> allVariables;     // every name, first appearance, latent included

    bool operator==(const SEMParsedSpec&) const = default;
};

// Thrown by the parser and the model builder; `message` is the sentence the user reads.
struct SEMSyntaxError : std::exception {
    std::string message;

    explicit SEMSyntaxError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

    bool operator==(const SEMSyntaxError& other) const { return message == other.message; }
};

namespace SEMModelSpecParser {

// Throws SEMSyntaxError at the first statement that fails.
SEMParsedSpec parse(std::string_view text);

// Unicode normalization form C of a UTF-8 text: the form in which parsed names are stored and
// in which callers compare data column names with them.
std::string canonicalName(std::string_view text);

}  // namespace SEMModelSpecParser

}  // namespace zentra
