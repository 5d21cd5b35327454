// Shared pieces of the fuzz targets: a private working folder with small fixed data files, a stream that
// discards what it is given, and the module kept loaded for the whole run.
#pragma once

#include <cstdint>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace korva_fuzz {

class NullBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& Discard() {
    static NullBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

//! Sends what korva writes to std::cout and std::cerr nowhere (libFuzzer reports through stdio).
inline void SilenceStreams() {
    std::cout.rdbuf(Discard().rdbuf());
    std::cerr.rdbuf(Discard().rdbuf());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

//! A fresh folder of this process under the system's temporary folder.
inline std::filesystem::path WorkFolder(const char* target) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("korva-fuzz-" + std::string(target) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

//! The small data files the command and session targets work on.
inline void WriteDataFiles(const std::filesystem::path& folder) {
    WriteFile(folder / "tiny.csv", "a,b,c,s,w,long_column_name_here\n"
                                   "1,1,2,x,1.5,3\n"
                                   "1,2,1,y,2,.\n"
                                   "2,1,1,x,0.5,1\n"
                                   "2,2,2,z,1,2\n"
                                   "3,,1,y,3,1\n"
                                   "2,1,2,x,1,2\n");
    WriteFile(folder / "two.csv", "g,h\n1,1\n1,2\n2,1\n2,2\n2,2\n1,1\n");
}

//! Keeps libkorva.so mapped for the whole run, so that the session's reloads (dlclose, dlopen) never
//! unmap code whose coverage counters libFuzzer reads.
inline void PinModule(const std::string& path) {
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        std::abort();
    }
}

} // namespace korva_fuzz
