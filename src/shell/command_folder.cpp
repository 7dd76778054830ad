/*
 * Picks the folder from the option, else from the environment, and makes it the current folder of
 * the whole process, so relative paths opened afterwards start there. It has to run before such
 * files are opened.
 */
#include "shell/command_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool enterCommandFolder(std::vector<std::string>& args, std::string& problem) {
    std::string folder;
    bool given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--folder" || args[i].rfind("--folder=", 0) == 0) {
            const bool separate = args[i] == "--folder";
            if (separate && i + 1 >= args.size()) {
                problem = "--folder needs the bench folder";
                return false;
            }
            folder = separate ? args[i + 1] : args[i].substr(9);
            // Only the first --folder is taken out, with its value when that is a separate word; a
            // second one stays in args.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i + (separate ? 2 : 1)));
            given = true;
            break;
        }
    }
    // An empty "--folder=" still counts as given: the environment is not asked and the current
    // folder stays.
    if (!given) {
        const char* fromEnvironment = std::getenv("GASBENCH_FOLDER");
        if (fromEnvironment && *fromEnvironment) folder = fromEnvironment;
    }
    if (folder.empty()) return true;
    if (::chdir(folder.c_str()) != 0) {
        problem = "bench folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
