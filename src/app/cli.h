#pragma once
// The command line: the window (default), `script` (headless) and `save show|write`.

namespace pinpick {

// Parses the arguments and runs the chosen mode; the process exit status: 0 on success, 2 for a
// usage or script error, 1 when the run itself fails.
int RunCli(int argc, char** argv);

}  // namespace pinpick
