// Notes on requested print items and options that do not apply to a table: one note line for each item
// and command, saying why nothing was printed for it. Only items the user named (PRINT item ..., or an
// option of TABULATE) get a note; the items a print level chose do not.
//
// Owner: module shell. Callers: the table driver (reset at each command), the per-table output sequence,
// the statistics notes.
#pragma once

#include <cstdint>

namespace korva {

//! Why a requested item printed nothing; each is a message of the module (100 + the reason).
enum class ItemNote : int32_t {
    OneWay = 100,         //!< does not apply to a one-way table
    TwoWayOnly = 101,     //!< applies to two-way tables only
    TwoByTwo = 102,       //!< applies to 2 x 2 tables only
    Square = 103,         //!< applies to square tables only
    TwoRowsMany = 104,    //!< applies to tables of two rows and more than two columns
    NotComputable = 105,  //!< cannot be computed for this table
    StratifiedOnly = 106, //!< applies to 2 x 2 x K tables only
    OneWayOnly = 107,     //!< the option applies to one-way tables only
    NoStatistics = 108,   //!< no statistics for a table of this many factors or this shape
    SameAsPhi = 109,      //!< Cramer's V of a 2 x 2 table is |phi|
    NoContents = 112,     //!< STAC: none of the contents asked for applies to the table
    MultiwayOnly = 120,   //!< the option applies to tables of three or more factors
    SurveyTables = 287,   //!< the survey items apply to two-way tables and the layers of three-way tables
};

//! Forgets the notes given so far: a new command starts.
void ResetItemNotes();

//! True when the user named the print item (four characters, blank-padded) and it is in the list.
bool ItemNamed(const char* print_items, const char* item);

//! Prints the note for item unless this command already had one for it.
void NoteItem(const char* item, ItemNote why);

} // namespace korva
