#pragma once
// The built plovcard as the tests and benchmarks start it: as a shell
// command for a tmux window (its exit status shown after it, the window
// kept), or on a pseudo-terminal of its own.

#include <string>
#include <vector>

#include "support/child_process.h"

namespace testing_pc {

// "cd DIR && [BEFORE &&] ENV plovcard -f . OPTIONS; echo "card-exit=$?"; sleep 60":
// the card in dir, and once it ends its exit status on the screen. env holds
// NAME=VALUE (the values are quoted here), options what the shell reads after
// "-f .", before a shell command run first ("" for none).
std::string CardShellCommand(const std::string& dir, const std::vector<std::string>& env = {},
                             const std::string& options = "", const std::string& before = "");

// "cd DIR && ENV exec plovcard -f . OPTIONS": the shell becomes the card, so
// the window's process is the card's.
std::string CardExecCommand(const std::string& dir, const std::vector<std::string>& env = {},
                            const std::string& options = "");

// The card with -f dir (and more arguments) on an 80 x 25 pty with this TERM
// and a UTF-8 locale.
ChildProcess StartCardOnPty(const std::string& dir, const std::string& term,
                            const std::vector<std::string>& moreArgs = {});

}  // namespace testing_pc
