// The HTML renderer: a plain page that shows each table in its text layout.
#include "output/render.hpp"

#include <ostream>

namespace hostk::out {

namespace {

std::string Escape(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        case '&':
            s += "&amp;";
            break;
        case '"':
            s += "&quot;";
            break;
        default:
            s += c;
        }
    }
    return s;
}

} // namespace

void RenderHtml(std::ostream& out, const std::deque<Item>& items) {
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>korva output</title>\n"
           "<style>.error{color:#a00}pre{margin:0}</style>\n</head>\n<body>\n";
    for (const Item& item : items) {
        switch (item.kind) {
        case ItemKind::Error:
            out << "<p class=\"error\">" << Escape(ErrorLine(item)) << "</p>\n";
            break;
        case ItemKind::Message:
        case ItemKind::Note:
            out << "<p>" << Escape(item.text) << "</p>\n";
            break;
        case ItemKind::Line:
            out << "<pre>" << Escape(item.text) << "</pre>\n";
            break;
        case ItemKind::Table:
            out << "<pre class=\"table\">\n";
            for (const std::string& line : RenderTableLines(item)) {
                out << Escape(line) << '\n';
            }
            out << "</pre>\n";
            break;
        }
    }
    out << "</body>\n</html>\n";
    out.flush();
}

} // namespace hostk::out
