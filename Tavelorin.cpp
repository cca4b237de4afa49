// Program entry of the player.
#include "Win32/TavelorinM.h"

int main(int argc, char** argv) { return Tavelorin_Main(argc, argv); }
