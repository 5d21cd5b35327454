// Fuzz target: any bytes as the labels file of a CSV data file (value labels, variable labels, user-missing
// values and ranges), applied to a small fixed data set of a numeric and a string column. A labels file
// that cannot be read must give one UserError and no other exception.
#include "data/dataset.hpp"
#include "fuzz_support.hpp"
#include "hostkernel/session.hpp"
#include "sources/labels/label_sidecar.hpp"

#include <cstddef>
#include <cstdint>

namespace {

std::filesystem::path g_path;

hostk::data::Dataset SmallDataset() {
    hostk::data::Dataset d;
    d.path = "data.csv";
    d.rows = 3;
    hostk::data::Column q;
    q.name = "q";
    q.short_name = "q";
    for (const double v : {1.0, 2.0, 9.0}) {
        q.numbers.push_back(v);
    }
    hostk::data::Column city;
    city.name = "city";
    city.short_name = "city";
    city.is_string = true;
    city.texts = {"Oslo", "n/a"};
    for (const int32_t code : {1, 2, 1}) {
        city.codes.push_back(code);
    }
    d.columns.push_back(std::move(q));
    d.columns.push_back(std::move(city));
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korva_fuzz::SilenceStreams();
    g_path = korva_fuzz::WorkFolder("labels_file") / "data.labels";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    korva_fuzz::WriteFile(g_path, std::string(reinterpret_cast<const char*>(data), size));
    hostk::data::Dataset d = SmallDataset();
    try {
        hostk::data::ApplyLabelSidecar(d, g_path.string());
    } catch (const hostk::UserError&) {
        // a refused labels file: one line naming it
    }
    return 0;
}
