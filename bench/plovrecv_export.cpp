// `plovrecv export` of a large database: fills an SQLite database with N
// registrations through the receiver's own store, then times the CSV and the
// JSON Lines export and reports their peak memory (from /usr/bin/time -v).
//
//   bench_plovrecv_export [--rows N]

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "plovrecv/store/registration_store.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  long rows = 100000;
  // Options are read in pairs, so a flag left without a value is ignored and any other flag has
  // its value skipped. A value that is not a number gives 0 rows, and then nothing is submitted.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--rows") rows = std::atol(argv[i + 1]);
  }
  testing_pc::TempDir tempDir;
  std::string dir = tempDir.path().string();
  std::string db = dir + "/export.db";
  {
    std::string error;
    auto store = plovrecv::OpenStore(db, {}, error);
    if (!store) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // left and failed are changed by the Submit callbacks and read by the wait below, always under
    // this mutex.
    std::mutex mutex;
    std::condition_variable done;
    long left = rows;
    long failed = 0;
    for (long i = 0; i < rows; ++i) {
      plovrecv::StoredRegistration r;
      r.receivedAt = "2026-12-12T10:00:00.000Z";
      r.customerCode = "05801";
      r.protocolType = 2;
      r.blockSize = 2048;
      r.version = "1.0";
      std::string name = "Name" + std::to_string(i);
      // Pads the name to a fixed width of 21 characters. For example, "Name7" gets 16 trailing
      // spaces. A longer name would be cut to 21 characters.
      name.resize(21, ' ');
      // The surname field holds a comma, double quotes and an apostrophe, which the CSV and JSON
      // Lines writers have to escape.
      r.file = "SKYRIFT\t" + name +
               "\tO'Hara, \"Q\"          \t12 Elm St            \t                     \t"
               "Springfield          \tIL\t62704     \tUSA                  \t2175550123     "
               "\t34\tMale  \tCompuserve\tjohn\texample.com\t121226  \t80486  \t8   \tSVGA    "
               "\tSound Blaster        \tYes\tNo \tYes\tNo \t540 \tX X      X     \t>3\t"
               "X           X       \r\n";
      // The callback captures the locals by reference. That holds only because the block does not
      // end until left has reached zero.
      store->Submit(std::move(r), [&](const plovrecv::StoreOutcome& o) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!o.stored) ++failed;
        if (--left == 0) done.notify_one();
      });
    }
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers outcomes that arrived before the wait began. With 0 rows it returns at
    // once.
    done.wait(lock, [&] { return left == 0; });
    // Rows that were not stored are reported, but the run goes on and exports the rows that were.
    if (failed > 0) std::fprintf(stderr, "%ld rows not stored\n", failed);
  }
  std::printf("rows                          %ld\n", rows);
  std::printf("database size                 %.1f MB\n",
              static_cast<double>(std::filesystem::file_size(db)) / 1e6);
  for (const char* format : {"csv", "jsonl"}) {
    std::string out = dir + "/out." + format;
    // /usr/bin/time writes the elapsed seconds (%e) and the peak resident size in kB (%M) to
    // stderr, which goes to time.txt. The export's own output goes to the out file, so the cat
    // leaves only the figures in RunCommand's result.
    std::string command = "/usr/bin/time -f '%e %M' " + testing_pc::ProgramPath("plovrecv") +
                          " export --db " + db + " --format " + format + " > " + out + " 2>" + dir +
                          "/time.txt; cat " + dir + "/time.txt";
    std::string figures = testing_pc::RunCommand(command);
    double seconds = 0;
    long kb = 0;
    // If the figures cannot be parsed, seconds and kb keep their 0.
    std::sscanf(figures.c_str(), "%lf %ld", &seconds, &kb);
    std::printf("%-5s export time             %.2f s\n", format, seconds);
    std::printf("%-5s export peak memory      %.1f MB\n", format, static_cast<double>(kb) / 1024);
    std::printf("%-5s output size             %.1f MB\n", format,
                static_cast<double>(std::filesystem::file_size(out)) / 1e6);
  }
  return 0;
}
