// Per-test temporary folders.
#include "TempDir.h"

#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qx715::test {

// Creates an empty folder named after the running test, the process id and a counter, and deletes
// it with its contents on destruction.
TTempDir::TTempDir() {
    static std::atomic<int> serial{0};
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "qx715";
    // Names of parameterized tests contain slashes, which would otherwise make nested folders.
    for (char &c : name)
        if (c == '/')
            c = '_';
    FPath = std::filesystem::temp_directory_path() /
            ("qx715-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
}

TTempDir::~TTempDir() {
    // With an error code remove_all reports a failed removal without throwing, which in a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

} // namespace qx715::test
