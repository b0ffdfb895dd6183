// plovmodem: a Hayes-compatible modem on a pseudo-terminal (or a real serial
// line) that dials by connecting to TCP addresses.

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "emulator.h"
#include "line.h"
#include "options.h"
#include "plov_version.h"
#include "posix/journal_stream.h"
#include "util/log.h"

using namespace plovmodem;

int main(int argc, char** argv) {
  ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("plovmodem %s\n", kPlovVersion);
    return 0;
  }
  if (!parsed.options) {
    std::fprintf(stderr, "plovmodem: %s\n%s", parsed.error.c_str(), Usage().c_str());
    // Exit status 2 marks a mistake on the command line; failures after parsing return 1.
    return 2;
  }
  for (const std::string& warning : parsed.warnings) {
    std::fprintf(stderr, "plovmodem: warning: %s\n", warning.c_str());
  }
  const Options& options = *parsed.options;
  const util::Logger log("plovmodem", posix::StderrIsJournal(), options.quiet);

  // Every address is resolved once, now, so that a mistake shows at start
  // and a dial never waits for a name server.
  PhoneBook book;
  std::map<std::string, std::vector<SocketAddress>> addresses;
  // Returns false only when a TCP address fails to resolve. Busy entries and addresses already in
  // the map are skipped, so a HOST:PORT named twice is resolved once.
  auto enter = [&](const Destination& destination) {
    if (destination.kind != Destination::Kind::kTcp || addresses.count(destination.address)) {
      return true;
    }
    std::string error;
    auto resolved = Resolve(destination.address, error);
    if (resolved.empty()) {
      std::fprintf(stderr, "plovmodem: cannot resolve %s\n", error.c_str());
      return false;
    }
    addresses[destination.address] = std::move(resolved);
    return true;
  };
  for (const auto& [number, destination] : options.dial) {
    // An unresolvable address ends the program before any line is opened.
    if (!enter(destination)) return 1;
    book.Add(number, destination);
    log.Line("phone book: " + number + " -> " +
             (destination.kind == Destination::Kind::kBusy ? "busy" : destination.address));
  }
  if (options.defaultDestination) {
    if (!enter(*options.defaultDestination)) return 1;
    book.SetDefault(*options.defaultDestination);
    log.Line("phone book: any other number -> " +
             (options.defaultDestination->kind == Destination::Kind::kBusy
                  ? std::string("busy")
                  : options.defaultDestination->address));
  }

  // The signals that end the program arrive on a descriptor the loop polls.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // The signals must be blocked before signalfd() is created. Otherwise they would still take
  // their default action and end the process instead of waking the loop.
  if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
    std::perror("plovmodem: sigprocmask");
    return 1;
  }
  posix::UniqueFd signals(signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals.valid()) {
    std::perror("plovmodem: signalfd");
    return 1;
  }
  // A write to a TCP peer that has closed then fails with EPIPE instead of killing the process.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::unique_ptr<Line> line;
  // A non-empty link path selects a pseudo-terminal; otherwise the serial device and its speed are
  // used.
  if (!options.linkPath.empty()) {
    line = PtyLine::Open(options.linkPath, error);
  } else {
    line = SerialLine::Open(options.serialDevice, options.serialBaud, error);
  }
  if (!line) {
    std::fprintf(stderr, "plovmodem: %s\n", error.c_str());
    return 1;
  }
  log.Line("ready on " + line->Describe() + ", CONNECT " + std::to_string(options.connectSpeed));

  // The book and the addresses are moved in. The line and the logger are held by reference and
  // outlive the emulator, because all three are locals of main.
  Emulator emulator(*line, log, std::move(book), options.connectSpeed, std::move(addresses));
  const int status = emulator.Run(signals.get());
  log.Line("stopped");
  return status;
}
