/*
 * Builds the shell commands and pty launches that run the built plovcard in a given directory.
 * Both shell forms share one builder. The exec form replaces the shell with the card; the other
 * runs the card, prints its status and holds the window open.
 */
#include "support/card_process.h"

#include "support/tmux_session.h"

namespace testing_pc {

namespace {

std::string Command(const std::string& dir, const std::vector<std::string>& env,
                    const std::string& options, const std::string& before, bool exec) {
  std::string command = "cd " + ShellQuote(dir) + " && ";
  if (!before.empty()) command += before + " && ";
  for (const std::string& assignment : env) {
    size_t equals = assignment.find('=');
    // Only the value is quoted. For an entry with no '=', npos + 1 wraps to 0, so the whole entry
    // becomes one quoted word.
    command += assignment.substr(0, equals + 1) + ShellQuote(assignment.substr(equals + 1)) + " ";
  }
  if (exec) command += "exec ";
  command += ShellQuote(ProgramPath("plovcard")) + " -f .";
  // options go in unquoted so the shell splits them into separate arguments.
  if (!options.empty()) command += " " + options;
  return command;
}

}  // namespace

std::string CardShellCommand(const std::string& dir, const std::vector<std::string>& env,
                             const std::string& options, const std::string& before) {
  return Command(dir, env, options, before, false) + "; echo \"card-exit=$?\"; sleep 60";
}

std::string CardExecCommand(const std::string& dir, const std::vector<std::string>& env,
                            const std::string& options) {
  return Command(dir, env, options, "", true);
}

ChildProcess StartCardOnPty(const std::string& dir, const std::string& term,
                            const std::vector<std::string>& moreArgs) {
  std::vector<std::string> args = {ProgramPath("plovcard"), "-f", dir};
  args.insert(args.end(), moreArgs.begin(), moreArgs.end());
  ChildOptions options;
  options.onPty = true;
  options.env = {"TERM=" + term, "LANG=C.UTF-8"};
  return ChildProcess(args, options);
}

}  // namespace testing_pc
