// Settings of the installation, kept out of the operator's settings files:
// the key of the access prompt, the result folder, the report document and
// the device paths.
// They come from GASBENCH.CFG in the bench folder ("key = value" lines,
// '#' starts a comment). GASBENCH_ACCESS_KEY in the environment overrides
// the access key only where the installation allows it
// (access_key_from_environment = 1): otherwise whoever starts the program
// would choose the key. The key is never shown on screen or written to a log.
// A missing file gives the defaults. A file that cannot be read, a line that
// is no "key = value", an unknown key, an access key that is not 1 to 16
// printable characters (in the file or the environment), a key given both
// as itself and as its hash, or an empty tests_dir throws
// platform::StartRefused (66 for the file, 78 for a setting) naming the file
// and the line.
#pragma once
#include "certificate/certificate_settings.h"
#include "platform/file_mode.h"
#include "shell/access_key.h"
#include "web/web_server.h"

#include <string>
#include <vector>

struct Installation {
    AccessKey accessKey;  // access_key, or access_key_hash with access_key_length
    std::string testsFolder = "TESTS";
    std::string reportDocument = "protocolo.xls";  // key "report"
    // What opens the report (an absolute path: never looked up on PATH), and
    // the user it runs as while the program runs as root (empty: the sudo
    // caller; without one the opener is not started).
    std::string opener = "/usr/bin/xdg-open";
    std::string operatorName;  // key "operator"
    // The mode of every file the program creates (key "file_mode", octal):
    // 0640, or 0660 for a folder a group shares.
    unsigned fileMode = platform::defaultFileMode;
    std::string com1, com2, ports;  // empty: the platform's defaults
    // privileged_start = 1: the real bench may be started setuid or with file
    // capabilities (AT_SECURE); taken only from a GASBENCH.CFG of root's that
    // nobody else may write, in a folder nobody else may write.
    bool privilegedStart = false;
    // terminal_without_dsr = 1: the hand-held terminal's adapter has no DSR
    // wiring, so the terminal counts as connected whatever DSR says.
    bool terminalWithoutDsr = false;
    // flow_margin: percent; a test's mean flow rate farther than this from
    // the flow rate of its test data is marked in the row, the stored series
    // and the certificate (its result is kept).
    double flowMarginPercent = 10;
    // repetitions: runs of each test in the automatic sequence, 1..5.
    int repetitions = 1;
    // The results database: a SQLite file in the bench folder, or a
    // PostgreSQL connection string ("postgresql://..."), and the name of this
    // bench in it (empty: the host name).
    std::string resultsDb = "RESULTS.DB";
    // results_db_plain_host: hosts (comma-separated) a PostgreSQL results_db may
    // reach without verified TLS, then without any password; every other TCP
    // host needs TLS with its certificate verified.
    std::vector<std::string> resultsDbPlainHosts;
    std::string benchId;
    // The certificate: at F6 or not, the laboratory, the decision rule and
    // the input uncertainties (certificate, laboratory_name,
    // laboratory_address, decision_rule, u_* and reading_resolution).
    certificate::CertificateSettings certificate;
    // The web view (gasbench serve): web_listen, web_session_minutes,
    // web_tls_certificate and web_tls_key.
    web::WebSettings web;
};

Installation loadInstallation(const std::string& path = "GASBENCH.CFG");
