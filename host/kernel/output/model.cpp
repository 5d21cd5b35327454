// The output model.
#include "output/model.hpp"

#include "hostkernel/user_error.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace hostk::out {

// Keeps the session's output as one queue of items, counts the bytes they take, and tracks the
// batch and the open table. Sizes are counted on the way in through Hold and taken off again in
// Drop and DropBatch. At most one table is open: BeginTable closes the previous one, AddElement
// fills it through its index, and EndTable releases it to the stream hook. Facts about variables
// live beside the items, keyed by batch number, and leave when their batch is dropped or no longer
// has items.
std::size_t OutputModel::BytesOf(const Item& item) {
    std::size_t bytes = sizeof(Item) + item.text.size() + item.location.size();
    for (const Element& e : item.elements) {
        bytes += sizeof(Element) + e.text.size();
    }
    return bytes;
}

namespace {

std::string Megabytes(double bytes) {
    return bytes >= 1e9 ? fmt::format("{:.1f} GB", bytes / 1e9) : fmt::format("{:.1f} MB", bytes / 1e6);
}

} // namespace

void OutputModel::SetByteLimit(std::size_t bytes, std::string what) {
    byte_limit_ = bytes;
    limit_text_ = std::move(what);
}

// The count rises before the test, and for unchecked items too, so an error line still uses up
// room. Reaching the bound exactly is allowed; a bound of 0 turns the test off.
void OutputModel::Hold(std::size_t bytes, bool checked) {
    bytes_held_ += bytes;
    if (checked && byte_limit_ != 0 && bytes_held_ > byte_limit_) {
        throw OutputBoundError(fmt::format("the output kept for the report passes {}; print fewer cells, or "
                                           "write a text report, which is written as it goes",
                                           limit_text_));
    }
}

void OutputModel::CheckRoom(double bytes, std::string_view what) const {
    if (byte_limit_ == 0) {
        return;
    }
    // With 1000000 bytes held and a bound of 3000000, a request for 2500000 makes 3500000 and is
    // refused as "3.5 MB". Nothing is reserved when the request fits.
    const double total = bytes + static_cast<double>(bytes_held_);
    if (total > static_cast<double>(byte_limit_)) {
        throw UserError(fmt::format("{}: printing it would hold about {} of output, more than "
                                    "{}; tabulate fewer levels at once (a BY variable splits the table)",
                                    what, Megabytes(total), limit_text_));
    }
}

void OutputModel::Add(Item item) {
    item.batch = batch_;
    Hold(BytesOf(item), item.kind != ItemKind::Error); // an error line always gets through
    const bool table = item.kind == ItemKind::Table;
    items_.push_back(std::move(item));
    // A table has no elements yet at this point, so its streaming waits for EndTable.
    if (!table) {
        Stream();
    }
}

void OutputModel::BeginTable(int32_t table_kind) {
    EndTable();
    Item item;
    item.kind = ItemKind::Table;
    item.table_kind = table_kind;
    Add(std::move(item));
    // Set only after Add has returned: if Add throws at the bound, no table is marked open without
    // an item behind it.
    open_table_ = true;
    open_index_ = items_.size() - 1;
}

void OutputModel::AddElement(Element element) {
    if (!open_table_) {
        BeginTable(0);
    }
    Hold(sizeof(Element) + element.text.size(), true);
    items_[open_index_].elements.push_back(std::move(element));
}

void OutputModel::EndTable() {
    const bool was_open = open_table_;
    // Cleared before the hook runs, so that CompleteCount already includes this table and the hook
    // can write and drop it.
    open_table_ = false;
    if (was_open) {
        Stream();
    }
}

void OutputModel::StartBatch() {
    EndTable();
    // Clear leaves the counter alone, so later batches do not reuse the number of an earlier one.
    batch_ = ++batch_counter_;
}

void OutputModel::EndBatch() {
    EndTable();
    batch_ = 0;
}

std::size_t OutputModel::CompleteCount() const {
    return open_table_ ? open_index_ : items_.size();
}

void OutputModel::Drop(std::size_t n) {
    n = std::min(n, items_.size());
    for (std::size_t i = 0; i < n; ++i) {
        bytes_held_ -= std::min(bytes_held_, BytesOf(items_[i]));
    }
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
    if (open_table_) {
        open_index_ -= n;
    }
    // The facts of batches whose items are all written (text output) are no longer needed.
    int32_t keep_from = batch_ != 0 ? batch_ : batch_counter_ + 1;
    // With batches 3 and 5 among the items, none running and the counter at 6, keep_from starts at
    // 7 and ends at 3: the facts of 1 and 2 go here, those of 4 and 6 in the loop below.
    for (const Item& item : items_) {
        if (item.batch != 0) {
            keep_from = std::min(keep_from, item.batch);
        }
    }
    facts_.erase(facts_.begin(), facts_.lower_bound(keep_from));
    // The facts of a batch whose items are all written go with them (a text session would otherwise
    // keep every table's level codes to its end).
    for (auto it = facts_.begin(); it != facts_.end();) {
        const int32_t batch = it->first;
        const bool held = batch == batch_ || std::any_of(items_.begin(), items_.end(), [&](const Item& item) {
                              return item.batch == batch;
                          });
        it = held ? std::next(it) : facts_.erase(it);
    }
}

VariableFact* OutputModel::NoteVariable(int32_t variable) {
    if (batch_ == 0 || stream_hook_ != nullptr) {
        return nullptr;
    }
    // Both entries are made on first use. Map nodes do not move, so the returned pointer stays
    // good until the batch's facts are erased.
    VariableFact& fact = facts_[batch_].variables[variable];
    fact.variable = variable;
    return &fact;
}

const BatchFacts* OutputModel::Facts(int32_t batch) const {
    const auto it = facts_.find(batch);
    return it == facts_.end() ? nullptr : &it->second;
}

int32_t BatchFacts::Find(std::string_view short_name) const {
    const auto upper = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return out;
    };
    const std::string wanted = upper(short_name);
    for (const auto& [v, fact] : variables) {
        if (upper(fact.short_name) == wanted || upper(fact.name) == wanted) {
            return v;
        }
    }
    return 0;
}

void OutputModel::DropBatch() {
    if (batch_ == 0) {
        return;
    }
    // The batch's items sit together at the back, so popping stops at the first item with another
    // batch number.
    while (!items_.empty() && items_.back().batch == batch_) {
        bytes_held_ -= std::min(bytes_held_, BytesOf(items_.back()));
        items_.pop_back();
    }
    facts_.erase(batch_);
    open_table_ = false;
}

void OutputModel::NoteDataFile(const std::string& path) {
    if (std::find(data_files_.begin(), data_files_.end(), path) == data_files_.end()) {
        data_files_.push_back(path);
    }
}

void OutputModel::Clear() {
    bytes_held_ = 0;
    if (data_files_.size() > 1) {
        data_files_.erase(data_files_.begin(), data_files_.end() - 1);
    }
    facts_.clear();
    items_.clear();
    open_table_ = false;
    batch_ = 0;
}

std::pair<double, const char*> MachineMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    double bytes =
        pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size) : 0.0;
    const char* of = "this machine's memory";
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        // A limit replaces the figure only when it is lower, or when the machine's size is unknown
        // (0).
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            (bytes == 0.0 || static_cast<double>(limit.rlim_cur) < bytes)) {
            bytes = static_cast<double>(limit.rlim_cur);
            of = "the process's memory limit";
        }
    }
    return {bytes, of};
}

OutputModel& Model() {
    static OutputModel model;
    return model;
}

} // namespace hostk::out
