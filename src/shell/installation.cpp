#include "shell/installation.h"

#include <cstdlib>
#include <fstream>

namespace {
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
// A '#' after a blank starts a comment; a value may itself be '#'.
std::string withoutComment(const std::string& value) {
    for (std::size_t i = 1; i < value.size(); ++i)
        if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return trim(value.substr(0, i));
    return value;
}
}  // namespace

Installation loadInstallation(const std::string& path) {
    Installation inst;
    std::ifstream in(path);
    std::string line;
    while (in && std::getline(in, line)) {
        std::size_t hash = line.find('#');
        if (hash == 0) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        std::string value = withoutComment(trim(line.substr(eq + 1)));
        if (key == "access_key" && value.size() == 1) inst.accessKey = value[0];
        else if (key == "tests_dir" && !value.empty()) inst.testsFolder = value;
        else if (key == "com1") inst.com1 = value;
        else if (key == "com2") inst.com2 = value;
        else if (key == "ports") inst.ports = value;
    }
    if (const char* env = std::getenv("GASBENCH_ACCESS_KEY"); env && std::char_traits<char>::length(env) == 1)
        inst.accessKey = env[0];
    return inst;
}
