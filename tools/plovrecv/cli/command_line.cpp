/*
 * Dispatches on argv[1]. The four named commands get argv shifted by one, so their argv[0] is the
 * command word. Anything else, including no arguments or a leading option, runs the receiver with
 * the full command line.
 */
#include "plovrecv/cli/command_line.h"

#include <string_view>

#include "plovrecv/cli/dashboard_command.h"
#include "plovrecv/cli/duty_commands.h"
#include "plovrecv/cli/export_command.h"
#include "plovrecv/cli/receiver_command.h"

namespace plovrecv {

int RunPlovrecv(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "export") return RunExport(argc - 1, argv + 1);
  if (command == "erase") return RunErase(argc - 1, argv + 1);
  if (command == "purge") return RunPurge(argc - 1, argv + 1);
  if (command == "dashboard") return RunDashboard(argc - 1, argv + 1);
  return RunReceiver(argc, argv);
}

}  // namespace plovrecv
