// Exported host operations of readable tables: a number element shown as a text of the module's choice
// (a probability below what its decimals show), a label element wrapped within its width, whether the
// user chose the print items one by one, and a variable's label.
#include "data/data_file.hpp"
#include "hostkernel/ops.h"
#include "missing.hpp"
#include "ops/guard.hpp"
#include "output/model.hpp"
#include "runtime/interrupts.hpp"
#include "runtime/settings.hpp"
#include "text/text.hpp"

#include <cstring>
#include <string>
#include <utility>

namespace out = hostk::out;
using hostk::ops::Guarded;

extern "C" {

// Adds number and label elements to the table being built and answers questions about print items
// and variable labels. TABLE_SHOWN stores both the number and the text to show, so the element
// keeps its value whatever the text says; a null value is stored as missing. Elements go to the
// same model that the other table operations use.
void TABLE_SHOWN(const double* value, const char* shown, const int32_t* width, const int32_t* row,
                 const int32_t* column, const int32_t* position) {
    Guarded([&] {
        out::Element e;
        e.kind = static_cast<int32_t>(out::ElementKind::Number);
        e.is_number = true;
        e.value = value == nullptr ? hostk::kMissing : *value;
        e.width = width == nullptr ? 0 : *width;
        e.row = row == nullptr ? 0 : *row;
        e.column = column == nullptr ? 0 : *column;
        e.position = position == nullptr ? 0 : *position;
        e.text = shown == nullptr ? std::string{} : std::string(shown);
        out::Model().AddElement(std::move(e));
    });
}

// Adds a text element with wrapping set. Null sizes and positions count as 0, and null text as an
// empty label.
void TABLE_LABEL(const char* text, const int32_t* width, const int32_t* row, const int32_t* column,
                 const int32_t* position, const int32_t* align) {
    Guarded([&] {
        out::Element e;
        e.kind = static_cast<int32_t>(out::ElementKind::Text);
        e.width = width == nullptr ? 0 : *width;
        e.row = row == nullptr ? 0 : *row;
        e.column = column == nullptr ? 0 : *column;
        e.position = position == nullptr ? 0 : *position;
        e.text = text == nullptr ? std::string{} : std::string(text);
        // Only an align of exactly 1 wraps to the left; null or any other value wraps to the
        // right.
        e.wrap = align != nullptr && *align == 1 ? out::Wrap::Left : out::Wrap::Right;
        out::Model().AddElement(std::move(e));
    });
}

// Tests whether a list was set, not whether it has entries: an empty list still gives 1.
int32_t INQPRTX_EX(void) {
    return out::CurrentSettings().print_items ? 1 : 0;
}

void INQVARLAB_EX(const int32_t* variable, char* out, const int32_t* length, const int32_t* handle) {
    if (out == nullptr || length == nullptr || *length <= 0) {
        return;
    }
    // Set first, so that an unknown handle or variable leaves an empty string.
    out[0] = '\0';
    const hostk::data::DataFile* f = handle != nullptr ? hostk::data::ForHandle(*handle) : nullptr;
    if (f == nullptr || variable == nullptr || !f->Valid(*variable)) {
        return;
    }
    const std::string& label = f->Var(*variable).label;
    // One byte is kept for the terminator: a length of 10 leaves at most 9 bytes of label. Cutting
    // through FitUtf8 rather than at a plain byte count keeps a multibyte character from being
    // split.
    const std::size_t n = hostk::text::FitUtf8(label, static_cast<std::size_t>(*length - 1));
    std::memcpy(out, label.data(), n);
    out[n] = '\0';
}

} // extern "C"
