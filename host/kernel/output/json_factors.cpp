// The factors of a table as data (json_factors.hpp).
#include "output/json_factors.hpp"

#include "output/text_format.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace hostk::out::records {

namespace {

using nlohmann::json;

void IndexFacts(Factor& f) {
    if (!f.indexed) {
        for (const auto& [code, level] : f.fact->levels) {
            f.fact_codes[std::string(Trim(level.label))].push_back(code);
        }
        f.indexed = true;
    }
}

//! The first of codes (ascending) after after.
std::optional<int32_t> FirstAfter(const std::vector<int32_t>& codes, int32_t after) {
    const auto it = std::upper_bound(codes.begin(), codes.end(), after);
    return it == codes.end() ? std::nullopt : std::optional(*it);
}

//! The code whose label the printed text is (or, when none is, begins) after code after in ascending code
//! order; nullopt when none matches.
std::optional<int32_t> MatchLevel(Factor& f, const std::string& wanted, int32_t after) {
    IndexFacts(f);
    if (const auto it = f.fact_codes.find(wanted); it != f.fact_codes.end()) {
        if (const auto code = FirstAfter(it->second, after)) {
            return code;
        }
    }
    std::optional<int32_t> prefix;
    if (wanted.empty()) {
        return prefix;
    }
    for (auto it = f.fact_codes.lower_bound(wanted);
         it != f.fact_codes.end() && it->first.starts_with(wanted); ++it) {
        if (const auto code = FirstAfter(it->second, after); code && (!prefix || *code < *prefix)) {
            prefix = code;
        }
    }
    return prefix;
}

std::size_t AddLevel(Factor& f, int32_t code, const std::string& text) {
    f.codes.push_back(code);
    f.labels.push_back(text);
    f.by_code.emplace(code, f.codes.size() - 1);
    return f.codes.size() - 1;
}

//! What the kernel noted of a level; nullptr when nothing.
const LevelFact* FactOfLevel(const Factor& f, std::size_t level) {
    if (f.fact == nullptr) {
        return nullptr;
    }
    const auto it = f.fact->levels.find(f.codes[level]);
    return it == f.fact->levels.end() ? nullptr : &it->second;
}

} // namespace

std::size_t LevelIndex(Factor& f, std::string_view printed) {
    const std::string text(Trim(printed));
    if (const auto it = f.by_text.find(text); it != f.by_text.end()) {
        return it->second;
    }
    if (f.fact == nullptr) {
        const std::size_t level = AddLevel(f, static_cast<int32_t>(f.codes.size()) + 1, text);
        f.by_text.emplace(text, level);
        return level;
    }
    // Levels come in ascending code order within a table; a layer or a listing may come back to one.
    const int32_t after = f.codes.empty() ? std::numeric_limits<int32_t>::min() : f.codes.back();
    auto code = MatchLevel(f, text, after);
    if (!code) {
        code = MatchLevel(f, text, std::numeric_limits<int32_t>::min());
    }
    if (!code) { // a level the kernel noted nothing of: known by its printed label
        const std::size_t level =
            AddLevel(f, std::numeric_limits<int32_t>::min() + static_cast<int32_t>(f.codes.size()) + 1, text);
        f.by_text.emplace(text, level);
        return level;
    }
    if (const auto it = f.by_code.find(*code); it != f.by_code.end()) {
        return it->second;
    }
    const std::size_t level = AddLevel(f, *code, text);
    f.by_text.emplace(std::string(Trim(f.fact->levels.at(*code).label)), level);
    return level;
}

json CodeJson(const Factor& f, std::size_t level) {
    const LevelFact* l = FactOfLevel(f, level);
    if (l == nullptr) {
        return json(f.labels[level]); // known by its printed label alone
    }
    if (l->missing) {
        return nullptr;
    }
    return l->is_text ? json(l->text) : json(l->number);
}

json FactorJson(const Factor& f) {
    json levels = json::array();
    for (std::size_t i = 0; i < f.codes.size(); ++i) {
        const LevelFact* l = FactOfLevel(f, i);
        levels.push_back({{"code", CodeJson(f, i)},
                          {"label", l != nullptr ? l->label : f.labels[i]},
                          {"missing", l != nullptr && l->missing}});
    }
    json j = {{"name", f.Name()}, {"short_name", f.fact != nullptr ? f.fact->short_name : f.printed}};
    j["label"] = f.fact != nullptr && !f.fact->label.empty() ? json(f.fact->label) : json(nullptr);
    j["levels"] = std::move(levels);
    return j;
}

Factor MakeFactor(std::string_view printed, const BatchFacts* facts) {
    Factor f;
    f.printed = std::string(Trim(printed));
    if (facts != nullptr) {
        if (const int32_t v = facts->Find(f.printed); v != 0) {
            f.fact = &facts->variables.at(v);
        }
    }
    return f;
}

} // namespace hostk::out::records
