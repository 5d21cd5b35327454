// The application's command-line flags.
#include "flags.hpp"

#include "command_text.hpp"
#include "version.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace korva_app {

// Turns the argument list into a FlagResult: either flags for a session, or an exit status with
// the text to print. CLI11 stores the script and output names straight into the result, while the
// -c and --format texts go through locals and are taken over when their option was given. Help,
// version and parse errors arrive as exceptions and return early, and the checks across options
// follow. When an output file is named, OutputFileFormat settles the format by weighing --format
// against the extension that FormatFromExtension reads.
FlagResult ParseFlags(int argc, const char* const* argv) {
    FlagResult result;
    CLI::App app{"korva: cross-tabulation of survey data files", "korva"};
    app.set_version_flag("--version", VersionText());
    app.footer("Without a script or -c, commands are read from standard input (a prompt when it is a "
               "terminal).\nType HELP in a session for the command list.");
    std::string format_text;
    std::string inline_text;
    auto* command_option =
        app.add_option("-c,--commands", inline_text, "Run these commands (separated by ;)");
    auto* format_option =
        app.add_option("--format", format_text, "Output format: text (default), json, html or xlsx")
            ->check(CLI::IsMember({"text", "json", "html", "xlsx"}, CLI::ignore_case));
    app.add_option("--output", result.flags.output,
                   "Write the output to FILE instead of standard output; its extension (.txt, .json, "
                   ".html, .xlsx) chooses the format");
    app.add_option("script", result.flags.script, "Script file of korva commands");
    try {
        // CLI11 throws for --help and --version too, and both exception types derive from
        // ParseError, so their handlers must stand before the general one or they would end with
        // status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.exit_status = 0;
        result.text = app.help();
        return result;
    } catch (const CLI::CallForVersion&) {
        result.exit_status = 0;
        result.text = std::string(VersionText()) + "\n";
        return result;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // The error is promised as one line, so line breaks in CLI11's message become blanks.
        std::replace(what.begin(), what.end(), '\n', ' ');
        result.exit_status = 2;
        result.text = "korva: " + what + " (see korva --help)";
        return result;
    }
    // The option's count decides, not its text, so inline_commands stays nullopt unless -c was
    // given.
    if (command_option->count() > 0) {
        result.flags.inline_commands = inline_text;
        if (!result.flags.script.empty()) {
            result.exit_status = 2;
            result.text = "korva: give either a script file or -c commands, not both";
            return result;
        }
    }
    if (format_option->count() > 0) {
        result.flags.format_given = true;
        // The check accepts any letter case and leaves the typed spelling, so "Json" is folded
        // here; text is the one value left for the last branch.
        const std::string f = ToUpper(format_text);
        result.flags.format = f == "JSON"   ? hostk::OutputFormat::Json
                              : f == "HTML" ? hostk::OutputFormat::Html
                              : f == "XLSX" ? hostk::OutputFormat::Xlsx
                                            : hostk::OutputFormat::Text;
    }
    if (!result.flags.output.empty()) {
        std::string error;
        // Without --format, nullopt is passed rather than the default Text, which would contradict
        // a name such as out.json.
        const auto chosen = OutputFileFormat(
            result.flags.output,
            result.flags.format_given ? std::optional(result.flags.format) : std::nullopt, error);
        if (!chosen) {
            result.exit_status = 2;
            result.text = "korva: " + error;
            return result;
        }
        result.flags.format = *chosen;
    }
    return result;
}

std::optional<hostk::OutputFormat> FormatFromExtension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "run.txt/out" has no extension,
    // "run/out.txt" has TXT.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    const std::string ext = ToUpper(path.substr(dot + 1));
    if (ext == "TXT") {
        return hostk::OutputFormat::Text;
    }
    if (ext == "JSON") {
        return hostk::OutputFormat::Json;
    }
    if (ext == "HTML" || ext == "HTM") {
        return hostk::OutputFormat::Html;
    }
    if (ext == "XLSX") {
        return hostk::OutputFormat::Xlsx;
    }
    return std::nullopt;
}

namespace {

std::string Extension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A trailing dot, as in "out.", counts as no extension, so OutputFileFormat treats the name
    // like "out" and does not refuse it.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) {
        return {};
    }
    return ToUpper(path.substr(dot + 1));
}

const char* FormatName(hostk::OutputFormat format) {
    switch (format) {
    case hostk::OutputFormat::Json:
        return "json";
    case hostk::OutputFormat::Html:
        return "html";
    case hostk::OutputFormat::Xlsx:
        return "xlsx";
    case hostk::OutputFormat::Text:
        break;
    }
    return "text";
}

} // namespace

std::optional<hostk::OutputFormat>
OutputFileFormat(const std::string& path, std::optional<hostk::OutputFormat> given, std::string& error) {
    const std::string ext = Extension(path);
    if (const auto by_extension = FormatFromExtension(path)) {
        if (given && *given != *by_extension) {
            error = "--format " + std::string(FormatName(*given)) + " contradicts the output file " + path +
                    " (its extension asks for " + FormatName(*by_extension) + ")";
            return std::nullopt;
        }
        return by_extension;
    }
    if (ext.empty()) {
        return given.value_or(hostk::OutputFormat::Text);
    }
    // A name that another kind of file goes by is never given text, JSON or HTML.
    static constexpr std::array<std::string_view, 14> kForeign = {
        "PDF", "DOC", "DOCX", "ODT", "RTF", "XLS", "ODS", "CSV", "PNG", "SVG", "JPG", "SAV", "DTA", "XML"};
    // The name has an extension here, but not one of an output format. "out.dat" with --format
    // json gives Json, without --format it fails because nothing tells the format, and "out.csv"
    // fails either way. The list is in capitals because Extension returns capitals.
    if (!given || std::find(kForeign.begin(), kForeign.end(), ext) != kForeign.end()) {
        // The extension is cut from the path again to show it as the user typed it; ext is not
        // empty at this point, so the dot exists.
        error =
            "korva cannot write a ." + path.substr(path.find_last_of('.') + 1) + " file: " + path +
            " (the output is text, json, html or xlsx: name the file .txt, .json, .html or .xlsx, or give " +
            "--format for another name)";
        return std::nullopt;
    }
    return given;
}

} // namespace korva_app
