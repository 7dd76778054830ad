// gasbench results list | show | csv | verify: the stored series read from
// the results database without the screen and without the bench.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace results {

// args: the words after "results". Returns the exit code: 0 done, 64 a wrong
// command line, 65 a series that does not match its chain, 66 no such series
// or no database yet, 69 the results server not reached, 74 not readable.
int runResultsCommand(const std::vector<std::string>& args, const std::string& databaseSetting,
                      const std::string& outbox, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace results
