// Reading a data set's unread columns (dataset.hpp).
#include "data/dataset.hpp"

#include "runtime/release.hpp"

namespace hostk::data {

// Hands reads of unread columns to the data set's loader, does nothing when there is none, and
// gives a large installed array back through ReleaseApart.
NumericColumn::~NumericColumn() {
    if (owned_ != nullptr && ByteSize() >= kReleaseApartBytes) {
        // ByteSize counts from kind_ and size_, so it still gives the array's size after owned_ is
        // released.
        unsigned char* const data = owned_.release();
        ReleaseApart(data, ByteSize(), [data] { delete[] data; });
    }
}

void LoadColumns(Dataset& data, const std::vector<std::size_t>& columns) {
    if (data.loader != nullptr) {
        data.loader->Load(data, columns);
    }
}

void LoadAllColumns(Dataset& data) {
    if (data.loader == nullptr) {
        return;
    }
    std::vector<std::size_t> all;
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
        if (!data.columns[c].loaded) {
            all.push_back(c);
        }
    }
    data.loader->LoadStoppable(data, all);
}

} // namespace hostk::data
