// Ctrl-C and Ctrl-Break while a transmission runs: the vectors and the
// host's interrupt and quit signals are held off, and put back afterwards.

#include "transfer/break_guards.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include "support/fake_platform.h"

namespace {

volatile sig_atomic_t caught = 0;
extern "C" void CountSignal(int) {
  caught = caught + 1;
}

bool Blocked(int sig) {
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

void PreviousVector() {}

TEST(BreakGuards, SignalsAndVectorsAreHeldOffAndPutBack) {
  testing_pc::FakePc fake;
  fake.pc.SetVector(plov::kCtrlCVector, PreviousVector);
  struct sigaction mine {
  }, oldInt{}, oldQuit{};
  mine.sa_handler = CountSignal;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &oldInt);
  sigaction(SIGQUIT, &mine, &oldQuit);
  caught = 0;

  plov::InstallBreakGuards();
  EXPECT_TRUE(plov::BreakGuardsInstalled());
  EXPECT_NE(fake.pc.GetVector(plov::kCtrlCVector), PreviousVector);
  EXPECT_NE(fake.pc.GetVector(plov::kCtrlBreakVector), nullptr);
  EXPECT_TRUE(Blocked(SIGINT));
  EXPECT_TRUE(Blocked(SIGQUIT));
  raise(SIGINT);
  raise(SIGQUIT);
  plov::RemoveBreakGuards();

  EXPECT_EQ(caught, 0) << "signals that came during the session are dropped";
  EXPECT_FALSE(Blocked(SIGINT));
  EXPECT_FALSE(Blocked(SIGQUIT));
  EXPECT_EQ(fake.pc.GetVector(plov::kCtrlCVector), PreviousVector);
  EXPECT_EQ(fake.pc.GetVector(plov::kCtrlBreakVector), nullptr);
  raise(SIGINT);
  EXPECT_EQ(caught, 1) << "the previous handler is back";

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

}  // namespace
