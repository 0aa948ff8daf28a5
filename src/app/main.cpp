#include "app/cli.h"
#include "platform/backend/render/sdl_memory.h"

int main(int argc, char** argv) {
  // First of all: SDL must not have taken memory from elsewhere before.
  backend::KeepSdlAllocations();
  return pinpick::RunCli(argc, argv);
}
