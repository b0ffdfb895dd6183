/*
 * Sets up a private PostgreSQL server for one test in a fresh temporary directory, and keeps
 * running_ and error_ up to date as it starts, stops or restarts it. The constructor finds the
 * server programs, makes the directory, hands it to an unprivileged user when running as root,
 * runs initdb, starts the server and creates the database "plov". Every later command goes through
 * AsOwner so that it runs as that same user. Each pg_ctl call appends "echo $?" and sends its own
 * output elsewhere, so the text read back starts with the exit status, which atoi turns into a
 * number.
 */
#include "support/postgres_server.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/loopback.h"

namespace testing_pc {

namespace {

// Searched in this order; the first directory that holds initdb is used for every program.
const char* kBinDirs[] = {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin",
                          "/usr/lib/postgresql/17/bin"};

}  // namespace

PostgresServer::PostgresServer(bool durable) : durable_(durable) {
  for (const char* dir : kBinDirs) {
    if (std::filesystem::exists(std::string(dir) + "/initdb")) {
      bin_ = dir;
      break;
    }
  }
  if (bin_.empty()) {
    error_ = "PostgreSQL server programs not found";
    return;
  }
  char dirTemplate[] = "/tmp/plov-pg-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    error_ = "no temporary directory";
    return;
  }
  dir_ = dirTemplate;
  if (geteuid() == 0) {
    // The server refuses to run as root.
    for (const char* user : {"postgres", "nobody"}) {
      if (passwd* pw = getpwnam(user)) {
        owner_ = user;
        // A failed chown records error_ but does not end the setup.
        if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) error_ = "cannot chown";
        break;
      }
    }
  }
  std::string log = RunCommand(AsOwner(bin_ + "/initdb -D " + dir_ +
                                       "/data -U plov --auth=trust -E UTF8 --no-sync "
                                       "--locale=C 2>&1") +
                               " >" + dir_ + "/initdb.log; echo $?");
  if (std::atoi(log.c_str()) != 0) {
    error_ = "initdb failed; see " + dir_ + "/initdb.log";
    return;
  }
  if (!Start()) return;
  // Its output and status are ignored, so started() can be true even when this step failed.
  RunCommand(AsOwner(bin_ + "/createdb -h " + dir_ + " -U plov plov"));
}

PostgresServer::~PostgresServer() {
  if (dir_.empty()) return;
  // Stops the server without waiting for sessions, so that the directory can be removed at once.
  if (running_) RunCommand(AsOwner(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop"));
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string PostgresServer::AsOwner(const std::string& command) const {
  if (owner_.empty()) return command;
  return "runuser -u " + owner_ + " -- sh -c '" + command + "'";
}

// listen_addresses is empty, so the server takes no TCP port and libpq can reach it only through
// the socket in dir_. -w -t 60 makes pg_ctl wait up to 60 seconds for the server to accept
// connections.
bool PostgresServer::Start() {
  // Only the unix socket in the directory; fsync off: the data is thrown away.
  std::string options = "-c listen_addresses= -c unix_socket_directories=" + dir_ +
                        " -c fsync=off -c full_page_writes=off -c max_connections=300";
  std::string rc = RunCommand(AsOwner(bin_ + "/pg_ctl -D " + dir_ + "/data -l " + dir_ +
                                      "/server.log -w -t 60 -o \"" + options + "\" start") +
                              " >/dev/null 2>&1; echo $?");
  running_ = std::atoi(rc.c_str()) == 0;
  if (!running_) error_ = "pg_ctl start failed; see " + dir_ + "/server.log";
  return running_;
}

bool PostgresServer::Restart(const std::string& mode) {
  std::string rc =
      RunCommand(AsOwner(bin_ + "/pg_ctl -D " + dir_ + "/data -m " + mode + " -w stop") +
                 " >/dev/null 2>&1; echo $?");
  // The server counts as down whatever the stop returned; Start runs only when the stop succeeded.
  running_ = false;
  return std::atoi(rc.c_str()) == 0 && Start();
}

bool PostgresServer::Stop() {
  std::string rc = RunCommand(AsOwner(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop") +
                              " >/dev/null 2>&1; echo $?");
  running_ = false;
  return std::atoi(rc.c_str()) == 0;
}

std::string PostgresServer::Uri() const {
  // The host is left out of the authority and given as a directory, so libpq connects over the
  // unix socket in dir_.
  return "postgresql://plov@/plov?host=" + dir_;
}

std::string PostgresServer::Sql(const std::string& sql) const {
  // The same file is overwritten by each call.
  std::string file = dir_ + "/query.sql";
  FILE* f = std::fopen(file.c_str(), "w");
  if (f == nullptr) return "";
  std::fputs(sql.c_str(), f);
  std::fclose(f);
  // -X skips any psqlrc, -A and -t give bare values with no header or row count, and ON_ERROR_STOP
  // makes psql stop at the first failing statement. Errors go to /dev/null, so a failure shows
  // only as missing output.
  return RunCommand(bin_ + "/psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + dir_ +
                    " -U plov -d plov -f " + file + " 2>/dev/null");
}

}  // namespace testing_pc
