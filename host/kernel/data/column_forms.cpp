// The column forms of the parallel readers (column_forms.hpp).
#include "data/column_forms.hpp"

#include "runtime/threads.hpp"

namespace hostk::data::compact {

// Turns the per-chunk text ids of a string column into codes that follow byte order, for columns
// read in chunks and, through TextCoder::Finish, for columns read row by row. The chunks' texts
// are sorted and made unique, each id is mapped to its text's place, and the codes are rewritten
// chunk by chunk in parallel. The views in all point into the dictionaries, so these are cleared
// last.
std::vector<std::string> MergeTexts(std::vector<TextDictionary>& dictionaries,
                                    const std::vector<RowRange>& chunks, ChunkedArray<int32_t>& codes,
                                    unsigned threads) {
    std::vector<std::string_view> all;
    for (const TextDictionary& d : dictionaries) {
        for (const std::string& t : d.texts) {
            all.emplace_back(t);
        }
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::vector<std::vector<int32_t>> code_of(dictionaries.size());
    for (std::size_t k = 0; k < dictionaries.size(); ++k) {
        const TextDictionary& d = dictionaries[k];
        code_of[k].assign(d.texts.size() + 1, 0);
        for (std::size_t i = 0; i < d.texts.size(); ++i) {
            const auto at = std::lower_bound(all.begin(), all.end(), std::string_view(d.texts[i]));
            // With chunk texts "b", "a" and merged texts "a", "b", "c", the map is 0, 2, 1; entry
            // 0 keeps missing as 0.
            code_of[k][i + 1] = static_cast<int32_t>(at - all.begin()) + 1;
        }
    }
    std::vector<std::string> texts(all.begin(), all.end());
    all.clear();
    ParallelFor(chunks.size(), threads, [&](std::size_t k) {
        const std::vector<int32_t>& map = code_of[k];
        for (std::size_t r = chunks[k].row; r < chunks[k].row + chunks[k].count; ++r) {
            codes[r] = map[static_cast<std::size_t>(codes[r])];
        }
        return true;
    });
    dictionaries.clear();
    return texts;
}

void TextCoder::Finish(Column& column) {
    std::vector<TextDictionary> one(1);
    std::swap(one[0], dictionary_);
    const std::vector<RowRange> rows{{0, ids_.size()}};
    column.texts = MergeTexts(one, rows, ids_, 1);
    column.codes = std::move(ids_);
    ids_ = ChunkedArray<int32_t>();
}

} // namespace hostk::data::compact
