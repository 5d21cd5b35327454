// Running the korva binary as a user would, for the reliability tests: a script in a scratch folder,
// environment variables, and optionally a signal sent while it runs.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace reliability {

namespace fs = std::filesystem;

//! A scratch folder removed at the end of the test.
class Scratch {
  public:
    Scratch() {
        path_ = fs::temp_directory_path() /
                ("korva-rel-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    static inline int counter_ = 0;
    fs::path path_;
};

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

//! A CSV file "id,g" of rows cases: id = 0, 1, ... and g = id mod groups.
inline void WriteIds(const fs::path& path, int rows, int groups) {
    std::string text = "id,g\n";
    for (int i = 0; i < rows; ++i) {
        text += std::to_string(i) + "," + std::to_string(i % groups) + "\n";
    }
    WriteText(path, text);
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int exit_status = -1; //!< the exit status, or -1 when killed by a signal
    int signal = 0;       //!< the signal that ended it, or 0
    std::string out;
    std::string err;
    double seconds = 0.0;
};

//! How the child runs, besides its script and environment.
struct ChildSetup {
    rlim_t address_space = 0;      //!< RLIMIT_AS in bytes; 0: none
    std::vector<std::string> args; //!< korva's arguments; empty: the script run.kor
    bool one_cpu = false;          //!< run on the first CPU of the test's own set: every pass on one thread
};

//! The child's files: standard input and output by path (empty: the test's input, run.out), and the most
//! bytes a file it writes may hold (RLIMIT_FSIZE; 0: no limit), SIGXFSZ ignored so that a write past it
//! fails with EFBIG as on a full disk.
struct ChildFiles {
    std::string in;
    std::string out;
    rlim_t size_limit = 0;
};

//! True in a build under AddressSanitizer, whose shadow memory cannot live within an address-space limit.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

//! Runs korva on script (written to dir/run.kor) with cwd dir and the extra environment variables.
//! while_running, when given, is called with the child's pid and the path of its standard output file
//! as soon as it runs; it may send signals. files, when given, set the child's standard input and output
//! (a device such as /dev/full, a folder) and its file size limit.
inline Result RunKorva(const fs::path& dir, const std::string& script,
                       const std::vector<std::pair<std::string, std::string>>& env = {},
                       const std::function<void(pid_t, const fs::path&)>& while_running = {},
                       const ChildSetup& setup = {}, const ChildFiles& files = {}) {
    WriteText(dir / "run.kor", script);
    const fs::path out = dir / "run.out";
    const fs::path err = dir / "run.err";
    const std::string korva = std::string(KORVA_BIN_DIR) + "/korva";
    std::error_code ec;
    fs::remove(out, ec); // a watcher must not see the output of an earlier run
    fs::remove(err, ec);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(125);
        }
        const int o = files.out.empty() ? open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                        : open(files.out.c_str(), O_WRONLY);
        if (!files.in.empty()) {
            dup2(open(files.in.c_str(), O_RDONLY), 0);
        }
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        setenv("KORVA_NO_PROGRESS", "1", 1);
        unsetenv("KORVA_MODULE");
        for (const auto& [k, v] : env) {
            setenv(k.c_str(), v.c_str(), 1);
        }
        if (files.size_limit != 0) {
            const struct rlimit limit = {files.size_limit, files.size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        if (setup.address_space != 0) {
            const struct rlimit limit = {setup.address_space, setup.address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        cpu_set_t cpus;
        if (setup.one_cpu && sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &cpus)) {
                    CPU_ZERO(&cpus);
                    CPU_SET(cpu, &cpus);
                    sched_setaffinity(0, sizeof cpus, &cpus);
                    break;
                }
            }
        }
        std::vector<std::string> args = setup.args.empty() ? std::vector<std::string>{"run.kor"} : setup.args;
        std::vector<char*> argv{const_cast<char*>(korva.c_str())};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(korva.c_str(), argv.data());
        _exit(127);
    }
    if (while_running) {
        while_running(child, out);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) {
        r.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
}

//! Waits (up to a minute) until the child's standard output holds marker.
inline bool WaitForOutput(const fs::path& out, const std::string& marker) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (ReadText(out).find(marker) != std::string::npos) {
            return true;
        }
        usleep(2000);
    }
    return false;
}

inline int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) {
        ++n;
    }
    return n;
}

} // namespace reliability
