// The output model: the sequence of items that the session produces, independent of any renderer.
//
// Owner: host kernel output. Callers: ops_output.cpp (the module's output operations), session_output.cpp
// and the renderers (text, JSON, HTML). Items are appended in the order they are produced; a table item is
// appended when it opens and filled until it closes.
#pragma once

#include "hostkernel/user_error.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostk::out {

enum class ItemKind {
    Error,   //!< a numbered error (list, number) or an application error (list -1)
    Message, //!< a numbered message
    Note,    //!< a plain note of the application
    Line,    //!< a line written with WRTOUT
    Table,   //!< an output table of elements
};

//! Element kinds of output tables, as the module sends them.
enum class ElementKind : int32_t {
    Text = 0,      //!< a text (NUL-terminated), right-aligned in its width
    Number = 1,    //!< a double that the host formats with its decimals into its width
    Rule = 3,      //!< a whole line: a rule, or a title when it holds letters
    Separator = 4, //!< a separator character
    Heading = 5,   //!< a column heading sent without a real position
};

inline constexpr int32_t kApplicationList = -1;

//! How the text renderer fits a label element (TABLE_LABEL) into its width.
enum class Wrap : uint8_t {
    None,  //!< an element of TABLE_ELEMENT: placed whole
    Right, //!< a label wrapped over lines of width columns, each line right-aligned in the width
    Left,  //!< the same, each line left-aligned at the position
};

struct Element {
    int32_t kind = 0; //!< ElementKind as sent (other values are kept and rendered like texts)
    int32_t width = 0;
    int32_t decimals = 0;
    int32_t row = 0;
    int32_t column = 0;
    int32_t position = 0;
    bool is_number = false;
    Wrap wrap = Wrap::None; //!< beside is_number: the element stays as large as it was
    double value = 0.0;     //!< when is_number
    std::string text;       //!< when !is_number
};

struct Item {
    ItemKind kind = ItemKind::Line;
    int32_t batch = 0; //!< number of the output batch (command) it belongs to; 0 outside a batch
    int32_t list = 0;
    int32_t number = 0;
    int32_t parameter = 0; //!< error: the value; message: the integer parameter
    std::string text;      //!< the sentence (error, message, note) or the line
    std::string location;  //!< numbered error: "file:line: " of the command that reported it, or empty
    int32_t table_kind = 0;
    std::deque<Element> elements; //!< a deque: a table of millions of cells grows without being copied
};

//! A level of a variable as the module asked for its label (ITOLAB_EX) during a batch.
struct LevelFact {
    bool missing = false; //!< the missing-value category
    bool is_text = false; //!< a string variable's level: text holds its value
    double number = 0.0;
    std::string text;
    std::string label; //!< in full
};

//! A variable that the module named or labelled during a batch.
struct VariableFact {
    int32_t variable = 0;
    std::string name;       //!< the real name
    std::string short_name; //!< the 12-character name the module prints
    std::string label;      //!< the variable label, when there is one
    bool is_string = false;
    std::map<int32_t, LevelFact> levels; //!< by level code
};

//! What the kernel learnt of a batch's variables, for renderers that describe tables (JSON, workbooks).
struct BatchFacts {
    std::map<int32_t, VariableFact> variables;
    //! The variable of a short name (upper case), 0 when none.
    int32_t Find(std::string_view short_name) const;
};

//! The output held passed the model's byte bound: the running command's output is what holds it, so it
//! is dropped (out::FailOperation).
class OutputBoundError : public UserError {
  public:
    using UserError::UserError;
};

//! The session's items. Items before the pending mark have been written by a text flush and are no
//! longer held.
class OutputModel {
  public:
    void Add(Item item);
    void BeginTable(int32_t table_kind);
    //! Adds to the open table; opens one when none is open.
    void AddElement(Element element);
    void EndTable();
    bool TableOpen() const { return open_table_; }

    void StartBatch();
    void EndBatch();
    int32_t Batch() const { return batch_; }
    //! Facts of the open batch (nothing outside a batch); a variable's entry is made on its first note.
    VariableFact* NoteVariable(int32_t variable);
    //! The facts of a batch; null when none were noted.
    const BatchFacts* Facts(int32_t batch) const;
    //! The data files the output comes from (USE), in order; the one in use stays after Clear.
    void NoteDataFile(const std::string& path);
    const std::vector<std::string>& DataFiles() const { return data_files_; }

    //! Every item held (the open table included).
    const std::deque<Item>& Items() const { return items_; }
    //! The count of items at the front that are complete (not an open table and nothing after it).
    std::size_t CompleteCount() const;
    //! Forgets the first n items.
    void Drop(std::size_t n);
    //! Forgets the items of the running batch (the open table with them); none outside a batch.
    void DropBatch();
    void Clear();

    //! Streaming: hook is called after an item other than a table is added and after a table ends, so
    //! that complete items can be written and dropped while a command runs; a streaming session keeps no
    //! facts (only the JSON and HTML renderers read them). null: no streaming.
    void SetStreamHook(void (*hook)()) { stream_hook_ = hook; }
    //! The most bytes the held items may take (0: no bound); past it Add and AddElement throw
    //! OutputBoundError, so that a report kept for the end (JSON, HTML) and a table being made stay within
    //! it. what names the bound in messages ("the memory limit of 3000000 bytes"). The model starts with
    //! the session's default bound (DefaultByteBound).
    void SetByteLimit(std::size_t bytes, std::string what);
    std::size_t ByteLimit() const { return byte_limit_; }
    std::size_t BytesHeld() const { return bytes_held_; }
    //! Throws UserError (the table is refused before it is made) when a table of about bytes would pass
    //! the bound with what is held; what names the table.
    void CheckRoom(double bytes, std::string_view what) const;

  private:
    void Stream() {
        if (stream_hook_ != nullptr) {
            stream_hook_();
        }
    }
    void (*stream_hook_)() = nullptr;
    void Hold(std::size_t bytes, bool checked);
    static std::size_t BytesOf(const Item& item);
    std::size_t byte_limit_ = 0;
    std::string limit_text_;
    std::size_t bytes_held_ = 0;
    std::deque<Item> items_;
    bool open_table_ = false;
    std::size_t open_index_ = 0;
    int32_t batch_ = 0;
    int32_t batch_counter_ = 0;
    std::map<int32_t, BatchFacts> facts_;
    std::vector<std::string> data_files_;
};

//! The machine's memory, or the process's address-space or data limit when that is lower (0 when none is
//! known), and which of them it is ("this machine's memory").
std::pair<double, const char*> MachineMemory();

//! The kernel's one model.
OutputModel& Model();

} // namespace hostk::out
