// The JSON renderer.
#include "missing.hpp"
#include "output/json_tables.hpp"
#include "output/render.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace hostk::out {

namespace {

nlohmann::json ElementToJson(const Element& e) {
    nlohmann::json j = {{"row", e.row},     {"column", e.column},     {"kind", e.kind},
                        {"width", e.width}, {"decimals", e.decimals}, {"position", e.position}};
    if (!e.is_number) {
        j["text"] = e.text;
    } else if (IsMissing(e.value)) {
        j["value"] = nullptr;
        j["missing"] = true;
    } else {
        j["value"] = e.value; // non-finite values are written as null
    }
    if (e.is_number && !e.text.empty()) {
        j["text"] = e.text; // what text and HTML show in its place, as "<0.001"
    }
    if (e.wrap != Wrap::None) {
        // A label in full, which the text wraps over lines of its row within the width.
        j["wrap"] = e.wrap == Wrap::Left ? "left" : "right";
    }
    return j;
}

std::string Dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

//! A table item as ItemToJson makes it (keys in the same, sorted order), written element by element so
//! that a table of millions of cells is not built whole as a document first.
void WriteTable(std::ostream& out, bool& first, const Item& item) {
    out << (first ? "\n" : ",\n") << '{';
    first = false;
    if (item.batch != 0) {
        out << "\"batch\":" << item.batch << ',';
    }
    out << "\"elements\":[";
    for (std::size_t i = 0; i < item.elements.size(); ++i) {
        out << (i == 0 ? "" : ",") << Dump(ElementToJson(item.elements[i]));
    }
    out << "],\"kind\":" << item.table_kind << ",\"type\":\"table\"}";
}

} // namespace

nlohmann::json ItemToJson(const Item& item) {
    nlohmann::json j;
    switch (item.kind) {
    case ItemKind::Error:
        j["type"] = "error";
        if (item.list != kApplicationList) {
            j["list"] = item.list;
            j["number"] = item.number;
            j["value"] = item.parameter;
            if (item.location.size() > 2) {
                j["location"] = item.location.substr(0, item.location.size() - 2); // without the ": "
            }
        }
        j["text"] = item.text;
        break;
    case ItemKind::Message:
        j["type"] = "message";
        j["list"] = item.list;
        j["number"] = item.number;
        j["parameter"] = item.parameter;
        j["text"] = item.text;
        break;
    case ItemKind::Note:
        j["type"] = "note";
        j["text"] = item.text;
        break;
    case ItemKind::Line:
        j["type"] = "line";
        j["text"] = item.text;
        break;
    case ItemKind::Table: {
        j["type"] = "table";
        j["kind"] = item.table_kind;
        nlohmann::json elements = nlohmann::json::array();
        for (const Element& e : item.elements) {
            elements.push_back(ElementToJson(e));
        }
        j["elements"] = std::move(elements);
        break;
    }
    }
    if (item.batch != 0) {
        j["batch"] = item.batch;
    }
    return j;
}

void RenderJson(std::ostream& out, const std::deque<Item>& items) {
    out << "[";
    bool first = true;
    const auto write = [&](const nlohmann::json& j) {
        out << (first ? "\n" : ",\n") << Dump(j);
        first = false;
    };
    // Each result object follows the item it stands after; they are made and written one at a time.
    std::size_t written = 0;
    const auto write_items = [&](std::size_t end) {
        for (; written < end; ++written) {
            if (items[written].kind == ItemKind::Table) {
                WriteTable(out, first, items[written]);
            } else {
                write(ItemToJson(items[written]));
            }
        }
    };
    ForEachTableResult(items, &ModelFacts, [&](TableResult&& r) {
        write_items(std::min(r.after + 1, items.size()));
        write(r.object);
    });
    write_items(items.size());
    out << "\n]\n";
    out.flush();
}

} // namespace hostk::out
