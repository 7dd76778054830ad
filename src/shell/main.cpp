// gasbench: the control program of the bell-prover gas-meter test bench.
#include "certificate/certificate_command.h"
#include "platform/bench_folder.h"
#include "platform/child_program.h"
#include "platform/console.h"
#include "platform/file_mode.h"
#include "platform/options.h"
#include "platform/platform.h"
#include "platform/printable.h"
#include "platform/privileges.h"
#include "platform/runtime_error.h"
#include "platform/start_refusal.h"
#include "results/connection_policy.h"
#include "results/results_commands.h"
#include "results/live_state.h"
#include "results/results_store.h"
#include "shell/access_key_command.h"
#include "shell/command_folder.h"
#include "shell/installation.h"
#include "shell/program.h"
#include "shell/program_end.h"
#include "shell/session.h"
#include "sim/sim_settings.h"
#include "web/web_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// The bench folder is opened once and every file is written relative to it.
// Root does not work in a folder that group or others may write in: anyone
// who may write there could plant a file or a link for root to act on. The
// real bench is let in: it gives up root once its devices are open, before
// it writes anything.
void enterBenchFolder(bool realBench) {
    if (::geteuid() == 0 && !realBench) {
        if (const std::string why = platform::folderUnsafeForRoot("."); !why.empty()) {
            std::error_code ec;
            const std::string folder = std::filesystem::current_path(ec).string();
            throw platform::StartRefused{platform::refusalCodes::notPermitted,
                                         "refused to run as root in the bench folder " + folder + ": " + why};
        }
    }
    try {
        platform::openBenchFolder();
    } catch (const platform::RunTimeError& error) {
        throw platform::StartRefused{platform::refusalCodes::missingInput, "the bench folder: " + error.why()};
    }
}
// A start with AT_SECURE (setuid, setgid, file capabilities): the one who
// starts it chooses the folder, the options and the environment of a
// privileged program. Only the real bench needs a privilege, and only where
// a GASBENCH.CFG that root keeps, in a folder nobody else may write, allows it.
void judgeSecureStart(const platform::StartIdentity& start, bool realBench, const Installation& installation) {
    if (!start.secure) return;
    struct stat cfg {}, folder {};
    const bool rootsSettings = ::lstat("GASBENCH.CFG", &cfg) == 0 && S_ISREG(cfg.st_mode) && cfg.st_uid == 0 &&
                               (cfg.st_mode & (S_IWGRP | S_IWOTH)) == 0 && ::stat(".", &folder) == 0 &&
                               folder.st_uid == 0 && platform::folderUnsafeForRoot(".").empty();
    if (realBench && installation.privilegedStart && rootsSettings) return;
    throw platform::StartRefused{platform::refusalCodes::notPermitted,
                                 std::string("started setuid or with file capabilities: refused") +
                                     (realBench ? " (privileged_start = 1 in a GASBENCH.CFG of root's, in a folder "
                                                  "only root may write, allows it for the real bench)"
                                                : "")};
}
}  // namespace

int main(int argc, char** argv) {
    const std::string verb = argc >= 2 ? argv[1] : "";
    if (verb == "access-key") return runAccessKeyCommand(std::vector<std::string>(argv + 2, argv + argc));
    if (verb == "results" || verb == "certificate" || verb == "serve" || verb == "users") {
        // The command-line verbs need neither the screen nor the bench; they
        // work on the bench folder --folder or GASBENCH_FOLDER names.
        std::vector<std::string> args(argv + 2, argv + argc);
        std::string problem;
        if (!enterCommandFolder(args, problem)) {
            std::fprintf(stderr, "gasbench %s: %s\n", verb.c_str(), problem.c_str());
            return platform::refusalCodes::missingInput;
        }
        try {
            judgeSecureStart(platform::startIdentity(), false, Installation{});
            enterBenchFolder(false);
            const Installation installation = loadInstallation();
            platform::applyFileMode(installation.fileMode);
            results::setPlainDatabaseHosts(installation.resultsDbPlainHosts);
            if (verb == "results")
                return results::runResultsCommand(args, installation.resultsDb, results::ResultsSettings{}.outbox);
            if (verb == "certificate")
                return certificate::runCertificateCommand(args, installation.resultsDb, installation.testsFolder,
                                                          installation.certificate);
            if (verb == "users") return web::runUsersCommand(args, installation.resultsDb);
            return web::runServeCommand(args, installation.web, installation.resultsDb, installation.certificate);
        } catch (const platform::StartRefused& refused) {
            std::fprintf(stderr, "gasbench: %s\n", platform::printable(refused.message).c_str());
            return refused.exitCode;
        }
    }
    platform::Options options = platform::parseOptions(argc, argv);
    if (options.help) {
        std::fputs(platform::optionsHelp().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "gasbench: %s (see gasbench --help)\n", options.error.c_str());
        return platform::refusalCodes::options;
    }
    // Every setting is read and judged before anything is switched on: the
    // terminal, the serial lines, the simulated bench.
    Installation installation;
    sim::SimSettings simSettings;
    const platform::StartIdentity start = platform::startIdentity();
    platform::ChildUser benchUser;
    try {
        enterBenchFolder(options.realBench);
        installation = loadInstallation();
        judgeSecureStart(start, options.realBench, installation);
        platform::applyFileMode(installation.fileMode);
        // The real bench opens its devices with the privilege it was started
        // with and then runs as this user.
        if (options.realBench) {
            if (const std::string why = platform::benchUser(start, installation.operatorName, benchUser); !why.empty())
                throw platform::StartRefused{platform::refusalCodes::notPermitted, why};
        }
        results::setPlainDatabaseHosts(installation.resultsDbPlainHosts);
        platform::setChildUser(platform::childUserFor(installation.operatorName));
        // The settings, the logs, the results journal and the report are
        // written in the bench folder: one that cannot be written would be
        // found only at the first of them (AUTOMATI.TXT at F4), ending the
        // program there.
        if (::access(".", W_OK) != 0) {
            const std::string why = std::strerror(errno);
            std::error_code ec;
            const std::string folder = std::filesystem::current_path(ec).string();
            throw platform::StartRefused{platform::refusalCodes::cannotCreate,
                                         "the bench folder " + folder + " cannot be written: " + why};
        }
        if (!options.realBench) {
            simSettings = options.simSettings.empty() ? sim::loadSimSettings(sim::defaultSettingsFile)
                                                      : sim::loadSimSettings(options.simSettings, true);
            if (!options.trace.empty()) {
                if (std::string why = platform::fileCannotBeMade(options.trace); !why.empty())
                    throw platform::StartRefused{platform::refusalCodes::cannotCreate,
                                                 "--trace " + options.trace + ": cannot be made: " + why};
                simSettings.traceFile = options.trace;
            }
        }
    } catch (const platform::StartRefused& refused) {
        std::fprintf(stderr, "gasbench: %s\n", platform::printable(refused.message).c_str());
        return refused.exitCode;
    }
    if (options.testsFolder.empty()) options.testsFolder = installation.testsFolder;
    if (options.realBench) {
        if (!installation.com1.empty() && options.com1 == platform::Options{}.com1) options.com1 = installation.com1;
        if (!installation.com2.empty() && options.com2 == platform::Options{}.com2) options.com2 = installation.com2;
        if (!installation.ports.empty() && options.ports == platform::Options{}.ports) options.ports = installation.ports;
    }
    platform::installSignalHandlers();

    auto bench = std::make_unique<BenchState>();
    int code = 0;
    std::string message;
    // The session is inside the try: a signal can already come while it waits
    // for a large enough terminal, and a device can fail to open.
    std::unique_ptr<Session> session;
    try {
        session = std::make_unique<Session>(options, simSettings);
        if (options.realBench) {
            // Every privilege is given up for good once the port device and
            // the serial lines are open: files, the results database, the
            // opener all run as the bench's user.
            platform::giveUpPrivileges(benchUser, start.euid == 0);
            if (::access(".", W_OK) != 0)
                throw platform::RunTimeError{errno, "open", "the bench folder",
                                             "cannot be written by uid " + std::to_string(::getuid())};
        }
        // The bench's live state goes to the results database from here on,
        // for the web view; the writer has a thread of its own.
        results::startLiveStateWriter(installation.resultsDb,
                                      installation.benchId.empty() ? results::hostName() : installation.benchId);
        platform::current().reportDocument = installation.reportDocument;
        platform::current().reportOpener = installation.opener;
        platform::current().terminalWithoutDsr = installation.terminalWithoutDsr;
        code = runBenchProgram(*bench, installation);
    } catch (...) {
        code = programEndCode(*bench, message);
    }
    results::stopLiveStateWriter();
    if (session) session->shutdown();
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    return code;
}
