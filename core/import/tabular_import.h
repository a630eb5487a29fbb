#pragma once
// What the SPSS system-file reader hands to the statistical-package assembly.
#include <map>
#include <string>
#include <vector>

namespace zentra {

struct TabularImport {
    std::vector<std::string> variableNames;
    std::map<std::string, std::string> variableLabels;
    std::map<std::string, std::map<std::string, std::string>> valueLabels;
    // Short description of each variable's user-defined missing values, shown in a warning.
    std::map<std::string, std::string> userMissingSpecs;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> notes;
    // The remarks among the notes that a user should see with the data: data that ends before the
    // case count the file declares, an encoding the reader had to guess, a repair it made.
    std::vector<std::string> warnings;

    bool operator==(const TabularImport&) const = default;
};

}  // namespace zentra
