#include "results/live_state.h"

#include "platform/platform.h"

#include <pthread.h>

#include <charconv>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace results {

namespace {

constexpr const char* activityTexts[] = {"MAIN MENU",   "TESTS MENU",   "FILLING",    "AUTOMATIC TEST",
                                         "MANUAL TEST", "LEAKAGE TEST", "CALIBRATION"};

const LiveStateSql& sqlOf(PlainSql& db) { return db.isPostgres() ? postgresLiveStateSql : sqliteLiveStateSql; }

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

double numberOf(const std::optional<std::string>& text) {
    double v = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), v);
    return v;
}

bool hasTable(PlainSql& db) {
    const char* sql = db.isPostgres() ? "SELECT to_regclass('bench_live_state') IS NOT NULL"
                                      : "SELECT count(*) FROM sqlite_schema WHERE name = 'bench_live_state'";
    const auto rows = db.query(sql);
    return !rows.empty() && rows[0][0] && (*rows[0][0] == "1" || *rows[0][0] == "t");
}

// A write is given up after this; the bench goes on either way.
constexpr int writeTimeoutMs = 1000;
// Bench time between two writes while nothing changes what the bench does.
constexpr std::int64_t writeEveryUs = 2'000'000;

class Writer {
public:
    Writer(std::string setting, std::string benchId) : setting_(std::move(setting)) {
        state_.benchId = std::move(benchId);
        thread_ = std::thread([this] { run(); });
    }
    ~Writer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void note(BenchActivity activity, int test, double progress) {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool changed = activity != state_.activity || test != state_.test;
        state_.activity = activity;
        state_.test = test;
        state_.progress = progress;
        postIfDue(changed);
    }
    void note(double flowRate, double bellVolume, const Array1<double, 8>& sensors) {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.flowRate = flowRate;
        state_.bellVolume = bellVolume;
        state_.sensors = sensors;
        postIfDue(false);
    }
    void refresh() {
        std::lock_guard<std::mutex> lock(mutex_);
        postIfDue(false);
    }
    std::size_t done() {
        std::lock_guard<std::mutex> lock(mutex_);
        return done_;
    }

private:
    // Called with the lock held, on the bench's thread: only hands the state
    // over; the newest state replaces one the writer has not taken yet.
    void postIfDue(bool changed) {
        const std::int64_t now = platform::nowUs();
        if (!changed && posted_ && now - lastPostUs_ < writeEveryUs) return;
        lastPostUs_ = now;
        posted_ = true;
        pending_ = state_;
        wake_.notify_one();
    }

    void run() {
        // Signals are the bench's main thread's to take (valves off, terminal back).
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_) return;
            const BenchLiveState s = *pending_;
            pending_.reset();
            lock.unlock();
            try {
                if (!db_) {
                    db_ = openPlainSql(setting_, true, writeTimeoutMs);
                    // The live state is overwritten every few seconds and
                    // worth nothing after a power cut: its commits need not
                    // wait for the disk (in WAL mode the file stays sound).
                    if (!db_->isPostgres()) db_->script("PRAGMA synchronous = NORMAL");
                    if (const char* schema = sqlOf(*db_).schema) db_->script(schema);
                }
                writeLiveState(*db_, s);
                lock.lock();
                ++done_;
                continue;
            } catch (const std::exception&) {
                db_.reset();  // tried again at the next state, with a new connection
            }
            lock.lock();
        }
    }

    std::string setting_;
    std::mutex mutex_;
    std::condition_variable wake_;
    BenchLiveState state_;
    std::optional<BenchLiveState> pending_;
    bool posted_ = false, stop_ = false;
    std::int64_t lastPostUs_ = 0;
    std::size_t done_ = 0;
    std::unique_ptr<PlainSql> db_;  // the writer thread's alone
    std::thread thread_;
};

std::unique_ptr<Writer> theWriter;

// Whenever the program waits: the state goes again when it is due, so that a
// bench waiting long in one place (a menu, a filling) is still seen running.
void refreshWhileWaiting() {
    if (theWriter) theWriter->refresh();
}

}  // namespace

const char* activityText(BenchActivity a) { return activityTexts[static_cast<int>(a)]; }

void writeLiveState(PlainSql& db, const BenchLiveState& s) {
    std::vector<std::string> p{s.benchId, activityText(s.activity), std::to_string(s.test), number(s.progress),
                               number(s.flowRate), number(s.bellVolume)};
    for (int i = 1; i <= 8; ++i) p.push_back(number(s.sensors[i]));
    db.query(sqlOf(db).write, p);
}

std::vector<LiveStateRow> readLiveStates(PlainSql& db) {
    std::vector<LiveStateRow> out;
    if (!hasTable(db)) return out;
    for (const PlainRow& row : db.query(sqlOf(db).all)) {
        LiveStateRow r;
        r.state.benchId = row[0].value_or("");
        r.activityText = row[1].value_or("");
        for (int a = 0; a < static_cast<int>(std::size(activityTexts)); ++a)
            if (r.activityText == activityTexts[a]) r.state.activity = static_cast<BenchActivity>(a);
        r.state.test = static_cast<int>(numberOf(row[2]));
        r.state.progress = numberOf(row[3]);
        r.state.flowRate = numberOf(row[4]);
        r.state.bellVolume = numberOf(row[5]);
        for (int i = 1; i <= 8; ++i) r.state.sensors[i] = numberOf(row[5 + i]);
        r.writtenAtUtc = row[14].value_or("");
        r.ageSeconds = numberOf(row[15]);
        out.push_back(std::move(r));
    }
    return out;
}

void startLiveStateWriter(const std::string& databaseSetting, const std::string& benchId) {
    stopLiveStateWriter();
    if (databaseSetting.empty()) return;
    theWriter = std::make_unique<Writer>(databaseSetting, benchId);
    platform::setWaitCompanion(refreshWhileWaiting);
}

void stopLiveStateWriter() {
    platform::setWaitCompanion(nullptr);
    theWriter.reset();
}

void noteBenchActivity(BenchActivity activity, int test, double progress) {
    if (theWriter) theWriter->note(activity, test, progress);
}

void noteLiveValues(double flowRate, double bellVolume, const Array1<double, 8>& sensors) {
    if (theWriter) theWriter->note(flowRate, bellVolume, sensors);
}

std::size_t liveStateWritesDone() { return theWriter ? theWriter->done() : 0; }

}  // namespace results
