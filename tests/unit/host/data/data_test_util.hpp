// Helpers of the data-side tests: temporary CSV files and the current file's handle.
#pragma once

#include "hostkernel/ops.h"
#include "hostkernel/session.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace hostk::test {

//! Writes content to a fresh file in the temporary folder and returns its path.
inline std::string WriteTemp(const std::string& name, const std::string& content) {
    auto dir = std::filesystem::temp_directory_path() / ("korva_data_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

//! Makes content the current data file.
inline int32_t Use(const std::string& content, const std::string& name = "t.csv") {
    UseDataFile(WriteTemp(name, content));
    return INQKS_EX();
}

inline std::string Fixture(const std::string& name) {
    return std::string(KORVA_TEST_DATA_DIR) + "/" + name;
}

} // namespace hostk::test
