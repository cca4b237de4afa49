#include "writer/GameWriter.h"
