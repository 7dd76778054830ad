// A fresh bench folder for a test: the test runs with a new temporary folder
// as its current directory and returns to the old one afterwards.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct BenchFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path path;

    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gasbench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
        std::filesystem::current_path(path);
    }
    ~BenchFolder() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
};

using FileBytes = std::vector<std::uint8_t>;

inline FileBytes readBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& name, const FileBytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The temporary files (NAME-xxxxxx.TMP, or any *.TMP) left in a folder, one
// name after another; "" when none is left.
inline std::string temporariesLeftIn(const std::filesystem::path& folder) {
    std::string left;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".TMP") left += entry.path().filename().string() + " ";
    return left;
}

// Puts a counted text cell by hand: length byte at offset, then the characters.
inline void putCell(FileBytes& bytes, std::size_t offset, const std::string& text) {
    bytes[offset] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// Lines of a log file; every line must end in CR LF.
inline std::vector<std::string> logFileLines(const std::string& name) {
    FileBytes b = readBytes(name);
    std::string text(b.begin(), b.end());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<no CR LF>" + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
