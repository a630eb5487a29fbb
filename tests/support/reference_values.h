#pragma once

// Reference values that a script in tools/ computed (R, scipy) and wrote to a fixture: one line
// per key, "key = v1 v2 …"; lines starting with '#' are comments. Read once per file.
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentra::test {

inline std::vector<double> referenceValues(const std::string& file, const std::string& key) {
    static std::map<std::string, std::map<std::string, std::vector<double>>> files;
    auto [entry, fresh] = files.try_emplace(file);
    if (fresh) {
        std::ifstream in(file);
        if (!in) throw std::runtime_error("no reference file " + file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const auto at = line.find(" = ");
            if (at == std::string::npos) continue;
            std::istringstream numbers(line.substr(at + 3));
            std::vector<double> row;
            // from_chars: the reference reads the same under any process locale.
            for (std::string word; numbers >> word;) {
                double value = 0;
                std::from_chars(word.data(), word.data() + word.size(), value);
                row.push_back(value);
            }
            entry->second[line.substr(0, at)] = row;
        }
    }
    const auto found = entry->second.find(key);
    if (found == entry->second.end()) throw std::out_of_range("no reference value " + key + " in " + file);
    return found->second;
}

}  // namespace zentra::test
