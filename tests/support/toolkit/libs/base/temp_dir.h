// A fresh directory under the system's temporary folder, removed with its
// contents when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace p2ptoolkit::test {

class TempDir {
public:
    // mkdtemp fills in the XXXXXX in place, so it needs a writable NUL-terminated buffer instead
    // of the string's const data. A failure is reported to the test but does not stop it.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "p2ptest-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) ADD_FAILURE() << "mkdtemp failed";
        m_path = buffer.data();
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // The name is joined with "/" only; nothing is created or checked.
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    static void writeBytes(const std::string& path, const std::string& bytes) {
        // Binary mode writes the bytes unchanged, and trunc replaces any earlier content.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string readBytes(const std::string& path) {
        // Gives an empty string when the file cannot be opened.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};

}  // namespace p2ptoolkit::test
