// A bench folder for one run of the real program: a fresh temporary folder
// with the installed settings files, removed afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

struct E2eBenchFolder {
    std::filesystem::path path;
    explicit E2eBenchFolder(bool withMetersData = true) {
        std::string pattern = (std::filesystem::temp_directory_path() / "gasbench-e2e-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path = pattern;
        for (const char* f : {"DATOS.DAT", "ENSAYOS.DAT", "SPAN.DAT", "TABLA.DAT", "SIMBENCH.INI", "GASBENCH.CFG"}) {
            if (!withMetersData && std::string(f) == "DATOS.DAT") continue;
            std::filesystem::path from = std::filesystem::path(GASBENCH_SOURCE_DIR) / "data" / f;
            if (std::filesystem::exists(from)) std::filesystem::copy_file(from, path / f);
        }
    }
    ~E2eBenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

