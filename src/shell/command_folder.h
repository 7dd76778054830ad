// The bench folder of a command-line verb (gasbench results ..., certificate
// ..., serve, users): --folder DIR among its words, or GASBENCH_FOLDER, or
// the current folder. GASBENCH.CFG, the databases and the key are read there.
#pragma once
#include <string>
#include <vector>

// Takes --folder DIR (or --folder=DIR) out of args and changes into that
// folder, else into GASBENCH_FOLDER when it is set. false, with the reason,
// when the folder cannot be entered.
bool enterCommandFolder(std::vector<std::string>& args, std::string& problem);
