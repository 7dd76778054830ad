/*
 * Turns the settings text into one Installation, beginning with the defaults of the struct and
 * replacing a field as its line is read. The text is read whole, cut into lines, and each line is
 * split into key and value and judged at once. Rules that join several access key settings wait
 * until the last line has been read, so the order of the lines does not matter to them. Every
 * refusal here leaves by an exception, so a caller gets a fully judged Installation or none.
 */
#include "shell/installation.h"

#include "platform/bench_folder.h"
#include "platform/start_refusal.h"
#include "web/password_hash.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    // Text of blanks alone ends here; without this, substr would be called with npos and throw
    // std::out_of_range.
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
// A '#' after a blank starts a comment; a value may itself be '#'.
std::string withoutComment(const std::string& value) {
    // Starts at 1 because a '#' in first place belongs to the value. "a #b" gives "a", while "a#b"
    // and "#b" stay whole.
    for (std::size_t i = 1; i < value.size(); ++i)
        if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return trim(value.substr(0, i));
    return value;
}
// Never returns, so the checks below stand as plain guards and the code after them may rely on the
// value being good.
[[noreturn]] void refuse(int code, const std::string& message) { throw platform::StartRefused{code, message}; }
}  // namespace

Installation loadInstallation(const std::string& path) {
    Installation inst;
    std::string text;
    // The installation's settings through a link only where the link and its
    // file are the program's own user's or root's, as the settings files.
    std::string target;
    if (const std::string why = platform::followOwnLinks(path, target); !why.empty())
        refuse(platform::refusalCodes::missingInput, path + ": " + why);
    if (!platform::readTextFile(path, text)) {
        // errno must still be that of the failed read, so no other call may come between. Only a
        // missing file means defaults; one that exists but cannot be read stops the start.
        if (errno != ENOENT) refuse(platform::refusalCodes::missingInput, path + ": " + std::strerror(errno));
        text.clear();  // no file: the defaults
    }
    bool keyFromEnvironment = false;
    bool plainKeyGiven = false;
    // 0 stands for "not given"; the range check on access_key_length keeps a real 0 out.
    std::size_t hashedKeyLength = 0;
    std::size_t at = 0;
    // Blank and comment lines are counted too, so the number in a message is the line's place in
    // the file.
    for (int number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline ends at the end of the text; at then becomes size + 1 and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path + " line " + std::to_string(number) + ": ";
        // The first '=' splits the line, so a value may hold more of them, as a connection string
        // with parameters does.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) refuse(platform::refusalCodes::badSetting, where + "not a \"key = value\" line");
        std::string key = trim(line.substr(0, eq));
        std::string value = withoutComment(trim(line.substr(eq + 1)));
        // The access key is the only guard of the calibrations: a key that
        // cannot be used refuses the start rather than leave the default in
        // place. The text itself is not repeated, as it may be close to the key.
        if (key == "access_key") {
            if (std::string why = accessKeyProblem(value); !why.empty())
                refuse(platform::refusalCodes::badSetting, where + key + " " + why);
            plainKeyGiven = true;
            inst.accessKey.key = value;
        } else if (key == "access_key_hash") {
            if (!web::isPasswordHash(value))
                refuse(platform::refusalCodes::badSetting,
                       where + key + " takes the line that gasbench access-key hash prints (scrypt$...)");
            inst.accessKey.hash = value;
        } else if (key == "access_key_length") {
            // Length and digits are checked before std::stoul, which would otherwise throw its own
            // exception on empty or non-numeric text instead of StartRefused.
            if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(value) < 1 || std::stoul(value) > longestAccessKey)
                refuse(platform::refusalCodes::badSetting, where + key + " takes a whole number from 1 to 16");
            hashedKeyLength = std::stoul(value);
        } else if (key == "access_key_from_environment") {
            if (value != "0" && value != "1") refuse(platform::refusalCodes::badSetting, where + key + " takes 0 or 1");
            keyFromEnvironment = value == "1";
        } else if (key == "tests_dir") {
            if (value.empty()) refuse(platform::refusalCodes::badSetting, where + key + " takes a folder (it is empty)");
            inst.testsFolder = value;
        } else if (key == "report") {
            if (value.empty()) refuse(platform::refusalCodes::badSetting, where + key + " takes a file (it is empty)");
            inst.reportDocument = value;
        } else if (key == "opener") {
            if (value.empty() || value[0] != '/')
                refuse(platform::refusalCodes::badSetting, where + key + " takes an absolute path (it is not one)");
            inst.opener = value;
        } else if (key == "file_mode") {
            char* end = nullptr;
            // Base 8 stops at the first character that is no octal digit: "0640" gives 416, while
            // "0680" stops at the 8 and is refused by the *end test.
            const unsigned long mode = std::strtoul(value.c_str(), &end, 8);
            if (value.size() < 3 || value.size() > 4 || *end != '\0' || !platform::usableFileMode(static_cast<unsigned>(mode)))
                refuse(platform::refusalCodes::badSetting,
                       where + key + " takes an octal mode with read and write for the owner and no write for others (0640, 0660)");
            inst.fileMode = static_cast<unsigned>(mode);
        } else if (key == "operator") {
            if (value.empty()) refuse(platform::refusalCodes::badSetting, where + key + " takes a user name (it is empty)");
            inst.operatorName = value;
        } else if (key == "com1") inst.com1 = value;
        else if (key == "com2") inst.com2 = value;
        else if (key == "ports") inst.ports = value;
        else if (key == "privileged_start") {
            if (value != "0" && value != "1") refuse(platform::refusalCodes::badSetting, where + key + " takes 0 or 1");
            inst.privilegedStart = value == "1";
        } else if (key == "terminal_without_dsr") {
            if (value != "0" && value != "1") refuse(platform::refusalCodes::badSetting, where + key + " takes 0 or 1");
            inst.terminalWithoutDsr = value == "1";
        }
        else if (key == "flow_margin") {
            char* end = nullptr;
            const double margin = std::strtod(value.c_str(), &end);
            // The range is tested in negated form so that "nan", which strtod accepts, is refused
            // as well. An empty value needs its own test, since *end is '\0' there too.
            if (value.empty() || *end != '\0' || !(margin > 0 && margin <= 100))
                refuse(platform::refusalCodes::badSetting, where + key + " takes a percentage above 0 up to 100");
            inst.flowMarginPercent = margin;
        } else if (key == "repetitions") {
            if (value.size() != 1 || value[0] < '1' || value[0] > '5')
                refuse(platform::refusalCodes::badSetting, where + key + " takes a whole number from 1 to 5");
            inst.repetitions = value[0] - '0';
        } else if (key == "results_db") {
            if (value.empty())
                refuse(platform::refusalCodes::badSetting,
                       where + key + " takes a file or a postgresql:// connection string (it is empty)");
            inst.resultsDb = value;
        } else if (key == "results_db_plain_host") {
            // A repeated line replaces the earlier list rather than adding to it.
            inst.resultsDbPlainHosts.clear();
            std::string::size_type start = 0;
            // With <= an empty value or a trailing comma still gives one empty host, which is
            // refused: "a," takes "a", then start is 2, equal to the size.
            while (start <= value.size()) {
                const auto comma = value.find(',', start);
                const std::string host = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (host.empty() || host[0] == '/')
                    refuse(platform::refusalCodes::badSetting, where + key + " takes host names separated by commas");
                inst.resultsDbPlainHosts.push_back(host);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (key == "bench_id") {
            if (value.empty()) refuse(platform::refusalCodes::badSetting, where + key + " takes a name (it is empty)");
            inst.benchId = value;
        } else if (std::string webProblem; web::applyWebSetting(inst.web, key, value, webProblem)) {
            // A true return means the key was recognised, even when its value is bad; the problem
            // text tells the two apart. A key that neither group recognises falls through to the
            // last refusal.
            if (!webProblem.empty()) refuse(platform::refusalCodes::badSetting, where + key + " " + webProblem);
        } else if (std::string problem; certificate::applyCertificateSetting(inst.certificate, key, value, problem)) {
            if (!problem.empty()) refuse(platform::refusalCodes::badSetting, where + key + " " + problem);
        } else refuse(platform::refusalCodes::badSetting, where + key + ": no such setting");
    }
    AccessKey& access = inst.accessKey;
    // The flag is needed because a default key in the field could not be told from one given in
    // the file.
    if (plainKeyGiven && !access.hash.empty())
        refuse(platform::refusalCodes::badSetting, path + ": access_key and access_key_hash: give one of them");
    if (hashedKeyLength != 0 && access.hash.empty())
        refuse(platform::refusalCodes::badSetting, path + ": access_key_length goes with access_key_hash");
    if (!access.hash.empty()) {
        // The plain key is dropped so that no default stays beside the hash. The prompt judges a
        // try once length key presses are in, and a hash does not reveal that number; without
        // access_key_length it is 1.
        access.key.clear();
        access.length = hashedKeyLength != 0 ? hashedKeyLength : 1;
    }
    // Without the installation's consent the variable is not read at all.
    if (const char* env = keyFromEnvironment ? std::getenv("GASBENCH_ACCESS_KEY") : nullptr) {
        if (std::string why = accessKeyProblem(env); !why.empty())
            refuse(platform::refusalCodes::badSetting, "GASBENCH_ACCESS_KEY " + why);
        access.key = env;
        // The environment's key replaces either form from the file, so a hash must not remain.
        access.hash.clear();
    }
    // Comes after the environment's override so that the length fits the key finally in force: a
    // key of four characters is judged at the fourth press.
    if (access.hash.empty()) access.length = access.key.size();
    return inst;
}
