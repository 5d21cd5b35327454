// Nothing lost: korva killed (SIGKILL) at any moment of a SAVE leaves the target as it was before or
// whole, never a partial file; the save unit writes a temporary file and renames it at the end.
#include "run_korva.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using reliability::ReadText;
using reliability::RunKorva;
using reliability::Scratch;
using reliability::WriteText;

TEST(NothingLost, KillDuringSaveLeavesTheOldFileOrTheWholeNewOne) {
    Scratch dir;
    reliability::WriteIds(dir / "ids.csv", 300'000, 4);
    const std::string script = "USE ids.csv\nPRINT NONE\nSAVE out.csv\nTABULATE id * g\n";
    // The shortest of two whole runs sets the kill moments (the first run may be slowed by a cold cache
    // or a busy machine, and kills after the end prove nothing).
    const auto whole = RunKorva(dir.path(), script);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const std::string complete = ReadText(dir / "out.csv");
    const auto again = RunKorva(dir.path(), script);
    ASSERT_EQ(again.exit_status, 0) << again.err;
    const double seconds = std::min(whole.seconds, again.seconds);
    ASSERT_GT(complete.size(), 1'000'000u);

    const std::string old_text = "old,file\n1,2\n";
    // On a loaded machine a run may end before its kill: the later kills then come sooner, so that most
    // land while korva runs whatever the load.
    int killed = 0;
    double scale = 1.0;
    for (int step = 0, tries = 0; step < 12 && tries < 40; ++tries) {
        const bool with_old = step % 2 == 0;
        std::filesystem::remove(dir / "out.csv");
        if (with_old) {
            WriteText(dir / "out.csv", old_text);
        }
        const double delay = scale * seconds * (step + 1) / 14.0;
        const auto r = RunKorva(dir.path(), script, {}, [delay](pid_t child, const reliability::fs::path&) {
            usleep(static_cast<useconds_t>(delay * 1e6));
            kill(child, SIGKILL);
        });
        if (r.signal == SIGKILL) {
            ++killed;
            ++step;
        } else {
            scale *= 0.6;
        }
        if (!std::filesystem::exists(dir / "out.csv")) {
            EXPECT_FALSE(with_old) << "the old file was lost, step " << step;
            continue;
        }
        const std::string now = ReadText(dir / "out.csv");
        EXPECT_TRUE(now == complete || (with_old && now == old_text))
            << "step " << step << ": a partial target of " << now.size() << " bytes";
    }
    EXPECT_GE(killed, 4); // kills landed while korva ran, not only after its end
}

} // namespace
