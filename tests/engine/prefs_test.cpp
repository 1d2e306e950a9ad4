/*
 * Exercises the preference store through the static Prefs calls a game makes and the PrefsStore
 * calls that open, flush and close it. The store is shared by the whole process, so each test gets
 * a new temporary directory and the fixture closes the store afterwards. Changes are readable from
 * memory at once and reach the database at endFrame, save or close. Probe then reads the file over
 * its own connection, which separates what was written from what is merely remembered. Tests about
 * crashes, a second game and lost permissions fork a child, which reports back through its exit
 * status or a pipe.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/log.h"
#include "engine/prefs/prefs_store.h"

namespace fs = std::filesystem;
using hc::Prefs;
using hc::PrefsStore;

namespace {

// A second connection to the file, as another process would have: sees only what is on disk.
class Probe {
public:
  // Opened without the create flag, so probing a missing file gives errors instead of quietly
  // making an empty database that would hide the failure.
  explicit Probe(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  }
  ~Probe() { sqlite3_close_v2(db_); }
  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  // Gives -1 when the query cannot run, for instance because the table does not exist, so that
  // case is distinct from an empty table's 0. The statement is finalized before returning, so no
  // read transaction lingers and a later call on the same probe sees newer commits.
  int rows() {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT count(*) FROM prefs", -1, &s, nullptr);
    const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }
  // An absent key gives nullopt, which differs from a stored 0. Comparing the result with a plain
  // int therefore also fails when the row is missing.
  std::optional<int> value(const std::string& key) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the key. The length -1 means the text is
    // read up to its terminating zero.
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<int> v;
    if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return v;
  }
private:
  sqlite3* db_ = nullptr;
};

// Binary mode keeps each byte as stored, which the comparison of damaged files relies on. A file
// that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A missing
// path gives 0, which matches none of the modes expected below, so absence fails a check too.
unsigned modeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class PrefsTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hc-prefs-XXXXXX").string();
    // mkdtemp replaces the X characters inside the buffer itself, so the pattern must be a
    // writable string, and afterwards it holds the real directory name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The store goes first: it may hold files open in this directory, and its static state would
    // otherwise carry over into the next test. The error_code overload below keeps a failed
    // removal from throwing.
    PrefsStore::close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string db() const { return dir_ + "/prefs.db"; }
  std::string dir_;
};

TEST_F(PrefsTest, RoundTripInMemory) {
  PrefsStore::useMemory();
  EXPECT_FALSE(Prefs::has("coins"));
  EXPECT_EQ(Prefs::getInt("coins"), 0);
  EXPECT_EQ(Prefs::getInt("coins", 7), 7);
  Prefs::setInt("coins", 12);
  EXPECT_TRUE(Prefs::has("coins"));
  EXPECT_EQ(Prefs::getInt("coins", 7), 12);
  Prefs::setInt("coins", -3);
  EXPECT_EQ(Prefs::getInt("coins"), -3);
  Prefs::remove("coins");
  // Removing a key that was never set is allowed and changes nothing.
  Prefs::remove("never-set");
  EXPECT_FALSE(Prefs::has("coins"));
  EXPECT_EQ(Prefs::getInt("coins", 7), 7);
  // An empty location is how the store says that it has no file behind it. The fallback tests
  // below rely on the same sign.
  EXPECT_EQ(PrefsStore::location(), "");
}

TEST_F(PrefsTest, WithoutOpenIsEmptyMemoryAndLogsOnce) {
  PrefsStore::close();
  // Five calls follow that each find no opened store, reads, a write and both kinds of flush, yet
  // the message may appear once. The written 2 must still be readable.
  hc::LogCapture capture;
  EXPECT_FALSE(Prefs::has("level"));
  Prefs::setInt("level", 2);
  EXPECT_EQ(Prefs::getInt("level"), 2);
  PrefsStore::endFrame();
  Prefs::save();
  EXPECT_EQ(capture.count("no store opened"), 1);
  EXPECT_EQ(PrefsStore::location(), "");
}

TEST_F(PrefsTest, PersistsAcrossCloseAndOpen) {
  // The key holds both quote characters and a whole SQL statement. It comes back intact, with the
  // table still there, only if it is treated as data and not pasted into the statement text.
  const std::string odd = "it's\"; DROP TABLE prefs; --";
  ASSERT_TRUE(PrefsStore::openAt(dir_));
  EXPECT_EQ(PrefsStore::location(), db());
  Prefs::setInt("max", INT_MAX);
  Prefs::setInt("min", INT_MIN);
  Prefs::setInt(odd, 5);
  Prefs::setInt("gone", 1);
  PrefsStore::endFrame();
  Prefs::remove("gone");                           // on disk, removed in a later frame
  Prefs::setInt("brief", 9);
  Prefs::remove("brief");                          // set and removed within one frame
  PrefsStore::close();
  EXPECT_FALSE(Prefs::has("max"));                 // closing empties memory: what follows comes from disk

  ASSERT_TRUE(PrefsStore::openAt(dir_));
  EXPECT_EQ(Prefs::getInt("max"), INT_MAX);
  EXPECT_EQ(Prefs::getInt("min"), INT_MIN);
  EXPECT_EQ(Prefs::getInt(odd), 5);
  EXPECT_FALSE(Prefs::has("gone"));
  EXPECT_FALSE(Prefs::has("brief"));
  // The three rows are max, min and the odd key. Counting on disk also shows that gone and brief
  // left no row behind, which has() alone could not tell from a row that was ignored.
  EXPECT_EQ(Probe(db()).rows(), 3);
}

TEST_F(PrefsTest, ManySetsInOneFrameLandTogetherAtEndFrame) {
  ASSERT_TRUE(PrefsStore::openAt(dir_));
  for (int i = 0; i < 1000; ++i) Prefs::setInt("k" + std::to_string(i), i * 3);
  Probe probe(db());
  EXPECT_EQ(probe.rows(), 0);                      // queued, not written through
  PrefsStore::endFrame();
  EXPECT_EQ(probe.rows(), 1000);
  PrefsStore::close();

  ASSERT_TRUE(PrefsStore::openAt(dir_));
  // The stored values run from 0 to 2997 in steps of 3, so the default -1 can stand for a missing
  // key without matching any of them. ASSERT stops at the first bad index instead of printing up
  // to a thousand failures.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(Prefs::getInt("k" + std::to_string(i), -1), i * 3) << i;
}

TEST_F(PrefsTest, FrameSurvivesKilledProcess) {
  PrefsStore::useMemory();   // the child must not inherit an open connection
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child leaves through _exit so that it never runs the parent's remaining tests or exit
    // handlers. Status 2 means the open failed and 3 that the kill did not take effect; the parent
    // prints the status if the child did not die by SIGKILL.
    if (!PrefsStore::openAt(dir_)) ::_exit(2);
    Prefs::setInt("coins", 1234);
    // SIGKILL lets no destructor or close run, so the value found by the parent must have been
    // written by this call.
    PrefsStore::endFrame();
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  ASSERT_TRUE(PrefsStore::openAt(dir_));
  EXPECT_EQ(Prefs::getInt("coins"), 1234);
}

TEST_F(PrefsTest, DirectoryAndFilesArePrivateWhateverTheUmask) {
  const std::string nested = dir_ + "/a/b";
  // With a umask of 0 the kernel removes no permission bits, so the private modes checked below
  // have to come from the store itself.
  const mode_t old = ::umask(0);
  // The result is kept and asserted later. The umask belongs to the whole process, and an early
  // return from a failed ASSERT would leave it at 0 for the tests that follow.
  const hc::Status opened = PrefsStore::openAt(nested);
  Prefs::setInt("consent", 1);
  PrefsStore::endFrame();
  ::umask(old);
  ASSERT_TRUE(opened) << opened.error;
  EXPECT_EQ(modeOf(dir_ + "/a"), 0700u);
  EXPECT_EQ(modeOf(nested), 0700u);
  // The -wal and -shm files exist beside the database while a connection is using it, so they are
  // checked before the store is closed.
  for (const char* name : {"/prefs.db", "/prefs.db-wal", "/prefs.db-shm"}) {
    EXPECT_EQ(modeOf(nested + name), 0600u) << name;
  }
}

// Each case leaves a damaged prefs.db in the directory.
struct Damage {
  const char* name;
  std::function<void(const std::string& path)> make;
};

// Builds the file with plain SQLite calls, bypassing the store. sqlite3_exec runs each statement
// in the string in turn. ASSERT needs a void function, and a failure here ends this helper, not
// the test that called it.
void makeDatabase(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

const Damage kDamage[] = {
    {"not a database", [](const std::string& path) {
       // The temporary stream is destroyed at the end of the statement, so the bytes are in the
       // file before the store opens it.
       std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
     }},
    {"wrong columns", [](const std::string& path) {
       // A valid SQLite file whose table has the right name but the wrong shape, so the damage
       // shows in the schema or the values and not in the file format.
       makeDatabase(path, "CREATE TABLE prefs(key TEXT, value TEXT, note); INSERT INTO prefs VALUES('coins', 'many', 1);");
     }},
    {"broken page", [](const std::string& path) {
       makeDatabase(path,
                    "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                    "INSERT INTO prefs SELECT printf('key-%05d-padding-padding', i), i FROM n;");
       // Opening for both reading and writing keeps the existing content; an output stream alone
       // would truncate the file.
       std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
       // With 4096-byte pages this is byte 12388, 100 bytes into the fourth page, and the 600
       // bytes written end at 12988 within the same page. The header on the first page stays
       // intact, so the file still looks like a database until that page is read.
       file.seekp(4096 * 3 + 100);
       file << std::string(600, '\x7f');
     }},
};

TEST_F(PrefsTest, DamagedFileIsMovedAsideAndAFreshStoreStarts) {
  for (const Damage& damage : kDamage) {
    SCOPED_TRACE(damage.name);
    PrefsStore::close();
    std::error_code ec;
    // The cases share one directory, so the previous case's database and its set-aside copy are
    // cleared first. Otherwise the search below could pick up an old copy.
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path(), ec);
    damage.make(db());
    // Taken before openAt, because afterwards this path belongs to the fresh store.
    const std::string original = readFile(db());

    hc::LogCapture capture;
    const hc::Status opened = PrefsStore::openAt(dir_);
    ASSERT_TRUE(opened) << opened.error;
    EXPECT_FALSE(Prefs::has("coins"));

    std::string aside;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      // rfind with position 0 can match only at the start of the name, which makes it a prefix
      // test. A write-ahead log moved along with the database shares the prefix and is skipped.
      if (name.rfind("prefs.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos) aside = entry.path().string();
    }
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(readFile(aside), original);          // set aside untouched, not lost
    int reports = 0;
    for (const std::string& line : capture.lines()) {
      // The condition adds 1 for a log line that names both paths, so a total of 1 means the move
      // was reported in a single message.
      reports += line.find(db()) != std::string::npos && line.find(aside) != std::string::npos;
    }
    EXPECT_EQ(reports, 1);

    Prefs::setInt("coins", 40);                    // the fresh store works and persists
    PrefsStore::close();
    ASSERT_TRUE(PrefsStore::openAt(dir_));
    EXPECT_EQ(Prefs::getInt("coins"), 40);
  }
}

TEST_F(PrefsTest, UnusablePlaceFailsWithMessageAndFallsBackToMemory) {
  std::ofstream(dir_ + "/blocker") << "a file, not a directory";
  struct Case {
    const char* name;
    std::string directory;
    std::string mentions;
  };
  const Case cases[] = {
      {"directory under a file", dir_ + "/blocker/prefs", dir_ + "/blocker"},
      {"prefs.db is a directory", dir_ + "/taken", dir_ + "/taken/prefs.db"},
  };
  // A directory already sits where the database file belongs, so this case fails at opening the
  // file, while the other fails at creating the directory.
  fs::create_directories(dir_ + "/taken/prefs.db");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hc::LogCapture capture;
    const hc::Status opened = PrefsStore::openAt(c.directory);
    EXPECT_FALSE(opened);
    EXPECT_NE(opened.error.find(c.mentions), std::string::npos) << opened.error;
    EXPECT_TRUE(capture.contains("in-memory store"));
    EXPECT_EQ(PrefsStore::location(), "");
    Prefs::setInt("coins", 3);
    PrefsStore::endFrame();
    EXPECT_EQ(Prefs::getInt("coins"), 3);
  }
}

TEST_F(PrefsTest, LockedFileKeepsChangesQueuedUntilAWriteSucceeds) {
  ASSERT_TRUE(PrefsStore::openAt(dir_));
  // Opened after the store, since the probe does not create the file.
  Probe other(db());
  Prefs::setInt("coins", 5);
  // BEGIN IMMEDIATE takes the write lock at once instead of waiting for the first write, so the
  // next endFrame is certain to run into it.
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));      // another writer holds the lock

  hc::LogCapture capture;
  PrefsStore::endFrame();
  PrefsStore::endFrame();
  EXPECT_EQ(capture.count("will retry"), 1);       // reported once, not every frame
  EXPECT_EQ(Prefs::getInt("coins"), 5);

  ASSERT_TRUE(other.exec("COMMIT"));
  PrefsStore::endFrame();
  // The value was set once, before the lock, so finding it on disk shows that two failed flushes
  // did not drop it from the queue.
  EXPECT_EQ(other.value("coins"), 5);
  EXPECT_TRUE(capture.contains("works again"));

  // Setting the held value queues nothing, so no transaction runs into the lock.
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
  Prefs::setInt("coins", 5);
  PrefsStore::endFrame();
  EXPECT_EQ(capture.count("will retry"), 1);
  ASSERT_TRUE(other.exec("COMMIT"));
}

// Two games on one store would overwrite each other's coins: the second is told the first is
// running there and gets an empty in-memory store; once the first is gone, its data is there.
TEST_F(PrefsTest, ASecondGameOnTheSameDirectoryIsRefusedUntilTheFirstEnds) {
  PrefsStore::useMemory();   // the child must not inherit an open store
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    if (!PrefsStore::openAt(dir_)) ::_exit(2);
    Prefs::setInt("TotalCoins", 150000);
    PrefsStore::endFrame();
    (void)!::write(ready[1], "x", 1);
    ::pause();   // keeps playing until killed
    ::_exit(3);
  }
  char byte = 0;
  // Blocks until the child has opened the store and flushed its coins, so the second open cannot
  // come too early.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  hc::LogCapture capture;
  const hc::Status second = PrefsStore::openAt(dir_);
  EXPECT_FALSE(second);
  EXPECT_TRUE(PrefsStore::heldByAnotherGame());
  EXPECT_NE(second.error.find("already running with its data in"), std::string::npos) << second.error;
  EXPECT_NE(second.error.find("process " + std::to_string(first)), std::string::npos) << second.error;
  EXPECT_EQ(PrefsStore::location(), "");
  Prefs::setInt("TotalCoins", 50);   // stays in memory
  PrefsStore::endFrame();

  ::kill(first, SIGKILL);   // the kernel lets go of the lock however the first one ends
  int status = 0;
  // Waiting for the child to be gone before reopening matters, because kill returns before the
  // process has necessarily ended and its lock been released.
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(PrefsStore::openAt(dir_));
  EXPECT_FALSE(PrefsStore::heldByAnotherGame());
  // Finding 150000 instead of 50 also proves that the refused game's change never reached the
  // file.
  EXPECT_EQ(Prefs::getInt("TotalCoins"), 150000);
}

// A store that can be read but not written is played on as a copy in memory, said once.
TEST_F(PrefsTest, AReadOnlyStoreIsReadAndPlayedOnInMemory) {
  ASSERT_TRUE(PrefsStore::openAt(dir_));
  Prefs::setInt("TotalCoins", 4321);
  // Closed first, so that the value is on disk and no open connection outlasts the change of
  // modes. Mode 0555 also lets another user enter the directory, which mkdtemp creates for its
  // owner alone.
  PrefsStore::close();
  // Root writes through any mode: the check runs in a child that drops to "nobody".
  ::chmod(dir_.c_str(), 0555);
  ::chmod(db().c_str(), 0444);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first: once the user id is dropped, the process no longer has the
    // right to change its group. A run that is not root skips both calls.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    hc::LogCapture capture;
    const hc::Status opened = PrefsStore::openAt(dir_);
    // The open counts as failed even though the stored data was loaded. The child's checks use
    // exit codes 10 to 14 because a failed expectation recorded here would not reach the parent
    // process; the code names the step.
    if (opened) ::_exit(11);
    if (Prefs::getInt("TotalCoins") != 4321) ::_exit(12);
    if (capture.count("playing on a copy in memory") != 1) ::_exit(13);
    Prefs::setInt("TotalCoins", 1);   // kept in memory only
    PrefsStore::endFrame();
    PrefsStore::close();
    // Still one message after a further set, flush and close, so changes that cannot be saved are
    // not reported again.
    if (capture.count("playing on a copy") != 1) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(dir_.c_str(), 0700);
  ::chmod(db().c_str(), 0600);
  // The modes are restored before this first assertion that can return early, so the fixture can
  // still delete the directory and the probe can open the file for writing.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Probe(db()).value("TotalCoins"), 4321) << "the file is as it was";
}

TEST_F(PrefsTest, SaveIsDurableWithoutClose) {
  ASSERT_TRUE(PrefsStore::openAt(dir_));
  Prefs::setInt("unlocked", 4);
  Prefs::save();
  // Neither endFrame nor close has run, so save alone must have written the value.
  EXPECT_EQ(Probe(db()).value("unlocked"), 4);
}

// Sets the variables for the test's lifetime and restores them afterwards.
class Env {
public:
  // A null value unsets the variable. The old value is copied into a string because the pointer
  // from getenv may stop being valid once the environment changes. The name is kept as a pointer,
  // so it must outlive this object, as a literal does.
  void set(const char* name, const std::string* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~Env() {
    // Restoring backwards makes a name that was set twice end at its first saved value: going 1,
    // 2, 3 saves 1 and then 2, and undoing gives 2 and then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first, it->second->c_str(), 1);
      else ::unsetenv(it->first);
    }
  }
private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(PrefsTest, OpenDefaultPicksTheDataDirectory) {
  const std::string data = dir_ + "/data", xdg = dir_ + "/xdg", home = dir_ + "/home";
  struct Case {
    const std::string* dataDir;
    const std::string* xdgDataHome;
    std::string expected;
  };
  // Each case takes away the variable that won before it. HEROCITY_DATA_DIR is used as given,
  // while the other two places get a herocity folder of their own.
  const Case cases[] = {
      {&data, &xdg, data + "/prefs.db"},
      {nullptr, &xdg, xdg + "/herocity/prefs.db"},
      {nullptr, nullptr, home + "/.local/share/herocity/prefs.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Created inside the loop so that each case starts from the real environment, which is also
    // restored when an assertion returns early.
    Env env;
    env.set("HEROCITY_DATA_DIR", c.dataDir);
    env.set("XDG_DATA_HOME", c.xdgDataHome);
    env.set("HOME", &home);
    ASSERT_TRUE(PrefsStore::openDefault());
    EXPECT_EQ(PrefsStore::location(), c.expected);
    PrefsStore::close();
  }
}

}  // namespace
