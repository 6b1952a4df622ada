// Power cuts after every operation of every writer. A kill loses nothing that is
// in the page cache, so it cannot show a flush that is missing or out of order;
// this replay can. The file layer records each operation on files and folders, and
// a model replays them under the weakest persistence a POSIX file system allows: a
// file holds what it held at its last flush, and each name change in a folder since
// that folder's last flush is kept or lost on its own. Every state a cut after any
// operation can leave must read as the whole old or the whole new content, and a
// write that returned success before the cut is never lost.
#include "platform/file_faults.h"
#include "tests/support/file_writers.h"
#include "tests/support/test_support.h"
#include "tests/support/world_tables.h"
#include "world/save_set.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace wyrmhold {
namespace {

namespace fs = std::filesystem;
using namespace test;

std::string normal(const std::string& path)
{
    const std::string p = fs::path(path).lexically_normal().string();
    return p.empty() ? "." : p;
}

std::string folder_of(const std::string& path)
{
    const std::string f = fs::path(path).parent_path().string();
    return f.empty() ? "." : f;
}

// What a cut leaves: each name and the content its file holds on disk.
using disk_state = std::map<std::string, std::shared_ptr<const bytes>>;

class power_cut_model {
public:
    // Starts from files that are all on disk, each a file of its own.
    explicit power_cut_model(const snapshot& files)
    {
        for (const auto& [path, c] : files) {
            const int id = new_file();
            files_[id].current = *c;
            files_[id].durable = keep(*c);
            names_[normal(path)] = durable_names_[normal(path)] = id;
        }
    }

    void apply(const file_op& op)
    {
        switch (op.kind) {
        case file_op_kind::open:
            if (op.folder) {
                open_folders_[op.fd] = normal(op.path);
            } else if (op.created) {
                const int id = new_file();
                change({{normal(op.path), id}});
                open_files_[op.fd] = id;
            } else {
                // Files read from elsewhere (the pictures the data maker packs) are not modelled.
                const auto at = names_.find(normal(op.path));
                open_files_[op.fd] = at == names_.end() ? -1 : at->second;
            }
            break;
        case file_op_kind::write: {
            bytes& content = files_.at(static_cast<size_t>(open_files_.at(op.fd))).current;
            content.resize(std::max<size_t>(content.size(), op.offset + op.data.size()));
            std::copy(op.data.begin(), op.data.end(), content.begin() + static_cast<std::ptrdiff_t>(op.offset));
            break;
        }
        case file_op_kind::flush:
            if (const auto folder = open_folders_.find(op.fd); folder != open_folders_.end()) {
                flush_folder(folder->second);
            } else if (const int id = open_files_.at(op.fd); id >= 0) {
                files_[static_cast<size_t>(id)].durable = keep(files_[static_cast<size_t>(id)].current);
            }
            break;
        case file_op_kind::close:
            open_files_.erase(op.fd);
            open_folders_.erase(op.fd);
            break;
        case file_op_kind::link:
            change({{normal(op.to), names_.at(normal(op.path))}});
            break;
        case file_op_kind::rename:
            EXPECT_EQ(folder_of(normal(op.path)), folder_of(normal(op.to)));
            change({{normal(op.to), names_.at(normal(op.path))}, {normal(op.path), -1}});
            break;
        case file_op_kind::remove:
            change({{normal(op.path), -1}});
            break;
        case file_op_kind::committed:
            committed_.insert(normal(op.path));
            break;
        case file_op_kind::access:
            break;
        case file_op_kind::named:
            change({{normal(op.to), new_file()}});
            break;
        }
    }

    bool committed(const std::string& path) const { return committed_.count(normal(path)) != 0; }

    // Every state a cut now can leave: each combination of the name changes not yet
    // flushed when there are few, else a seeded sample with all kept and none kept.
    std::vector<disk_state> cut_states(std::mt19937& gen) const
    {
        constexpr size_t every_combination_up_to = 10;
        const size_t n = pending_.size();
        std::vector<std::vector<bool>> picks;
        if (n <= every_combination_up_to) {
            for (uint32_t mask = 0; mask < (1u << n); ++mask) {
                std::vector<bool> keep(n);
                for (size_t k = 0; k < n; ++k) keep[k] = (mask >> k) & 1;
                picks.push_back(keep);
            }
        } else {
            picks.push_back(std::vector<bool>(n, true));
            picks.push_back(std::vector<bool>(n, false));
            std::bernoulli_distribution coin;
            for (int s = 0; s < 254; ++s) {
                std::vector<bool> keep(n);
                for (size_t k = 0; k < n; ++k) keep[k] = coin(gen);
                picks.push_back(keep);
            }
        }
        std::vector<disk_state> states;
        for (const std::vector<bool>& keep : picks) {
            std::map<std::string, int> names = durable_names_;
            for (size_t k = 0; k < n; ++k)
                if (keep[k]) set_names(names, pending_[k].entries);
            disk_state s;
            for (const auto& [name, id] : names) {
                const auto& durable = files_[static_cast<size_t>(id)].durable;
                s[name] = durable ? durable : empty_;
            }
            states.push_back(std::move(s));
        }
        return states;
    }

private:
    struct file {
        std::shared_ptr<const bytes> durable;   // null until first flushed
        bytes current;
    };
    struct name_change {
        std::string folder;
        std::vector<std::pair<std::string, int>> entries;   // -1: the name goes
    };

    int new_file()
    {
        files_.push_back({});
        return static_cast<int>(files_.size() - 1);
    }

    // Every flushed content stays alive, so that no two ever share an address.
    std::shared_ptr<const bytes> keep(const bytes& content)
    {
        history_.push_back(std::make_shared<const bytes>(content));
        return history_.back();
    }

    static void set_names(std::map<std::string, int>& names, const std::vector<std::pair<std::string, int>>& entries)
    {
        for (const auto& [name, id] : entries)
            if (id < 0)
                names.erase(name);
            else
                names[name] = id;
    }

    void change(std::vector<std::pair<std::string, int>> entries)
    {
        set_names(names_, entries);
        // A lock file holds nothing: whether its name survives does not matter.
        if (entries[0].first.ends_with(".lock")) {
            set_names(durable_names_, entries);
            return;
        }
        pending_.push_back({folder_of(entries[0].first), std::move(entries)});
    }

    void flush_folder(const std::string& folder)
    {
        std::vector<name_change> still;
        for (name_change& c : pending_)
            if (c.folder == folder)
                set_names(durable_names_, c.entries);
            else
                still.push_back(std::move(c));
        pending_ = std::move(still);
    }

    std::vector<file> files_;
    std::vector<std::shared_ptr<const bytes>> history_;
    std::shared_ptr<const bytes> empty_ = std::make_shared<const bytes>();
    std::map<std::string, int> names_, durable_names_;
    std::vector<name_change> pending_;
    std::map<int32_t, int> open_files_;
    std::map<int32_t, std::string> open_folders_;
    std::set<std::string> committed_;
};

// Every regular file under the working directory.
snapshot files_on_disk()
{
    snapshot s;
    for (const auto& e : fs::recursive_directory_iterator("."))
        if (e.is_regular_file()) s[normal(e.path().string())] = read_file(e.path());
    return s;
}

// The work's operations as the file layer recorded them; its result in ok.
std::vector<file_op> record(const std::function<bool()>& work, bool* ok)
{
    file_faults_reset();
    file_faults_record_ops();
    *ok = work();
    std::vector<file_op> ops = file_faults_ops();
    file_faults_reset();
    return ops;
}

// Judges each state a cut can leave; it says what went wrong, or "" when the state is whole.
using judge_fn = std::function<std::string(const disk_state&, bool committed)>;

// Cuts after every operation, judging each distinct state once; returns how many were judged.
int replay(const snapshot& before, const std::vector<file_op>& ops, const std::string& success_path,
           const judge_fn& judge)
{
    power_cut_model model(before);
    std::mt19937 gen(20261219);
    std::set<std::vector<std::pair<std::string, const void*>>> seen;
    int judged = 0;
    for (size_t k = 0; k <= ops.size(); ++k) {
        if (k > 0) model.apply(ops[k - 1]);
        const bool committed = !success_path.empty() && model.committed(success_path);
        for (const disk_state& s : model.cut_states(gen)) {
            std::vector<std::pair<std::string, const void*>> signature;
            for (const auto& [name, c] : s) signature.push_back({name, c.get()});
            signature.push_back({"", committed ? &seen : nullptr});
            if (!seen.insert(signature).second) continue;
            ++judged;
            const std::string wrong = judge(s, committed);
            if (!wrong.empty()) {
                ADD_FAILURE() << "cut after operation " << k << " of " << ops.size() << ": " << wrong;
                return judged;
            }
        }
    }
    return judged;
}

// A file's content in a state, or nothing when its name is not there.
content in_state(const disk_state& s, const std::string& path)
{
    const auto at = s.find(normal(path));
    if (at == s.end()) return std::nullopt;
    return *at->second;
}

// Lays the state out as files in a fresh folder (linked where they share a file) and
// runs what reads it there.
template <typename Read>
auto in_laid_out(const disk_state& s, Read read)
{
    const fs::path home = fs::current_path();
    const fs::path there = home / "cut";
    fs::remove_all(there);
    std::map<const void*, fs::path> laid;
    for (const auto& [name, c] : s) {
        const fs::path p = there / name;
        fs::create_directories(p.parent_path());
        if (const auto at = laid.find(c.get()); at != laid.end())
            fs::create_hard_link(at->second, p);
        else
            write_file(p, *c);
        laid[c.get()] = p;
    }
    fs::create_directories(there / "data");
    fs::current_path(there);
    auto result = read();
    fs::current_path(home);
    fs::remove_all(there);
    return result;
}

class PowerCutTest : public ::testing::Test {
protected:
    void SetUp() override { file_faults_reset(); }
    void TearDown() override
    {
        file_faults_reset();
        bitmap& b = bitmaps[5];
        delete[] b.pixels;
        b.pixels = nullptr;
        b.width = b.height = b.bpp = 0;
        std::memset(track_map, track_off, track_bytes);
    }

    // A writer of single files: each file, read at its name, is whole old or whole
    // new, and new once its replacement returned success.
    void cut_single_files(const writer& w)
    {
        w.make_old();
        const snapshot old_files = take(w.files);
        const snapshot before = files_on_disk();
        w.make_new();
        bool ok = false;
        const std::vector<file_op> ops = record(w.run, &ok);
        ASSERT_TRUE(ok);
        const snapshot new_files = take(w.files);
        for (const std::string& f : w.files) {
            SCOPED_TRACE(f);
            const int judged = replay(before, ops, f, [&](const disk_state& s, bool committed) -> std::string {
                const content now = in_state(s, f);
                if (now == new_files.at(f)) return "";
                if (committed) return "the file that was written is lost";
                if (now != old_files.at(f))
                    return now ? "the file holds " + std::to_string(now->size()) + " bytes of neither" : "it is gone";
                return "";
            });
            EXPECT_GT(judged, 2);
        }
    }

    world_tables_scope world;
};

TEST_F(PowerCutTest, EverySingleFileWriterLeavesTheOldOrTheNewFile)
{
    for (const writer& w : {upgrade_writer(), race_map_writer(), graphics_store_writer(), data_maker_writer()}) {
        SCOPED_TRACE(w.what);
        scratch_dir dir;
        cut_single_files(w);
    }
    SCOPED_TRACE("save_screen_bmp");
    scratch_dir dir(false);
    cut_single_files(screenshot_writer());
}

// Lays out the state and loads it: "old", "new" or what went wrong.
std::string load_in(const disk_state& s, const set_fixture& k)
{
    return in_laid_out(s, [&] { return k.judge(); });
}

TEST_F(PowerCutTest, ASaveLeavesTheWholeOldOrTheWholeNewSet)
{
    scratch_dir dir;
    set_fixture k;
    // The lock file is there from an earlier load.
    k.lay_old_set();
    load_game("fault");
    k.lay_old_set();
    const snapshot before = files_on_disk();
    bool ok = false;
    const std::vector<file_op> ops = record([] { return save_game("fault"); }, &ok);
    ASSERT_TRUE(ok);
    std::map<std::string, int> outcomes;
    const int judged = replay(before, ops, "data/game.fault.dat.commit", [&](const disk_state& s, bool committed) {
        const std::string outcome = load_in(s, k);
        ++outcomes[outcome];
        if (outcome == "new" || (outcome == "old" && !committed)) return std::string();
        return committed && outcome == "old" ? "the saved set is lost" : outcome;
    });
    EXPECT_GT(outcomes["old"], 0);
    EXPECT_GT(outcomes["new"], 0);
    RecordProperty("states", judged);
}

// A load completing a saved set that a kill interrupted is cut in turn: whatever it
// leaves, the next load finds the saved set.
TEST_F(PowerCutTest, ALoadThatCompletesASavedSetLeavesItSaved)
{
    scratch_dir dir;
    set_fixture k;
    for (int32_t rename : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "the save was killed at rename " << rename);
        ASSERT_EQ(wait_child(k.start_save([rename] { file_faults_arm(file_step::rename, rename, file_fault::kill); })),
                  128 + SIGKILL);
        const snapshot before = files_on_disk();
        bool ok = false;
        const std::vector<file_op> ops = record(
            [] {
                load_game("fault");
                return true;
            },
            &ok);
        replay(before, ops, "", [&](const disk_state& s, bool) {
            const std::string outcome = load_in(s, k);
            return outcome == "new" ? std::string() : outcome;
        });
    }
}

}  // namespace
}  // namespace wyrmhold
