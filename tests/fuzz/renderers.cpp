// Fuzz target: any bytes decoded into an output model (errors, messages, notes, lines and tables of
// elements of every kind, texts with any bytes, numbers of any value and width) and rendered as plain
// text, JSON, HTML and an Excel workbook. The renderers know nothing of statistics; whatever the model
// holds they must lay out without reading outside it.
#include "fuzz_support.hpp"
#include "output/model.hpp"
#include "output/render.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>

namespace {

class Reader {
  public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t Small(int32_t range) { return static_cast<int32_t>(Byte()) % range; }
    double Number() {
        double v = 0.0;
        uint8_t bytes[sizeof v] = {};
        for (uint8_t& b : bytes) {
            b = Byte();
        }
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    std::string Text() {
        const std::size_t n = Byte() % 40;
        std::string t;
        for (std::size_t i = 0; i < n && !AtEnd(); ++i) {
            t.push_back(static_cast<char>(Byte()));
        }
        return t;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::deque<hostk::out::Item> Decode(Reader& in) {
    using hostk::out::ItemKind;
    std::deque<hostk::out::Item> items;
    while (!in.AtEnd() && items.size() < 64) {
        hostk::out::Item item;
        item.kind = static_cast<ItemKind>(in.Small(5));
        item.batch = in.Small(4);
        item.list = std::array<int32_t, 3>{-1, 0, 4}[static_cast<std::size_t>(in.Small(3))];
        item.number = in.Small(80);
        item.parameter = in.Small(20);
        item.text = in.Text();
        item.table_kind = in.Small(4);
        if (item.kind == ItemKind::Table) {
            const int32_t elements = in.Small(48);
            for (int32_t e = 0; e < elements && !in.AtEnd(); ++e) {
                hostk::out::Element el;
                el.kind = std::array<int32_t, 6>{0, 1, 3, 4, 5, 7}[static_cast<std::size_t>(in.Small(6))];
                el.width = in.Small(30);
                el.decimals = in.Small(20) - 2;
                el.row = in.Small(12);
                el.column = in.Small(12);
                el.position = in.Small(140);
                el.is_number = el.kind == 1;
                if (el.is_number) {
                    el.value = in.Number();
                } else {
                    el.text = in.Text();
                }
                item.elements.push_back(std::move(el));
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva_fuzz::SilenceStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::deque<hostk::out::Item> items = Decode(in);
    std::ostream& out = korva_fuzz::Discard();
    hostk::out::RenderText(out, out, items, 0, items.size());
    hostk::out::RenderJson(out, items);
    hostk::out::RenderHtml(out, items);
    hostk::out::RenderWorkbook(out, items);
    return 0;
}
