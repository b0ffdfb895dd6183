/*
 * Starts plovmodem with the link path, an optional --quiet and the extra arguments, with stderr
 * written to the log path. It counts as started only when, within 5 seconds, the link exists as a
 * symlink and its target also exists, since exists follows the link.
 */
#include "support/plovmodem_process.h"

#include <filesystem>

namespace testing_pc {

ModemProcess::ModemProcess(const std::string& linkPath, const std::vector<std::string>& args,
                           const ModemOptions& options) {
  std::vector<std::string> all = {ProgramPath("plovmodem"), "--link", linkPath};
  if (options.quiet) all.push_back("--quiet");
  all.insert(all.end(), args.begin(), args.end());
  ChildOptions childOptions;
  childOptions.stderrPath = options.logPath;
  child_ = ChildProcess(all, childOptions);
  if (!child_.running()) return;
  auto linked = [&] {
    std::error_code ignored;
    return std::filesystem::is_symlink(linkPath, ignored) &&
           std::filesystem::exists(linkPath, ignored);
  };
  started_ = child_.WaitUntilReady(linked, 5000);
}

}  // namespace testing_pc
