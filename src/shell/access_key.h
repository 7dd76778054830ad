// The key of the access prompt in front of the calibrations, and the count
// of wrong keys that outlives a run.
//
// The key is one character by default, as the prompt has always taken it,
// or up to 16; GASBENCH.CFG keeps it as it is (access_key) or only as its
// scrypt hash (access_key_hash, with access_key_length, the number of key
// presses the prompt takes before it judges them).
//
// Wrong keys are counted in ACCESS.CNT of the bench folder until the key is
// given: three wrong keys in one run still end the program, and from the
// third on, counted across runs, every further try waits first, 5 s doubled
// with each wrong key up to 15 minutes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr char defaultAccessKey = 'K';
constexpr std::size_t longestAccessKey = 16;

struct AccessKey {
    std::string key;          // the key itself; empty when only its hash is kept
    std::string hash;         // "scrypt$..." of the key, or empty
    std::size_t length = 1;   // key presses the prompt takes before it judges them
    std::string countFile;    // where wrong keys are counted across runs; empty: within the run only
    AccessKey() : AccessKey(defaultAccessKey) {}
    AccessKey(char oneKey) : key(1, oneKey) {}  // NOLINT: the one-key form the prompt has always had
};

// Why a key cannot be used ("" when it can): 1 to 16 printable characters.
std::string accessKeyProblem(const std::string& key);

// Whether the key presses typed (exactly length of them) are the key.
bool accessKeyMatches(const AccessKey& accessKey, const std::string& typed);

struct WrongKeyCount {
    int wrongKeys = 0;            // since the key was last given
    std::int64_t lastUtc = 0;     // when the last of them was typed, seconds since 1970 UTC
};

// An absent file is no wrong key; a file that cannot be read as a count
// counts three, the last just now (whoever damaged it still waits).
WrongKeyCount readWrongKeyCount(const std::string& file, std::int64_t nowUtc);
// Written as the settings files are; false when it could not be.
bool writeWrongKeyCount(const std::string& file, const WrongKeyCount& count);

// Seconds a try must wait after so many wrong keys: 0 below three.
std::int64_t wrongKeyDelaySeconds(int wrongKeys);
// What is left of that wait at nowUtc (a clock set back waits the whole).
std::int64_t wrongKeyWaitLeft(const WrongKeyCount& count, std::int64_t nowUtc);
