// The kernel's shared settings and error state.
#include "runtime/settings.hpp"

#include "output/text_format.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace hostk {

// There is one slot: a text set before the last one was taken replaces it.
void SetPendingIoError(std::string text) {
    out::CurrentErrors().pending_io_error = std::move(text);
}

namespace out {

// Built on the first call, so it can also be used while other static objects are being set up.
Settings& CurrentSettings() {
    static Settings settings;
    return settings;
}

ErrorState& CurrentErrors() {
    static ErrorState errors;
    return errors;
}

namespace {

bool SameKeyword(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    // The sizes must be compared first, as std::equal is given no end for b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

bool PrintItemRequested(const char* list, std::string_view item) {
    // A blank item would otherwise match the empty keyword between two dots.
    if (Trim(item).empty()) {
        return false;
    }
    const Settings& settings = CurrentSettings();
    // Once set, the explicit items decide alone: an empty vector refuses every item and list is
    // not read.
    if (settings.print_items) {
        return std::any_of(settings.print_items->begin(), settings.print_items->end(),
                           [&](const std::string& k) { return SameKeyword(k, item); });
    }
    if (list == nullptr) {
        return false;
    }
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto dot = rest.find('.');
        // With no dot left this takes the whole rest, so a last keyword without its dot is still
        // compared.
        const std::string_view keyword = rest.substr(0, dot);
        if (SameKeyword(keyword, item)) {
            return true;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return false;
}

} // namespace out
} // namespace hostk
