/*
 * Passes the command line unchanged to RunCli, whose result becomes the process's exit status.
 */
#include "app/cli.h"

int main(int argc, char** argv) {
  return pinpick::RunCli(argc, argv);
}
