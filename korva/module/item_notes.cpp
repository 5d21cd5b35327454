// Notes on requested items that do not apply (see item_notes.hpp).
#include "korva/module/item_notes.hpp"

#include "korva/hostapi/host.hpp"

#include <array>
#include <cstring>

namespace korva {

namespace {

constexpr std::size_t kItemChars = 8;
constexpr std::size_t kMostNotes = 48;

struct NotesOfCommand {
    std::array<std::array<char, kItemChars + 1>, kMostNotes> items{};
    std::size_t count = 0;
};

NotesOfCommand& Notes() {
    static NotesOfCommand notes;
    return notes;
}

} // namespace

void ResetItemNotes() {
    // Only the count is cleared; the old keys stay in the array but are never compared, because
    // NoteItem looks no further than the count.
    Notes().count = 0;
}

bool ItemNamed(const char* print_items, const char* item) {
    return host::INQPRTX_EX() && host::LPRINT(print_items, item);
}

void NoteItem(const char* item, ItemNote why) {
    NotesOfCommand& n = Notes();
    std::array<char, kItemChars + 1> key{};
    // At most eight characters are copied, and the zeroed ninth ends the text. Longer names that
    // share their first eight characters therefore count as one item.
    std::strncpy(key.data(), item, kItemChars);
    for (std::size_t i = 0; i < n.count; ++i) {
        if (std::strcmp(n.items[i].data(), key.data()) == 0) {
            return;
        }
    }
    // With 48 items recorded, a further one still prints its note but is not remembered.
    if (n.count < kMostNotes) {
        n.items[n.count++] = key;
    }
    host::PRTMSG_EX(kModuleNumber, static_cast<int32_t>(why), 0, 0, key.data());
}

} // namespace korva
