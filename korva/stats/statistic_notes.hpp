// Notes on the statistics the user named that printed nothing for a table, with the reason taken from
// the table's shape (see korva/module/item_notes.hpp).
//
// Owner: statistics. Callers: the statistics pass.
#pragma once

#include "korva/cells/cell_store.hpp"

#include <cstdint>

namespace korva::stats {

//! The statistic keywords that printed a row for the current table.
class PrintedStatistics {
  public:
    void Mark(const char* keyword);
    bool Has(const char* keyword) const;
    bool Any() const { return bits_ != 0; }

  private:
    uint32_t bits_ = 0;
};

//! For each statistic keyword the user named that printed nothing (and STAT, when nothing printed on a
//! table that gets no statistics), the note saying why.
void NoteUnprintedStatistics(const CellStore& store, const char* print_items,
                             const PrintedStatistics& printed);

} // namespace korva::stats
